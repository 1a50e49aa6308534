#pragma once
// Printing the record: the panel's text goes into a new LibreOffice Writer document that is shown
// in print preview; the operator prints, edits or discards it there. The program itself never
// prints, saves or closes the document and never quits LibreOffice.

#include <QString>

class QWidget;

// The print command. Shows a wait cursor while LibreOffice starts, reports a failure in a message
// box and returns false; returns true once the document is shown in print preview.
bool PrintRecord(QWidget* parent, const QString& panelText);
