#pragma once
// The test parameters of `measure` and `power on` as the command line names them, checked
// and turned into the parameter block before anything is sent. Plain functions, no Qt.

#include <optional>
#include <string>

#include "cli/ExitCodes.h"
#include "protocol/Measurement.h"

// The option texts as given; an absent option is empty.
struct RunOptionTexts {
    std::string item;
    std::string current;
    std::string freq;
    std::string spacing;
    std::string distance;
};

// A checked run: the block to send and the texts the console would show for it.
struct RunRequest {
    ParameterBlock block;
    std::string itemKey;      // "impedance", ... as on the command line
    std::string itemText;     // "接地阻抗", ... (the instrument's name)
    std::string currentText;  // "3A"
    std::string modeText;     // "单频" or "双频"
    double f1Hz = 0;
    double f2Hz = 0;

    bool IsResistivity() const { return block.item == TestItem::Resistivity; }
};

// `measure`: item impedance, voltage-stake, current-stake or resistivity (default
// impedance); current 1 to 5 A (default 3); freq F, F1/F2 or dual (default dual, 45/55 Hz);
// spacing and distance for resistivity only (default equal, 20 m). On a bad value, error
// holds the message (naming the allowed values) and kExitUsage.
std::optional<RunRequest> CheckMeasureOptions(const RunOptionTexts& texts, CliError* error);

// `power on`: the power source mode at one frequency (default 50 Hz), current as above.
std::optional<RunRequest> CheckPowerOptions(const RunOptionTexts& texts, CliError* error);

// The command-line name of a test item code ("impedance", ...); "unknown" for other codes.
std::string ItemKey(TestItem item);
