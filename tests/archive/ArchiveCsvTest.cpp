// CSV lines as spreadsheet programs read them: texts that would run as formulas are written
// as text, numbers stay numbers.

#include "archive/ArchiveCsv.h"

#include <gtest/gtest.h>

#include "tests/archive/ArchiveTestSupport.h"

namespace {

TEST(ArchiveCsv, FormulaLikeTextsAreWrittenAsTextAndNumbersStayNumbers) {
    struct Case {
        const char* location;
        const char* device;
        const char* tester;
        QByteArray line;
    };
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\")", "+1", "@SUM(A1)",
         "2025-03-09T12:00:00,\"'=HYPERLINK(\"\"http://x\"\")\",'+1,'@SUM(A1),\xE6\x8E\xA5\xE5\x9C"
         "\xB0\xE9\x98\xBB\xE6\x8A\x97,3,1.5,1.35,1.5,,2.96,-12.345,45,55,\xE6\xB5\x8B\xE9\x87\x8F,"
         ","
         "2026-01-02T03:04:05Z\r\n"},
        {"\tcmd", "-2+3", "\rR",
         "2025-03-09T12:00:00,'\tcmd,'-2+3,\"'\rR\",\xE6\x8E\xA5\xE5\x9C\xB0\xE9\x98\xBB\xE6\x8A"
         "\x97,3,1.5,1.35,1.5,,2.96,-12.345,45,55,\xE6\xB5\x8B\xE9\x87\x8F,,2026-01-02T03:04:"
         "05Z\r\n"},
        // Inside a text the same characters are harmless.
        {"A=B", "QX-1", "Li+Wang",
         "2025-03-09T12:00:00,A=B,QX-1,Li+Wang,\xE6\x8E\xA5\xE5\x9C\xB0\xE9\x98\xBB\xE6\x8A\x97,3,"
         "1.5,1.35,1.5,,2.96,-12.345,45,55,\xE6\xB5\x8B\xE9\x87\x8F,,2026-01-02T03:04:05Z\r\n"},
    };
    for (const Case& c : cases) {
        ArchiveEntry e = SampleEntry(QString::fromUtf8(c.location), Day(2025, 3, 9), 1.5);
        e.deviceNumber = QString::fromUtf8(c.device);
        e.tester = QString::fromUtf8(c.tester);
        EXPECT_EQ(CsvRow(e), c.line) << c.location;
    }
}

}  // namespace
