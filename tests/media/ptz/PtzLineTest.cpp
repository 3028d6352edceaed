// PTZSendCommand end to end: frames read on the master side of a pseudo-terminal, against
// frames typed from the protocol tables.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/ptz/PTZSendCommand.h"
#include "media/ptz/PtzLine.h"

namespace {

constexpr DWORD kIdleMs = 10000;

class PtzLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        pty = &lines.Attach(0);
        ASSERT_TRUE(pty->Ok());
    }
    // Sends one command on COM1 at 9600 baud and returns what arrived.
    std::string Send(DWORD protocol, DWORD address, BYTE speed, DWORD command, DWORD param) {
        PTZSendCommand(protocol, 0, 9600, address, speed, command, param);
        EXPECT_TRUE(PTZWaitIdle(kIdleMs));
        return ToHex(pty->ReadAll(20));
    }

    PtzLines lines;
    PtyPair* pty = nullptr;
};

struct UpStop {
    DWORD id;
    const char* up;    // 101 at address 1, speed 50, parameter 3
    const char* stop;  // 201
};

// Typed by hand from the protocols' reference frames; a slash separates consecutive writes.
const UpStop kUpStop[] = {
    {1, "A0 01 00 08 00 7F AF 79", "A0 01 00 00 00 00 AF 0E"},
    {2, "FF 01 00 08 00 77 80", "FF 01 00 00 00 00 01"},
    {3, "81 01 06 01 00 0A 03 01 FF", "81 01 06 01 00 00 03 03 FF"},
    {4, "A0 01 01 01 00 04 00 00 F8", "A0 01 01 01 00 00 00 00 FC"},
    {5, "01 / C0 / 70", "01 / C0 / 00"},
    {6, "FF FF FF FF 00 00 10 00 00 00 01 92 83 FE EE EE",
     "FF FF FF FF 00 00 10 00 00 00 01 93 82 FE EE EE"},
    {7, "40 43 01 01 85", "40 43 01 70 F4"},
    {8, "A0 01 00 08 00 00 AF A6", "A0 01 00 00 00 00 AF AE"},
    {9, "FF 01 00 10 00 1F 30", "FF 01 00 00 00 00 01"},
    {10, "80 09 10 00 00 00 00 00 06 00 80 09 99 FE EE EE",
     "80 09 00 00 00 00 00 00 00 00 80 09 99 FE EE EE"},
    {11, "FF FF FF FF 00 00 10 00 00 00 01 92 83 FE EE EE",
     "FF FF FF FF 00 00 10 00 00 00 01 93 82 FE EE EE"},
    {12, "A0 01 01 01 00 04 00 20 D8 00", "A0 01 01 01 00 00 00 00 FC 00"},
    {13, "01 / C0 / 70", "01 / C0 / 00"},
    {14, "A0 01 00 08 00 00 AF 06", "A0 01 00 00 00 00 AF 0E"},
    {15, "31 35 55 30 30 31 1B", "31 35 55 30 30 31 1B"},
    {16, "FF FF FF FF 00 00 10 00 00 00 01 92 83 FE EE EE",
     "FF FF FF FF 00 00 10 00 00 00 01 93 82 FE EE EE"},
    {17, "FF 01 00 08 00 1F 28", "FF 01 00 00 00 00 01"},
    {18, "FF 01 00 08 00 1F 28", "FF 01 00 00 00 00 01"},
    {19, "FF 01 00 08 00 1F 28", "FF 01 00 00 00 00 01"},
    {20, "FF FF FF FF 00 00 10 00 00 00 01 92 83 FE EE EE",
     "FF FF FF FF 00 00 10 00 00 00 01 93 82 FE EE EE"},
    {21, "A0 01 00 08 00 7F AF 79", "A0 01 00 00 00 00 AF 0E"},
    {22, "FF 01 00 08 00 1F 28", "FF 01 00 00 00 00 01"},
    {23, "A0 01 00 08 00 32 AF 34", "A0 01 00 00 00 00 AF 0E"},
    {24, "FF FF FF FF 00 00 10 00 00 00 01 92 83 FE EE EE",
     "FF FF FF FF 00 00 10 00 00 00 01 93 82 FE EE EE"},
    {25, "FF FF FF FF 00 00 10 00 00 00 01 92 83 FE EE EE",
     "FF FF FF FF 00 00 10 00 00 00 01 93 82 FE EE EE"},
    {26, "86 00 01 04 00 08 00 00 00 00 00 00 10 FE EE EE",
     "86 00 01 92 92 92 00 00 00 00 00 00 10 FE EE EE"},
    {27, "FF 01 00 08 30 30 69", "FF 01 00 00 00 00 01"},
    {28, "A0 01 01 00 00 00 AF 0F", "A0 01 00 00 00 00 AF 0E"},
    {29, "A0 01 00 08 00 01 AF 07", "A0 01 00 00 00 00 AF 0E"},
    {30, "A0 01 00 01 01 0A AD", "A0 00 00 01 00 0A AB"},
    {31, "02 01 0E B4 00 C5 / 02 01 01 04 00 08", "02 01 0E B4 00 C5 / 02 01 01 00 00 04"},
    {32, "FF 01 00 08 00 1F 28", "FF 01 00 00 00 00 01"},
    {33, "AB 01 21 7F 00 A1", "AB 01 A1 00 00 A2"},
    {34, "E0 01 18 02 7F 9A", "E0 01 14 00 00 15"},
    {35, "31 35 75 30 3F E9 02", "31 35 55 30 3F E9 E2"},
    {36, "A0 01 01 01 00 04 00 32 C6", "A0 01 01 01 00 00 00 00 FC"},
    {37, "01 / C0 / 20", "01 / C0 / 00"},
    {38, "FA 01 00 01 7F 00 7B", "FA 01 00 01 00 00 7C"},
    {39, "02 01 01 04 00 08 02 01 0E 00 7F 90", "02 01 01 00 00 04 02 01 0E 00 00 11"},
    {40, "A0 01 00 08 00 7F AF 79", "A0 01 00 00 00 00 AF 0E"},
    {41, "81 01 06 01 0C 0C 03 01 FF 00 00 00", "81 01 06 01 0C 0C 03 03 FF 00 00 00"},
    {42, "81 01 06 01 04 03 03 01 FF", "81 01 06 01 02 02 03 03 FF"},
    {43, "81 01 06 01 04 03 03 01 FF", "81 01 06 01 02 02 03 03 FF"},
};

}  // namespace

