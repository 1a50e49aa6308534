/*
 * Checks how port numbers map to names and devices: the display name, the device a number opens (a
 * comN link in the ports folder, else a ttyS device), the folder itself, the lookup from device
 * back to number, the free-number search, link creation and the error texts. Each test that
 * touches the ports folder builds a PortsDir, which points QUORIX_PORTS_DIR at a fresh temporary
 * folder and removes it afterwards, so tests share no links. The folder set in code is
 * process-wide, so the test that changes it restores the empty setting at its end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "serial/PortError.h"
#include "serial/PortMap.h"
#include "tests/support/PtyPair.h"

TEST(PortMap, NamesPortsAsTheOperatorKnowsThem) {
    struct {
        int port;
        const char* name;
    } cases[] = {
        {1, "COM1"},
        {9, "COM9"},
        {10, "\\\\.\\COM10"},
        {255, "\\\\.\\COM255"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortName(c.port), c.name) << c.port;
    }
}

TEST(PortMap, LinkInPortsFolderNamesTheDeviceElseTtyS) {
    PortsDir dir;
    dir.Link(3, "/dev/ttyUSB0");
    // The PortsDir constructor set QUORIX_PORTS_DIR, so the ports folder is the temporary one.
    EXPECT_EQ(PortsDirectory(), dir.path);
    EXPECT_EQ(PortDevicePath(3), dir.path + "/com3");
    // No com1 link exists, so the number falls back to a ttyS device one lower: 1 gives ttyS0, 4
    // gives ttyS3, 255 gives ttyS254.
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(PortDevicePath(4), "/dev/ttyS3");
    EXPECT_EQ(PortDevicePath(255), "/dev/ttyS254");
    // Numbers outside 1 to 255 name no device and yield an empty path.
    for (int port : {0, -1, 256}) {
        EXPECT_EQ(PortDevicePath(port), "") << port;
    }
}

// The programs set the folder of their settings file at start (the settings library knows
// which); the driver itself knows no other folder than the current one.
TEST(PortMap, PortsFolderIsTheOneSetElseTheCurrentFolder) {
    // With the variable cleared and no folder set in code, the current folder is used.
    unsetenv("QUORIX_PORTS_DIR");
    EXPECT_EQ(PortsDirectory(), ".");
    // A trailing slash is dropped, as the expected value shows.
    SetPortsDirectory("/home/op/.config/quorix/");
    EXPECT_EQ(PortsDirectory(), "/home/op/.config/quorix");
    // The variable wins over the folder set in code, and it loses its trailing slash too.
    setenv("QUORIX_PORTS_DIR", "/tmp/ports/", 1);
    EXPECT_EQ(PortsDirectory(), "/tmp/ports");
    unsetenv("QUORIX_PORTS_DIR");
    // Setting an empty folder returns to the current folder, which undoes the process-wide setting
    // for later tests.
    SetPortsDirectory("");
    EXPECT_EQ(PortsDirectory(), ".");
}

TEST(PortMap, DeviceIsFoundUnderTheNumberThatReachesIt) {
    PortsDir dir;
    PtyPair a;
    PtyPair b;
    dir.Link(24, a.slaveName);
    // A link to a link (as to a /dev/serial/by-id name) reaches the same device.
    const std::string stable = dir.path + "/by-id-b";
    // by-id-b points at pty b, and com30 then points at by-id-b, a chain of two links that the
    // lookup must follow down to the device.
    ASSERT_EQ(symlink(b.slaveName.c_str(), stable.c_str()), 0);
    dir.Link(30, stable);
    EXPECT_EQ(FindPortOfDevice(a.slaveName), 24);
    EXPECT_EQ(FindPortOfDevice(b.slaveName), 30);
    // 0 means no number reaches the device, whether the file is missing or a pty has no comN link.
    EXPECT_EQ(FindPortOfDevice(dir.path + "/no-such-device"), 0);
    PtyPair unlinked;
    EXPECT_EQ(FindPortOfDevice(unlinked.slaveName), 0);
}

TEST(PortMap, FreeNumbersSkipEntriesAndTakenNumbers) {
    PortsDir dir;
    dir.Link(21, "/dev/ttyUSB0");
    dir.Link(23, dir.path + "/dangling");  // an entry, even if it leads nowhere
    // The search starts above the given number. 21 has a link, so the answer is 22. With 22 also
    // taken, the dangling link on 23 still counts, giving 24.
    EXPECT_EQ(LowestFreePort(20, {}), 22);
    EXPECT_EQ(LowestFreePort(20, {22}), 24);
    // 255 is the highest number, so when it is taken nothing is left and 0 comes back.
    EXPECT_EQ(LowestFreePort(254, {}), 255);
    EXPECT_EQ(LowestFreePort(254, {255}), 0);
}

TEST(PortMap, LinkPortReplacesAnOlderEntry) {
    PortsDir dir;
    PtyPair pty;
    dir.Link(21, "/dev/ttyUSB0");
    // LinkPort returns an errno value, 0 on success, and the old link to ttyUSB0 gives way to one
    // to the pty.
    EXPECT_EQ(LinkPort(21, pty.slaveName), 0);
    EXPECT_EQ(std::filesystem::read_symlink(dir.path + "/com21").string(), pty.slaveName);
    EXPECT_EQ(FindPortOfDevice(pty.slaveName), 21);
    EXPECT_EQ(LinkPort(0, pty.slaveName), EINVAL);
    EXPECT_EQ(LinkPort(256, pty.slaveName), EINVAL);
    // A ports folder that cannot be written reports why.
    setenv("QUORIX_PORTS_DIR", (dir.path + "/missing").c_str(), 1);
    EXPECT_EQ(LinkPort(22, pty.slaveName), ENOENT);
}

TEST(PortError, ReportNamesTheCallTheSystemTextAndThePort) {
    EXPECT_EQ(FormatPortError("tcsetattr()", EINVAL, 3),
              "WARNING:  tcsetattr() Failed with the following error: \n"
              "Invalid argument\n"
              "Port: 3\n");
}

TEST(PortError, AccessReportTellsHowToGetAccess) {
    std::string text = FormatAccessError("/dev/ttyUSB0", EACCES, 4);
    // rfind from position 0 can only match at the start, so this checks that the report begins
    // with the general form and leaves room for the added advice.
    EXPECT_EQ(text.rfind("WARNING:  open(/dev/ttyUSB0) Failed with the following error: \n"
                         "Permission denied\nPort: 4\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("sudo adduser $USER dialout"), std::string::npos) << text;
}
