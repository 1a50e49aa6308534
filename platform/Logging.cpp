/*
 * Defines the four categories with warnings and above on by default, and turns them on or off from
 * a level name given as a string.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcSerial, "quorix.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFrames, "quorix.frames", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrint, "quorix.print", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "quorix.app", QtWarningMsg)

QStringList LogLevelNames() {
    return {QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("warning"),
            QStringLiteral("critical")};
}

bool SetLogLevel(const QString& name) {
    const QStringList names = LogLevelNames();
    // Case and surrounding blanks are ignored: " Info " gives level 1, producing debug=false and
    // info, warning and critical true.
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
