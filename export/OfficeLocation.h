#pragma once
// Where LibreOffice is installed, found at run time, and the name of the pipe on which the
// LibreOffice that prints the records listens. Plain C++ without Qt: the print helper, which
// loads LibreOffice's own libraries, uses it as well as the program.

#include <optional>
#include <string>
#include <vector>

struct OfficeSearch {
    // The PATH to look for soffice and libreoffice in (links are followed to the installation).
    std::string path;
    // Program folders of installations, in order; a '*' in one matches any file name part.
    std::vector<std::string> programDirs;
};

// PATH of this process, then /usr/lib/libreoffice/program and /opt/libreoffice*/program.
OfficeSearch DefaultOfficeSearch();

// The program folder of the first installation found: a folder holding an executable soffice
// beside the UNO bootstrap file fundamentalrc. Nothing when none is installed.
std::optional<std::string> FindOfficeProgramDir(const OfficeSearch& search);

// Whether dir is the program folder of an installation.
bool IsOfficeProgramDir(const std::string& dir);

// The pipe name for a LibreOffice of installation programDir used with the profile of this
// process's environment (XDG_CONFIG_HOME, else HOME/.config) by this user: each user and
// profile has its own LibreOffice, as LibreOffice itself keeps one process per profile. The
// name is random ("quorix-print-UID-" and 32 hex digits), so that no other user can work it
// out, and kept in a file of the user's alone (0600, in the quorix folder of that
// configuration folder) for the later prints that must find the same LibreOffice; a file this
// user does not own, or that others may write, is not trusted. With fresh, a new name replaces
// the kept one. Without a configuration folder, one name for the life of this process.
std::string OfficePipeName(const std::string& programDir, bool fresh = false);

// Who has the socket LibreOffice makes for pipe in the shared temporary folder: nobody (none
// there), this user, or anything else there (another user's socket, or not a socket at all),
// which is never connected to.
enum class PipeOwner { Nobody, User, Other };
PipeOwner OfficePipeOwner(const std::string& pipe);
