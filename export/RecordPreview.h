#pragma once
// Printing the record without LibreOffice: Qt's own print preview of the record, from which the
// operator prints to any printer of the system or to a PDF file. On paper the record is the
// panel's text in the Song font, line by line as on screen.

#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;
class QWidget;

// Paints lines top down in page (device coordinates of painter), one line per row with its
// leading blanks, in the Song font; calls newPage when a page is full (false stops).
void PaintRecord(QPainter& painter, const QRectF& page, const QStringList& lines,
                 const std::function<bool()>& newPage);

// Shows the print preview of the panel text (modal).
void ShowRecordPreview(QWidget* parent, const QString& panelText);
