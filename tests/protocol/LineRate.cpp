// Reads a tty's output rate with termios2, which reports any rate as a number. Kept apart:
// <asm/termbits.h> cannot share a translation unit with <termios.h>.

#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned ReadLineRate(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        return 0;
    }
    return t.c_ospeed;
}
