#pragma once
// One measurement of the archive: a final result of a live run or a record read from the
// instrument, with the memo texts, the parameters where they are known, the instrument's
// date and the PC's time. Values are kept in SI units at the full precision the instrument
// sent them.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "protocol/Measurement.h"

enum class EntrySource : uint8_t { LiveRun = 0, InstrumentRecord = 1 };

struct ArchiveEntry {
    qint64 id = 0;  // given by the archive; 0 before the entry is stored
    EntrySource source = EntrySource::LiveRun;
    // The instrument's date: its wall-clock time, without a time zone (kept as UTC so that
    // no zone shifts it).
    QDateTime measuredAt;
    QDateTime pcTime;  // the PC's time of the result or of the reading, UTC
    QString deviceNumber;
    QString tester;
    QString location;
    uint8_t testItem = 0;                  // TestItem code
    uint8_t currentCode = 0;               // TestCurrent code
    uint8_t modeCode = 0;                  // FrequencyMode code
    std::optional<uint8_t> frequencyCode;  // live runs only
    std::optional<uint8_t> spacingCode;    // live runs only
    std::optional<int> distanceA;          // metres, live runs only
    std::optional<int> distanceB;
    double zxOhms = 0;
    double rxOhms = 0;
    std::optional<double> vxVolts;       // every item but 电阻率
    std::optional<double> rhoOhmMetres;  // 电阻率
    double ixAmperes = 0;
    double phiDegrees = 0;
    std::optional<double> f1Hz;
    std::optional<double> f2Hz;
    std::optional<int> recordNumber;  // the instrument's record number when known
    // Identity of the entry, unique in the archive. An instrument record's is a digest of
    // its content and date, so the same record read twice has the same key; a live run's is
    // drawn at random when the result arrives, so that sending it again after a lost
    // connection stores it once.
    std::optional<qint64> entryKey;

    bool IsResistivity() const { return testItem == Code(TestItem::Resistivity); }
    int CurrentAmperes() const { return ::CurrentAmperes(static_cast<TestCurrent>(currentCode)); }
};

// The instrument's date as a date and time (UTC, see measuredAt); an impossible date gives
// an invalid value.
QDateTime InstrumentDateTime(const InstrumentDate& date);

// A live run's final result with the parameters it was started with and the memo texts in
// use.
ArchiveEntry EntryFromResult(const MeasurementResult& result, const ParameterBlock& parameters,
                             const MemoTexts& memo, const QDateTime& pcTime);

// A record read from the instrument, under its record number when known.
ArchiveEntry EntryFromRecord(const StoredRecord& record, std::optional<uint8_t> number,
                             const QDateTime& pcTime);

// The memo texts of the three memo edits (padded or cut to eight characters; a character
// without a memo code counts as code 0, as when it is sent).
MemoTexts MemoTextsOf(const QString& device, const QString& tester, const QString& location);

// Test item name of the entry ("接地阻抗" ...), empty for an unknown code.
QString TestItemText(const ArchiveEntry& entry);
