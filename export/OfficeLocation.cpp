#include "export/OfficeLocation.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

namespace {

std::string ProfileConfigDir() {
    if (const char* config = getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        return config;
    }
    if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.config";
    }
    return {};
}

std::string PipePrefix() {
    return "quorix-print-" + std::to_string(getuid()) + "-";
}

std::string RandomPipeName() {
    unsigned char bytes[16] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy source at all: the time and process still differ between runs.
        const uint64_t t = static_cast<uint64_t>(time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 32);
        memcpy(bytes, &t, sizeof t);
    }
    std::string name = PipePrefix();
    for (const unsigned char b : bytes) {
        static const char kHex[] = "0123456789abcdef";
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    return name;
}

bool IsPipeName(const std::string& name) {
    const std::string prefix = PipePrefix();
    return name.size() == prefix.size() + 32 && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// The name kept in path, when the file is this user's alone.
std::string ReadKeptName(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    struct stat st {};
    char text[128];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) == 0) {
        n = read(fd, text, sizeof text);
    }
    close(fd);
    const std::string name = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    return IsPipeName(name) ? name : std::string();
}

// Keeps name in path: written to a file of its own, then linked to the name (when none is
// kept: a name another helper kept meanwhile wins) or renamed over it (replace).
bool KeepName(const std::string& path, const std::string& name, bool replace) {
    const std::string temporary = path + "." + name.substr(name.size() - 8) + ".new";
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, name.data(), name.size()) == static_cast<ssize_t>(name.size());
    const bool closed = close(fd) == 0;
    bool kept = false;
    if (written && closed) {
        kept = replace ? rename(temporary.c_str(), path.c_str()) == 0
                       : link(temporary.c_str(), path.c_str()) == 0;
    }
    unlink(temporary.c_str());
    return kept;
}

}  // namespace

std::string OfficePipeName(const std::string& programDir, bool fresh) {
    static const std::string s_processName = RandomPipeName();
    const std::string config = ProfileConfigDir();
    if (config.empty()) {
        return s_processName;
    }
    const std::string dir = config + "/quorix";
    mkdir(config.c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    // One name per installation: FNV-1a of its folder names the file.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : programDir) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char file[64];
    snprintf(file, sizeof file, "/print-pipe-%016llx", static_cast<unsigned long long>(hash));
    const std::string path = dir + file;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!fresh) {
            if (std::string kept = ReadKeptName(path); !kept.empty()) {
                return kept;
            }
        }
        const std::string name = RandomPipeName();
        // A file that cannot be trusted goes: only this user's own file is ever read.
        const bool replace = fresh || access(path.c_str(), F_OK) == 0;
        if (KeepName(path, name, replace)) {
            return name;
        }
        fresh = false;
    }
    return s_processName;
}

PipeOwner OfficePipeOwner(const std::string& pipe) {
    // LibreOffice's own rule for a named pipe of the user's: a socket in /tmp named after the
    // user id and the pipe name.
    const std::string socket = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + pipe;
    struct stat st {};
    if (lstat(socket.c_str(), &st) != 0) {
        return PipeOwner::Nobody;
    }
    return S_ISSOCK(st.st_mode) && st.st_uid == getuid() ? PipeOwner::User : PipeOwner::Other;
}
