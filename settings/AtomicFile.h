#pragma once
// Settings files are replaced whole: the new content goes into a temporary file beside the
// old one, reaches the disk (fsync), and is renamed over it. A crash or a full disk at any
// moment leaves either the old file or the new one, never an empty or half-written file.
// Qt-free.

#include <sys/types.h>
#include <string>
#include <string_view>

// Replaces strPath with content, the file getting nMode (an existing file keeps its own mode
// when it is stricter). False on failure, with the old file untouched and strError (when not
// null) holding the reason in Chinese.
bool WriteFileAtomically(const std::string& strPath, std::string_view content, mode_t nMode,
                         std::string* strError);
