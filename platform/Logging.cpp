#include "platform/Logging.h"

#include "serial/Log.h"

Q_LOGGING_CATEGORY(lcSerial, "quorix.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFrames, "quorix.frames", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrint, "quorix.print", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "quorix.app", QtWarningMsg)

namespace {
const QLoggingCategory& Category(LogChannel channel) {
    return channel == LogChannel::Serial ? lcSerial() : lcFrames();
}

bool Enabled(LogChannel channel, LogLevel level) {
    const QLoggingCategory& category = Category(channel);
    switch (level) {
        case LogLevel::Debug:
            return category.isDebugEnabled();
        case LogLevel::Info:
            return category.isInfoEnabled();
        case LogLevel::Warning:
            return category.isWarningEnabled();
    }
    return false;
}

void Write(LogChannel channel, LogLevel level, const std::string& text) {
    const QLoggingCategory& category = Category(channel);
    const QString message = QString::fromStdString(text);
    switch (level) {
        case LogLevel::Debug:
            qCDebug(category).noquote() << message;
            break;
        case LogLevel::Info:
            qCInfo(category).noquote() << message;
            break;
        case LogLevel::Warning:
            qCWarning(category).noquote() << message;
            break;
    }
}
}  // namespace

void InstallLogRouting() {
    SetLogSink({&Enabled, &Write});
}

QStringList LogLevelNames() {
    return {QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("warning"),
            QStringLiteral("critical")};
}

bool SetLogLevel(const QString& name) {
    const QStringList names = LogLevelNames();
    const qsizetype level = names.indexOf(name.trimmed().toLower());
    if (level < 0) {
        return false;
    }
    // One rule per level: below the chosen one off, from it up on.
    QString rules;
    for (qsizetype i = 0; i < names.size(); ++i) {
        rules += QStringLiteral("quorix.*.%1=%2\n")
                     .arg(names[i], i >= level ? QStringLiteral("true") : QStringLiteral("false"));
    }
    QLoggingCategory::setFilterRules(rules);
    return true;
}
