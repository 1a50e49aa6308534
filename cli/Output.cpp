/*
 * Turns instrument data into the text quorix-cli prints. Small helpers normalise floats, dates,
 * memo padding and console line ends, and the *Json builders map parameters, live results and
 * stored records onto flat objects with fixed keys. JsonText or CsvText then serialise those
 * objects; CSV rows are read back out of the same objects by column name, so a key renamed in a
 * builder must also change in the caller's column list. Finished text goes to stdout through
 * WriteStdout, or to a user file through WriteFileText, which turns the file layer's outcome into
 * a message.
 */
#include "cli/Output.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "settings/AtomicFile.h"
#include "settings/UserFile.h"

// A float such as 0.1f is really 0.100000001490116…, and widened straight to double it would print
// all those digits. to_chars writes the shortest text that reads back to the same float, "0.1",
// and reading that text as a double gives the double nearest 0.1.
double ShortestValue(float value) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) {
        // On a conversion error the float is widened unchanged, so a value is still written, only
        // with longer digits.
        return static_cast<double>(value);
    }
    // from_chars, unlike strtod, reads a point whatever the locale.
    double parsed = 0;
    std::from_chars(buf, end, parsed);
    return parsed;
}

std::string IsoDate(const InstrumentDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.Year(), date.month,
                  date.day, date.hour, date.minute, date.second);
    return text;
}

// Only trailing blanks go: "AB 1    " gives "AB 1", a text of blanks only gives an empty string,
// and leading blanks stay.
std::string TrimMemo(const std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string ScreenText(const std::string& screen) {
    std::string text;
    for (size_t i = 0; i < screen.size(); ++i) {
        // Only a CR directly followed by LF is dropped, and a lone CR is kept; "A\r\nB" becomes
        // "A\nB\n".
        if (screen[i] == '\r' && i + 1 < screen.size() && screen[i + 1] == '\n') {
            continue;
        }
        text += screen[i];
    }
    return text + "\n";
}

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

const char* ModeKey(FrequencyMode mode) {
    return mode == FrequencyMode::Single ? "single" : "dual";
}

}  // namespace

QJsonObject MemoJson(const MemoTexts& memos) {
    return {{"device_number", Q(TrimMemo(memos.DeviceNumber()))},
            {"tester", Q(TrimMemo(memos.Tester()))},
            {"location", Q(TrimMemo(memos.Location()))}};
}

QJsonObject ParametersJson(const ParameterBlock& block) {
    QJsonObject o{{"item", Q(ItemKey(block.item))},
                  {"item_name", Q(TestItemName(block.item))},
                  {"current_a", CurrentAmperes(block.current)},
                  {"frequency_mode", ModeKey(block.mode)},
                  {"spacing", block.spacing == Spacing::Equal ? "equal" : "unequal"},
                  {"distance_a_m", block.distanceA},
                  {"distance_b_m", block.distanceB}};
    // When NominalFrequencies yields nothing for this mode and setting, both keys are still
    // written as null, so every parameters object carries the same keys.
    if (const auto pair = NominalFrequencies(block.mode, block.frequency)) {
        o.insert("f1_hz", pair->f1Hz);
        o.insert("f2_hz", pair->f2Hz);
    } else {
        o.insert("f1_hz", QJsonValue::Null);
        o.insert("f2_hz", QJsonValue::Null);
    }
    return o;
}

// The item and frequencies come from the request as it was run; only the measured values and the
// date come from the instrument's result.
QJsonObject ResultJson(const RunRequest& run, const MeasurementResult& result) {
    QJsonObject o{{"item", Q(run.itemKey)},
                  {"item_name", Q(run.itemText)},
                  {"current_a", CurrentAmperes(run.block.current)},
                  {"frequency_mode", ModeKey(run.block.mode)},
                  {"f1_hz", run.f1Hz},
                  {"f2_hz", run.f2Hz},
                  {"zx_ohm", ShortestValue(result.ZxOhms())},
                  {"rx_ohm", ShortestValue(result.RxOhms())},
                  {"ix_a", ShortestValue(result.ixAmperes)},
                  {"phi_deg", ShortestValue(result.phiDegrees)},
                  {"date", Q(IsoDate(result.date))}};
    // The instrument returns one value in voltageOrResistivity. The request decides whether it is
    // written as rho_ohm_m, together with the spacing and distances, or as vx_v alone.
    if (run.IsResistivity()) {
        o.insert("rho_ohm_m", ShortestValue(result.voltageOrResistivity));
        o.insert("spacing", run.block.spacing == Spacing::Equal ? "equal" : "unequal");
        o.insert("distance_a_m", run.block.distanceA);
        o.insert("distance_b_m", run.block.distanceB);
    } else {
        o.insert("vx_v", ShortestValue(result.voltageOrResistivity));
    }
    return o;
}