TEST_F(PtzLineTest, EveryMemberMovesUpAndStops) {
    for (const UpStop& c : kUpStop) {
        EXPECT_EQ(Send(c.id, 1, 50, 101, 3), ToHex(Hex(c.up))) << "protocol " << c.id << " up";
        EXPECT_EQ(Send(c.id, 1, 50, 201, 3), ToHex(Hex(c.stop))) << "protocol " << c.id << " stop";
    }
}

// "PELCO_D": cmd1 cmd2 data1 data2 typed from its table; "s" is the scaled speed, "n" the
// preset number (mod 256). The test writes FF, the address and the sum of bytes 1-5 around
// them.
TEST_F(PtzLineTest, PelcoDWholeTableAtSeveralAddressesAndSpeeds) {
    struct Row {
        DWORD cmd;
        const char* body;
    };
    const Row rows[] = {
        {1, "00 03 00 n"},   {2, "00 07 00 n"},   {5, "00 09 00 01"},  {6, "00 0B 00 01"},
        {7, "00 09 00 02"},  {8, "00 0B 00 02"},  {9, "00 09 00 03"},  {10, "00 0B 00 03"},
        {11, "00 09 00 04"}, {12, "00 0B 00 04"}, {101, "00 08 00 s"}, {102, "00 10 00 s"},
        {103, "00 04 s 00"}, {104, "00 02 s 00"}, {105, "00 20 s 00"}, {106, "00 40 s 00"},
        {107, "00 80 30 30"}, {108, "01 00 30 30"}, {109, "04 00 30 30"}, {110, "02 00 30 30"},
        {111, "90 00 00 00"}, {112, "00 0A 17 17"}, {113, "00 12 17 17"}, {114, "00 0C 17 17"},
        {115, "00 14 17 17"},
    };
    struct Point {
        DWORD address;
        BYTE speed;
        BYTE s;  // speed x 63 / 100, worked out by hand
        DWORD param;
    };
    const Point points[] = {{1, 50, 0x1F, 3}, {2, 100, 0x3F, 256}, {0x1FE, 0, 0x00, 300},
                            {255, 10, 0x06, 255}};
    std::vector<DWORD> zeroCodes;
    for (DWORD c = 201; c <= 215; ++c) zeroCodes.push_back(c);
    for (DWORD c : {3u, 4u, 13u, 100u, 116u, 200u, 216u, 999u}) zeroCodes.push_back(c);
    for (const Point& p : points) {
        auto frame = [&](const std::string& body) {
            std::vector<BYTE> f{0xFF, BYTE(p.address & 0xFF)};
            std::istringstream in(body);
            std::string tok;
            while (in >> tok) {
                if (tok == "s") f.push_back(p.s);
                else if (tok == "n") f.push_back(BYTE(p.param & 0xFF));
                else f.push_back(BYTE(std::stoul(tok, nullptr, 16)));
            }
            f.push_back(BYTE(f[1] + f[2] + f[3] + f[4] + f[5]));
            return ToHex(f);
        };
        for (const Row& r : rows) {
            EXPECT_EQ(Send(32, p.address, p.speed, r.cmd, p.param), frame(r.body))
                << "command " << r.cmd << " address " << p.address;
        }
        for (DWORD c : zeroCodes) {
            EXPECT_EQ(Send(32, p.address, p.speed, c, p.param), frame("00 00 00 00"))
                << "command " << c;
        }
    }
}

