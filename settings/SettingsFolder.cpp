/*
 * Decides where settings live and creates folders for them. ChooseSettingsDirectory prefers the
 * executable's folder only when it already holds Config.ini and is writable. Otherwise it falls
 * back to the user folder that XdgFolder builds from environment variables. MakePrivateFolder
 * creates missing folders parent first, and CleanFolderPath turns a folder into an absolute path
 * without trailing slashes.
 */
#include "settings/SettingsFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "settings/AppDirectory.h"
#include "settings/PortSettings.h"

namespace {

std::string WithoutTrailingSlashes(std::string dir) {
    // Keeps at least one character, so "/" and "///" both become "/".
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

// $VARIABLE/quorix/, else $HOME/fallback/quorix/, else empty.
std::string XdgFolder(const char* variable, const char* fallback) {
    // An empty variable is treated like an unset one.
    if (const char* xdg = std::getenv(variable); xdg != nullptr && *xdg != '\0') {
        return WithoutTrailingSlashes(xdg) + "/quorix/";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return WithoutTrailingSlashes(home) + "/" + fallback + "/quorix/";
    }
    return {};
}

}  // namespace

std::string ChooseSettingsDirectory(const std::string& strAppDir, const std::string& strUserDir) {
    // access checks with the real user and group IDs. Both the presence of Config.ini and write
    // permission on the folder are required.
    if (!strAppDir.empty() && access(SettingsFilePath(strAppDir).c_str(), F_OK) == 0 &&
        access(strAppDir.c_str(), W_OK) == 0) {
        return strAppDir;
    }
    return strUserDir;
}

std::string UserSettingsDirectory() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserDataDirectory() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string SettingsFolder() {
    return ChooseSettingsDirectory(GetAppDirectory(), UserSettingsDirectory());
}

bool MakePrivateFolder(const std::string& strDir) {
    const std::string dir = WithoutTrailingSlashes(strDir);
    if (dir.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    // An existing folder is accepted whatever its mode; only folders made here get 0700.
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return true;
        }
        errno = ENOTDIR;
        return false;
    }
    const size_t slash = dir.rfind('/');
    // Makes the parent first. The slash > 0 test stops at the root, so "/a" makes only "/a".
    if (slash != std::string::npos && slash > 0 && !MakePrivateFolder(dir.substr(0, slash))) {
        return false;
    }
    // EEXIST counts as success, covering a folder that appeared between the stat and the mkdir.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string CleanFolderPath(const std::string& strDir) {
    std::string dir = strDir;
    if (!dir.empty() && dir.front() != '/') {
        std::vector<char> cwd(4096);
        // Doubles the buffer while getcwd reports ERANGE. Any other failure returns the path still
        // relative.
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE) {
                return WithoutTrailingSlashes(dir);
            }
            cwd.resize(cwd.size() * 2);
        }
        dir = std::string(cwd.data()) + "/" + dir;
    }
    return WithoutTrailingSlashes(dir);
}
