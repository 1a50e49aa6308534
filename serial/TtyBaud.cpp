/*
 * Sets and reads a tty's line rate through the termios2 ioctls, which take the rate as a plain
 * number; both return 0 or the ioctl's errno.
 */
#include "serial/TtyBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

int SetTtyBaudOther(int fd, int nBaud) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return errno;
    }
    // Both rate code fields are cleared first, so BOTHER is not or-ed onto an old code.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(nBaud);
    tio.c_ospeed = static_cast<speed_t>(nBaud);
    if (ioctl(fd, TCSETS2, &tio) != 0) {
        return errno;
    }
    return 0;
}

int GetTtyBaud(int fd, int* pBaud) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return errno;
    }
    *pBaud = static_cast<int>(tio.c_ospeed);
    return 0;
}