TEST_F(PtzLineTest, PelcoDKnownFrames) {
    struct Case {
        DWORD address;
        BYTE speed;
        DWORD cmd, param;
        const char* hex;
    };
    const Case cases[] = {
        {1, 50, 101, 0, "FF 01 00 08 00 1F 28"},
        {1, 50, 201, 0, "FF 01 00 00 00 00 01"},
        {2, 100, 103, 0, "FF 02 00 04 3F 00 45"},
        {1, 50, 2, 256, "FF 01 00 07 00 00 08"},
        // Speeds above 100 count as 100.
        {1, 255, 101, 0, "FF 01 00 08 00 3F 48"},
    };
    for (const Case& c : cases) EXPECT_EQ(Send(32, c.address, c.speed, c.cmd, c.param), c.hex);
}

// Each wiring variant exchanges one pair; the diagonals stay as in "PELCO_D".
TEST_F(PtzLineTest, PelcoDVariantsExchangeTheirPair) {
    struct Case {
        DWORD id, cmd;
        const char* hex;
    };
    const Case cases[] = {
        {9, 101, "FF 01 00 10 00 1F 30"},  {9, 102, "FF 01 00 08 00 1F 28"},
        {9, 103, "FF 01 00 04 1F 00 24"},  {9, 112, "FF 01 00 0A 17 17 39"},
        {17, 103, "FF 01 00 02 1F 00 22"}, {17, 104, "FF 01 00 04 1F 00 24"},
        {17, 101, "FF 01 00 08 00 1F 28"}, {17, 112, "FF 01 00 0A 17 17 39"},
        {18, 105, "FF 01 00 40 1F 00 60"}, {18, 106, "FF 01 00 20 1F 00 40"},
        {18, 107, "FF 01 00 80 30 30 E1"}, {18, 114, "FF 01 00 0C 17 17 3B"},
        {19, 107, "FF 01 01 00 30 30 62"}, {19, 108, "FF 01 00 80 30 30 E1"},
        {19, 105, "FF 01 00 20 1F 00 40"}, {19, 115, "FF 01 00 14 17 17 43"},
        {9, 201, "FF 01 00 00 00 00 01"},  {9, 202, "FF 01 00 00 00 00 01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.id, 1, 50, c.cmd, 3), c.hex) << "protocol " << c.id << " command " << c.cmd;
    }
}

TEST_F(PtzLineTest, UsbAndUnknownIdsWriteNothing) {
    for (DWORD protocol : {0u, 44u, 255u, 0xFFFFFFFFu}) {
        for (DWORD cmd : {1u, 5u, 101u, 111u, 201u, 211u}) {
            PTZSendCommand(protocol, 0, 9600, 1, 50, cmd, 3);
        }
    }
    // "VISCA" has no auxiliaries.
    for (DWORD cmd = 5; cmd <= 12; ++cmd) PTZSendCommand(42, 0, 9600, 1, 50, cmd, 0);
    // A marker shows the line works and nothing came before it.
    EXPECT_EQ(Send(32, 1, 50, 201, 0), "FF 01 00 00 00 00 01");
}

TEST_F(PtzLineTest, PortIndexTwoOpensTheThirdPort) {
    PtyPair& first = lines.Attach(1);  // index 0 is attached already
    PtyPair& third = lines.Attach(2);
    PTZSendCommand(32, 2, 9600, 1, 50, 101, 0);
    ASSERT_TRUE(PTZWaitIdle(kIdleMs));
    EXPECT_EQ(ToHex(third.ReadAll()), "FF 01 00 08 00 1F 28");
    EXPECT_EQ(ToHex(first.ReadAll(10)), "");
    EXPECT_EQ(ToHex(pty->ReadAll(10)), "");
}

// The single-byte members pause 10 ms between their bytes, "YAAN_1" 50 ms after its fixed
// frame. Arrival times on the master side lag the writes by the pseudo-terminal's own
// hand-over, which differs from byte to byte on a loaded machine, so the pauses are checked
// as the time from the call to the last byte (a lag only adds to it); the gap of each pause
// on its own is checked at the writer (PtzWorkerTest). The upper bounds allow a loaded
// machine.
TEST_F(PtzLineTest, PausesBetweenWritesReachTheLine) {
    struct Case {
        DWORD id;
        size_t bytes;
        long minTotalUs;
    };
    const Case cases[] = {{5, 3, 20000}, {13, 3, 20000}, {37, 3, 20000}, {31, 12, 50000}};
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        PTZSendCommand(c.id, 0, 9600, 1, 50, 101, 0);
        const auto got = pty->ReadTimed(c.bytes);
        ASSERT_EQ(got.size(), c.bytes) << c.id;
        const auto total =
            std::chrono::duration_cast<std::chrono::microseconds>(got.back().at - start);
        EXPECT_GE(total.count(), c.minTotalUs) << c.id;
        EXPECT_LT(total.count(), 5000000) << c.id;
    }
}

