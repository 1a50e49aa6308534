/*
 * Decides where the measurement archive lives and keeps the archive server URL. ArchiveTarget
 * tries four sources in order: the command line, the QUORIX_ARCHIVE environment variable, the
 * server saved in archive.ini, and the default file in ArchiveFolder. The first non-empty value
 * wins. archive.ini is stored in ArchiveFolder too, so the folder choice also decides which saved
 * server is read.
 */
#include "app/ArchiveLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "app/PortSettings.h"
#include "archive/Archive.h"

namespace {
QString SettingsFile(const std::string& strAppDir) {
    return QDir(ArchiveFolder(strAppDir)).filePath(QStringLiteral("archive.ini"));
}
}  // namespace

QString ArchiveFolder(const std::string& strAppDir) {
    const QString appDir = QString::fromStdString(strAppDir);
    const QFileInfo config(QString::fromStdString(SettingsFilePath(strAppDir)));
    // The user's own settings folder is no portable folder: the archive is data, not a
    // setting, and goes to the data folder.
    const QString userSettings =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("quorix"));
    // Both paths go through cleanPath, so a trailing slash or a '..' in strAppDir still matches
    // the per-user settings folder.
    const bool bUserSettings =
        QDir::cleanPath(QDir(appDir).absolutePath()) == QDir::cleanPath(userSettings);
    // The folder counts as portable only when all four hold: it is given, it is not the per-user
    // settings folder, it holds Config.ini, and it is writable. Failing any one sends the archive
    // to the data location.
    if (!appDir.isEmpty() && !bUserSettings && config.exists() && QFileInfo(appDir).isWritable()) {
        return QDir(appDir).absolutePath();
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("quorix"));
}

QString ArchiveArgument(const QStringList& arguments) {
    // The loop starts at 1 to skip the program name, and the first --archive found wins. A bare
    // --archive as the last argument matches neither form and is ignored, not reported.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--archive") && i + 1 < arguments.size()) {
            return arguments[i + 1];
        }
        if (arg.startsWith(QLatin1String("--archive="))) {
            // 10 is the length of "--archive=", so "--archive=x" gives "x". A bare "--archive="
            // gives an empty target, which ArchiveTarget treats as not given.
            return arg.mid(10);
        }
    }
    return {};
}

QString ArchiveTarget(const QStringList& arguments, const std::string& strAppDir) {
    QString target = ArchiveArgument(arguments);
    if (target.isEmpty()) {
        target = QString::fromLocal8Bit(qgetenv("QUORIX_ARCHIVE"));
    }
    if (target.isEmpty()) {
        target = LoadArchiveServer(strAppDir);
    }
    if (target.isEmpty()) {
        target = ArchiveFileIn(ArchiveFolder(strAppDir));
    }
    return target;
}

QString LoadArchiveServer(const std::string& strAppDir) {
    const QSettings settings(SettingsFile(strAppDir), QSettings::IniFormat);
    return settings.value(QStringLiteral("server")).toString();
}

bool SaveArchiveServer(const std::string& strAppDir, const QString& url) {
    // The folder is created first because QSettings writes archive.ini into it. If it cannot be
    // made, nothing is written and the result is false.
    if (!QDir().mkpath(ArchiveFolder(strAppDir))) {
        return false;
    }
    QSettings settings(SettingsFile(strAppDir), QSettings::IniFormat);
    // An empty URL removes the key, so LoadArchiveServer returns empty again and ArchiveTarget
    // falls back to the local file.
    if (url.isEmpty()) {
        settings.remove(QStringLiteral("server"));
    } else {
        settings.setValue(QStringLiteral("server"), url);
    }
    settings.sync();
    // Calling sync writes the file now, so status reports a failed write here instead of leaving
    // it to the destructor.
    return settings.status() == QSettings::NoError;
}
