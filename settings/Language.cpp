/*
 * Decides the interface language of a run from an argument, a saved language.ini, or the
 * environment's locale, and reads and writes that saved choice as a single language= line.
 */
#include "settings/Language.h"

#include <cstdlib>

#include "settings/AtomicFile.h"
#include "settings/SettingsLines.h"

namespace {
constexpr std::string_view kLanguageKey = "language=";
}  // namespace

std::optional<UiLanguage> ParseLanguage(std::string_view name) {
    // Requiring a separator after the prefix keeps zhx from matching, while zh_TW and zh-Hant
    // still count as Chinese.
    if (name == "zh" || name.starts_with("zh_") || name.starts_with("zh-")) {
        return UiLanguage::Chinese;
    }
    if (name == "en" || name.starts_with("en_") || name.starts_with("en-")) {
        return UiLanguage::English;
    }
    return std::nullopt;
}

const char* LanguageName(UiLanguage language) {
    return language == UiLanguage::Chinese ? "zh_CN" : "en";
}

UiLanguage LanguageOfLocale(std::string_view locale) {
    return locale.starts_with("zh") ? UiLanguage::Chinese : UiLanguage::English;
}

std::string MessagesLocaleFromEnvironment() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            // LANGUAGE is a list of preferences ("en_GB:en"): its first one counts.
            const std::string_view text(value);
            // find gives npos when there is no colon, so substr keeps the whole value.
            return std::string(text.substr(0, text.find(':')));
        }
    }
    return {};
}

std::string LanguageFilePath(const std::string& strAppDir) {
    // Plain concatenation, so strAppDir must end in '/'; an empty one gives language.ini in the
    // current directory.
    return strAppDir + "language.ini";
}

std::optional<UiLanguage> LoadLanguage(const std::string& strAppDir) {
    for (const std::string& line : ReadSettingsLines(LanguageFilePath(strAppDir))) {
        if (line.starts_with(kLanguageKey)) {
            // Only the first language= line is read. If it names no known language the result is
            // nothing, and later lines are not tried.
            return ParseLanguage(std::string_view(line).substr(kLanguageKey.size()));
        }
    }
    return std::nullopt;
}

bool SaveLanguage(const std::string& strAppDir, std::optional<UiLanguage> language,
                  std::string* strError) {
    std::string content;
    if (language) {
        // With no choice the file is written empty rather than removed.
        content = std::string(kLanguageKey) + LanguageName(*language) + "\n";
    }
    return WriteFileAtomically(LanguageFilePath(strAppDir), content, 0600, strError);
}

UiLanguage ChooseLanguage(std::optional<UiLanguage> argument, const std::string& strAppDir) {
    if (argument) {
        return *argument;
    }
    if (const std::optional<UiLanguage> saved = LoadLanguage(strAppDir)) {
        return *saved;
    }
    return LanguageOfLocale(MessagesLocaleFromEnvironment());
}