// Moves and stops from two threads to one port: every frame whole, each thread's frames in
// its order, none lost. "PELCO_P_JJ" carries the speed as it is, so the speed numbers the
// moves; thread A speaks to address 1, thread B to address 2.
TEST_F(PtzLineTest, TwoThreadsInterleaveWholeFramesInOrder) {
    constexpr int kMoves = 60;
    auto run = [](DWORD address) {
        for (int i = 0; i < kMoves; ++i) {
            PTZSendCommand(23, 0, 9600, address, BYTE(i), 101, 0);
            PTZSendCommand(23, 0, 9600, address, BYTE(i), 201, 0);
        }
    };
    std::thread a(run, 1), b(run, 2);
    a.join();
    b.join();
    ASSERT_TRUE(PTZWaitIdle(kIdleMs));
    const std::vector<BYTE> got = pty->ReadAll(100);
    ASSERT_EQ(got.size(), size_t(4 * kMoves * 8));
    int next[3] = {0, 0, 0};   // per address: moves seen
    bool moving[3] = {false, false, false};
    for (size_t off = 0; off < got.size(); off += 8) {
        const BYTE* f = &got[off];
        ASSERT_EQ(f[0], 0xA0) << off;
        ASSERT_EQ(f[6], 0xAF) << off;
        ASSERT_EQ(f[7], BYTE(f[0] ^ f[1] ^ f[2] ^ f[3] ^ f[4] ^ f[5] ^ f[6])) << off;
        const BYTE addr = f[1];
        ASSERT_TRUE(addr == 1 || addr == 2) << off;
        if (!moving[addr]) {
            ASSERT_EQ(f[3], 0x08) << off;
            ASSERT_EQ(f[5], BYTE(next[addr])) << off;
            moving[addr] = true;
        } else {
            ASSERT_EQ(f[3], 0x00) << off;
            moving[addr] = false;
            ++next[addr];
        }
    }
    EXPECT_EQ(next[1], kMoves);
    EXPECT_EQ(next[2], kMoves);
}

