#pragma once
// The language of the user interface: Chinese (the language the texts are written in) or
// English. The system locale decides unless the operator chose one in the program (saved in
// language.ini beside Config.ini) or for one run (--lang). Qt-free: the window and quorix-cli
// share it.

#include <optional>
#include <string>
#include <string_view>

enum class UiLanguage { Chinese, English };

// "zh_CN" (also "zh", "zh_CN.UTF-8", any "zh_*") is Chinese, "en" (any "en_*") English;
// anything else is no language of the program.
std::optional<UiLanguage> ParseLanguage(std::string_view name);

// The name written to language.ini and given to --lang: "zh_CN" or "en".
const char* LanguageName(UiLanguage language);

// The language of a locale name as the environment gives it: Chinese for "zh*", English for
// everything else (C, POSIX, en_US.UTF-8, de_DE, empty).
UiLanguage LanguageOfLocale(std::string_view locale);

// The locale of messages as GNU gettext (and Qt's list of interface languages) looks for it:
// the first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that is set and not
// empty. LANGUAGE names a language without needing that locale installed.
std::string MessagesLocaleFromEnvironment();

// The file of the saved choice in strAppDir (a folder ending in '/').
std::string LanguageFilePath(const std::string& strAppDir);

// The choice saved in strAppDir's language.ini; nothing when there is none or it names no
// language of the program.
std::optional<UiLanguage> LoadLanguage(const std::string& strAppDir);

// Saves the choice (nothing: follow the system again), written whole through a temporary
// file. False on failure, with strError (when not null) holding the reason.
bool SaveLanguage(const std::string& strAppDir, std::optional<UiLanguage> language,
                  std::string* strError);

// The language of this run: the --lang value when given, else the saved choice, else the
// system locale.
UiLanguage ChooseLanguage(std::optional<UiLanguage> argument, const std::string& strAppDir);
