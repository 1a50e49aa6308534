/*
 * Writes output to a name the user gave. Names that stand for this process's own descriptors are
 * written directly. Other paths go through ResolveOwnLinks and are handled by what they resolve
 * to: missing or regular files are replaced through ReplaceResolvedFile, and character devices are
 * written in place. Anything else is refused with a UserFileProblem. A result carries either a
 * problem kind or an errno, and UserFileProblemText turns it into operator text.
 */
#include "settings/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "settings/AtomicFile.h"
#include "settings/SystemError.h"
#include "settings/Translate.h"

namespace {

// The descriptor a path names that stands for one of this process's own: "-" and /dev/stdout
// for standard output, /dev/stderr, /dev/fd/N and /proc/self/fd/N.
std::optional<int> NamedDescriptor(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    static constexpr std::string_view kPrefixes[] = {"/dev/fd/", "/proc/self/fd/"};
    for (const std::string_view prefix : kPrefixes) {
        // The suffix must be one to six digits, so std::stoi cannot overflow or throw. "/dev/fd/3"
        // gives 3, while "/dev/fd/" and "/dev/fd/3x" fall through to ordinary path handling.
        if (path.size() > prefix.size() && path.size() <= prefix.size() + 6 &&
            path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            return std::stoi(path.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

UserFileResult Failed(int error) {
    return {UserFileProblem::System, error};
}

UserFileResult WriteBytes(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes) ? UserFileResult{} : Failed(errno);
}

}  // namespace

UserFileResult WriteUserFile(const std::string& path, std::string_view bytes) {
    if (const std::optional<int> fd = NamedDescriptor(path)) {
        // F_GETFD fails with EBADF for a descriptor that is not open, which is reported as a
        // System failure before any write.
        if (fcntl(*fd, F_GETFD) < 0) {
            return Failed(errno);
        }
        return WriteBytes(*fd, bytes);
    }
    int error = 0;
    // Path problems are reported before any file is touched: first a resolution error, then a link
    // made by another user.
    const ResolvedPath target = ResolveOwnLinks(path, &error);
    if (error != 0) {
        return Failed(error);
    }
    if (target.foreignLink) {
        return {UserFileProblem::ForeignLink, 0};
    }
    // A missing name or a regular file goes to ReplaceResolvedFile, which returns 0 on success or
    // an errno value.
    if (!target.exists || S_ISREG(target.mode)) {
        const int failure = ReplaceResolvedFile(target, bytes, 0666);
        return failure == 0 ? UserFileResult{} : Failed(failure);
    }
    if (S_ISDIR(target.mode)) {
        return {UserFileProblem::Folder, 0};
    }
    // Past the folder check, only a character device goes on; FIFOs, sockets and block devices get
    // NotAFile.
    if (!S_ISCHR(target.mode)) {
        return {UserFileProblem::NotAFile, 0};
    }
    // A character device, written in place: renaming over it would replace the device node.
    const int fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return Failed(errno);
    }
    UserFileResult result = WriteBytes(fd, bytes);
    // A close failure only replaces a successful result; an earlier write error is kept.
    if (close(fd) != 0 && result) {
        result = Failed(errno);
    }
    return result;
}

std::string UserFileProblemText(const UserFileResult& result) {
    switch (result.problem) {
        case UserFileProblem::None:
            return {};
        case UserFileProblem::Folder:
            return SettingsTr("UserFile", "同名的文件夹已存在。");
        case UserFileProblem::ForeignLink:
            return SettingsTr("UserFile", "这是其他用户建立的链接，为安全起见没有写入。");
        case UserFileProblem::NotAFile:
            return SettingsTr("UserFile", "这不是普通文件（而是管道、套接字或设备），没有写入。");
        case UserFileProblem::System:
            break;
    }
    // System falls out of the switch to here: the errno text, followed by a translated full stop.
    return SystemErrorText(result.error) + SettingsTr("UserFile", "。");
}
