#include "app/archive/ArchiveScreen.h"

#include "screens/RunScreens.h"
#include "screens/ValueFormat.h"

QString ArchiveEntryScreen(const ArchiveEntry& e) {
    const std::string item = TestItemText(e).toStdString();
    const std::string current = std::to_string(e.CurrentAmperes()) + "A";
    const std::string mode = e.modeCode == Code(FrequencyMode::Single) ? "单频" : "双频";
    const auto hertz = [](const std::optional<double>& f) {
        return f ? FormatFixed(*f, 2) + "Hz" : std::string("—");
    };

    constexpr std::string_view kBreak = "\r\n        ";  // line end and eight blanks
    std::string text = FormatRunHeader(item, current, mode);
    text += "\r\n";
    text += kBreak;
    text += FormatImpedance("Rx", static_cast<float>(e.rxOhms));
    text += kBreak;
    text += FormatImpedance("Zx", static_cast<float>(e.zxOhms));
    text += kBreak;
    text += e.rhoOhmMetres ? FormatResistivity(static_cast<float>(*e.rhoOhmMetres))
                           : FormatVoltage(static_cast<float>(e.vxVolts.value_or(0)));
    text += kBreak;
    text += FormatCurrent(static_cast<float>(e.ixAmperes));
    text += kBreak;
    text += FormatPhase(static_cast<float>(e.phiDegrees));
    text += kBreak;
    text += "f1=" + hertz(e.f1Hz);
    text += kBreak;
    text += "f2=" + hertz(e.f2Hz);
    text += "\r\n\r\n    ";
    if (e.measuredAt.isValid()) {
        text += e.measuredAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    }
    return QString::fromStdString(text);
}
