/*
 * Keeps report.ini, a key=value file holding the organisation name and a per-day report counter.
 * Each change reads all lines with ReadSettingsLines and rebuilds the content with WithValues, so
 * unrelated keys survive. The result is written whole with WriteFileAtomically at mode 0600, after
 * MakePrivateFolder has made sure the folder exists. TakeReportNumber holds an exclusive flock on
 * a separate report.lock across its read, increment and write, so each concurrent caller sees the
 * count the previous one stored.
 */
#include "settings/ReportSettings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "settings/AtomicFile.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "settings/SystemError.h"

namespace {

constexpr std::string_view kOrganisationKey = "organisation=";
constexpr std::string_view kDayKey = "day=";
constexpr std::string_view kSequenceKey = "sequence=";

// Adds the separating slash only when it is missing. An empty folder stays empty, which gives a
// bare "report.ini" relative to the current folder.
std::string Folder(const std::string& strFolder) {
    return strFolder.empty() || strFolder.back() == '/' ? strFolder : strFolder + "/";
}

// The first line that starts with the key wins. A missing key gives an empty string, the same as
// an empty value.
std::string ValueOf(const std::vector<std::string>& lines, std::string_view key) {
    for (const std::string& line : lines) {
        if (line.starts_with(key)) {
            return line.substr(key.size());
        }
    }
    return {};
}

// The file again with the keys given replaced (or added at the end); other lines stay.
std::string WithValues(const std::vector<std::string>& lines,
                       const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string content;
    // Tracks which keys have been emitted. The first line matching a key is replaced by the new
    // value and later duplicates are dropped, so each key appears once. Example: lines "day=1",
    // "x=2", "day=3" with day set to 5 give "day=5\nx=2\n".
    std::vector<bool> written(values.size(), false);
    for (const std::string& line : lines) {
        bool replaced = false;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (line.starts_with(values[i].first)) {
                if (!written[i]) {
                    content += std::string(values[i].first) + values[i].second + "\n";
                    written[i] = true;
                }
                replaced = true;
            }
        }
        if (!replaced) {
            content += line + "\n";
        }
    }
    // Keys absent from the file are appended in the order given.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!written[i]) {
            content += std::string(values[i].first) + values[i].second + "\n";
        }
    }
    return content;
}

// Always returns false, so callers can return its result directly.
bool Fail(int nError, std::string* strError) {
    if (strError != nullptr) {
        *strError = SystemErrorText(nError);
    }
    return false;
}

}  // namespace

std::string ReportSettingsPath(const std::string& strFolder) {
    return Folder(strFolder) + "report.ini";
}

std::string LoadOrganisation(const std::string& strFolder) {
    return ValueOf(ReadSettingsLines(ReportSettingsPath(strFolder)), kOrganisationKey);
}

bool SaveOrganisation(const std::string& strFolder, const std::string& strOrganisation,
                      std::string* strError) {
    std::string oneLine = strOrganisation;
    // A CR or LF would end the value early and leave the rest as a separate line on the next read.
    for (char& c : oneLine) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    if (!MakePrivateFolder(Folder(strFolder))) {
        return Fail(errno, strError);
    }
    const std::string path = ReportSettingsPath(strFolder);
    return WriteFileAtomically(
        path, WithValues(ReadSettingsLines(path), {{kOrganisationKey, oneLine}}), 0600, strError);
}

std::optional<std::string> TakeReportNumber(const std::string& strFolder, const std::string& strDay,
                                            std::string* strError) {
    if (!MakePrivateFolder(Folder(strFolder))) {
        Fail(errno, strError);
        return std::nullopt;
    }
    // report.ini is replaced by a rename at every write, so the lock is a file of its own;
    // O_NOFOLLOW keeps a link planted in its place from being followed.
    const std::string lockPath = Folder(strFolder) + "report.lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        Fail(errno, strError);
        return std::nullopt;
    }
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int nError = errno;
            close(lock);
            Fail(nError, strError);
            return std::nullopt;
        }
    }
    const std::string path = ReportSettingsPath(strFolder);
    const std::vector<std::string> lines = ReadSettingsLines(path);
    int sequence = 0;
    // The stored sequence counts only when it belongs to the same day; a new day restarts from 0.
    if (ValueOf(lines, kDayKey) == strDay) {
        const std::string text = ValueOf(lines, kSequenceKey);
        // A missing or unparsable sequence leaves sequence at 0, since from_chars writes its
        // output only on success.
        std::from_chars(text.data(), text.data() + text.size(), sequence);
    }
    // Example: when the day matches and sequence=2, this gives 3 and the number "DAY-003"; a new
    // day gives 1 and "DAY-001". A negative stored value also restarts at 1.
    sequence = sequence < 0 ? 1 : sequence + 1;
    const bool stored = WriteFileAtomically(
        path, WithValues(lines, {{kDayKey, strDay}, {kSequenceKey, std::to_string(sequence)}}),
        0600, strError);
    // The lock is released only after the write, so the next holder reads the new count. On a
    // write failure the stored count is unchanged and no number is returned.
    close(lock);  // releases the lock
    if (!stored) {
        return std::nullopt;
    }
    char number[16];
    // At least three digits, zero-padded; counts above 999 simply get more digits.
    std::snprintf(number, sizeof number, "%03d", sequence);
    return strDay + "-" + number;
}
