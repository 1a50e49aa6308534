#pragma once
// Files replaced whole: the new content goes into a new file of an unguessable name beside the
// old one, reaches the disk (fsync), and is renamed over it. A crash, a full disk or a failed
// write at any moment leaves either the old file or the new one, never an empty or
// half-written file, and no new file behind. Qt-free.

#include <sys/types.h>

#include <string>
#include <string_view>

// Writes every byte to fd, through short writes and interruptions; false with errno set.
bool WriteAll(int fd, std::string_view bytes);

// What a path turns out to be, after following the links at its end that may be followed.
struct ResolvedPath {
    std::string path;     // the path after the links that were followed
    bool exists = false;  // something is there (then mode is its type and permissions)
    mode_t mode = 0;
    // The last link on the way belongs to another user: not followed, path names that link.
    bool foreignLink = false;
};

// Follows links at the end of path as long as each belongs to this user or to root; a link of
// another user stops the walk (foreignLink). Fails (errno value in *error) only when the path
// cannot be examined at all or the links run in a circle.
ResolvedPath ResolveOwnLinks(const std::string& path, int* error);

// Replaces the file at target (a regular file, or nothing) with content. A new file is made
// with newFileMode less the umask; an existing one keeps its permission bits as far as
// keptMask allows. Returns 0, or the errno value of the step that failed.
int ReplaceResolvedFile(const ResolvedPath& target, std::string_view content, mode_t newFileMode,
                        mode_t keptMask = 07777);

// Replaces strPath with content, the file getting nMode (an existing file keeps its own mode
// when it is stricter); a link at the name is replaced itself, never followed. False on failure,
// with the old file untouched and strError (when not null) holding the reason in Chinese.
bool WriteFileAtomically(const std::string& strPath, std::string_view content, mode_t nMode,
                         std::string* strError);
