// The language of the user interface: names, the system locale, the saved choice and the
// order in which they count.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "settings/Language.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A private folder of the test's own, ending in '/'.
class LanguageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorix-language-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = std::string(pattern) + "/";
        // The tests set the locale variables themselves.
        for (const char* name : kVariables) {
            const char* value = getenv(name);
            m_saved.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        std::remove(LanguageFilePath(m_dir).c_str());
        rmdir(m_dir.c_str());
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string m_dir;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(LanguageNames, ParsedAndWritten) {
    const struct {
        const char* text;
        std::optional<UiLanguage> language;
    } cases[] = {
        {"zh_CN", UiLanguage::Chinese},
        {"zh", UiLanguage::Chinese},
        {"zh_TW.UTF-8", UiLanguage::Chinese},
        {"zh-Hans", UiLanguage::Chinese},
        {"en", UiLanguage::English},
        {"en_US.UTF-8", UiLanguage::English},
        {"", std::nullopt},
        {"fr", std::nullopt},
        {"zhx", std::nullopt},
        {"english", std::nullopt},
        {"C", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLanguage(c.text), c.language) << c.text;
    }
    EXPECT_STREQ(LanguageName(UiLanguage::Chinese), "zh_CN");
    EXPECT_STREQ(LanguageName(UiLanguage::English), "en");
    EXPECT_EQ(ParseLanguage(LanguageName(UiLanguage::Chinese)), UiLanguage::Chinese);
    EXPECT_EQ(ParseLanguage(LanguageName(UiLanguage::English)), UiLanguage::English);
}

TEST(LanguageNames, LocaleIsChineseOnlyForZh) {
    EXPECT_EQ(LanguageOfLocale("zh_CN.UTF-8"), UiLanguage::Chinese);
    EXPECT_EQ(LanguageOfLocale("zh_HK"), UiLanguage::Chinese);
    for (const char* locale : {"", "C", "C.UTF-8", "POSIX", "en_US.UTF-8", "de_DE", "ja_JP"}) {
        EXPECT_EQ(LanguageOfLocale(locale), UiLanguage::English) << locale;
    }
}

TEST_F(LanguageFolder, EnvironmentInGettextOrder) {
    EXPECT_EQ(MessagesLocaleFromEnvironment(), "");
    setenv("LANG", "zh_CN.UTF-8", 1);
    EXPECT_EQ(MessagesLocaleFromEnvironment(), "zh_CN.UTF-8");
    setenv("LC_MESSAGES", "en_GB.UTF-8", 1);
    EXPECT_EQ(MessagesLocaleFromEnvironment(), "en_GB.UTF-8");
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_EQ(MessagesLocaleFromEnvironment(), "zh_TW.UTF-8");
    setenv("LANGUAGE", "en_US:zh_CN", 1);
    EXPECT_EQ(MessagesLocaleFromEnvironment(), "en_US");
    // Set but empty counts as not set.
    setenv("LANGUAGE", "", 1);
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(MessagesLocaleFromEnvironment(), "en_GB.UTF-8");
}

TEST_F(LanguageFolder, SavedChoiceIsReadBackAndCleared) {
    EXPECT_EQ(LoadLanguage(m_dir), std::nullopt);
    std::string error;
    ASSERT_TRUE(SaveLanguage(m_dir, UiLanguage::English, &error)) << error;
    EXPECT_EQ(ReadAll(LanguageFilePath(m_dir)), "language=en\n");
    EXPECT_EQ(LoadLanguage(m_dir), UiLanguage::English);
    struct stat st {};
    ASSERT_EQ(stat(LanguageFilePath(m_dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(SaveLanguage(m_dir, UiLanguage::Chinese, &error)) << error;
    EXPECT_EQ(ReadAll(LanguageFilePath(m_dir)), "language=zh_CN\n");
    EXPECT_EQ(LoadLanguage(m_dir), UiLanguage::Chinese);

    ASSERT_TRUE(SaveLanguage(m_dir, std::nullopt, &error)) << error;
    EXPECT_EQ(LoadLanguage(m_dir), std::nullopt);

    // Written by hand: CR LF, other keys, an unknown language.
    std::ofstream(LanguageFilePath(m_dir), std::ios::binary | std::ios::trunc)
        << "# mine\r\nlanguage=en_GB\r\n";
    EXPECT_EQ(LoadLanguage(m_dir), UiLanguage::English);
    std::ofstream(LanguageFilePath(m_dir), std::ios::binary | std::ios::trunc) << "language=fr\n";
    EXPECT_EQ(LoadLanguage(m_dir), std::nullopt);
}

TEST_F(LanguageFolder, SavingIntoAMissingFolderFailsWithAReason) {
    std::string error;
    EXPECT_FALSE(SaveLanguage(m_dir + "missing/", UiLanguage::English, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(LanguageFolder, ArgumentThenSavedChoiceThenLocale) {
    setenv("LANG", "zh_CN.UTF-8", 1);
    EXPECT_EQ(ChooseLanguage(std::nullopt, m_dir), UiLanguage::Chinese);
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_EQ(ChooseLanguage(std::nullopt, m_dir), UiLanguage::English);

    ASSERT_TRUE(SaveLanguage(m_dir, UiLanguage::Chinese, nullptr));
    EXPECT_EQ(ChooseLanguage(std::nullopt, m_dir), UiLanguage::Chinese);
    EXPECT_EQ(ChooseLanguage(UiLanguage::English, m_dir), UiLanguage::English);
}

}  // namespace
