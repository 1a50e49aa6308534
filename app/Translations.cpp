#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/Logging.h"

bool InstallQtTranslations(QCoreApplication* pApp) {
    // Dates, numbers and month names in Qt's own dialogs (the file dialog's list) as well.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(pApp);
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
