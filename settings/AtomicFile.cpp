#include "settings/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "settings/SystemError.h"

namespace {

// Links followed before the walk gives up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside target with a name nobody can guess, open for writing; -1 with errno set.
// O_EXCL never follows a link, so a name planted in a shared folder only costs another try.
int CreateTemporary(const std::string& target, mode_t mode, std::string* name) {
    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // Hidden, and short enough for a long target name.
    const std::string base =
        target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 64);
    for (int attempt = 0;; ++attempt) {
        unsigned long long random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random) {
            return -1;
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.part", random);
        *name = folder + "." + base + suffix;
        const int fd =
            open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST || attempt == 100) {
            return fd;
        }
    }
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

ResolvedPath ResolveOwnLinks(const std::string& path, int* error) {
    *error = 0;
    ResolvedPath resolved;
    resolved.path = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (lstat(resolved.path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *error = errno;
            }
            return resolved;
        }
        resolved.exists = true;
        resolved.mode = st.st_mode;
        if (!S_ISLNK(st.st_mode)) {
            return resolved;
        }
        if (st.st_uid != geteuid() && st.st_uid != 0) {
            resolved.foreignLink = true;
            return resolved;
        }
        if (links == kMaxLinks) {
            *error = ELOOP;
            return resolved;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(resolved.path.c_str(), target, sizeof target);
        if (n < 0 || n == sizeof target) {
            *error = n < 0 ? errno : ENAMETOOLONG;
            return resolved;
        }
        const std::string next(target, static_cast<size_t>(n));
        resolved.path = next.front() == '/' || resolved.path.find('/') == std::string::npos
                            ? next
                            : FolderOf(resolved.path) + "/" + next;
        resolved.exists = false;
        resolved.mode = 0;
    }
}

int ReplaceResolvedFile(const ResolvedPath& target, std::string_view content, mode_t newFileMode,
                        mode_t keptMask) {
    std::string temporary;
    const int fd = CreateTemporary(target.path, target.exists ? 0600 : newFileMode, &temporary);
    if (fd < 0) {
        return errno;
    }
    int failure = 0;
    if (target.exists && fchmod(fd, target.mode & keptMask & 07777) != 0) {
        failure = errno;
    }
    if (failure == 0 && (!WriteAll(fd, content) || fsync(fd) != 0)) {
        failure = errno;
    }
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    // rename replaces whatever is at the name now, never what a link there points to.
    if (failure == 0 && rename(temporary.c_str(), target.path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        unlink(temporary.c_str());
        return failure;
    }
    // The new name on the disk too. The file is in place already: a folder that cannot be
    // synced (some file systems refuse) changes nothing the caller could act on.
    const int folder = open(FolderOf(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return 0;
}

bool WriteFileAtomically(const std::string& strPath, std::string_view content, mode_t nMode,
                         std::string* strError) {
    // The name itself is replaced, whatever is there: a link (never followed) or a file.
    ResolvedPath target;
    target.path = strPath;
    struct stat st {};
    if (lstat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        target.exists = true;
        target.mode = st.st_mode;
    }
    const int error = ReplaceResolvedFile(target, content, nMode, nMode);
    if (error != 0 && strError != nullptr) {
        *strError = SystemErrorText(error);
    }
    return error == 0;
}
