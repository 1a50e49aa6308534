/*
 * Sets up the interface language at start-up. LanguageArgument reads --lang before the command
 * line is parsed. InstallTranslations then sets the default locale and loads Qt's Chinese texts.
 * It also points the Qt-free screen and settings libraries at QCoreApplication::translate and
 * loads the program's English file. Each QTranslator is parented to the application, so an
 * installed one lives as long as the application does.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

#include "platform/Logging.h"
#include "screens/Translate.h"
#include "settings/AppDirectory.h"
#include "settings/Translate.h"

namespace {
// What the Qt-free libraries call for their texts.
std::string TranslateText(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}
}  // namespace

std::optional<UiLanguage> LanguageArgument(const QStringList& arguments) {
    // Starts at 1 to skip the program name. A bare -- ends the scan, so a --lang after it is
    // ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--")) {
            break;
        }
        QString value;
        // A --lang given as the last argument has no value and is skipped. The first --lang that
        // has a value wins, and the value is left to ParseLanguage.
        if (argument == QStringLiteral("--lang") && i + 1 < arguments.size()) {
            value = arguments[i + 1];
        } else if (argument.startsWith(QStringLiteral("--lang="))) {
            // 7 is the length of "--lang=", so "--lang=en" gives "en".
            value = argument.mid(7);
        } else {
            continue;
        }
        return ParseLanguage(value.toStdString());
    }
    return std::nullopt;
}

bool InstallQtTranslations(QCoreApplication* pApp, UiLanguage language) {
    if (language == UiLanguage::English) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return true;
    }
    // Dates, numbers and month names in Qt's own dialogs (the file dialog's list) as well.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(pApp);
    // On failure the translator is deleted again and Qt's texts stay English, though the Chinese
    // locale set above remains.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        qCWarning(lcApp).noquote() << "Qt's Chinese texts (qtbase_zh_CN.qm) not found in" << folder
                                   << "- install qt6-translations-l10n";
        delete translator;
        return false;
    }
    qCDebug(lcApp).noquote() << "loaded" << translator->filePath();
    return true;
}

QString ProgramTranslationsFolder() {
    const QString appDir = QString::fromStdString(GetAppDirectory());
    if (!appDir.isEmpty()) {
        const QString beside = QDir::cleanPath(
            QDir(appDir).absoluteFilePath(QStringLiteral(QUORIX_TRANSLATIONS_FROM_BIN)));
        // The folder beside the program is taken only if it exists as a directory. Otherwise the
        // system data folders are searched, and the result is an empty string when nothing is
        // found.
        if (QFileInfo(beside).isDir()) {
            return beside;
        }
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("quorix/translations"),
                                  QStandardPaths::LocateDirectory);
}

bool InstallProgramTranslations(QCoreApplication* pApp, UiLanguage language) {
    // Set before the Chinese early return, so the libraries go through translate in every
    // language. Without an installed translator, translate returns the source text unchanged.
    SetScreenTranslator(&TranslateText);
    SetSettingsTranslator(&TranslateText);
    if (language == UiLanguage::Chinese) {
        return true;
    }
    const QString folder = ProgramTranslationsFolder();
    auto* translator = new QTranslator(pApp);
    if (folder.isEmpty() || !translator->load(QStringLiteral("quorix_en"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        qCWarning(lcApp).noquote()
            << QStringLiteral("the English translation (quorix_en.qm) was not found%1")
                   .arg(folder.isEmpty() ? QString() : QStringLiteral(" in ") + folder);
        delete translator;
        return false;
    }
    qCDebug(lcApp).noquote() << "loaded" << translator->filePath();
    return true;
}

void InstallTranslations(QCoreApplication* pApp, UiLanguage language) {
    InstallQtTranslations(pApp, language);
    InstallProgramTranslations(pApp, language);
}
