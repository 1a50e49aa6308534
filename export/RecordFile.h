#pragma once
// Saving the record shown in the console's status panel as a text file: the panel's lines in
// GBK, joined by CR LF, without byte-order mark and without a line end added at the end.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Lines of the record. Lines are separated by CR LF; a lone CR or LF, and the Unicode line and
// paragraph separators a text widget may hand out, separate lines too. An empty text is one
// empty line.
QStringList RecordLines(const QString& text);

// The bytes of the saved file for the panel text: its lines joined by CR LF, in GBK (a character
// GBK cannot represent is written as '?'). Nothing when the system has no GBK converter.
std::optional<QByteArray> RecordFileBytes(const QString& text);

// The path really written for the path chosen in the dialog: the first occurrence of ".txt"
// (letter case significant) must end it, otherwise ".txt" is appended.
QString RecordFilePath(const QString& chosen);

// Writes bytes to the file the operator named at path (see settings/UserFile.h): through a new
// file in the same folder, which replaces the old one only once every byte is on the disk, so
// that a failed write (disk full, no permission, read-only folder, I/O error) leaves an existing
// file byte for byte as it was and no new file behind; never through a link or into a FIFO
// another user planted. Returns false with the operator's reason in *error (when error is not
// null) on failure.
bool WriteRecordFile(const QString& path, const QByteArray& bytes, QString* error);

// The save command. Asks for the name (suggesting "测试记录"), asks before an existing file of the
// final name is replaced (No goes back to the dialog), then reads the panel text through
// panelText and writes it. A failure is reported in a message box. Returns true when saved.
bool SaveRecord(QWidget* parent, const std::function<QString()>& panelText);
