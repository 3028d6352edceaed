// The serial writer against a pseudo-terminal: the line it leaves set, the bytes unchanged,
// the device paths from the pattern and the failures it reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include "media/ptz/PtyPair.h"
#include "platform/SerialPort.h"

namespace {

// termios bits as the Linux tty driver defines them, typed here so the test does not take
// them from the code under test.
constexpr unsigned kCbaud = 0010017, kBother = 0010000, kB9600 = 0000015, kB115200 = 0010002;
constexpr unsigned kCsize = 0000060, kCs8 = 0000060, kCs7 = 0000040;
constexpr unsigned kCstopb = 0000100, kParenb = 0000400, kParodd = 0001000;
constexpr unsigned kCmspar = 010000000000, kCrtscts = 020000000000, kClocal = 0004000;

struct LineCase {
    DWORD baud;
    BYTE dataBits, stop;
    char parity;
    unsigned rateCode;
    unsigned csize;
    bool cstopb;
    unsigned parityBits;
};

const LineCase kLines[] = {
    {9600, 8, 1, 'N', kB9600, kCs8, false, 0},
    {115200, 8, 1, 'N', kB115200, kCs8, false, 0},
    // A rate without a Bnnn code is set exactly.
    {12345, 8, 1, 'N', kBother, kCs8, false, 0},
    {250000, 8, 3, 'E', kBother, kCs8, true, kParenb},
    {9600, 8, 1, 'O', kB9600, kCs8, false, kParenb | kParodd},
    {9600, 8, 1, 'E', kB9600, kCs8, false, kParenb},
    {9600, 8, 1, 'M', kB9600, kCs8, false, kParenb | kParodd | kCmspar},
    {9600, 8, 1, 'S', kB9600, kCs8, false, kParenb | kCmspar},
    // Any other letter is no parity; stop code 2 (one and a half) gives two; any other
    // code one; data bits outside 5..8 give 8.
    {9600, 8, 1, 'x', kB9600, kCs8, false, 0},
    {9600, 8, 0, 0, kB9600, kCs8, false, 0},
    {9600, 8, 2, 'N', kB9600, kCs8, true, 0},
    {9600, 8, 3, 'N', kB9600, kCs8, true, 0},
    {9600, 8, 9, 'N', kB9600, kCs8, false, 0},
    {9600, 7, 1, 'N', kB9600, kCs7, false, 0},
    {9600, 0, 1, 'N', kB9600, kCs8, false, 0},
};

SerialLineSettings LineOf(const LineCase& c) {
    SerialLineSettings line;
    line.dwBaudRate = c.baud;
    line.byDataBits = c.dataBits;
    line.byStopCode = c.stop;
    line.cParity = c.parity;
    return line;
}

std::string Name(const LineCase& c) {
    return std::to_string(c.baud) + " " + std::to_string(c.dataBits) + " " +
           std::to_string(c.stop) + " " + std::string(1, c.parity);
}

}  // namespace

// The flags computed for each line, from flags that had everything else set.
TEST(SerialPort, ControlFlagsOfEachLine) {
    const unsigned dirty = kCbaud | kCsize | kCstopb | kParenb | kParodd | kCmspar | kCrtscts;
    for (const LineCase& c : kLines) {
        const unsigned f = SerialControlFlags(dirty, LineOf(c));
        EXPECT_EQ(f & kCbaud, c.rateCode) << Name(c);
        EXPECT_EQ(f & kCsize, c.csize) << Name(c);
        EXPECT_EQ((f & kCstopb) != 0, c.cstopb) << Name(c);
        EXPECT_EQ(f & (kParenb | kParodd | kCmspar), c.parityBits) << Name(c);
        EXPECT_EQ(f & kCrtscts, 0u) << Name(c);
        EXPECT_NE(f & kClocal, 0u) << Name(c);
    }
}

