// Archive entries made from the typed measurements of a live run and of a stored record.

#include "archive/ArchiveEntry.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

const QDateTime kPcTime(QDate(2026, 12, 13), QTime(4, 30), Qt::UTC);

TEST(EntryFromResult, ParametersMemosAndDerivedValues) {
    MeasurementResult result;
    result.zxKiloOhms = 1.234f;
    result.voltageOrResistivity = 220.0f;
    result.ixAmperes = 3.0f;
    result.phiDegrees = 10.0f;
    // Year 25, month 3 and day 9 become 2025-03-09, and the rest becomes 08:05:07 UTC.
    result.date = {25, 3, 9, 8, 5, 7};
    ParameterBlock parameters{
        TestItem::GroundImpedance, TestCurrent::A3, FrequencyMode::Dual, 3, Spacing::Equal, 25, 25};
    MemoTexts memo;
    memo.codes[0] = {10, 11, 1, 2, 62, 62, 62, 62};  // "AB12    "
    memo.codes[2] = {36, 62, 37, 62, 62, 62, 62, 62};

    const ArchiveEntry e = EntryFromResult(result, parameters, memo, kPcTime);
    EXPECT_EQ(e.source, EntrySource::LiveRun);
    EXPECT_EQ(e.measuredAt, QDateTime(QDate(2025, 3, 9), QTime(8, 5, 7), Qt::UTC));
    EXPECT_EQ(e.pcTime, kPcTime);
    EXPECT_EQ(e.deviceNumber, QStringLiteral("AB12"));
    // codes[1] is left at its default, which gives a tester of eight zeros.
    EXPECT_EQ(e.tester, QStringLiteral("00000000"));
    // Unlike the padded memo strings, the entry's texts have their trailing padding trimmed.
    EXPECT_EQ(e.location, QStringLiteral("a b"));
    // The kilo-ohm reading is scaled to ohms: 1.234 kΩ becomes 1234 Ω.
    EXPECT_EQ(e.zxOhms, 1234.0);
    // 1234 × cos 10° ≈ 1215.25, which is the resistive part of Zx at the phase φ.
    EXPECT_NEAR(e.rxOhms, 1215.25, 0.01);
    EXPECT_EQ(e.vxVolts, 220.0);
    // For ground impedance, voltageOrResistivity fills vxVolts and leaves the resistivity empty;
    // the resistivity case below swaps them.
    EXPECT_FALSE(e.rhoOhmMetres);
    EXPECT_EQ(e.CurrentAmperes(), 3);
    // Dual mode alone gives 47.5 Hz and 52.5 Hz, since the live result carries no frequencies.
    EXPECT_EQ(e.f1Hz, 47.5);
    EXPECT_EQ(e.f2Hz, 52.5);
    EXPECT_EQ(e.distanceA, 25);
    // Each result has a key of its own: two equal results are two measurements.
    ASSERT_TRUE(e.entryKey);
    EXPECT_NE(EntryFromResult(result, parameters, memo, kPcTime).entryKey, e.entryKey);

    parameters.item = TestItem::Resistivity;
    const ArchiveEntry rho = EntryFromResult(result, parameters, memo, kPcTime);
    EXPECT_EQ(rho.rhoOhmMetres, 220.0);
    EXPECT_FALSE(rho.vxVolts);
}

StoredRecord Record() {
    StoredRecord r;
    r.item = TestItem::Resistivity;
    r.current = TestCurrent::A5;
    r.mode = FrequencyMode::Dual;
    r.rxKiloOhms = 0.0125f;
    r.zxKiloOhms = 0.013f;
    r.voltageOrResistivity = 2500.0f;
    r.ixAmperes = 3.0f;
    r.phiDegrees = -12.345f;
    r.f1DeciHertz = 475.0f;
    r.f2DeciHertz = 525.0f;
    r.date = {14, 12, 31, 9, 5, 0};
    return r;
}

TEST(EntryFromRecord, ValuesAndIdentity) {
    const ArchiveEntry e = EntryFromRecord(Record(), 12, kPcTime);
    EXPECT_EQ(e.source, EntrySource::InstrumentRecord);
    EXPECT_EQ(e.measuredAt, QDateTime(QDate(2014, 12, 31), QTime(9, 5), Qt::UTC));
    // The product is computed in float and then widened, so it is compared exactly instead of
    // against 12.5.
    EXPECT_EQ(e.rxOhms, static_cast<double>(0.0125f * 1000.0f));
    EXPECT_EQ(e.rhoOhmMetres, 2500.0);
    EXPECT_EQ(e.f1Hz, 47.5);
    EXPECT_EQ(e.recordNumber, 12);
    // A stored record leaves frequencyCode empty, while its frequencies come from f1DeciHertz and
    // f2DeciHertz, for example 475 becoming 47.5.
    EXPECT_FALSE(e.frequencyCode);
    ASSERT_TRUE(e.entryKey);

    // The same record under another number is the same record; any other content is not.
    EXPECT_EQ(EntryFromRecord(Record(), std::nullopt, kPcTime).entryKey, e.entryKey);
    StoredRecord later = Record();
    later.date.second = 1;
    EXPECT_NE(EntryFromRecord(later, 12, kPcTime).entryKey, e.entryKey);
    StoredRecord otherPlace = Record();
    otherPlace.memo.codes[2][0] = 1;
    EXPECT_NE(EntryFromRecord(otherPlace, 12, kPcTime).entryKey, e.entryKey);
}

TEST(MemoTextsOf, PaddedCutAndUnknownCharacters) {
    const MemoTexts memo =
        MemoTextsOf(QStringLiteral("AB12"), QStringLiteral("0123456789"), QStringLiteral("测a"));
    // Each memo text is padded with spaces to eight characters and cut at eight: "0123456789"
    // becomes "01234567".
    EXPECT_EQ(memo.DeviceNumber(), "AB12    ");
    EXPECT_EQ(memo.Tester(), "01234567");
    // "测" has no code, so it comes out as '0', as the expected text shows.
    EXPECT_EQ(memo.Location(), "0a      ");
}

TEST(InstrumentDateTime, ImpossibleDatesAreInvalid) {
    EXPECT_FALSE(InstrumentDateTime({25, 2, 30, 0, 0, 0}).isValid());
    EXPECT_FALSE(InstrumentDateTime({25, 13, 1, 0, 0, 0}).isValid());
    EXPECT_FALSE(InstrumentDateTime({25, 1, 1, 24, 0, 0}).isValid());
    // Year 0 is accepted, while 30 February, month 13 and hour 24 are rejected.
    EXPECT_TRUE(InstrumentDateTime({0, 1, 1, 0, 0, 0}).isValid());
}

}  // namespace
