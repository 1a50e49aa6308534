/*
 * Lists the machine's serial devices and gives each one a COM number. ListSerialDevices filters
 * Qt's enumeration and adds a stable name and the maker text. CurrentSerialDevices goes through a
 * replaceable lister held in a function-local static, so that tests can supply their own devices.
 * AssignPortNumbers gives each device the number FindPortOfDevice reports, or a free number above
 * 20, and PortChoiceText formats one entry.
 */
#include "app/dialogs/SerialDevices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include "serial/PortMap.h"

namespace {

// The highest number of the fixed list; devices get numbers above it.
constexpr int kListedPorts = 20;

SerialDeviceLister& Lister() {
    // Built on first use and empty by default, so CurrentSerialDevices falls back to the real
    // enumeration.
    static SerialDeviceLister lister;
    return lister;
}

bool IsPseudoTerminal(const QString& path) {
    return path.startsWith(QStringLiteral("/dev/pts/")) || path == QStringLiteral("/dev/ptmx");
}

// The udev name under /dev/serial/by-id that leads to the device, if there is one.
std::string StableName(const QString& path) {
    // canonicalFilePath resolves links and is empty for a path that does not exist. In that case
    // no by-id entry can match, and the device path itself is returned.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& entry : byId.entryInfoList(QDir::System | QDir::Files)) {
        if (!real.isEmpty() && entry.canonicalFilePath() == real) {
            return entry.absoluteFilePath().toStdString();
        }
    }
    return path.toStdString();
}

QString MakerAndModel(const QSerialPortInfo& info) {
    const QString maker = info.manufacturer().trimmed();
    const QString model = info.description().trimmed();
    // With maker "Acme" and model "USB UART" the result is "Acme USB UART". With model "Acme USB"
    // the model alone is returned, so the maker is not repeated. With no maker the model is
    // returned, which may be empty.
    if (maker.isEmpty() || model.startsWith(maker)) {
        return model;
    }
    return model.isEmpty() ? maker : maker + QLatin1Char(' ') + model;
}

}  // namespace

std::vector<SerialDevice> ListSerialDevices() {
    std::vector<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString path = info.systemLocation();
        if (path.isEmpty() || IsPseudoTerminal(path)) {
            continue;
        }
        devices.push_back({path.toStdString(), StableName(path), MakerAndModel(info)});
    }
    return devices;
}

SerialDeviceLister SetSerialDeviceLister(SerialDeviceLister lister) {
    // The old lister is moved out before the new one goes in and is returned, so a test can put it
    // back.
    SerialDeviceLister previous = std::move(Lister());
    Lister() = std::move(lister);
    return previous;
}

std::vector<SerialDevice> CurrentSerialDevices() {
    // An empty std::function tests false.
    return Lister() ? Lister()() : ListSerialDevices();
}

std::vector<PortChoice> AssignPortNumbers(const std::vector<SerialDevice>& devices) {
    std::vector<PortChoice> choices;
    std::vector<int> taken;
    for (const SerialDevice& device : devices) {
        PortChoice choice;
        choice.device = device;
        choice.nPort = FindPortOfDevice(device.strPath);
        // 0 from FindPortOfDevice means the device has no number yet.
        if (choice.nPort == 0) {
            choice.nPort = LowestFreePort(kListedPorts, taken);
            choice.bNeedsLink = true;
        }
        // 0 again means no free number is left, and the device is left out of the list.
        if (choice.nPort == 0) {
            continue;  // every number is taken
        }
        // Found numbers are recorded too, so a number handed out later avoids every number already
        // in the list.
        taken.push_back(choice.nPort);
        choices.push_back(std::move(choice));
    }
    return choices;
}

QString PortChoiceText(const PortChoice& choice) {
    QString text = QStringLiteral("COM%1 — %2")
                       .arg(choice.nPort)
                       .arg(QString::fromStdString(choice.device.strPath));
    // The bracketed maker part is left out when the device reports none.
    if (!choice.device.strMaker.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(choice.device.strMaker);
    }
    return text;
}
