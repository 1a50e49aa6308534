/*
 * Splits the panel text into lines with RecordLines and opens Qt's modal print preview on a
 * high-resolution printer. Each time the dialog asks for pages, its paintRequested handler paints
 * the lines through PaintRecord over the printable area. PaintRecord starts a new page through the
 * printer whenever the next line would pass the bottom edge.
 */
#include "export/RecordPreview.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "export/RecordFile.h"
#include "platform/DialogUnits.h"

namespace {
// The size of the record on paper.
constexpr double kPointSize = 12;
}  // namespace

void PaintRecord(QPainter& painter, const QRectF& page, const QStringList& lines,
                 const std::function<bool()>& newPage) {
    painter.setFont(SongFont(kPointSize));
    painter.setPen(Qt::black);
    // The metrics are taken on the painter's device, so ascent, descent and spacing are in that
    // printer's pixels at its resolution.
    const QFontMetricsF metrics(painter.font(), painter.device());
    double y = page.top() + metrics.ascent();
    for (const QString& line : lines) {
        // The second test holds only once a line sits on this page, so a line taller than the page
        // is drawn anyway rather than turning out blank pages forever.
        if (y + metrics.descent() > page.bottom() && y > page.top() + metrics.ascent()) {
            if (!newPage()) {
                return;
            }
            y = page.top() + metrics.ascent();
        }
        painter.drawText(QPointF(page.left(), y), line);
        y += metrics.lineSpacing();
    }
}

void ShowRecordPreview(QWidget* parent, const QString& panelText) {
    const QStringList lines = RecordLines(panelText);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QCoreApplication::translate("RecordPreview", "测试记录"));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QCoreApplication::translate("RecordPreview", "打印预览 - 测试记录"));
    // The lambda holds lines by reference; this is sound because exec below is modal and returns
    // before lines goes out of scope.
    QObject::connect(
        &dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&lines](QPrinter* target) {
            // The painter's origin is the top left corner of the printable area.
            const QRectF area(QPointF(0, 0),
                              target->pageLayout().paintRectPixels(target->resolution()).size());
            QPainter painter(target);
            PaintRecord(painter, area, lines, [target] { return target->newPage(); });
        });
    dialog.exec();
}
