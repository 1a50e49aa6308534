// quorix-sim: the instrument at the far end of the line, on a pseudo-terminal linked as comN
// in the ports folder.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serial/PortMap.h"
#include "settings/SettingsFolder.h"
#include "sim/Simulator.h"

namespace {

// The text printed by --help; main checks each option below in the same terms and hands the faults
// to the simulator before it starts serving.
const char kUsage[] =
    "Usage: quorix-sim --com N [options]\n"
    "Plays the earthing-impedance tester on a pseudo-terminal and links it as comN in the\n"
    "ports folder, so that the program opens it as COMN. The ports folder is the program's:\n"
    "the folder of this executable when a Config.ini lies there and the folder is writable,\n"
    "else $XDG_CONFIG_HOME/quorix (~/.config/quorix); $QUORIX_PORTS_DIR overrides it.\n"
    "Serves until interrupted (Ctrl+C or SIGTERM), then removes the link.\n"
    "\n"
    "  --com N               port number, 1 to 255 (required)\n"
    "  --instant             answer at once; without it answers are paced like the\n"
    "                        instrument's (a measurement takes about five seconds)\n"
    "  --records N           start with N sample records stored (0 to 100)\n"
    "  --site TEXT           spread the sample records over this location (up to 8 of\n"
    "                        0-9, A-Z, a-z and blank); give it once for each site\n"
    "  --verbose             log every command received and frame sent on stderr\n"
    "  --help                show this text\n"
    "\n"
    "Faults (CODE is a hexadecimal byte such as b5). --garbage acts on every frame, the\n"
    "others once each; --corrupt, --silent and --hangup may be given several times:\n"
    "  --garbage N           N garbage bytes before every frame (never a start byte 0x24)\n"
    "  --corrupt MODE[:CODE] damage the next frame, or the next frame of response code CODE:\n"
    "                        MODE byte (first payload byte altered), noend (end byte\n"
    "                        missing) or drop (first payload byte left out)\n"
    "  --fail-measurement    the next measurement reports a sampling communication failure\n"
    "                        (0xbb with status 0)\n"
    "  --fail-power          the next power-on reports a power source communication failure\n"
    "                        (0xab with status 0)\n"
    "  --power-error CODE    the next run stops with power error CODE (0xeb)\n"
    "  --silent CODE         leave the next command CODE unanswered\n"
    "  --hangup CODE         pull the cable instead of answering the next command CODE; a new\n"
    "                        line is plugged in at once and the link follows it\n";

// Parses a whole decimal number within lo..hi into value, which stays untouched on failure.
// Trailing text fails ("12a", "7 "), as does an empty string. strtol still skips leading blanks,
// so " 7" passes. errno is cleared first so that an ERANGE left by an earlier call is not taken
// for this one's.
bool ParseInt(const char* text, int lo, int hi, int* value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // The range is checked on the long before narrowing, so a huge value cannot wrap into range
    // through the cast.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// Reads a code of one or two hexadecimal digits with an optional 0x or 0X prefix: "b5", "0xB5" and
// "5" give 0xb5, 0xb5 and 0x05, while "0x", "" and "123" fail on length before strtol is reached.
bool ParseCode(const std::string& text, uint8_t* code) {
    std::string t = text;
    if (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0) {
        t = t.substr(2);
    }
    if (t.empty() || t.size() > 2) {
        return false;
    }
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 16);
    // With at most two characters, only a non-hex character stops strtol early; "g1", for example,
    // leaves end at its start and fails.
    if (*end != '\0') {
        return false;
    }
    *code = static_cast<uint8_t>(v);
    return true;
}

// Every argument or start-up error ends main through return Fail(...), so all of them give exit
// status 2.
int Fail(const std::string& message) {
    std::cerr << "quorix-sim: " << message << "\n";
    return 2;
}

}  // namespace

