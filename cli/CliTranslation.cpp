/*
 * Gives quorix-cli the English texts of the shared libraries through one translator that lives for
 * the whole program. InstallCliTranslation(UiLanguage) loads it and, on success, registers
 * TranslateText as the plain function callback of the screen and settings libraries. The
 * QCoreApplication overload then installs the same translator in Qt. It must come after the
 * language overload: until that overload sets g_bLoaded, it does nothing.
 */
#include "cli/CliTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTranslator>

#include "screens/Translate.h"
#include "settings/AppDirectory.h"
#include "settings/Translate.h"

namespace {
// Lives until the program ends; loaded once at start.
QTranslator* Translator() {
    // A function-local static is constructed on first use and lives until exit, so the pointer
    // handed to Qt stays valid.
    static QTranslator translator;
    return &translator;
}
bool g_bLoaded = false;

std::string TranslateText(const char* context, const char* source) {
    // Falls back to the source text when nothing is loaded or the message has no translation,
    // because translate returns an empty string then.
    const QString text = g_bLoaded ? Translator()->translate(context, source) : QString();
    return text.isEmpty() ? std::string(source) : text.toStdString();
}
}  // namespace

bool InstallCliTranslation(UiLanguage language) {
    // For any other language nothing is loaded and the call still succeeds; callers keep the
    // untranslated source texts.
    if (language == UiLanguage::English) {
        // Beside the program's folder, as installed and as the build tree lays it out.
        const QString folder =
            QDir::cleanPath(QDir(QString::fromStdString(GetAppDirectory()))
                                .absoluteFilePath(QStringLiteral(QUORIX_TRANSLATIONS_FROM_BIN)));
        // The folder beside the program is tried first. The shared data location's
        // quorix/translations comes second.
        g_bLoaded = Translator()->load(QStringLiteral("quorix_en"), folder) ||
                    Translator()->load(QStringLiteral("quorix_en"),
                                       QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                              QStringLiteral("quorix/translations"),
                                                              QStandardPaths::LocateDirectory));
        // When neither folder holds the file, no callbacks are installed, so the libraries are not
        // handed a translator with nothing loaded.
        if (!g_bLoaded) {
            return false;
        }
        SetScreenTranslator(&TranslateText);
        SetSettingsTranslator(&TranslateText);
    }
    return true;
}

void InstallCliTranslation(QCoreApplication* pApp) {
    // installTranslator is static; pApp is only checked for null.
    if (g_bLoaded && pApp != nullptr) {
        QCoreApplication::installTranslator(Translator());
    }
}
