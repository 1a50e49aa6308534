#pragma once
// The language of the user interface: the program's own texts (written in Chinese, English
// from translations/quorix_en.qm) and Qt's own texts (the file dialog, Yes/No/OK, standard
// messages, from Qt's qtbase_*.qm), chosen once at start-up.

#include <QString>
#include <QStringList>
#include <optional>

#include "settings/Language.h"

class QCoreApplication;

// The value of --lang on the command line ("--lang en" or "--lang=en"), read before the
// command line is parsed so that its help is already in that language. Nothing when absent;
// an unknown value is the parser's to report.
std::optional<UiLanguage> LanguageArgument(const QStringList& arguments);

// Makes the language's locale the default one (dates and month names in Qt's dialogs) and
// loads Qt's own texts for it: qtbase_zh_CN.qm for Chinese (package qt6-translations-l10n),
// nothing for English, which is Qt's own language. False when Chinese is wanted and its
// file is not installed: Qt's texts then stay English.
bool InstallQtTranslations(QCoreApplication* pApp, UiLanguage language = UiLanguage::Chinese);

// The folder of the program's .qm files: beside the program's folder as installed (and as the
// build tree lays it out), else in the system's data folders.
QString ProgramTranslationsFolder();

// Loads the program's own translation for the language (none for Chinese, the language of
// the source) and hands it to the Qt-free libraries too (screens, settings). False when the
// translation file is missing: the texts then stay Chinese.
bool InstallProgramTranslations(QCoreApplication* pApp, UiLanguage language);

// Both of the above.
void InstallTranslations(QCoreApplication* pApp, UiLanguage language);
