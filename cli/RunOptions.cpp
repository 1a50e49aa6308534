/*
 * Turns the option strings of `measure` and `power on` into a ParameterBlock plus the texts shown
 * for it. Each entry point fixes the item, then passes one RunRequest through ParseCurrent,
 * ParseFrequency and ParseSpacing in that order. It stops at the first failure, whose message
 * reaches the caller through Fail. Matching ignores the case of ASCII letters. The power source
 * mode is left out of measure's items and is limited to single frequencies.
 */
#include "cli/RunOptions.h"

#include <array>
#include <charconv>
#include <cmath>

#include "screens/Parameters.h"
#include "screens/Translate.h"

namespace {

// One table serves both lookups: CheckMeasureOptions searches it by key and ItemKey by item.
// "power" is listed so ItemKey can name it, although measure rejects it.
struct ItemName {
    const char* key;
    TestItem item;
};
constexpr std::array<ItemName, 5> kItems = {{
    {"impedance", TestItem::GroundImpedance},
    {"power", TestItem::PowerMode},
    {"voltage-stake", TestItem::VoltagePile},
    {"current-stake", TestItem::CurrentPile},
    {"resistivity", TestItem::Resistivity},
}};

// The instrument's frequency lists, in the order of their codes.
constexpr std::array<const char*, 8> kSingleList = {"45", "50",   "55",   "60",
                                                    "65", "47.5", "52.5", "40"};
constexpr std::array<const char*, 4> kDualList = {"45/55", "55/65", "47.5/52.5", "40/60"};

// Used as the resistivity default and as the distance sent for every other item.
constexpr int kDefaultDistance = 20;

// Lowers only A to Z. Other bytes, such as UTF-8 text, pass unchanged.
std::string Lower(std::string text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return text;
}

// Returns false so callers can write `return Fail(...)`. A null error just yields false.
bool Fail(CliError* error, std::string message) {
    if (error != nullptr) {
        *error = {kExitUsage, std::move(message)};
    }
    return false;
}

bool ParseCurrent(const std::string& text, RunRequest& run, CliError* error) {
    // Empty means 3 A. A trailing a or A is stripped only after a single digit, so "3", "3a" and
    // "3A" pass but "03" fails.
    std::string t = Lower(text.empty() ? "3" : text);
    if (t.size() == 2 && t[1] == 'a') {
        t.pop_back();
    }
    if (t.size() != 1 || t[0] < '1' || t[0] > '5') {
        return Fail(error, "--current: \"" + text +
                               "\" is not a test current; use 1, 2, 3, 4 or 5 (amperes)");
    }
    const int amperes = t[0] - '0';
    // Code is amperes*2-1: 1 A gives 1, 3 A gives 5, 5 A gives 9.
    run.block.current = static_cast<TestCurrent>(amperes * 2 - 1);
    run.currentText = std::to_string(amperes) + "A";
    return true;
}

// Joins with ", " and " or " before the last entry: {"45","50","55"} gives "45, 50 or 55".
std::string ListText(const auto& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == list.size() ? " or " : ", ") + std::string(list[i]);
    }
    return text;
}

bool ParseFrequency(const std::string& text, bool bSingleOnly, RunRequest& run, CliError* error) {
    std::string t = Lower(text);
    // Hz is stripped only if something remains, so "50Hz" becomes "50" while a bare "hz" fails.
    if (t.size() > 2 && t.ends_with("hz")) {
        t.resize(t.size() - 2);
    }
    int mode = 0;  // 1 single, 2 dual
    size_t index = 0;
    // "dual" keeps index 0, which is the first dual pair, 45/55.
    if (t == "dual" && !bSingleOnly) {
        mode = 2;
    }
    // Single frequencies are tried before dual pairs, and each loop stops once a mode is set.
    // bSingleOnly skips both dual forms.
    for (size_t i = 0; mode == 0 && i < kSingleList.size(); ++i) {
        if (t == kSingleList[i]) {
            mode = 1;
            index = i;
        }
    }
    for (size_t i = 0; mode == 0 && !bSingleOnly && i < kDualList.size(); ++i) {
        if (t == kDualList[i]) {
            mode = 2;
            index = i;
        }
    }
    if (mode == 0) {
        std::string message = "--freq: \"" + text + "\" is not a test frequency; use " +
                              ListText(kSingleList) + " (Hz)";
        if (bSingleOnly) {
            message += ": the power source mode runs at a single frequency";
        } else {
            message += ", or dual, " + ListText(kDualList) + " (Hz) for two frequencies";
        }
        return Fail(error, message);
    }
    run.block.mode = mode == 1 ? FrequencyMode::Single : FrequencyMode::Dual;
    // The frequency code is the list position plus one. For example, "47.5" sits at index 5 of
    // kSingleList and gives Single, code 6, while "55/65" gives Dual, code 2.
    run.block.frequency = static_cast<uint8_t>(index + 1);
    run.modeText =
        mode == 1 ? ScreenTr("FrequencyMode", "单频") : ScreenTr("FrequencyMode", "双频");
    // When NominalFrequencies has no pair, both frequencies are 0.
    const auto pair = NominalFrequencies(run.block.mode, run.block.frequency);
    run.f1Hz = pair ? pair->f1Hz : 0;
    run.f2Hz = pair ? pair->f2Hz : 0;
    return true;
}

