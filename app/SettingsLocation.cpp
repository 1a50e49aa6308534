/*
 * Picks the settings folder, either the executable's folder or the user's configuration folder as
 * ChooseSettingsDirectory decides, and prepares it by creating it and making it the port map's
 * ports folder.
 */
#include "app/SettingsLocation.h"

#include <QDir>
#include <QStandardPaths>

#include "app/PortSettings.h"
#include "platform/Logging.h"
#include "serial/PortMap.h"

std::string UserSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/quorix/";
}

std::string SettingsFolder() {
    return ChooseSettingsDirectory(GetAppDirectory(), UserSettingsFolder());
}

std::string PrepareSettingsFolder() {
    const std::string strDir = SettingsFolder();
    const QString dir = QString::fromStdString(strDir);
    // A failed mkpath is only logged: the path is still set as the ports folder and returned.
    if (!QDir().mkpath(dir)) {
        qCWarning(lcApp).noquote() << "cannot create the settings folder" << dir;
    }
    SetPortsDirectory(strDir);
    qCDebug(lcApp).noquote() << "settings file" << QString::fromStdString(SettingsFilePath(strDir))
                             << "- ports folder" << QString::fromStdString(PortsDirectory());
    return strDir;
}
