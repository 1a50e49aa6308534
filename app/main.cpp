// quorix: the desktop host program of the ground-grid earthing-impedance tester.

#include <QApplication>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/PortSettings.h"
#include "app/QuorixApp.h"
#include "app/SettingsLocation.h"
#include "app/Translations.h"
#include "platform/Logging.h"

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
        InstallQtTranslations(&core);
        if (EndsHere(core, CommandLinePass::Early, SettingsFolder(), &options, &nExitCode)) {
            return nExitCode;
        }
    }

    QApplication application(argc, argv);
    SetIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorix.Quorix"));
    options = {};
    if (EndsHere(application, CommandLinePass::Final, SettingsFolder(), &options, &nExitCode)) {
        return nExitCode;
    }
    if (!options.strLogLevel.isEmpty()) {
        SetLogLevel(options.strLogLevel);
    }
    InstallLogRouting();
    InstallQtTranslations(&application);
    const std::string strSettingsDir = PrepareSettingsFolder();

    CQuorixApp app(strSettingsDir, options);
    if (!app.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
