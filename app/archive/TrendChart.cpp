/*
 * Keeps one TrendData that CTrendView reads by reference and paints with DrawTrend. A new choice
 * in the combo fetches from the archive again, refills that data and asks the view to repaint.
 * Export draws the same data again: PNG by grabbing the view's pixels, SVG by replaying DrawTrend
 * into a generator the size of the view. Both formats are encoded in memory first and then written
 * through WriteRecordFile.
 */
#include "app/archive/TrendChart.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include "export/RecordFile.h"
#include "platform/MessageBox.h"

namespace {
// The most rows fetched for one choice.
constexpr int kMaxPoints = 20000;

// The chart's canvas: the trend drawn over the whole widget.
class CTrendView : public QWidget {
public:
    CTrendView(const TrendData& data, QWidget* parent) : QWidget(parent), m_data(data) {
        // Tells Qt the paint covers every pixel, so the background is not erased first; this holds
        // while DrawTrend fills the whole rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(320, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        DrawTrend(painter, QRectF(rect()), m_data, font());
    }

private:
    // Points at the dialog's m_data, so a new fetch shows at the next paint without passing
    // anything to the view.
    const TrendData& m_data;
};
}  // namespace

CTrendChart::CTrendChart(ArchiveSource source,
                         std::vector<std::pair<QString, ArchiveFilter>> choices, QWidget* parent)
    : QDialog(parent), m_source(std::move(source)), m_choices(std::move(choices)) {
    setWindowTitle(tr("趋势图"));
    resize(900, 560);
    m_comboChoice = new QComboBox(this);
    for (const auto& choice : m_choices) {
        m_comboChoice->addItem(choice.first);
    }
    auto* btnExport = new QPushButton(tr("导出图片..."), this);
    auto* btnClose = new QPushButton(tr("关闭"), this);
    m_pView = new CTrendView(m_data, this);

    auto* top = new QHBoxLayout();
    top->addWidget(m_comboChoice, 1);
    top->addWidget(btnExport);
    top->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pView, 1);

    connect(m_comboChoice, &QComboBox::currentIndexChanged, this, &CTrendChart::OnChoice);
    connect(btnExport, &QPushButton::clicked, this, &CTrendChart::OnExport);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The first items were added before the connection, so no signal fired for them; this call
    // fills the first series. With no choices it returns at once and the view draws an empty
    // TrendData.
    OnChoice(0);
}

void CTrendChart::OnChoice(int index) {
    // Also catches -1 from a combo with no current item.
    if (index < 0 || index >= static_cast<int>(m_choices.size())) {
        return;
    }
    const auto& [title, filter] = m_choices[static_cast<std::size_t>(index)];
    // With the archive away or a failed fetch, entries stay empty and the chart shows the title
    // without points.
    CArchive* pArchive = m_source();
    std::vector<ArchiveEntry> entries;
    if (pArchive != nullptr) {
        ArchiveResult<std::vector<ArchiveEntry>> fetched =
            pArchive->Fetch(filter, {ArchiveSortKey::MeasuredAt, false}, 0, kMaxPoints);
        if (fetched) {
            entries = std::move(*fetched);
        }
    }
    m_data = TrendOf(entries, title);
    m_pView->update();
}

bool CTrendChart::SavePng(const QString& path, QString* pError) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding into a buffer first lets WriteRecordFile write the file in one step; a failed
    // encoding returns false with no reason set.
    if (!m_pView->grab().save(&buffer, "PNG")) {
        return false;
    }
    return WriteRecordFile(path, bytes, pError);
}

bool CTrendChart::SaveSvg(const QString& path, QString* pError) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(m_pView->size());
    // The view box equals the view's rectangle, so the SVG uses the same coordinates as the
    // screen.
    generator.setViewBox(m_pView->rect());
    generator.setTitle(m_data.title);
    QPainter painter;
    if (!painter.begin(&generator)) {
        return false;
    }
    DrawTrend(painter, QRectF(m_pView->rect()), m_data, m_pView->font());
    if (!painter.end()) {
        return false;
    }
    return WriteRecordFile(path, bytes, pError);
}

void CTrendChart::OnExport() {
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, tr("导出趋势图"), QString(), tr("PNG 图片 (*.png);;SVG 矢量图 (*.svg)"), &filter);
    if (path.isEmpty()) {
        return;
    }
    // SVG when the chosen filter names svg or the path ends in .svg, otherwise PNG. For example,
    // "trend" with the PNG filter becomes "trend.png", and "a.svg" stays SVG under either filter.
    const bool svg = filter.contains(QLatin1String("svg")) ||
                     path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    const QString suffix = svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    QString error;
    if (!(svg ? SaveSvg(path, &error) : SavePng(path, &error))) {
        ShowMessage(this, error.isEmpty() ? tr("无法保存图片 %1").arg(path)
                                          : tr("无法保存图片 %1：%2").arg(path, error));
    }
}
