/*
 * Parses the command line with QCommandLineParser, filling a StartOptions and a CommandLineResult
 * that tells the caller whether to exit, with what code and what text. It runs in two passes: the
 * Early pass lets unknown window-system options and extra arguments through, and the Final pass
 * refuses them. --help and --version take precedence over every usage error. Each value is checked
 * here, and a bad one ends the run with exit code 2 and a message naming the option. An option
 * that is not given leaves its field in pOptions untouched.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

#include "platform/Logging.h"
#include "serial/PortMap.h"
#include "settings/Language.h"

std::optional<int> ParseComName(const QString& text) {
    static const QRegularExpression kCom(QStringLiteral(R"(^(?:\\\\\.\\)?COM([0-9]{1,3})$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kCom.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Three digits still allow values such as 0 or 999. The range is left to IsValidPortNumber,
    // and nullopt comes back when it refuses the number.
    const int nPort = match.captured(1).toInt();
    if (!IsValidPortNumber(nPort)) {
        return std::nullopt;
    }
    return nPort;
}

CommandLineResult ParseCommandLine(const QStringList& arguments, CommandLinePass pass,
                                   const QString& strSettingsFile, StartOptions* pOptions) {
    QCommandLineParser parser;
    // -platform and the like are the window system's, not a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate("CommandLine",
                                                                 "接地网接地阻抗测试仪上位机。\n"
                                                                 "端口设置保存在 %1。")
                                         .arg(strSettingsFile));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QCoreApplication::translate("CommandLine",
                                    "本次运行使用的串口：COMn（n 为 1 到 255）或设备路径，例如 "
                                    "/dev/ttyUSB0。不写入 Config.ini。"),
        QStringLiteral("COMn|DEVICE"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QCoreApplication::translate("CommandLine", "本次运行使用的波特率。不写入 Config.ini。"),
        QStringLiteral("N"));
    const QCommandLineOption logLevel(
        QStringLiteral("log-level"),
        QCoreApplication::translate("CommandLine", "诊断输出的级别：%1（默认 warning）。")
            .arg(LogLevelNames().join(u", ")),
        QStringLiteral("LEVEL"));
    const QCommandLineOption archive(
        QStringLiteral("archive"),
        QCoreApplication::translate("CommandLine",
                                    "测量档案：SQLite 文件路径或 postgresql://用户@主机/数据库。"
                                    "默认为数据文件夹中的 archive.sqlite。"),
        QStringLiteral("TARGET"));
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        QCoreApplication::translate(
            "CommandLine",
            "界面语言：zh_CN（中文）或 en（英文）。默认为在程序中选择的语言，"
            "否则跟随系统的语言设置（LANG）。"),
        QStringLiteral("zh_CN|en"));
    parser.addOptions({port, baud, logLevel, archive, lang});

    CommandLineResult result;
    // fail fills result for a usage error with exit code 2 and returns it, so every check below
    // can end the function with return fail(...).
    auto fail = [&result](const QString& text) {
        result.bExit = true;
        result.nExitCode = 2;
        result.strError =
            QCoreApplication::translate("CommandLine", "quorix: %1\n请用 --help 查看用法。\n")
                .arg(text);
        return result;
    };

    const bool parsed = parser.parse(arguments);
    // --help and --version answer whatever else stands on the line.
    if (parser.isSet(help)) {
        result.bExit = true;
        result.strOutput = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.bExit = true;
        // The reply also names the settings file, so the user can see which Config.ini this run
        // reads.
        result.strOutput = QCoreApplication::translate("CommandLine", "quorix %1\n设置文件：%2\n")
                               .arg(QStringLiteral(QUORIX_VERSION), strSettingsFile);
        return result;
    }
    // Early, the unknown options may still be the window system's own (-platform, -style,
    // ...), which QApplication takes off the line.
    static const QStringList kQtOptions = {QStringLiteral("platform"),
                                           QStringLiteral("platformpluginpath"),
                                           QStringLiteral("platformtheme"),
                                           QStringLiteral("plugin"),
                                           QStringLiteral("display"),
                                           QStringLiteral("geometry"),
                                           QStringLiteral("qwindowgeometry"),
                                           QStringLiteral("qwindowicon"),
                                           QStringLiteral("qwindowtitle"),
                                           QStringLiteral("title"),
                                           QStringLiteral("name"),
                                           QStringLiteral("style"),
                                           QStringLiteral("stylesheet"),
                                           QStringLiteral("reverse"),
                                           QStringLiteral("session"),
                                           QStringLiteral("widgetcount"),
                                           QStringLiteral("nograb"),
                                           QStringLiteral("dograb"),
                                           QStringLiteral("sync"),
                                           QStringLiteral("visual"),
                                           QStringLiteral("qmljsdebugger")};
    const QStringList unknown = parser.unknownOptionNames();
    // onlyQtOptions needs at least one unknown option. A failed parse with no unknown option, such
    // as a missing value, therefore fails even in the Early pass. Names are cut at '=' so that
    // "-style=fusion" counts as style.
    const bool onlyQtOptions =
        !unknown.isEmpty() && std::all_of(unknown.begin(), unknown.end(), [](const QString& name) {
            return kQtOptions.contains(name.section(u'=', 0, 0));
        });
    // For example, "-platform offscreen" passes in the Early pass. In the Final pass the same
    // option still fails, because by then QApplication has taken its own options off the line.
    if (!parsed && (pass == CommandLinePass::Final || !onlyQtOptions)) {
        return fail(parser.errorText());
    }
    // Extra arguments are refused only in the Final pass; before that they may be values of
    // window-system options.
    if (pass == CommandLinePass::Final && !parser.positionalArguments().isEmpty()) {
        return fail(QCoreApplication::translate("CommandLine", "多余的参数：%1")
                        .arg(parser.positionalArguments().join(u' ')));
    }

    if (parser.isSet(port)) {
        const QString value = parser.value(port);
        // A COM name becomes a port number, and any other value starting with / is kept as a
        // device path without further checks. "--port ttyUSB0", with no leading slash, fails.
        if (const std::optional<int> nPort = ParseComName(value)) {
            pOptions->nPort = nPort;
        } else if (value.startsWith(u'/')) {
            pOptions->strDevice = value;
        } else {
            return fail(QCoreApplication::translate(
                            "CommandLine",
                            "--port 应为 COMn（n 为 1 到 255）或以 / 开头的设备路径，而不是“%1”")
                            .arg(value));
        }
    }
    if (parser.isSet(baud)) {
        bool ok = false;
        // toInt refuses text such as "9600bps" or "96.00". Zero and negative rates are refused as
        // well, but no upper limit is applied.
        const int nBaud = parser.value(baud).toInt(&ok);
        if (!ok || nBaud <= 0) {
            return fail(QCoreApplication::translate(
                            "CommandLine", "--baud 应为正整数（波特率，例如 9600），而不是“%1”")
                            .arg(parser.value(baud)));
        }
        pOptions->nBaud = nBaud;
    }
    if (parser.isSet(logLevel)) {
        // The value is trimmed and lowered so that " Debug " matches, and the lowered form is what
        // gets stored. The error message shows the value as typed.
        const QString value = parser.value(logLevel).trimmed().toLower();
        if (!LogLevelNames().contains(value)) {
            return fail(
                QCoreApplication::translate("CommandLine", "--log-level 应为 %1 之一，而不是“%2”")
                    .arg(LogLevelNames().join(u", "), parser.value(logLevel)));
        }
        pOptions->strLogLevel = value;
    }
    // The language is only checked here; nothing of it is put into StartOptions.
    if (parser.isSet(lang) && !ParseLanguage(parser.value(lang).toStdString())) {
        return fail(
            QCoreApplication::translate("CommandLine", "--lang 应为 zh_CN 或 en，而不是“%1”")
                .arg(parser.value(lang)));
    }
    if (parser.isSet(archive)) {
        // The archive target is stored as given without any check. A bare "--archive=" stores an
        // empty string.
        pOptions->strArchive = parser.value(archive);
    }
    return result;
}
