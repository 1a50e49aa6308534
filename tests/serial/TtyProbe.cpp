// The test's own look at a tty's line rate, independent of the driver's code.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int ProbeTtyRate(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return -1;
    }
    return static_cast<int>(tio.c_ospeed);
}
