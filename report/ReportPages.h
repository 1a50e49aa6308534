#pragma once
// The report laid out on pages and painted with QPainter on any paged device: a PDF writer
// (the PDF file) or a printer (Qt's print dialog). The table's header repeats at the top of
// every page it continues on, a row is never split between pages, a chart is kept whole, and
// every page ends with "第 N 页 共 M 页", the program and the report number.

#include <QString>
#include <functional>

#include "report/ReportDocument.h"

class QPagedPaintDevice;

// Told of the writing's progress and asked whether to go on; both may be left empty. They are
// called on the thread that paints.
struct ReportProgress {
    std::function<void(int page, int pages)> onPage;  // after each page painted
    std::function<bool()> cancelled;                  // polled before each page
};

// Paints doc on device (its page size and margins as set; the report keeps at least its own
// margins). False with the reason in *error when painting cannot start or was cancelled.
bool PaintReport(const ReportDocument& doc, QPagedPaintDevice& device,
                 const ReportProgress& progress = {}, QString* error = nullptr);

// The report's base font: a Song-style CJK face as on the instrument's screens, at points.
class QFont;
QFont ReportFont(double points);
