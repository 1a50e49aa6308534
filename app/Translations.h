#pragma once
// Qt's own texts (the file dialog, Yes/No/OK, standard messages) in Simplified Chinese, so
// that they match the program's captions whatever the system's language.

class QCoreApplication;

// Makes Simplified Chinese the default locale and loads qtbase_zh_CN.qm from Qt's
// translations folder. False when that is not installed (package qt6-translations-l10n):
// Qt's texts then stay English.
bool InstallQtTranslations(QCoreApplication* pApp);