// The options are read into locals and applied only once all are valid, so a bad argument ends the
// program before any pseudo-terminal or link exists.
int main(int argc, char** argv) {
    int port = 0;
    int records = 0;
    bool verbose = false;
    sim::SimOptions options;
    struct Corrupt {
        sim::Corruption how;
        uint8_t code;
    };
    // --corrupt, --silent and --hangup collect in order, each entry queuing one fault.
    std::vector<Corrupt> corrupt;
    std::vector<uint8_t> silent, hangup;
    std::vector<std::string> sites;
    int garbage = 0;
    bool failMeasurement = false, failPower = false;
    // Stays empty unless --power-error is given; a later --power-error replaces an earlier one.
    std::optional<uint8_t> powerError;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The flags are handled before this check. An option that needs a value but comes last,
        // such as a trailing --com, is then reported instead of read past argv.
        const bool hasValue = i + 1 < argc;
        // Each call consumes the next argument, so the loop does not take it for an option.
        auto value = [&]() -> std::string { return argv[++i]; };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--instant") {
            options.instant = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--fail-measurement") {
            failMeasurement = true;
        } else if (arg == "--fail-power") {
            failPower = true;
        } else if (!hasValue &&
                   (arg == "--com" || arg == "--records" || arg == "--site" || arg == "--garbage" ||
                    arg == "--corrupt" || arg == "--power-error" || arg == "--silent" ||
                    arg == "--hangup")) {
            return Fail(arg + " needs a value (see --help)");
        } else if (arg == "--com") {
            const std::string v = value();
            if (!ParseInt(v.c_str(), 1, 255, &port)) {
                return Fail("--com takes a port number from 1 to 255, not \"" + v + "\"");
            }
        } else if (arg == "--records") {
            const std::string v = value();
            if (!ParseInt(v.c_str(), 0, static_cast<int>(sim::kMaxRecords), &records)) {
                return Fail("--records takes a number from 0 to 100, not \"" + v + "\"");
            }
        } else if (arg == "--site") {
            const std::string v = value();
            if (v.empty() || v.size() > 8 ||
                v.find_first_not_of(sim::kMemoCharset) != std::string::npos) {
                return Fail("--site takes up to 8 of 0-9, A-Z, a-z and blank, not \"" + v + "\"");
            }
            sites.push_back(v);
        } else if (arg == "--garbage") {
            const std::string v = value();
            if (!ParseInt(v.c_str(), 0, 1000, &garbage)) {
                return Fail("--garbage takes a number of bytes from 0 to 1000, not \"" + v + "\"");
            }
        } else if (arg == "--corrupt") {
            const std::string v = value();
            // Without a colon, substr(0, npos) keeps the whole text as the mode. "noend:b5" gives
            // mode noend and code 0xb5, while "byte:" has an empty code and fails in ParseCode.
            const auto colon = v.find(':');
            const std::string mode = v.substr(0, colon);
            // Code 0 stays when no :CODE is given, and CorruptNext takes 0 as the next frame of
            // any code.
            Corrupt c{sim::Corruption::ChangeByte, 0};
            if (mode == "byte") {
                c.how = sim::Corruption::ChangeByte;
            } else if (mode == "noend") {
                c.how = sim::Corruption::NoEndByte;
            } else if (mode == "drop") {
                c.how = sim::Corruption::DropByte;
            } else {
                return Fail("--corrupt takes byte, noend or drop, optionally :CODE, not \"" + v +
                            "\"");
            }
            if (colon != std::string::npos && !ParseCode(v.substr(colon + 1), &c.code)) {
                return Fail("--corrupt: \"" + v.substr(colon + 1) +
                            "\" is not a hexadecimal response code");
            }
            corrupt.push_back(c);
        } else if (arg == "--power-error" || arg == "--silent" || arg == "--hangup") {
            const std::string v = value();
            uint8_t code = 0;
            if (!ParseCode(v, &code)) {
                return Fail(arg + " takes a hexadecimal code such as b5, not \"" + v + "\"");
            }
            if (arg == "--power-error") {
                powerError = code;
            } else {
                (arg == "--silent" ? silent : hangup).push_back(code);
            }
        } else {
            return Fail("unknown option \"" + arg + "\" (see --help)");
        }
    }
    // port keeps 0 only when --com never came, since ParseInt accepts nothing below 1.
    if (port == 0) {
        return Fail("--com N is required (see --help)");
    }

    // SIGINT and SIGTERM are taken by sigwait below; the serving thread inherits the mask.
    sigset_t signals;
    // SIGHUP is in the set as well, so a closed terminal also reaches the orderly Stop below. The
    // mask has to be set before Start creates the serving thread; otherwise a signal delivered to
    // that thread would take its default action and end the process with the link still in place.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Declared before the simulator, so the mutex outlives the serving thread, whose log function
    // captures it by reference.
    std::mutex logMutex;
    if (verbose) {
        options.log = [&logMutex](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::cerr << "quorix-sim: " << line << "\n";
        };
    }
    sim::CSimulator simulator(options);
    // Records and instrument faults are set before Start, so the first command already sees them.
    simulator.WithInstrument([&](sim::CInstrument& instrument) {
        instrument.FillSampleRecords(static_cast<size_t>(records), sites);
        instrument.m_faults.failMeasurement = failMeasurement;
        instrument.m_faults.failPower = failPower;
        instrument.m_faults.powerError = powerError;
        instrument.m_faults.silenceOn = silent;
        return 0;
    });
    simulator.SetGarbage(garbage);
    for (const Corrupt& c : corrupt) {
        simulator.CorruptNext(c.how, c.code);
    }
    // Each code hangs up on the next such command, with no answers first.
    for (uint8_t code : hangup) {
        simulator.HangUpOn(code);
    }

    std::string error;
    // Start comes before the link, because the link points at the slave device, which exists only
    // once the pseudo-terminal is open.
    if (!simulator.Start(&error)) {
        return Fail(error);
    }
    // The program's own ports folder, made when it is not there yet.
    SetPortsDirectory(SettingsFolder());
    std::error_code ec;
    // The error_code overload does not throw; a folder that cannot be made is left for CreateLink
    // below to meet.
    std::filesystem::create_directories(PortsDirectory(), ec);
    // For port 3 this is <ports folder>/com3, the name under which the program opens COM3.
    const std::filesystem::path link =
        std::filesystem::path(PortsDirectory()) / ("com" + std::to_string(port));
    if (!simulator.CreateLink(link.string(), &error)) {
        // Serving ends and the line is closed before the error exit.
        simulator.Stop();
        return Fail(error);
    }
    // std::endl flushes, so a script reading stdout gets the device path while the simulator keeps
    // serving.
    std::cout << "quorix-sim: COM" << port << " is " << simulator.DevicePath() << " (link "
              << link.string() << ")" << std::endl;

    int sig = 0;
    // Blocks until SIGINT, SIGTERM or SIGHUP arrives; which one came makes no difference.
    sigwait(&signals, &sig);
    // Removes the link while it still points at this device, so no comN is left dangling in the
    // ports folder.
    simulator.Stop();
    return 0;
}
