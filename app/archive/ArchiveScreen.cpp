/*
 * Turns one archived measurement into console screen text by feeding its values, formatted as a
 * stored record's are, through the same ValuesScreen layout, so the panel can show, save and print
 * it.
 */
#include "app/archive/ArchiveScreen.h"

#include "screens/RunScreens.h"
#include "screens/ValueFormat.h"

QString ArchiveEntryScreen(const ArchiveEntry& e) {
    const std::string current = std::to_string(e.CurrentAmperes()) + "A";
    const std::string mode = ShownModeName(e.modeCode == Code(FrequencyMode::Single));
    const auto hertz = [](const std::optional<double>& f) {
        return f ? FormatFixed(*f, 2) + "Hz" : std::string("—");
    };
    // An invalid measurement time gives an empty date here, while the table's date column shows a
    // dash.
    const std::string time =
        e.measuredAt.isValid()
            ? e.measuredAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
            : std::string();
    // The archive keeps the instrument's single floats, widened: narrowing gives them back.
    const bool resistivity = e.rhoOhmMetres.has_value();
    // With ρ present, the fourth value is ρ and the flag tells the screen so; otherwise it is Vx,
    // or 0 when the entry has no Vx.
    return QString::fromStdString(
        ValuesScreen({FormatRunHeader(TestItemText(e).toStdString(), current, mode),
                      static_cast<float>(e.rxOhms), static_cast<float>(e.zxOhms), resistivity,
                      static_cast<float>(resistivity ? *e.rhoOhmMetres : e.vxVolts.value_or(0)),
                      static_cast<float>(e.ixAmperes), static_cast<float>(e.phiDegrees),
                      hertz(e.f1Hz), hertz(e.f2Hz), time},
                     8));
}
