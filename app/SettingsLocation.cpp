#include "app/SettingsLocation.h"

#include <QStandardPaths>

#include "app/PortSettings.h"

std::string UserSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/quorix/";
}

std::string SettingsFolder() {
    return ChooseSettingsDirectory(GetAppDirectory(), UserSettingsFolder());
}