bool ParseSpacing(const RunOptionTexts& texts, RunRequest& run, CliError* error) {
    if (!run.IsResistivity()) {
        // Any spacing or distance given for another item is refused. Otherwise the block gets
        // equal spacing at 20/20 m.
        if (!texts.spacing.empty() || !texts.distance.empty()) {
            return Fail(error, "--spacing and --distance apply to --item resistivity only");
        }
        // What the console sends for the other items: equal spacing, its start-up distance.
        run.block.spacing = Spacing::Equal;
        run.block.distanceA = run.block.distanceB = kDefaultDistance;
        return true;
    }
    const std::string spacing = Lower(texts.spacing.empty() ? "equal" : texts.spacing);
    if (spacing != "equal" && spacing != "unequal") {
        return Fail(error, "--spacing: \"" + texts.spacing + "\" is not a spacing; use equal or " +
                               "unequal");
    }
    const bool bEqual = spacing == "equal";
    run.block.spacing = bEqual ? Spacing::Equal : Spacing::Unequal;
    // The default distance text is "20" for equal spacing and "20,20" for unequal.
    const std::string distance = texts.distance.empty()
                                     ? std::to_string(kDefaultDistance) +
                                           (bEqual ? "" : "," + std::to_string(kDefaultDistance))
                                     : texts.distance;
    const size_t comma = distance.find(',');
    if (bEqual) {
        // Equal spacing takes exactly one number. Any comma fails it.
        const auto d =
            comma == std::string::npos ? ParseDistance(distance, kMaxSingleDistance) : std::nullopt;
        if (!d) {
            return Fail(error, "--distance: \"" + distance +
                                   "\" is not a distance for equal spacing; give one whole "
                                   "number of metres from 0 to " +
                                   std::to_string(kMaxSingleDistance));
        }
        run.block.distanceA = run.block.distanceB = static_cast<uint16_t>(*d);
        return true;
    }
    // Unequal spacing splits at the first comma, and both halves must parse within kMaxDistanceAB.
    // A second comma stays in B's text.
    const auto a = comma == std::string::npos
                       ? std::nullopt
                       : ParseDistance(std::string_view(distance).substr(0, comma), kMaxDistanceAB);
    const auto b =
        comma == std::string::npos
            ? std::nullopt
            : ParseDistance(std::string_view(distance).substr(comma + 1), kMaxDistanceAB);
    if (!a || !b) {
        return Fail(error, "--distance: \"" + distance +
                               "\" is not a pair of distances for unequal spacing; give A,B, "
                               "each a whole number of metres from 0 to " +
                               std::to_string(kMaxDistanceAB));
    }
    run.block.distanceA = static_cast<uint16_t>(*a);
    run.block.distanceB = static_cast<uint16_t>(*b);
    return true;
}

}  // namespace

std::string ItemKey(TestItem item) {
    for (const ItemName& name : kItems) {
        if (name.item == item) {
            return name.key;
        }
    }
    // Returned for codes not in kItems.
    return "unknown";
}

std::optional<RunRequest> CheckMeasureOptions(const RunOptionTexts& texts, CliError* error) {
    RunRequest run;
    const std::string item = Lower(texts.item.empty() ? "impedance" : texts.item);
    bool bFound = false;
    for (const ItemName& name : kItems) {
        // "power" matches a key but is excluded, so it falls through to the message that points to
        // `power on`.
        if (item == name.key && name.item != TestItem::PowerMode) {
            run.block.item = name.item;
            bFound = true;
        }
    }
    if (!bFound) {
        Fail(error, "--item: \"" + texts.item +
                        "\" is not a test item; use impedance, voltage-stake, current-stake or "
                        "resistivity (the power source mode is `power on`)");
        return std::nullopt;
    }
    run.itemKey = ItemKey(run.block.item);
    run.itemText = TestItemName(run.block.item);
    // The default frequency "dual" yields 45/55 Hz. Each parser is reached only when the one
    // before it succeeded.
    if (!ParseCurrent(texts.current, run, error) ||
        !ParseFrequency(texts.freq.empty() ? "dual" : texts.freq, false, run, error) ||
        !ParseSpacing(texts, run, error)) {
        return std::nullopt;
    }
    return run;
}

std::optional<RunRequest> CheckPowerOptions(const RunOptionTexts& texts, CliError* error) {
    RunRequest run;
    run.block.item = TestItem::PowerMode;
    run.itemKey = ItemKey(run.block.item);
    run.itemText = TestItemName(run.block.item);
    // Frequency defaults to 50 Hz, single only. With PowerMode, ParseSpacing refuses --spacing and
    // --distance.
    if (!ParseCurrent(texts.current, run, error) ||
        !ParseFrequency(texts.freq.empty() ? "50" : texts.freq, true, run, error) ||
        !ParseSpacing(texts, run, error)) {
        return std::nullopt;
    }
    return run;
}
