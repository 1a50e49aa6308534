#include "settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "settings/SystemError.h"

namespace {

bool Fail(int nError, std::string* strError) {
    if (strError != nullptr) {
        *strError = SystemErrorText(nError);
    }
    return false;
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& strPath) {
    const size_t slash = strPath.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : strPath.substr(0, slash);
}

}  // namespace

bool WriteFileAtomically(const std::string& strPath, std::string_view content, mode_t nMode,
                         std::string* strError) {
    // mkstemp makes an unguessable name, created 0600 and exclusively: nothing planted there
    // is followed.
    std::string temp = strPath + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        return Fail(errno, strError);
    }
    temp.assign(name.data());
    struct stat old {};
    if (lstat(strPath.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        nMode &= old.st_mode & 07777;
    }
    int nError = 0;
    if (fchmod(fd, nMode) != 0 || !WriteAll(fd, content) || fsync(fd) != 0) {
        nError = errno;
    }
    if (close(fd) != 0 && nError == 0) {
        nError = errno;
    }
    if (nError == 0 && rename(temp.c_str(), strPath.c_str()) != 0) {
        nError = errno;
    }
    if (nError != 0) {
        unlink(temp.c_str());
        return Fail(nError, strError);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = open(FolderOf(strPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
