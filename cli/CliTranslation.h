#pragma once
// The texts quorix-cli shows from the shared libraries (the instrument's screens, the test
// items, system errors, the archive's messages) in the language of the user interface, as
// the window shows them: the system locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) or the
// language chosen in the window. quorix-cli's own messages, its help and its JSON and text
// keys are English in every language: scripts read them and the man page documents them.

#include "settings/Language.h"

class QCoreApplication;

// Loads the English translation for English (nothing to load for Chinese) and hands it to
// the screens and the settings library. False when the translation file is missing.
bool InstallCliTranslation(UiLanguage language);

// Hands the loaded translation to the application object too (the archive's messages and
// the CSV header go through Qt's translation functions).
void InstallCliTranslation(QCoreApplication* pApp);
