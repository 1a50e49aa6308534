// The report's content before it is laid out: the verdict of each measurement, the sections
// and their columns, the site block and the offered file name.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/ReportDocument.h"
#include "tests/report/ReportTestSupport.h"

namespace {

// The organisation and remark are padded with spaces so the document test can check that
// BuildReport trims them. The limit is a parameter so the same helper serves judged and unjudged
// reports.
ReportOptions Options(std::optional<double> limit) {
    ReportOptions o;
    o.organisation = QStringLiteral("  华东电力试验研究院 ");
    o.limitOhms = limit;
    o.remark = QStringLiteral(" 天气晴 ");
    o.number = QStringLiteral("20250302-001");
    o.madeOn = QDate(2025, 3, 2);
    o.program = QStringLiteral("Quorix 1.0");
    return o;
}

// Returns the column's index in the header, or -1 when the header lacks it. The cast to int lets
// callers compare it with -1 and with zero.
int Column(const ReportTable& table, const QString& name) {
    return static_cast<int>(table.header.indexOf(name));
}

// One verdict case: the test item code, the Zx in ohms, and the expected verdict as UTF-8. An
// empty verdict means the entry is not judged at all.
struct VerdictCase {
    uint8_t item;
    double zx;
    const char* expected;
};

class ConclusionTest : public ::testing::TestWithParam<VerdictCase> {};

// Each entry is judged against a 0.5 Ω limit. A Zx of exactly 0.5 passes, so the bound is
// inclusive. 0.5000001 and infinity fail. NaN gets its own verdict, neither pass nor fail.
TEST_P(ConclusionTest, EarthingImpedanceRunsAreJudgedAgainstTheLimit) {
    ArchiveEntry e = Impedance(At(1), GetParam().zx);
    e.testItem = GetParam().item;
    EXPECT_EQ(Conclusion(e, 0.5), QString::fromUtf8(GetParam().expected));
}

// Items 3, 4 and 5 use a Zx of 9.0, far above the limit, so their empty verdict shows that the
// item, not the value, decides whether a run is judged.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ConclusionTest,
    ::testing::Values(VerdictCase{1, 0.45, "合格"}, VerdictCase{1, 0.5, "合格"},  // at the limit
                      VerdictCase{1, 0.5000001, "不合格"},
                      VerdictCase{1, std::numeric_limits<double>::infinity(), "不合格"},
                      VerdictCase{1, std::numeric_limits<double>::quiet_NaN(), "无效"},
                      // The stakes' resistance and the soil are no grid impedance.
                      VerdictCase{3, 9.0, ""}, VerdictCase{4, 9.0, ""}, VerdictCase{5, 9.0, ""}));

// The entries are passed out of time order (days 3, 1, 2) and come back sorted by time, so row 0
// is the day-1 run at 0.45 Ω. The summary counts the three judged rows: one pass (0.45) and two
// fails (1234.5 and 0.55).
TEST(ReportDocument, RowsInTimeOrderWithValuesAndUnitsAndAVerdictEach) {
    const std::vector<ArchiveEntry> entries = {Impedance(At(3), 0.55), Impedance(At(1), 0.45),
                                               Impedance(At(2), 1234.5)};
    const ReportDocument doc = BuildReport(entries, Options(0.5));
    ASSERT_EQ(doc.sections.size(), 1u);
    const ReportSection& s = doc.sections[0];
    EXPECT_EQ(s.title, QStringLiteral("接地阻抗测试报告"));
    EXPECT_EQ(s.table.header, QStringList({"序号", "日期时间", "测试项目", "电流", "频率", "Zx",
                                           "Rx", "Vx", "Ix", "φ", "结论"}));
    ASSERT_EQ(s.table.rows.size(), 3u);
    EXPECT_EQ(s.table.rows[0],
              QStringList({"1", "2025-03-01 10:00:00", "接地阻抗", "3A", "45.00/55.00Hz", "450.0mΩ",
                           "405.0mΩ", "1.500V", "2.960A", "-12.345°", "合格"}));
    // Row 1 is the day-2 entry: 1234.5 Ω is scaled to kΩ and shown with four significant digits as
    // 1.235kΩ.
    EXPECT_EQ(s.table.rows[1][5], QStringLiteral("1.235kΩ"));
    EXPECT_EQ(s.table.rows[1][10], QStringLiteral("不合格"));
    EXPECT_EQ(s.table.rows[2][5], QStringLiteral("550.0mΩ"));
    EXPECT_EQ(s.table.rows[2][10], QStringLiteral("不合格"));
    EXPECT_EQ(s.summary,
              QStringLiteral("接地阻抗限值 0.5Ω：共判定 3 次测量，合格 1 次，不合格 2 次。"));
    EXPECT_EQ(doc.organisation, QStringLiteral("华东电力试验研究院"));
    EXPECT_EQ(doc.remark, QStringLiteral("天气晴"));
    EXPECT_EQ(doc.madeOn, QStringLiteral("2025-03-02"));
    EXPECT_EQ(doc.signatures, QStringList({"测试", "审核", "批准"}));
    ASSERT_EQ(s.charts.size(), 1u);
    EXPECT_EQ(s.charts[0].PointCount(), 3);
}

