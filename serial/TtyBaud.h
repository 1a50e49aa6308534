#pragma once
// Line rates of any value through Linux termios2 (BOTHER). Kept apart because
// <asm/termbits.h> cannot share a translation unit with <termios.h>.

// Sets input and output rate of the tty to nBaud with BOTHER, leaving every other setting.
// Returns 0, or the errno of the failed ioctl.
int SetTtyBaudOther(int fd, int nBaud);

// Reads the tty's output rate in bit/s into *pBaud. Returns 0, or the errno of the ioctl.
int GetTtyBaud(int fd, int* pBaud);
