// quorix: the desktop host program of the ground-grid earthing-impedance tester.

#include <QApplication>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/LogRouting.h"
#include "app/QuorixApp.h"
#include "app/Translations.h"
#include "platform/Logging.h"
#include "serial/PortMap.h"
#include "settings/PortSettings.h"
#include "settings/SettingsFolder.h"

namespace {
void SetIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("quorix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORIX_VERSION));
}

// Runs one pass over the command line; true when the program ends here with *pExitCode.
bool EndsHere(const QCoreApplication& app, CommandLinePass pass, const std::string& strSettingsDir,
              StartOptions* pOptions, int* pExitCode) {
    const QString settingsFile = QString::fromStdString(SettingsFilePath(strSettingsDir));
    const CommandLineResult result =
        ParseCommandLine(app.arguments(), pass, settingsFile, pOptions);
    std::fputs(result.strOutput.toLocal8Bit().constData(), stdout);
    std::fputs(result.strError.toLocal8Bit().constData(), stderr);
    *pExitCode = result.nExitCode;
    return result.bExit;
}
}  // namespace

int main(int argc, char* argv[]) {
    StartOptions options;
    int nExitCode = 0;
    {
        // First without the window system, so that --help and --version answer without a
        // display, and a mistyped option is reported before a window could open.
        QCoreApplication core(argc, argv);
        SetIdentity();
        InstallTranslations(&core,
                            ChooseLanguage(LanguageArgument(core.arguments()), SettingsFolder()));
        if (EndsHere(core, CommandLinePass::Early, SettingsFolder(), &options, &nExitCode)) {
            return nExitCode;
        }
    }

    QApplication application(argc, argv);
    SetIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorix.Quorix"));
    InstallTranslations(
        &application, ChooseLanguage(LanguageArgument(application.arguments()), SettingsFolder()));
    options = {};
    if (EndsHere(application, CommandLinePass::Final, SettingsFolder(), &options, &nExitCode)) {
        return nExitCode;
    }
    if (!options.strLogLevel.isEmpty()) {
        SetLogLevel(options.strLogLevel);
    }
    InstallLogRouting();
    // The settings folder is made now, so that the settings dialog can write there; the COM
    // links of that dialog live in it too.
    const std::string strSettingsDir = SettingsFolder();
    if (!MakePrivateFolder(strSettingsDir)) {
        qCWarning(lcApp).noquote()
            << "cannot create the settings folder" << QString::fromStdString(strSettingsDir);
    }
    SetPortsDirectory(strSettingsDir);
    qCDebug(lcApp).noquote() << "settings file"
                             << QString::fromStdString(SettingsFilePath(strSettingsDir))
                             << "- ports folder" << QString::fromStdString(PortsDirectory());

    CQuorixApp app(strSettingsDir, options);
    if (!app.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
