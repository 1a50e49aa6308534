#pragma once
// Writing a file whose name the user gave (a saved record, quorix-cli --out, an exported CSV
// or chart, a report): the one way every writer does it, so that another user of the machine
// cannot turn the write against this one. A link is followed only when this user or root made
// it; a FIFO, socket or block device is refused (a FIFO with no reader would hang the write,
// and one with a reader hands it the data); a regular file is replaced whole (see
// AtomicFile.h), keeping its permission bits. A device is written in place: a character
// device (only root makes those), or a descriptor the user named ("-" or /dev/stdout for
// standard output, /dev/stderr, /dev/fd/N, /proc/self/fd/N). Qt-free.

#include <string>
#include <string_view>

enum class UserFileProblem {
    None,
    System,       // a system call failed: error holds its errno value
    Folder,       // the name is a folder's
    ForeignLink,  // a link another user made
    NotAFile,     // a FIFO, socket or block device
};

struct UserFileResult {
    UserFileProblem problem = UserFileProblem::None;
    int error = 0;  // errno value, for System
    explicit operator bool() const { return problem == UserFileProblem::None; }
};

// Writes bytes to the file the user named at path.
UserFileResult WriteUserFile(const std::string& path, std::string_view bytes);

// The reason for the operator, in Chinese ("" for success).
std::string UserFileProblemText(const UserFileResult& result);
