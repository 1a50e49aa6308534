/*
 * Turns archive entries into CSV bytes and writes them to a file the user names. ExportCsv first
 * builds the whole text in memory: the header from CsvHeader, then one CsvRow per entry, fetched
 * either by id or in pages of the filter. Only then does it hand the bytes to WriteUserFile. Each
 * row cell passes through three helpers in turn: Number for optional values, Inert for texts that
 * other clients may have written, and Field for CSV quoting.
 */
#include "archive/ArchiveCsv.h"

#include <QCoreApplication>
#include <QFile>
#include <array>
#include <charconv>
#include <cmath>

#include "archive/Archive.h"
#include "archive/ArchiveFailure.h"
#include "settings/UserFile.h"

namespace {

// Page size of the filter export. A page shorter than this ends the loop.
constexpr int kChunk = 1000;

// A text a spreadsheet program would take for a formula (=, +, -, @, or a tab or carriage
// return before one) starts with an apostrophe, so that it shows as the text it is. Another
// client of a shared server may have written it.
QString Inert(const QString& text) {
    static const QString kStarts = QStringLiteral("=+-@\t\r");
    // Only the first character counts. For example "=SUM(A1)" becomes "'=SUM(A1)", while "a=b" is
    // left as it is.
    if (!text.isEmpty() && kStarts.contains(text.front())) {
        return QLatin1Char('\'') + text;
    }
    return text;
}

QByteArray Field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // The test runs on the UTF-8 bytes, which is safe because none of these ASCII bytes can appear
    // inside a multi-byte sequence.
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        // Doubles the inner quotes before wrapping. For example, say "hi" becomes "say ""hi""".
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

QString Number(const std::optional<double>& value) {
    // An absent value gives an empty cell, the same as not-a-number does in CsvNumber.
    return value ? CsvNumber(*value) : QString();
}

QString IsoTime(const QDateTime& time, bool utc) {
    // An impossible instrument date (see InstrumentDateTime) gives an empty cell rather than a
    // made-up time.
    if (!time.isValid()) {
        return {};
    }
    // The instrument's time has no zone: written without one. The PC's is UTC.
    QString text = time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (utc) {
        text += QLatin1Char('Z');
    }
    return text;
}

}  // namespace

QString CsvNumber(double value) {
    // Not-a-number gives an empty cell rather than the text "nan".
    if (std::isnan(value)) {
        return {};
    }
    std::array<char, 64> buffer{};
    std::to_chars_result result;
    const auto single = static_cast<float>(value);
    // A value that was a float on the instrument survives the round trip through float unchanged.
    // For example, 0.1f held as the double 0.100000001490116 is written as "0.1", not with
    // seventeen digits. Infinities take the double branch.
    if (std::isfinite(value) && static_cast<double>(single) == value) {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), single);
    } else {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    }
    // to_chars without a format gives the shortest text that reads back exactly. It writes no
    // terminator, so the length comes from result.ptr.
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QByteArray CsvHeader() {
    return QByteArrayLiteral("\xEF\xBB\xBF") +
           QCoreApplication::translate(
               "ArchiveCsv",
               "日期,地点,设备编号,测试人员,测试项目,测试电流(A),Zx(Ω),Rx(Ω),Vx(V),"
               "ρ(Ωm),Ix(A),φ(°),f1(Hz),f2(Hz),来源,仪器记录号,电脑时间(UTC)\r\n")
               .toUtf8();
}

QByteArray CsvRow(const ArchiveEntry& e) {
    // The order of these cells must match the column order of the header in CsvHeader.
    const QStringList fields = {
        IsoTime(e.measuredAt, false),
        Inert(e.location),
        Inert(e.deviceNumber),
        Inert(e.tester),
        TestItemText(e),
        QString::number(e.CurrentAmperes()),
        CsvNumber(e.zxOhms),
        CsvNumber(e.rxOhms),
        Number(e.vxVolts),
        Number(e.rhoOhmMetres),
        CsvNumber(e.ixAmperes),
        CsvNumber(e.phiDegrees),
        Number(e.f1Hz),
        Number(e.f2Hz),
        e.source == EntrySource::LiveRun ? QCoreApplication::translate("ArchiveCsv", "测量")
                                         : QCoreApplication::translate("ArchiveCsv", "仪器记录"),
        e.recordNumber ? QString::number(*e.recordNumber) : QString(),
        IsoTime(e.pcTime, true),
    };
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += Field(fields[i]);
    }
    line += "\r\n";
    return line;
}

ArchiveStatus ExportCsv(CArchive& archive, const ArchiveFilter& filter, const ArchiveSort& sort,
                        const std::vector<qint64>& ids, const QString& path) {
    // Gathered first, then written through the one writer of files the user names.
    QByteArray csv = CsvHeader();
    if (!ids.empty()) {
        for (qint64 id : ids) {
            const ArchiveResult<ArchiveEntry> e = archive.FetchOne(id);
            if (e) {
                csv += CsvRow(*e);
            } else if (e.Fault() != ArchiveFault::NotFound) {
                return e.Error();
            }
        }
    } else {
        // Stops after the first short page. For example, 2500 entries are fetched as 1000, 1000
        // and 500. With exactly 2000 entries there is one more fetch, which returns an empty page.
        for (int offset = 0;; offset += kChunk) {
            const ArchiveResult<std::vector<ArchiveEntry>> chunk =
                archive.Fetch(filter, sort, offset, kChunk);
            if (!chunk) {
                return chunk.Error();
            }
            for (const ArchiveEntry& e : *chunk) {
                csv += CsvRow(e);
            }
            if (static_cast<int>(chunk->size()) < kChunk) {
                break;
            }
        }
    }
    // Nothing reaches the file unless every fetch succeeded.
    const UserFileResult written =
        WriteUserFile(QFile::encodeName(path).toStdString(),
                      std::string_view(csv.constData(), static_cast<size_t>(csv.size())));
    if (!written) {
        return Failure(QString::fromStdString(UserFileProblemText(written)));
    }
    return {};
}
