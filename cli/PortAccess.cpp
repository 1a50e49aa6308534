/*
 * Decides which device quorix-cli will use and checks that it is usable before the driver opens
 * it. ParsePortArgument turns the --port text into a PortChoice. ProbePort opens the device
 * briefly, turns each failure into a message with advice, and closes it again. CDevicePortLink
 * lets a bare device path be opened as port 1 by pointing QUORIX_PORTS_DIR at a private folder
 * holding a single link, and undoes this when it is destroyed.
 */
#include "cli/PortAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "serial/LockHolder.h"
#include "serial/PortMap.h"

namespace {

// A COM choice reads as "COM3 (device)"; a path given directly is shown once.
std::string Describe(const PortChoice& port) {
    return port.nPort > 0 ? port.name + " (" + port.device + ")" : port.device;
}

// The program holding the line's lock, as " by name (pid N)"; empty when none is found.
std::string Holder(const std::string& path) {
    const std::optional<LockHolder> holder = FindLockHolder(path);
    if (!holder) {
        return {};
    }
    return " by " + (holder->name.empty() ? std::string("another program") : holder->name) +
           " (pid " + std::to_string(holder->pid) + ")";
}

// Gives the owning group's name, or its number when the group database has no entry for it; empty
// when stat fails.
std::string GroupOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return {};
    }
    const group* gr = getgrgid(st.st_gid);
    return gr != nullptr ? gr->gr_name : std::to_string(st.st_gid);
}

}  // namespace

std::optional<PortChoice> ParsePortArgument(const std::string& text, CliError* error) {
    PortChoice port;
    // Any '/' marks a device path, which is taken as it is, with no further checks here.
    if (text.find('/') != std::string::npos) {
        port.device = text;
        port.name = text;
        return port;
    }
    std::string digits = text;
    // The prefix is stripped only from texts longer than three characters, so "COM" alone keeps
    // its letters and fails the digit test below.
    if (digits.size() > 3 &&
        (digits.compare(0, 3, "COM") == 0 || digits.compare(0, 3, "com") == 0)) {
        digits = digits.substr(3);
    }
    int n = 0;
    // At most three digits keeps atoi far from overflow; "COM007" gives 7, and the allowed range
    // is left to IsValidPortNumber.
    const bool bDigits = !digits.empty() && digits.size() <= 3 &&
                         digits.find_first_not_of("0123456789") == std::string::npos;
    if (bDigits) {
        n = std::atoi(digits.c_str());
    }
    if (!bDigits || !IsValidPortNumber(n)) {
        if (error != nullptr) {
            *error = {kExitUsage, "--port: \"" + text + "\" is not a port; give COM1 to COM" +
                                      std::to_string(kMaxPortNumber) +
                                      " (or its number) or a device path such as /dev/ttyUSB0"};
        }
        return std::nullopt;
    }
    port.nPort = n;
    port.device = PortDevicePath(n);
    port.name = "COM" + std::to_string(n);
    return port;
}

CliError ProbePort(const PortChoice& port) {
    const std::string what = Describe(port);
    // O_NONBLOCK keeps open from waiting for a modem carrier, and O_NOCTTY keeps the line from
    // becoming the controlling terminal; the descriptor is only probed.
    const int fd = open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        switch (err) {
            case ENOENT:
            case ENODEV:
            case ENXIO:
                return {kExitPort, what + " is not there (" + std::strerror(err) +
                                       "): check the cable and the port, or choose another "
                                       "with --port"};
            case EACCES:
            case EPERM: {
                const std::string group = GroupOf(port.device);
                const std::string reason =
                    what + ": no permission to open it (" + std::strerror(err) + "). ";
                // A device of the group root is not meant to be shared through a group.
                if (group.empty() || group == "root") {
                    return {kExitPort, reason + "Ask the administrator for access to it"};
                }
                return {kExitPort, reason + "Add yourself to the group that owns it, " + group +
                                       " (sudo adduser $USER " + group +
                                       "), then log out and in again"};
            }
            case EBUSY: {
                const std::string holder = Holder(port.device);
                return {kExitPort, what + " is in use" +
                                       (holder.empty() ? " by another program" : holder) + " (" +
                                       std::strerror(err) + "): close it there first"};
            }
            default:
                return {kExitPort, what + " cannot be opened: " + std::strerror(err)};
        }
    }
    // A regular file given as a path opens without error, so it is caught here.
    if (!isatty(fd)) {
        close(fd);
        return {kExitPort, what + " is not a serial device"};
    }
    // With LOCK_NB, a lock another process holds makes flock fail at once instead of waiting;
    // errno is saved before close can change it.
    const bool bLocked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    const int lockErr = errno;
    if (bLocked) {
        close(fd);
        return {kExitPort, what + " is in use" + Holder(port.device) + " (" +
                               std::strerror(lockErr) + "): close it there first"};
    }
    // Closing the descriptor also drops the lock just taken, so the driver can take it afterwards.
    close(fd);
    return {};
}

// Each undo step runs only for what Link got done. The variable is restored or removed only if it
// was set, and the link is removed before the folder because rmdir fails on a folder that is not
// empty.
CDevicePortLink::~CDevicePortLink() {
    if (m_bSet) {
        if (m_oldPortsDir) {
            setenv("QUORIX_PORTS_DIR", m_oldPortsDir->c_str(), 1);
        } else {
            unsetenv("QUORIX_PORTS_DIR");
        }
    }
    if (!m_link.empty()) {
        unlink(m_link.c_str());
    }
    if (!m_dir.empty()) {
        rmdir(m_dir.c_str());
    }
}

// mkdtemp fills in the XXXXXX of the pattern in place, which is why the writable buffer of a
// std::string is passed; it creates the folder with access for its owner only.
int CDevicePortLink::Link(const std::string& device, CliError* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorix-cli.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        if (error != nullptr) {
            *error = {kExitPort,
                      "cannot make a folder for " + device + ": " + std::strerror(errno)};
        }
        return 0;
    }
    m_dir = pattern;
    m_link = m_dir + "/com1";
    if (symlink(device.c_str(), m_link.c_str()) != 0) {
        if (error != nullptr) {
            *error = {kExitPort, "cannot link " + device + ": " + std::strerror(errno)};
        }
        // The folder stays in m_dir so the destructor still removes it; clearing m_link keeps the
        // destructor from unlinking a path that was never made.
        m_link.clear();
        return 0;
    }
    // The previous value is kept before it is overwritten, so the destructor can put it back, or
    // unset the variable if there was none.
    if (const char* old = std::getenv("QUORIX_PORTS_DIR")) {
        m_oldPortsDir = old;
    }
    setenv("QUORIX_PORTS_DIR", m_dir.c_str(), 1);
    m_bSet = true;
    // The link is named com1, hence port 1.
    return 1;
}