// The same lines as a pseudo-terminal keeps them. Its driver always reports 8 data bits and
// drops the parity-enable bit, so those two are read from the computed flags above only.
TEST(SerialPort, LineSettingsReadBack) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(Name(c));
        PtyPair pty;
        ASSERT_TRUE(pty.Ok());
        const BYTE frame[] = {0x11, 0x22};
        ASSERT_EQ(SerialWriteFrame(pty.SlavePath(), LineOf(c), frame, sizeof frame),
                  SerialWriteResult::Written);
        EXPECT_EQ(ToHex(pty.ReadAll()), "11 22");
        const LineReadback rb = ReadLine2(pty.SlaveFd());
        EXPECT_EQ(rb.cflag & kCbaud, c.rateCode);
        EXPECT_EQ(rb.ospeed, c.baud);
        EXPECT_EQ(rb.cflag & kCsize, kCs8);
        EXPECT_EQ((rb.cflag & kCstopb) != 0, c.cstopb);
        EXPECT_EQ(rb.cflag & (kParodd | kCmspar), c.parityBits & (kParodd | kCmspar));
    }
}

TEST(SerialPort, KeepParityLeavesThePortsParity) {
    const unsigned odd = kParenb | kParodd | kB9600 | kCs8;
    SerialLineSettings keep;
    keep.cParity = 'N';
    keep.bKeepParity = true;
    EXPECT_EQ(SerialControlFlags(odd, keep) & (kParenb | kParodd | kCmspar), kParenb | kParodd);
    // On a pseudo-terminal: the odd bit set by one frame stays through a keeping one.
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialLineSettings oddLine;
    oddLine.cParity = 'O';
    const BYTE b = 0x01;
    ASSERT_EQ(SerialWriteFrame(pty.SlavePath(), oddLine, &b, 1), SerialWriteResult::Written);
    keep.dwBaudRate = 19200;
    ASSERT_EQ(SerialWriteFrame(pty.SlavePath(), keep, &b, 1), SerialWriteResult::Written);
    const LineReadback rb = ReadLine2(pty.SlaveFd());
    EXPECT_EQ(rb.cflag & (kParodd | kCmspar), kParodd);
    EXPECT_EQ(rb.ospeed, 19200u);
}

// Binary frames pass unchanged even when the terminal was left translating newlines.
TEST(SerialPort, BytesPassUnchanged) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    std::vector<BYTE> all;
    for (int i = 0; i < 256; ++i) all.push_back(BYTE(i));
    ASSERT_EQ(SerialWriteFrame(pty.SlavePath(), SerialLineSettings{}, all.data(), all.size()),
              SerialWriteResult::Written);
    EXPECT_EQ(pty.ReadAll(), all);
}

TEST(SerialPort, FailuresAreReportedNotWritten) {
    int err = 0;
    const BYTE b = 0xFF;
    EXPECT_EQ(SerialWriteFrame("/nonexistent/tty0", SerialLineSettings{}, &b, 1, &err),
              SerialWriteResult::OpenFailed);
    EXPECT_EQ(err, ENOENT);
    // A file that is no terminal cannot take line settings.
    char name[] = "/tmp/nuvro-serial-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(SerialWriteFrame(name, SerialLineSettings{}, &b, 1, &err),
              SerialWriteResult::SetupFailed);
    unlink(name);
    // Baud 0 would hang the line up; it is refused.
    PtyPair pty;
    SerialLineSettings zero;
    zero.dwBaudRate = 0;
    EXPECT_EQ(SerialWriteFrame(pty.SlavePath(), zero, &b, 1), SerialWriteResult::SetupFailed);
    EXPECT_EQ(pty.ReadAll(10).size(), 0u);
}

TEST(SerialPort, PathsFromThePattern) {
    struct Case {
        const char* pattern;
        DWORD index;
        const char* path;
    };
    const Case cases[] = {
        {"/dev/ttyS%u", 0, "/dev/ttyS0"},
        {"/dev/ttyS%u", 2, "/dev/ttyS2"},
        {"/dev/ttyUSB%u", 255, "/dev/ttyUSB255"},
        {"/tmp/x/port-%u.tty", 7, "/tmp/x/port-7.tty"},
        // Anything but exactly one %u falls back to the default.
        {"/dev/ttyS%s", 1, "/dev/ttyS1"},
        {"/dev/tty%u%u", 1, "/dev/ttyS1"},
        {"/dev/ttyS", 1, "/dev/ttyS1"},
        {"%n%u", 1, "/dev/ttyS1"},
        {"", 3, "/dev/ttyS3"},
    };
    for (const Case& c : cases) EXPECT_EQ(SerialPortPath(c.pattern, c.index), c.path) << c.pattern;
}
