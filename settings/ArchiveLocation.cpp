/*
 * Picks where the measurement archive is, and reads and rewrites the server line of archive.ini.
 * ArchiveTarget tries the given argument, the QUORIX_ARCHIVE variable, the stored server URL, then
 * the archive file in ArchiveFolder's folder. LoadArchiveServer and SaveArchiveServer both read
 * archive.ini as lines with [Section] headers and take the server key from [General] only. Saving
 * keeps every other line, refuses a URL that carries a password, and replaces the file whole.
 */
#include "settings/ArchiveLocation.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "settings/AtomicFile.h"
#include "settings/PortSettings.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsLines.h"
#include "settings/SystemError.h"
#include "settings/Translate.h"

namespace {

constexpr const char* kServerKey = "server=";

std::string SettingsFile(const std::string& strAppDir) {
    return ArchiveFolder(strAppDir) + "/archive.ini";
}

bool IsSection(const std::string& line) {
    return !line.empty() && line.front() == '[';
}

// archive.ini was first written by QSettings: a value may be quoted, with backslash escapes.
std::string Unquote(const std::string& value) {
    // Only a value quoted at both ends is unescaped, and a backslash makes the next character
    // literal, so the quoted value a\"b becomes a"b; a backslash just before the closing quote is
    // kept as it is.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return value;
    }
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size()) {
            ++i;
        }
        out += value[i];
    }
    return out;
}

}  // namespace

std::string ArchiveFolder(const std::string& strAppDir) {
    const std::string appDir = strAppDir.empty() ? std::string() : CleanFolderPath(strAppDir);
    const std::string userSettings = CleanFolderPath(UserSettingsDirectory());
    // The app folder wins only when it differs from the user settings folder, already holds the
    // settings file and is writable; otherwise the user data folder is used.
    if (!appDir.empty() && appDir != userSettings &&
        access(SettingsFilePath(appDir + "/").c_str(), F_OK) == 0 &&
        access(appDir.c_str(), W_OK) == 0) {
        return appDir;
    }
    return CleanFolderPath(UserDataDirectory());
}

std::string ArchiveFilePath(const std::string& strFolder) {
    return (strFolder.empty() || strFolder.back() == '/' ? strFolder : strFolder + "/") +
           kArchiveFileName;
}

std::string ArchiveTarget(const std::string& strArgument, const std::string& strAppDir) {
    if (!strArgument.empty()) {
        return strArgument;
    }
    if (const char* env = std::getenv("QUORIX_ARCHIVE"); env != nullptr && *env != '\0') {
        return env;
    }
    if (std::string server = LoadArchiveServer(strAppDir); !server.empty()) {
        return server;
    }
    return ArchiveFilePath(ArchiveFolder(strAppDir));
}

bool HasPassword(const std::string& strUrl) {
    const size_t scheme = strUrl.find("://");
    if (scheme == std::string::npos) {
        return false;
    }
    const size_t start = scheme + 3;
    const size_t end = strUrl.find_first_of("/?#", start);
    const std::string authority =
        strUrl.substr(start, end == std::string::npos ? end : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) {
        return true;
    }
    const size_t query = strUrl.find('?');
    if (query == std::string::npos) {
        return false;
    }
    // Every &-separated query parameter is checked, so ?sslmode=require&password=x counts as well.
    std::istringstream params(strUrl.substr(query + 1));
    for (std::string param; std::getline(params, param, '&');) {
        if (param.starts_with("password=")) {
            return true;
        }
    }
    return false;
}

std::string LoadArchiveServer(const std::string& strAppDir) {
    bool general = true;  // keys before any section header belong to [General]
    for (const std::string& line : ReadSettingsLines(SettingsFile(strAppDir))) {
        if (IsSection(line)) {
            general = line == "[General]";
        } else if (general && line.starts_with(kServerKey)) {
            return Unquote(line.substr(std::string(kServerKey).size()));
        }
    }
    return {};
}

bool SaveArchiveServer(const std::string& strAppDir, const std::string& strUrl,
                       std::string* strError) {
    if (HasPassword(strUrl)) {
        if (strError != nullptr) {
            *strError =
                SettingsTr("ArchiveLocation",
                           "地址中不能含有密码：请把密码写入 ~/.pgpass 或环境变量 PGPASSWORD");
        }
        return false;
    }
    const std::string folder = ArchiveFolder(strAppDir);
    if (!MakePrivateFolder(folder)) {
        if (strError != nullptr) {
            *strError = SystemErrorText(errno);
        }
        return false;
    }
    // Other keys and sections stay as they are; only the server line changes.
    std::string content;
    bool general = false;
    bool written = false;
    // Emits the server line at most once and never for an empty URL, which is how saving an empty
    // URL removes the stored one.
    auto writeServer = [&] {
        if (!written && !strUrl.empty()) {
            content += kServerKey + strUrl + "\n";
        }
        written = true;
    };
    for (const std::string& line : ReadSettingsLines(SettingsFile(strAppDir))) {
        if (IsSection(line)) {
            // The point of leaving [General] is where the new line goes, right before the next
            // header.
            if (general) {
                writeServer();
            }
            general = line == "[General]";
        } else if (general && line.starts_with(kServerKey)) {
            continue;
        }
        content += line + "\n";
    }
    // No header followed [General]. If the file ended inside it, the line is appended there; with
    // no [General] at all, one is added first, unless the URL is empty.
    if (!written) {
        if (!general && !strUrl.empty()) {
            content += "[General]\n";
        }
        writeServer();
    }
    return WriteFileAtomically(SettingsFile(strAppDir), content, 0600, strError);
}