TEST_F(PtzLineTest, PortThatFailsToOpenThenWorksGetsTheNextCommand) {
    // COM4 has no device yet: the frame is skipped.
    PTZSendCommand(32, 3, 9600, 1, 50, 101, 0);
    ASSERT_TRUE(PTZWaitIdle(kIdleMs));
    PtyPair& late = lines.Attach(3);
    PTZSendCommand(32, 3, 9600, 1, 50, 201, 0);
    ASSERT_TRUE(PTZWaitIdle(kIdleMs));
    EXPECT_EQ(ToHex(late.ReadAll()), "FF 01 00 00 00 00 01");
}

// A port that keeps failing is logged once with its path, until a frame gets through; a new
// failure after that is logged again.
TEST_F(PtzLineTest, FailingPortIsLoggedOncePerFailure) {
    const std::string logPath = lines.Dir().File("stderr.txt");
    const int saved = dup(2);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(log, 0);
    dup2(log, 2);
    auto send = [] {
        PTZSendCommand(32, 5, 9600, 1, 50, 201, 0);
        return PTZWaitIdle(kIdleMs);
    };
    bool ok = send() && send() && send();
    PtyPair& port = lines.Attach(5);
    ok = ok && send();
    unlink(lines.PortPath(5).c_str());
    ok = ok && send() && send();
    dup2(saved, 2);
    close(saved);
    close(log);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ToHex(port.ReadAll()), "FF 01 00 00 00 00 01");
    std::ifstream in(logPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t found = 0;
    for (size_t at = text.find(lines.PortPath(5)); at != std::string::npos;
         at = text.find(lines.PortPath(5), at + 1)) {
        ++found;
    }
    EXPECT_EQ(found, 2u) << text;
    EXPECT_NE(text.find("(COM6)"), std::string::npos) << text;
}

// The callers never wait for the line: twenty "YAAN_1" commands hold a second of pauses,
// yet queuing them takes a small part of that; every frame still arrives.
TEST_F(PtzLineTest, CallersDoNotWaitForThePauses) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) PTZSendCommand(31, 0, 9600, 1, 50, i % 2 ? 201 : 101, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_TRUE(PTZWaitIdle(kIdleMs));
    const std::string up = "02 01 0E B4 00 C5 02 01 01 04 00 08";
    const std::string stop = "02 01 0E B4 00 C5 02 01 01 00 00 04";
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += (i ? " " : "") + (i % 2 ? stop : up);
    EXPECT_EQ(ToHex(pty->ReadAll()), expected);
}