// With no limit, the conclusion column is dropped from the header and from every row, so the row
// width still matches the header. The site block also omits the limit line.
TEST(ReportDocument, WithoutALimitThereIsNoConclusionColumnNorSummary) {
    const ReportDocument doc = BuildReport({Impedance(At(1), 0.45)}, Options(std::nullopt));
    ASSERT_EQ(doc.sections.size(), 1u);
    EXPECT_EQ(Column(doc.sections[0].table, QStringLiteral("结论")), -1);
    EXPECT_EQ(doc.sections[0].table.rows[0].size(), doc.sections[0].table.header.size());
    EXPECT_TRUE(doc.sections[0].summary.isEmpty());
    for (const auto& [label, value] : doc.site) {
        EXPECT_NE(label, QStringLiteral("接地阻抗限值"));
    }
}

// Resistivity runs form their own section, placed after the impedance section whatever the input
// order. Their rows are sorted by time: days 3, 4 and 5. Spacing code 2 prints as 不等距 with both
// distances. A record without spacing or distances prints dashes in both cells, and 118.25 shows
// as 118.2Ωm.
TEST(ReportDocument, ResistivityRunsGetTheirOwnSectionWithSpacingAndρ) {
    ArchiveEntry unequal = Resistivity(At(4), 2500);
    unequal.spacingCode = 2;
    unequal.distanceA = 30;
    unequal.distanceB = 12;
    ArchiveEntry fromRecord = Resistivity(At(5), 118.25);
    fromRecord.spacingCode.reset();  // a record read from the instrument has no parameters
    fromRecord.distanceA.reset();
    fromRecord.distanceB.reset();
    const ReportDocument mixed = BuildReport(
        {Resistivity(At(3), 120), Impedance(At(1), 0.45), unequal, fromRecord}, Options(0.5));
    ASSERT_EQ(mixed.sections.size(), 2u);
    EXPECT_EQ(mixed.sections[0].title, QStringLiteral("接地阻抗测试报告"));
    const ReportSection& rho = mixed.sections[1];
    EXPECT_EQ(rho.title, QStringLiteral("土壤电阻率测试报告"));
    // The limit judges grid impedance only: no verdicts for the soil.
    EXPECT_EQ(rho.table.header, QStringList({"序号", "日期时间", "电流", "频率", "极距", "距离",
                                             "ρ", "Zx", "Rx", "Ix", "φ"}));
    ASSERT_EQ(rho.table.rows.size(), 3u);
    // mid(2, 5) picks current, frequency, spacing, distance and ρ.
    EXPECT_EQ(rho.table.rows[0].mid(2, 5),
              QStringList({"3A", "45.00Hz", "等距", "a=20m", "120.0Ωm"}));
    EXPECT_EQ(rho.table.rows[1].mid(4, 3), QStringList({"不等距", "a=30m b=12m", "2.500kΩm"}));
    EXPECT_EQ(rho.table.rows[2].mid(4, 3), QStringList({"—", "—", "118.2Ωm"}));
    ASSERT_EQ(rho.charts.size(), 1u);
    EXPECT_EQ(rho.charts[0].valueTitle, QStringLiteral("电阻率 (Ωm)"));

    // A report with only resistivity runs has a single section, the soil one, with no empty
    // impedance section before it.
    const ReportDocument soil = BuildReport({Resistivity(At(3), 120)}, Options(0.5));
    ASSERT_EQ(soil.sections.size(), 1u);
    EXPECT_EQ(soil.sections[0].title, QStringLiteral("土壤电阻率测试报告"));
}

