#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "PtyPair.h"
#include "serial/PortError.h"
#include "serial/PortMap.h"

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
    EXPECT_EQ(PortsDirectory(), dir.path);
    EXPECT_EQ(PortDevicePath(3), dir.path + "/com3");
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(PortDevicePath(4), "/dev/ttyS3");
    EXPECT_EQ(PortDevicePath(255), "/dev/ttyS254");
    for (int port : {0, -1, 256}) {
        EXPECT_EQ(PortDevicePath(port), "") << port;
    }
}

TEST(PortMap, PortsFolderDefaultsToTheExecutablesFolder) {
    unsetenv("QUORIX_PORTS_DIR");
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(PortsDirectory(), exe.parent_path().string());
}

TEST(PortError, ReportNamesTheCallTheSystemTextAndThePort) {
    EXPECT_EQ(FormatPortError("tcsetattr()", EINVAL, 3),
              "WARNING:  tcsetattr() Failed with the following error: \n"
              "Invalid argument\n"
              "Port: 3\n");
}

TEST(PortError, AccessReportTellsHowToGetAccess) {
    std::string text = FormatAccessError("/dev/ttyUSB0", EACCES, 4);
    EXPECT_EQ(text.rfind("WARNING:  open(/dev/ttyUSB0) Failed with the following error: \n"
                         "Permission denied\nPort: 4\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("sudo adduser $USER dialout"), std::string::npos) << text;
}
