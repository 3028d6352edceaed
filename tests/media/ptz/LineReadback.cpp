// termios2 cannot share a file with <termios.h>; this one reads the driver's settings alone.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "media/ptz/PtyPair.h"

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

LineReadback ReadLine2(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return {0, 0};
    return {t.c_cflag, t.c_ospeed};
}
