// report.ini: the organisation kept with the other keys, private to the user; the report
// numbers counted per day, never the same number twice, also when taken at once.

#include "settings/ReportSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

namespace {

std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ReportSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // A folder not made yet: saving makes it, private.
    std::string Folder() const { return m_dir.path().toStdString() + "/quorix"; }

    QTemporaryDir m_dir;
};

TEST_F(ReportSettingsTest, OrganisationIsKeptOnOneLineWithTheOtherKeysIn0600) {
    EXPECT_EQ(LoadOrganisation(Folder()), "");
    std::string error;
    ASSERT_TRUE(SaveOrganisation(Folder(), "华东电力\r\n试验研究院", &error)) << error;
    EXPECT_EQ(LoadOrganisation(Folder()), "华东电力  试验研究院");
    ASSERT_TRUE(TakeReportNumber(Folder(), "20250301", &error)) << error;
    ASSERT_TRUE(SaveOrganisation(Folder() + "/", "西山供电局", &error)) << error;
    EXPECT_EQ(Read(ReportSettingsPath(Folder())),
              "organisation=西山供电局\nday=20250301\nsequence=1\n");
    struct stat st {};
    ASSERT_EQ(stat(ReportSettingsPath(Folder()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ReportSettingsTest, NumbersCountWithinADayAndStartAgainTheNext) {
    std::string error;
    EXPECT_EQ(TakeReportNumber(Folder(), "20250301", &error), "20250301-001");
    EXPECT_EQ(TakeReportNumber(Folder(), "20250301", &error), "20250301-002");
    EXPECT_EQ(TakeReportNumber(Folder(), "20250302", &error), "20250302-001");
    ASSERT_TRUE(SaveOrganisation(Folder(), "X", &error));
    EXPECT_EQ(TakeReportNumber(Folder(), "20250302", &error), "20250302-002");
}

TEST_F(ReportSettingsTest, NumbersTakenAtOnceAreAllDifferent) {
    std::string error;
    ASSERT_TRUE(SaveOrganisation(Folder(), "X", &error));
    constexpr int kThreads = 6;
    constexpr int kEach = 15;
    std::vector<std::vector<std::string>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string why;
                if (const auto n = TakeReportNumber(Folder(), "20250301", &why)) {
                    taken[static_cast<std::size_t>(t)].push_back(*n);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::set<std::string> all;
    for (const auto& numbers : taken) {
        EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kEach));
        all.insert(numbers.begin(), numbers.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(*all.rbegin(), "20250301-090");
    EXPECT_EQ(LoadOrganisation(Folder()), "X");
}

TEST_F(ReportSettingsTest, AFolderThatCannotBeMadeIsToldNotIgnored) {
    const std::string file = m_dir.path().toStdString() + "/plain";
    std::ofstream(file) << "x";
    std::string error;
    EXPECT_FALSE(SaveOrganisation(file + "/sub", "X", &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(TakeReportNumber(file + "/sub", "20250301", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
