// What Qt's print preview puts on paper: the record's lines, top down, with their leading
// blanks, in the Song font, onto as many pages as they need. Painted onto a device that records
// the text it is given.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPaintEngine>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <climits>
#include <memory>
#include <vector>

#include "export/RecordFile.h"
#include "export/RecordPreview.h"
#include "tests/support/qt/QtTestSupport.h"

namespace {

// One drawn text run: the page number set by the test's new-page callback, the baseline position
// in device coordinates, the text and the font in effect.
struct TextItem {
    int page;
    QPointF position;
    QString text;
    QFont font;
};

// Records the text drawn through it.
class TextEngine : public QPaintEngine {
public:
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only font changes are tracked, so each run is tagged with the font most recently set on the
    // painter.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyFont) {
            m_font = state.font();
        }
    }
    // Required by QPaintEngine; pixmaps are ignored because only text is checked.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        items.push_back({page, p, item.text(), m_font});
    }
    Type type() const override { return QPaintEngine::User; }

    int page = 0;
    std::vector<TextItem> items;

private:
    QFont m_font;
};

class TextDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    TextEngine& Engine() { return m_engine; }

protected:
    // The device reports a page 2000 by 2800 units at 240 dpi; any metric not listed gets 1000.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return 2000;
            case PdmHeight:
                return 2800;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 240;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            default:
                return 1000;
        }
    }

private:
    // mutable because paintEngine() is const but must hand out a modifiable engine.
    mutable TextEngine m_engine;
};

TEST(RecordPreview, LinesAreDrawnTopDownWithTheirBlanksInTheSongFont) {
    TestApp();
    const QStringList lines = RecordLines(QStringLiteral(
        "     接地阻抗/3A/双频\r\n\r\n         Rx=1.215kΩ\r\n    2025-03-09 08:05:07"));
    TextDevice device;
    {
        QPainter painter(&device);
        // The drawing area starts at 100, 100, so every run must lie right of or below that
        // corner.
        PaintRecord(painter, QRectF(100, 100, 1800, 2600), lines, [] { return true; });
    }
    // A line may come in several runs (one per script); a row is one baseline.
    std::vector<TextItem> rows;
    // Runs that follow one another on the same baseline are joined into one row, so a line split
    // into several runs compares as whole text.
    for (const TextItem& item : device.Engine().items) {
        if (!rows.empty() && rows.back().position.y() == item.position.y()) {
            rows.back().text += item.text;
        } else {
            rows.push_back(item);
        }
    }
    // The empty line draws nothing but takes its row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, QStringLiteral("     接地阻抗/3A/双频"));
    EXPECT_EQ(rows[1].text, QStringLiteral("         Rx=1.215kΩ"));
    EXPECT_EQ(rows[2].text, QStringLiteral("    2025-03-09 08:05:07"));
    // The gap between the last two rows is one line step; the empty line between the first two
    // rows makes that gap two steps.
    const double step = rows[2].position.y() - rows[1].position.y();
    EXPECT_GT(step, 0);
    EXPECT_NEAR(rows[1].position.y() - rows[0].position.y(), 2 * step, 1);
    for (const TextItem& row : rows) {
        EXPECT_DOUBLE_EQ(row.position.x(), 100);
        EXPECT_GT(row.position.y(), 100);
        // The family actually resolved is checked, so any installed Song-style CJK font (named
        // Ming, Song or Serif CJK) passes.
        const QString family = QFontInfo(row.font).family();
        EXPECT_TRUE(family.contains(QStringLiteral("Ming")) ||
                    family.contains(QStringLiteral("Song")) ||
                    family.contains(QStringLiteral("Serif CJK")))
            << family.toStdString();
    }
}

TEST(RecordPreview, LongRecordContinuesOnNewPages) {
    TestApp();
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines.append(QStringLiteral("line %1").arg(i));
    }
    TextDevice device;
    int pages = 1;
    {
        QPainter painter(&device);
        // Called each time a new page starts: the test numbers the pages on the engine, and
        // returning true lets painting go on.
        PaintRecord(painter, QRectF(0, 0, 1800, 1000), lines, [&] {
            device.Engine().page = pages++;
            return true;
        });
    }
    // Latin text: one run per line.
    const std::vector<TextItem>& items = device.Engine().items;
    ASSERT_EQ(items.size(), 200u);
    EXPECT_GT(pages, 2);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].text, lines[static_cast<qsizetype>(i)]);
        // No baseline may fall below the bottom of the drawing area, 1000.
        EXPECT_LE(items[i].position.y(), 1000);
        if (i > 0 && items[i].page == items[i - 1].page) {
            EXPECT_GT(items[i].position.y(), items[i - 1].position.y());
        }
    }
    // pages counts the callbacks plus one, so the last line must land on the page started last.
    EXPECT_EQ(items.back().page, pages - 1);
}

TEST(RecordPreview, DialogShowsTheRecordOnOnePage) {
    TestApp();
    int pageCount = -1;
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    // ShowRecordPreview blocks in the dialog's modal loop, so the timer polls for the dialog,
    // reads the page count and rejects it to return.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
                pageCount = preview->pageCount();
            }
            dialog->reject();
        }
    });
    timer.start();
    ShowRecordPreview(nullptr, QStringLiteral("     接地阻抗\r\n\r\n         Rx=1.215kΩ"));
    EXPECT_TRUE(seen);
    // Three short lines fit on one page.
    EXPECT_EQ(pageCount, 1);
}

}  // namespace