// The site block joins distinct values with 、. The time span runs from the earliest run (day 1 at
// 08:00) to the latest (day 2 at 09:30). Test items are counted per kind.
TEST(ReportDocument, SiteBlockListsEveryDistinctValueAndWhatVariesGetsAColumn) {
    ArchiveEntry other = Impedance(At(2, 9, 30), 0.6, QStringLiteral("西山变电站"));
    other.deviceNumber = QStringLiteral("QX000002");
    ArchiveEntry stake = Impedance(At(1, 8), 48.0);
    stake.testItem = 3;
    stake.currentCode = 1;
    const ReportDocument doc = BuildReport({Impedance(At(1), 0.45), other, stake}, Options(0.5));
    // doc.site is a sequence of label and value pairs; copying it into a map allows lookup by
    // label.
    std::map<QString, QString> site(doc.site.begin(), doc.site.end());
    EXPECT_EQ(site[QStringLiteral("测试地点")], QStringLiteral("北郊变电站、西山变电站"));
    EXPECT_EQ(site[QStringLiteral("设备编号")], QStringLiteral("QX000001、QX000002"));
    EXPECT_EQ(site[QStringLiteral("测试人员")], QStringLiteral("Wang"));
    EXPECT_EQ(site[QStringLiteral("测试时段")],
              QStringLiteral("2025-03-01 08:00:00 至 2025-03-02 09:30:00"));
    EXPECT_EQ(site[QStringLiteral("测试项目")], QStringLiteral("电压桩 1 次、接地阻抗 2 次"));
    EXPECT_EQ(site[QStringLiteral("测试电流")], QStringLiteral("1A、3A"));
    EXPECT_EQ(site[QStringLiteral("接地阻抗限值")], QStringLiteral("0.5Ω"));

    // A field gets its own table column only when it differs between rows. Location and device do
    // here; the person is the same throughout.
    const ReportTable& table = doc.sections[0].table;
    const int location = Column(table, QStringLiteral("测试地点"));
    const int device = Column(table, QStringLiteral("设备编号"));
    ASSERT_GE(location, 0);
    ASSERT_GE(device, 0);
    EXPECT_EQ(Column(table, QStringLiteral("测试人员")), -1);  // the same for every row
    // In time order, the day-2 entry is row 2 and the stake run at day 1, 08:00 is row 0.
    EXPECT_EQ(table.rows[2][location], QStringLiteral("西山变电站"));
    EXPECT_EQ(table.rows[2][device], QStringLiteral("QX000002"));
    // The stake run: its own chart (like with like) and no verdict.
    EXPECT_EQ(table.rows[0].back(), QStringLiteral("—"));
    EXPECT_EQ(doc.sections[0].charts.size(), 2u);
}

// The name takes the location and the newest date (day 9, not day 1). Slashes and colons become
// underscores while dots stay. An empty location falls back to 测试报告.
TEST(ReportDocument, OfferedFileNameIsLocationAndNewestDateWithoutPathCharacters) {
    EXPECT_EQ(SuggestedReportName({Impedance(At(1), 1), Impedance(At(9), 1)}, ".pdf"),
              QStringLiteral("北郊变电站_2025-03-09.pdf"));
    EXPECT_EQ(SuggestedReportName({Impedance(At(1), 1, QStringLiteral("../a/b:c"))}, ".odt"),
              QStringLiteral(".._a_b_c_2025-03-01.odt"));
    EXPECT_EQ(SuggestedReportName({Impedance(At(1), 1, QString())}, ".pdf"),
              QStringLiteral("测试报告_2025-03-01.pdf"));
}

}  // namespace
