#include "export/OfficeLocation.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The program folder that a soffice or libreoffice found in PATH belongs to. Distributions
// link the name to the installation's soffice or put a small script there; both name the
// installation only through the link.
std::optional<std::string> FromCommand(const std::string& command) {
    if (!IsExecutableFile(command)) {
        return std::nullopt;
    }
    char* resolved = realpath(command.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    const std::string target = resolved;
    free(resolved);
    const std::string dir = Folder(target);
    if (IsOfficeProgramDir(dir)) {
        return dir;
    }
    return std::nullopt;
}

}  // namespace

// soffice and the UNO bootstrap file side by side.
bool IsOfficeProgramDir(const std::string& dir) {
    return IsExecutableFile(dir + "/soffice") && IsRegularFile(dir + "/fundamentalrc");
}

OfficeSearch DefaultOfficeSearch() {
    const char* path = getenv("PATH");
    return {path != nullptr ? path : "",
            {"/usr/lib/libreoffice/program", "/opt/libreoffice*/program"}};
}

std::optional<std::string> FindOfficeProgramDir(const OfficeSearch& search) {
    size_t begin = 0;
    while (begin <= search.path.size()) {
        size_t end = search.path.find(':', begin);
        if (end == std::string::npos) {
            end = search.path.size();
        }
        // An empty entry would be the current folder: never a place to run LibreOffice from.
        const std::string dir = search.path.substr(begin, end - begin);
        if (!dir.empty()) {
            for (const char* name : {"soffice", "libreoffice"}) {
                if (std::optional<std::string> found = FromCommand(dir + "/" + name)) {
                    return found;
                }
            }
        }
        begin = end + 1;
    }
    for (const std::string& pattern : search.programDirs) {
        glob_t matches{};
        std::vector<std::string> dirs;
        if (glob(pattern.c_str(), GLOB_ONLYDIR, nullptr, &matches) == 0) {
            dirs.assign(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
        }
        globfree(&matches);
        // Several versions under /opt: the newest first (libreoffice24.2 after libreoffice7.6).
        std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
            return strverscmp(a.c_str(), b.c_str()) > 0;
        });
        for (const std::string& dir : dirs) {
            if (IsOfficeProgramDir(dir)) {
                return dir;
            }
        }
    }
    return std::nullopt;
}

std::string OfficePipeName(const std::string& programDir) {
    std::string profile;
    if (const char* config = getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        profile = config;
    } else if (const char* home = getenv("HOME"); home != nullptr) {
        profile = std::string(home) + "/.config";
    }
    // FNV-1a over installation and profile.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : programDir + '\n' + profile) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char name[64];
    snprintf(name, sizeof name, "quorix-print-%u-%016llx", static_cast<unsigned>(getuid()),
             static_cast<unsigned long long>(hash));
    return name;
}
