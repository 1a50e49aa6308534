#pragma once
// Files replaced whole: the new content goes into a new file beside the old one, is synced to
// the disk and renamed over it, so that a crash, a full disk or a failed write leaves the old
// file as it was and never half a file. Links are followed only where the user or root made
// them (as the kernel's protected-symlinks rule does in shared folders). Qt-free.

#include <sys/types.h>

#include <string>
#include <string_view>

// What a path the user named turns out to be, after following its own links.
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

// Replaces the file at path (after ResolveOwnLinks) with bytes: written to a new file of an
// unguessable name in the same folder (never through a link), synced, renamed over the old one,
// and the folder synced. An existing file keeps its permission bits; a new file is made with
// newFileMode less the umask. Returns 0, or the errno value of the step that failed: the old
// file then stays byte for byte and no new file is left behind. A link of another user at path
// is refused with EPERM, and anything there that is not a regular file with EEXIST (EISDIR for
// a folder).
int ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                          mode_t newFileMode = 0600);

// The same for a path ResolveOwnLinks has examined, which is a regular file or nothing.
int ReplaceResolvedFile(const ResolvedPath& target, std::string_view bytes, mode_t newFileMode);
