#include "tests/support/TestServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Waits for the lock file in the server's private folder and keeps it until the process ends.
void TakeServer(const char* folder) {
    static bool taken = false;
    if (taken || folder == nullptr || *folder == '\0') {
        return;
    }
    const std::string path = std::string(folder) + "/tests.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::cerr << "cannot lock the test server (" << path << "): " << std::strerror(errno)
                  << "\n";
        return;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    taken = true;  // the descriptor stays open: the lock ends with the process
}

}  // namespace

std::string TestServerUrl() {
    const char* url = std::getenv("QUORIX_TEST_PG_URL");
    if (url == nullptr || *url == '\0') {
        return {};
    }
    TakeServer(std::getenv("QUORIX_TEST_PG_SOCKET"));
    return url;
}
