#pragma once
// Measurements as CSV for spreadsheet programs: UTF-8 with a byte-order mark (so that the
// Chinese texts show), a header naming each column with its unit, ISO 8601 dates, numbers
// at full precision with a point as decimal separator whatever the locale, CR LF line ends.
// A text that a spreadsheet would run as a formula is written with a leading apostrophe.

#include <QByteArray>
#include <QString>
#include <vector>

#include "archive/ArchiveEntry.h"
#include "archive/ArchiveResult.h"

class CArchive;
struct ArchiveFilter;
struct ArchiveSort;
class QIODevice;

// The byte-order mark and the header line.
QByteArray CsvHeader();
// One line of an entry.
QByteArray CsvRow(const ArchiveEntry& entry);

// The shortest text that reads back as exactly the value (the single-precision spelling for
// a value that came from the instrument as one); empty for not-a-number.
QString CsvNumber(double value);

// Writes the entries with these ids (all entries of the filter when ids is empty) to the
// file the user named (see settings/UserFile.h), in the given order; an id no longer in the
// archive is left out. A file is never left half written (written beside and renamed).
ArchiveStatus ExportCsv(CArchive& archive, const ArchiveFilter& filter, const ArchiveSort& sort,
                        const std::vector<qint64>& ids, const QString& path);
