/*
 * Builds ArchiveEntry values from the instrument protocol's types and derives the keys that let
 * the archive recognise an entry sent twice. EntryFromResult takes a live run's result plus the
 * parameters and memo in use, and gives it a random key. EntryFromRecord takes a stored record and
 * keys it by a digest of its content. Both map the shared voltage-or-resistivity value onto
 * vxVolts or rhoOhmMetres by test item, and convert the instrument date through
 * InstrumentDateTime. MemoTextsOf goes the other way, from the edit texts to memo codes.
 */
#include "archive/ArchiveEntry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimeZone>
#include <cstring>

namespace {

// Memo texts arrive as single-byte characters; padding around them is dropped.
QString Trimmed(const std::string& text) {
    return QString::fromLatin1(text).trimmed();
}

// Appends the bytes of a value to the key material.
template <typename T>
void Append(QByteArray& bytes, const T& value) {
    // Copies the object representation as it is, so the key depends on the host's byte order.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The record's identity: a 64-bit digest of its codes, values (bit for bit), memo codes and
// date. The record number is left out: it changes when older records are deleted.
qint64 RecordKey(const StoredRecord& record) {
    QByteArray bytes;
    Append(bytes, Code(record.item));
    Append(bytes, Code(record.current));
    Append(bytes, Code(record.mode));
    // Values are hashed by their bit patterns, not compared as numbers. So 0.0 and -0.0 give
    // different keys, and so do NaNs with different payloads.
    for (float value :
         {record.rxKiloOhms, record.zxKiloOhms, record.voltageOrResistivity, record.ixAmperes,
          record.phiDegrees, record.f1DeciHertz, record.f2DeciHertz}) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        Append(bytes, bits);
    }
    for (const MemoCodeBlock& codes : record.memo.codes) {
        bytes.append(reinterpret_cast<const char*>(codes.data()), codes.size());
    }
    const InstrumentDate& d = record.date;
    for (uint8_t b : {d.yearSince2000, d.month, d.day, d.hour, d.minute, d.second}) {
        Append(bytes, b);
    }
    // Only the first eight bytes of the SHA-256 digest become the key.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    qint64 key = 0;
    std::memcpy(&key, digest.constData(), sizeof(key));
    return key;
}

}  // namespace

QDateTime InstrumentDateTime(const InstrumentDate& date) {
    const QDate day(date.Year(), date.month, date.day);
    const QTime time(date.hour, date.minute, date.second);
    // QDate and QTime reject out-of-range fields. For example, month 13 or hour 25 gives an
    // invalid QDateTime, which the CSV export writes as an empty cell.
    if (!day.isValid() || !time.isValid()) {
        return {};
    }
    // Qt::UTC only keeps the wall-clock fields from being shifted. It says nothing about the
    // instrument's real zone.
    return QDateTime(day, time, Qt::UTC);
}

ArchiveEntry EntryFromResult(const MeasurementResult& result, const ParameterBlock& parameters,
                             const MemoTexts& memo, const QDateTime& pcTime) {
    ArchiveEntry e;
    e.source = EntrySource::LiveRun;
    e.measuredAt = InstrumentDateTime(result.date);
    e.pcTime = pcTime.toUTC();
    e.deviceNumber = Trimmed(memo.DeviceNumber());
    e.tester = Trimmed(memo.Tester());
    e.location = Trimmed(memo.Location());
    e.testItem = Code(parameters.item);
    e.currentCode = Code(parameters.current);
    e.modeCode = Code(parameters.mode);
    e.frequencyCode = parameters.frequency;
    e.spacingCode = Code(parameters.spacing);
    e.distanceA = parameters.distanceA;
    e.distanceB = parameters.distanceB;
    e.zxOhms = result.ZxOhms();
    e.rxOhms = result.RxOhms();
    // The instrument sends one value whose meaning depends on the test item. IsResistivity reads
    // testItem, which is set a few lines above, so this must stay after those assignments.
    if (e.IsResistivity()) {
        e.rhoOhmMetres = result.voltageOrResistivity;
    } else {
        e.vxVolts = result.voltageOrResistivity;
    }
    e.ixAmperes = result.ixAmperes;
    e.phiDegrees = result.phiDegrees;
    // When no nominal frequencies are known for this mode and code, f1Hz and f2Hz stay empty.
    if (const auto f = NominalFrequencies(parameters.mode, parameters.frequency)) {
        e.f1Hz = f->f1Hz;
        e.f2Hz = f->f2Hz;
    }
    // Drawn once when the result arrives. If the entry is sent again, it keeps this key.
    e.entryKey = static_cast<qint64>(QRandomGenerator::global()->generate64());
    return e;
}

ArchiveEntry EntryFromRecord(const StoredRecord& record, std::optional<uint8_t> number,
                             const QDateTime& pcTime) {
    ArchiveEntry e;
    e.source = EntrySource::InstrumentRecord;
    e.measuredAt = InstrumentDateTime(record.date);
    e.pcTime = pcTime.toUTC();
    e.deviceNumber = Trimmed(record.memo.DeviceNumber());
    e.tester = Trimmed(record.memo.Tester());
    e.location = Trimmed(record.memo.Location());
    e.testItem = Code(record.item);
    e.currentCode = Code(record.current);
    e.modeCode = Code(record.mode);
    e.zxOhms = record.ZxOhms();
    e.rxOhms = record.RxOhms();
    if (record.IsResistivity()) {
        e.rhoOhmMetres = record.voltageOrResistivity;
    } else {
        e.vxVolts = record.voltageOrResistivity;
    }
    e.ixAmperes = record.ixAmperes;
    e.phiDegrees = record.phiDegrees;
    // A record carries its own frequencies. The frequency code, spacing and distances exist only
    // for live runs and stay empty here.
    e.f1Hz = record.F1Hz();
    e.f2Hz = record.F2Hz();
    if (number) {
        e.recordNumber = *number;
    }
    e.entryKey = RecordKey(record);
    return e;
}

MemoTexts MemoTextsOf(const QString& device, const QString& tester, const QString& location) {
    MemoTexts memo;
    const QString texts[] = {device, tester, location};
    // Each memo slot takes the edit text at the same position: device, tester, location.
    for (std::size_t i = 0; i < memo.codes.size(); ++i) {
        const QString text =
            texts[i].left(kMemoLength).leftJustified(kMemoLength, QLatin1Char(' '));
        std::string chars;
        for (const QChar ch : text) {
            // Any non-ASCII character is passed to MemoTextToCodes as '\x01'. A character outside
            // the Basic Multilingual Plane counts as two here, because it takes two UTF-16 units.
            chars += ch.unicode() < 0x80 ? static_cast<char>(ch.unicode()) : '\x01';
        }
        memo.codes[i] = MemoTextToCodes(chars);
    }
    return memo;
}

QString TestItemText(const ArchiveEntry& entry) {
    // The instrument's name of the item, in the language of the user interface.
    const std::string name = TestItemName(static_cast<TestItem>(entry.testItem));
    // Uses the "TestItem" translation context. Without a translation, the instrument's own name is
    // shown.
    return QCoreApplication::translate("TestItem", name.c_str());
}