// Stored frequencies are in tenths of hertz, so 1285 becomes 128.5 Hz; the float quotient goes
// through ShortestValue to be written in its short form.
QJsonObject RecordJson(uint8_t number, const StoredRecord& record) {
    QJsonObject o{{"number", number},
                  {"item", Q(ItemKey(record.item))},
                  {"item_name", Q(TestItemName(record.item))},
                  {"current_a", CurrentAmperes(record.current)},
                  {"frequency_mode", ModeKey(record.mode)},
                  {"f1_hz", ShortestValue(record.f1DeciHertz / 10.0F)},
                  {"f2_hz", ShortestValue(record.f2DeciHertz / 10.0F)},
                  {"zx_ohm", ShortestValue(record.ZxOhms())},
                  {"rx_ohm", ShortestValue(record.RxOhms())},
                  {"ix_a", ShortestValue(record.ixAmperes)},
                  {"phi_deg", ShortestValue(record.phiDegrees)},
                  {"device_number", Q(TrimMemo(record.memo.DeviceNumber()))},
                  {"tester", Q(TrimMemo(record.memo.Tester()))},
                  {"location", Q(TrimMemo(record.memo.Location()))},
                  {"date", Q(IsoDate(record.date))}};
    // The record says which kind it holds, so exactly one of rho_ohm_m and vx_v is present in each
    // record object.
    o.insert(record.IsResistivity() ? "rho_ohm_m" : "vx_v",
             ShortestValue(record.voltageOrResistivity));
    return o;
}

std::string JsonText(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

std::string JsonText(const std::vector<QJsonObject>& array) {
    QJsonArray a;
    for (const QJsonObject& o : array) {
        a.append(o);
    }
    return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

namespace {

// Strings are taken as they are and numbers as Qt's compact JSON writes them; any other value,
// such as null or a key the row lacks, gives an empty field.
std::string CsvField(const QJsonValue& value) {
    std::string text;
    if (value.isString()) {
        text = value.toString().toStdString();
    } else if (value.isDouble()) {
        // The same shortest form as the JSON numbers.
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
        text = text.substr(1, text.size() - 2);
    }
    // A field holding a comma, quote, CR or LF is enclosed in quotes with each quote doubled, so
    // a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") != std::string::npos) {
        std::string quoted = "\"";
        for (char ch : text) {
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        }
        return quoted + "\"";
    }
    return text;
}

}  // namespace

std::string CsvText(const std::vector<std::string>& columns, const std::vector<QJsonObject>& rows) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Column names go into the header unquoted, and the same names are the keys looked up in
        // each row.
        text += (i == 0 ? "" : ",") + columns[i];
    }
    text += "\n";
    for (const QJsonObject& row : rows) {
        for (size_t i = 0; i < columns.size(); ++i) {
            text += (i == 0 ? "" : ",") + CsvField(row.value(Q(columns[i])));
        }
        text += "\n";
    }
    return text;
}

bool WriteStdout(const std::string& text) {
    return WriteAll(STDOUT_FILENO, text);
}

std::string WriteFileText(const std::string& path, const std::string& text) {
    const UserFileResult result = WriteUserFile(path, text);
    switch (result.problem) {
        case UserFileProblem::None:
            return {};
        case UserFileProblem::Folder:
            // A folder is described with the system's own wording for EISDIR.
            return std::strerror(EISDIR);
        case UserFileProblem::ForeignLink:
            return "it is a link another user made: not followed";
        case UserFileProblem::NotAFile:
            return "not a regular file (a FIFO, socket or block device): nothing written";
        // Only System carries an errno; it falls out of the switch and is described by strerror.
        case UserFileProblem::System:
            break;
    }
    return std::strerror(result.error);
}
