#include "platform/SerialPort.h"

// termios2 (asm/termbits.h) sets any baud rate with BOTHER; it cannot be mixed with glibc's
// <termios.h>, so this file speaks to the tty driver through ioctl alone.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace {

// How long a frame may wait for room in the driver's output buffer.
constexpr int kWriteTimeoutMs = 2000;

struct RateCode {
    DWORD rate;
    unsigned code;
};
constexpr RateCode kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

unsigned SizeBits(BYTE dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

unsigned ParityBits(char parity) {
    switch (parity) {
        case 'O': return PARENB | PARODD;
        case 'E': return PARENB;
        case 'M': return PARENB | CMSPAR | PARODD;
        case 'S': return PARENB | CMSPAR;
        default: return 0;
    }
}

void ApplyLine(struct termios2& tio, const SerialLineSettings& line) {
    tio.c_cflag = SerialControlFlags(tio.c_cflag, line);
    tio.c_ispeed = line.dwBaudRate;
    tio.c_ospeed = line.dwBaudRate;
    // The frames are binary: no output processing (a 0A byte must not become 0D 0A) and no
    // waiting on XON.
    tio.c_oflag &= ~OPOST;
    tio.c_iflag &= ~(IXON | IXOFF);
}

bool WriteAll(int fd, const BYTE* data, size_t length, int* err) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            *err = errno;
            return false;
        }
        pollfd pfd{fd, POLLOUT, 0};
        int r = poll(&pfd, 1, kWriteTimeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            *err = r == 0 ? ETIMEDOUT : (r < 0 ? errno : EIO);
            return false;
        }
    }
    return true;
}

}  // namespace

unsigned SerialControlFlags(unsigned current, const SerialLineSettings& line) {
    unsigned rateCode = BOTHER;
    for (const RateCode& r : kRates) {
        if (r.rate == line.dwBaudRate) rateCode = r.code;
    }
    unsigned c = current;
    // CIBAUD cleared: the input rate follows the output rate.
    c &= ~(CBAUD | CIBAUD);
    c |= rateCode;
    c &= ~CSIZE;
    c |= SizeBits(line.byDataBits);
    if (!line.bKeepParity) {
        c &= ~(PARENB | PARODD | CMSPAR);
        c |= ParityBits(line.cParity);
    }
    // Code 2 asks for one and a half stop bits, which this driver model lacks: two is the
    // nearer line a receiver set to 1.5 still reads.
    if (line.byStopCode == 2 || line.byStopCode == 3) {
        c |= CSTOPB;
    } else {
        c &= ~CSTOPB;
    }
    // No waiting on CTS or on a modem line that could hold the port.
    c &= ~CRTSCTS;
    c |= CLOCAL;
    return c;
}

bool IsValidSerialPortPattern(const std::string& pattern) {
    size_t at = pattern.find('%');
    if (at == std::string::npos || pattern.compare(at, 2, "%u") != 0) return false;
    return pattern.find('%', at + 2) == std::string::npos;
}

std::string SerialPortPath(const std::string& pattern, DWORD portIndex) {
    std::string p = IsValidSerialPortPattern(pattern) ? pattern : kDefaultSerialPortPattern;
    size_t at = p.find("%u");
    return p.substr(0, at) + std::to_string(portIndex) + p.substr(at + 2);
}

SerialWriteResult SerialWriteFrame(const std::string& devicePath, const SerialLineSettings& line,
                                   const BYTE* data, size_t length, int* errorOut) {
    int err = 0;
    SerialWriteResult result = SerialWriteResult::Written;
    // Non-blocking open: a port without carrier would otherwise wait in open.
    int fd = open(devicePath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errorOut) *errorOut = errno;
        return SerialWriteResult::OpenFailed;
    }
    struct termios2 tio;
    if (ioctl(fd, TIOCEXCL) != 0) {
        err = errno;
        result = SerialWriteResult::SetupFailed;
    } else if (ioctl(fd, TCGETS2, &tio) != 0 || line.dwBaudRate == 0) {
        err = line.dwBaudRate == 0 ? EINVAL : errno;
        result = SerialWriteResult::SetupFailed;
    } else {
        ApplyLine(tio, line);
        if (ioctl(fd, TCSETS2, &tio) != 0) {
            err = errno;
            result = SerialWriteResult::SetupFailed;
        } else if (!WriteAll(fd, data, length, &err)) {
            result = SerialWriteResult::WriteFailed;
        } else {
            // TCSBRK with a non-zero argument is tcdrain: back only when the bytes are out.
            while (ioctl(fd, TCSBRK, 1) != 0 && errno == EINTR) {
            }
        }
    }
    // The exclusive mark outlives the descriptor on some drivers; clear it for the next open.
    ioctl(fd, TIOCNXCL);
    close(fd);
    if (errorOut) *errorOut = err;
    return result;
}
