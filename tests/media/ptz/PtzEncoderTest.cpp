// The protocol encoders on their own: which commands write a frame, the check byte and the
// length of every write, the speed bound, the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/ptz/PTZFrame.h"
#include "media/ptz/PTZTypes.h"
#include "media/ptz/PtyPair.h"

namespace {

// The tested command set: the commands of 1-12 (3 and 4 are none), 101-115, 201-215.
std::vector<DWORD> TestedCommands() {
    // Gives 40 commands: 2 + 8 + 15 + 15. The noFrame texts of kMembers are judged against this
    // set, so a command added here must also be weighed for each row there.
    std::vector<DWORD> c = {1, 2};
    for (DWORD v = 5; v <= 12; ++v) c.push_back(v);
    for (DWORD v = 101; v <= 115; ++v) c.push_back(v);
    for (DWORD v = 201; v <= 215; ++v) c.push_back(v);
    return c;
}

// "1-2, 9-12" -> {1, 2, 9, 10, 11, 12}.
std::set<DWORD> Ranges(const std::string& text) {
    std::set<DWORD> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        // An empty text never enters the loop; this skips a part of blanks only, on which stoul
        // would throw.
        if (part.find_first_not_of(' ') == std::string::npos) continue;
        size_t dash = part.find('-');
        // Without a dash, substr(0, npos) is the whole part, so "6" gives lo = hi = 6. For " 9-12"
        // the dash is at 2: stoul skips the blank and reads 9, then 12 from position 3.
        DWORD lo = std::stoul(part.substr(0, dash));
        DWORD hi = dash == std::string::npos ? lo : std::stoul(part.substr(dash + 1));
        for (DWORD v = lo; v <= hi; ++v) out.insert(v);
    }
    return out;
}

enum class Check {
    SumFrom1,        // last byte: sum of bytes 1 to n-2
    SumFrom0,        // last byte: sum of bytes 0 to n-2
    XorFrom0,        // last byte: XOR of bytes 0 to n-2
    XorFrom1,        // last byte: XOR of bytes 1 to n-2
    Complement,      // byte 8: 0xFF minus the sum of bytes 1-7 (a byte 9 is 00)
    Sixteen,         // FF FF FF FF ... byte 12 XOR of bytes 4-11, FE EE EE
    Vicon,           // byte 12: (address + 8) XOR 0x90, FE EE EE
    Tc8560,          // byte 12: byte 10 XOR byte 11 XOR 0x10, FE EE EE
    ViscaEnd,        // 8x head, FF ends the packet, zeros after it
    Yaan1Sd,         // (sum of bytes 0-5) AND 0x7F, or FF on aux frames
    SumEachFrame0,   // each 5- or 6-byte frame: sum of bytes 0 to n-2
    None,            // single bytes
};

// One row per protocol id from 1 to 43, the expectation that the table-driven tests hold against
// PTZEncodeCommand. An empty noFrame means that the whole tested set writes frames.
struct MemberRule {
    DWORD id;
    Check check;
    std::vector<size_t> lengths;  // the lengths a write may have
    const char* noFrame;          // the commands of the tested set that write nothing
};

// Typed by hand from the protocols' layouts, check rules and command sets.
const MemberRule kMembers[] = {
    {1, Check::XorFrom0, {8}, ""},
    {2, Check::SumFrom1, {7}, ""},
    {3, Check::ViscaEnd, {9}, "1-2, 5-12, 109-115, 209-215"},
    {4, Check::Complement, {9}, "5-12"},
    {5, Check::None, {1}, ""},
    {6, Check::Sixteen, {16}, "1-2, 9-12"},
    {7, Check::SumFrom0, {5}, "1-2, 9-12, 112-115, 212-215"},
    {8, Check::XorFrom1, {8}, "1-2"},
    {9, Check::SumFrom1, {7}, ""},
    {10, Check::Vicon, {16}, "1-2, 9-12"},
    {11, Check::Sixteen, {16}, "1-2, 9-12"},
    {12, Check::Complement, {10}, "1-2, 9-12, 212-215"},
    {13, Check::None, {1}, ""},
    {14, Check::XorFrom0, {8}, "1-2, 9-12"},
    {15, Check::SumFrom1, {7}, "1-2, 5-12, 112-115"},
    {16, Check::Sixteen, {16}, "1-2, 9-12"},
    {17, Check::SumFrom1, {7}, ""},
    {18, Check::SumFrom1, {7}, ""},
    {19, Check::SumFrom1, {7}, ""},
    {20, Check::Sixteen, {16}, "1-2, 9-12"},
    {21, Check::XorFrom0, {8}, ""},
    {22, Check::SumFrom1, {7}, ""},
    {23, Check::XorFrom0, {8}, "112-115, 212-215"},
    {24, Check::Sixteen, {16}, "1-2, 9-12"},
    {25, Check::Sixteen, {16}, "1-2, 9-12"},
    {26, Check::Tc8560, {16}, "1-2, 9-12"},
    {27, Check::SumFrom1, {7}, ""},
    {28, Check::XorFrom0, {8}, "9-12, 112-115"},
    {29, Check::XorFrom0, {8}, "9-12"},
    {30, Check::SumFrom0, {7}, "9-12"},
    {31, Check::SumFrom0, {6}, ""},
    {32, Check::SumFrom1, {7}, ""},
    {33, Check::SumFrom1, {6}, "9-12"},
    {34, Check::SumFrom1, {6}, "9-12, 109-110, 112-115, 209-210, 212-215"},
    {35, Check::SumFrom1, {7}, "1-2, 5-12, 112-115"},
    {36, Check::Complement, {9}, "5-12"},
    {37, Check::None, {1}, ""},
    {38, Check::Yaan1Sd, {7}, ""},
    {39, Check::SumEachFrame0, {5, 6, 12}, "6, 8-12, 112-115, 205-210, 212-215"},
    {40, Check::XorFrom0, {8}, ""},
    {41, Check::ViscaEnd, {12}, "7-12, 111"},
    {42, Check::ViscaEnd, {6, 7, 9}, "5-12, 107-115, 209-211"},
    {43, Check::ViscaEnd, {6, 7, 9}, "5-12, 107-115, 209-211"},
};

// Both ends are included, and the cast keeps the low eight bits, as a one-byte check does. Bytes 1
// to 5 of FF 01 00 08 00 3F 48 give 01 + 08 + 3F = 48.
BYTE Sum(const BYTE* b, size_t first, size_t last) {
    unsigned s = 0;
    for (size_t i = first; i <= last; ++i) s += b[i];
    return static_cast<BYTE>(s);
}
BYTE Xor(const BYTE* b, size_t first, size_t last) {
    BYTE x = 0;
    for (size_t i = first; i <= last; ++i) x ^= b[i];
    return x;
}

// Reads up to index 15, so it is for the 16-byte layouts alone.
bool TailOk(const BYTE* b) { return b[13] == 0xFE && b[14] == 0xEE && b[15] == 0xEE; }

// Tests one write against its member's rule. The positions are fixed by the rule and n is not
// checked here, so b must hold one of the lengths listed in the member's row. The command matters
// to Yaan1Sd alone.
[[nodiscard]] bool Satisfies(Check rule, DWORD cmd, const BYTE* b, size_t n) {
    switch (rule) {
        case Check::SumFrom1: return b[n - 1] == Sum(b, 1, n - 2);
        case Check::SumFrom0: return b[n - 1] == Sum(b, 0, n - 2);
        case Check::XorFrom0: return b[n - 1] == Xor(b, 0, n - 2);
        case Check::XorFrom1: return b[n - 1] == Xor(b, 1, n - 2);
        case Check::Complement:
            // For A0 01 01 01 00 04 00 00 F8, bytes 1-7 add up to 07 and FF - 07 = F8. Byte 9 is
            // looked at only when the write is longer than 9 bytes.
            return b[8] == static_cast<BYTE>(0xFF - Sum(b, 1, 7)) && (n == 9 || b[9] == 0);
        case Check::Sixteen:
            // In the frame with bytes 4-11 of 00 00 10 00 00 00 01 92, the check is 10 ^ 01 ^ 92 =
            // 83.
            return b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF &&
                   b[12] == Xor(b, 4, 11) && TailOk(b);
        case Check::Vicon:
            // Byte 1 already holds the address plus 8 and comes again as byte 11. Address 1 gives
            // 09, and 09 ^ 90 = 99.
            return b[0] == 0x80 && b[10] == 0x80 && b[11] == b[1] &&
                   b[12] == static_cast<BYTE>(b[1] ^ 0x90) && TailOk(b);
        case Check::Tc8560: return b[0] == 0x86 && b[12] == (b[10] ^ b[11] ^ 0x10) && TailOk(b);
        case Check::ViscaEnd: {
            // Only the high half of the head is fixed; the low half may vary with the address.
            if ((b[0] & 0xF0) != 0x80) return false;
            // The search starts after the head. In 81 01 06 01 0C 0C 03 01 FF 00 00 00 it stops at
            // index 8, and bytes 9-11 must then be zero. Reaching n means that no FF closed the
            // packet.
            size_t end = 1;
            while (end < n && b[end] != 0xFF) ++end;
            if (end == n) return false;
            for (size_t i = end + 1; i < n; ++i) {
                if (b[i] != 0) return false;
            }
            return true;
        }
        case Check::Yaan1Sd:
            // Commands 5-12 are the aux frames, which end in a fixed FF. The others keep seven
            // bits of the sum: FA + 01 + 00 + 01 + 7F + 00 = 17B, and 17B & 7F = 7B.
            if (cmd >= 5 && cmd <= 12) return b[6] == 0xFF;
            return b[6] == (Sum(b, 0, 5) & 0x7F);
        case Check::SumEachFrame0:
            // A 12-byte write is two 6-byte frames joined, each with its own sum: 02 01 01 04 00
            // 08 and 02 01 0E 00 7F 90. One sum over the whole write would not match the last
            // byte.
            if (n == 12) return b[5] == Sum(b, 0, 4) && b[11] == Sum(b, 6, 10);
            return b[n - 1] == Sum(b, 0, n - 2);
        case Check::None: return true;
    }
    return false;
}

std::vector<BYTE> Bytes(const PTZWrite& w) { return {w.data, w.data + w.length}; }

}  // namespace

// Runs 480 calls per member: 40 commands, 4 speeds and 3 parameters. The noFrame set is checked in
// both directions, so a frame too many fails as much as a missing one.
TEST(PtzEncoder, FrameExactlyOutsideTheNoFrameSetAndEveryFrameChecks) {
    for (const MemberRule& m : kMembers) {
        const std::set<DWORD> none = Ranges(m.noFrame);
        for (DWORD cmd : TestedCommands()) {
            SCOPED_TRACE("protocol " + std::to_string(m.id) + " command " + std::to_string(cmd));
            // Speeds and parameters that reach the limits of their bytes.
            for (BYTE speed : {BYTE{0}, BYTE{50}, BYTE{100}, BYTE{255}}) {
                // 255 is the largest value one byte holds and 256 the first that does not fit, so
                // a parameter that spills into a neighbouring byte would show in the check.
                for (DWORD param : {DWORD{3}, DWORD{255}, DWORD{256}}) {
                    const PTZPlan plan = PTZEncodeCommand(m.id, 9600, 1, speed, cmd, param);
                    // This stops the test at the first mismatch, whereas length and check failures
                    // below are collected so that one run shows them all.
                    ASSERT_EQ(plan.count == 0, none.count(cmd) == 1);
                    for (size_t i = 0; i < plan.count; ++i) {
                        const PTZWrite& w = plan.writes[i];
                        EXPECT_NE(std::find(m.lengths.begin(), m.lengths.end(), w.length),
                                  m.lengths.end())
                            << "length " << w.length;
                        EXPECT_TRUE(Satisfies(m.check, cmd, w.data, w.length))
                            << ToHex(Bytes(w));
                    }
                }
            }
        }
    }
}

// Addresses above 255 do not fit a byte, and the check must be computed from the bytes really
// written, not from the full address. Commands 101 and 201 write frames for every row of kMembers;
// command 2 is in some noFrame sets, and there the inner loop has nothing to check.
TEST(PtzEncoder, ChecksHoldAtEveryAddressByte) {
    for (const MemberRule& m : kMembers) {
        for (DWORD address : {DWORD{0}, DWORD{2}, DWORD{127}, DWORD{255}, DWORD{256}, DWORD{0xFFFFFFFF}}) {
            for (DWORD cmd : {DWORD{101}, DWORD{201}, DWORD{2}}) {
                const PTZPlan plan = PTZEncodeCommand(m.id, 9600, address, 77, cmd, 9);
                for (size_t i = 0; i < plan.count; ++i) {
                    EXPECT_TRUE(Satisfies(m.check, cmd, plan.writes[i].data, plan.writes[i].length))
                        << "protocol " << m.id << " address " << address << ": "
                        << ToHex(Bytes(plan.writes[i]));
                }
            }
        }
    }
}

// A subscriber's speed byte can be up to 255; every member takes it as 100.
TEST(PtzEncoder, SpeedsAboveHundredAreTakenAsHundred) {
    for (const MemberRule& m : kMembers) {
        for (DWORD cmd : TestedCommands()) {
            // Speed 100 is the reference: higher speeds must give the same number of writes with
            // the same bytes. Pauses are not compared.
            const PTZPlan capped = PTZEncodeCommand(m.id, 9600, 1, 100, cmd, 3);
            for (BYTE speed : {BYTE{101}, BYTE{200}, BYTE{255}}) {
                const PTZPlan plan = PTZEncodeCommand(m.id, 9600, 1, speed, cmd, 3);
                // The count has to match before the writes are compared index by index.
                ASSERT_EQ(plan.count, capped.count);
                for (size_t i = 0; i < plan.count; ++i) {
                    EXPECT_EQ(Bytes(plan.writes[i]), Bytes(capped.writes[i]))
                        << "protocol " << m.id << " command " << cmd << " speed " << int(speed);
                }
            }
        }
    }
    // "PELCO_D": 255 x 63 / 100 would be A0, outside the protocol's speeds.
    const PTZPlan up = PTZEncodeCommand(32, 9600, 1, 255, 101, 0);
    ASSERT_EQ(up.count, 1u);
    // Capped at 100, the speed byte is 100 x 63 / 100 = 63, which is 3F, and the sum is 01 + 08 +
    // 3F = 48.
    EXPECT_EQ(ToHex(Bytes(up.writes[0])), "FF 01 00 08 00 3F 48");
}

// 0 is USB, which has a name but no frames, and 44 is the first id past the last row of kMembers.
// No writes at all is the expected answer, for every tested command.
TEST(PtzEncoder, NothingForUsbUnknownIdsAndUnknownCommands) {
    for (DWORD protocol : {DWORD{0}, DWORD{44}, DWORD{100}, DWORD{0xFFFFFFFF}}) {
        for (DWORD cmd : TestedCommands()) {
            EXPECT_EQ(PTZEncodeCommand(protocol, 9600, 1, 50, cmd, 3).count, 0u)
                << protocol << " " << cmd;
        }
    }
}

// The line settings travel in the plan beside the frames. The baud rate is 4800 here, unlike the
// 9600 of the other tests, so a fixed rate in the encoder would be noticed.
TEST(PtzEncoder, LineIsEightDataBitsOneStopNoParity) {
    struct Case {
        DWORD id;
        BYTE stop;
        char parity;
        bool keep;
    };
    const Case cases[] = {
        {32, 1, 'N', false}, {1, 1, 'N', false}, {5, 1, 'N', false},
        // 4 and 36 pass 0 for both, which also gives one stop bit and no parity.
        {4, 0, 0, false}, {36, 0, 0, false},
        // 3 leaves the port's parity as it is.
        {3, 1, 'N', true},
    };
    for (const Case& c : cases) {
        const PTZPlan plan = PTZEncodeCommand(c.id, 4800, 1, 50, 201, 0);
        EXPECT_EQ(plan.line.dwBaudRate, 4800u);
        EXPECT_EQ(plan.line.byDataBits, 8);
        EXPECT_EQ(plan.line.byStopCode, c.stop) << c.id;
        EXPECT_EQ(plan.line.cParity, c.parity) << c.id;
        EXPECT_EQ(plan.line.bKeepParity, c.keep) << c.id;
    }
}

// A pause belongs to the write that follows it, so the first entry is 0 and {0, 50} means that the
// second write waits 50 ms. Comparing whole lists also fixes the number of writes: 39 sends its
// two frames as one write and has one entry.
TEST(PtzEncoder, PausesOfTheSingleByteAndFixedFrameMembers) {
    struct Case {
        DWORD id;
        std::vector<DWORD> pauses;
    };
    const Case cases[] = {
        {5, {0, 10, 10}}, {13, {0, 10, 10}}, {37, {0, 10, 10}}, {31, {0, 50}}, {32, {0}},
        {39, {0}},
    };
    for (const Case& c : cases) {
        const PTZPlan plan = PTZEncodeCommand(c.id, 9600, 1, 50, 101, 0);
        std::vector<DWORD> got;
        for (size_t i = 0; i < plan.count; ++i) got.push_back(plan.writes[i].dwPauseBeforeMs);
        EXPECT_EQ(got, c.pauses) << c.id;
    }
}

// Names are compared exactly, including the blank at the end of "B01SD ".
TEST(PtzEncoder, SettingsPageNames) {
    struct Case {
        DWORD id;
        const char* name;
    };
    const Case cases[] = {
        {0, "USB"},        {1, "PELCO_PSD"},  {2, "PELCO_DSD"},  {4, "SAMSUNG"},
        {5, "V1200"},      {6, "NEOCAM"},     {7, "ADR8060"},    {8, "PELCO_P"},
        {9, "PELCO_D0"},   {10, "VICON"},     {11, "YAAN"},      {12, "SANTE"},
        {13, "V1200_H"},   {14, "PELCO_P_H"}, {15, "KDT_312"},   {16, "PELFU"},
        {17, "PELCO_D1"},  {18, "PELCO_D2"},  {19, "PELCO_D3"},  {20, "YX"},
        {21, "PELCO_P_YX"}, {22, "PELCO_D_JJ"}, {23, "PELCO_P_JJ"}, {24, "YX_V1116"},
        {25, "SYYT"},      {26, "TC8560_700"}, {27, "PELCO_D_E"}, {28, "B01SD "},
        {29, "PELCO_P_E"}, {30, "VIDEOTREC"}, {31, "YAAN_1"},    {32, "PELCO_D"},
        {33, "ABKSD"},     {34, "DSCPSD"},    {35, "KDT_312SD"}, {36, "SAMSUNGSD"},
        {37, "V1200_SD"},  {38, "YAAN_1SD"},  {39, "YAANSD"},    {40, "TC615P"},
        {41, "PTC_150S"},  {42, "VISCA"},     {43, "VISCA1"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(PTZProtocolName(c.id), nullptr) << c.id;
        EXPECT_STREQ(PTZProtocolName(c.id), c.name);
    }
    // No name does not mean no protocol: 3 encodes frames as its row in kMembers says, while 44 is
    // unknown to both functions.
    EXPECT_EQ(PTZProtocolName(3), nullptr);
    EXPECT_EQ(PTZProtocolName(44), nullptr);
}

// "PELCO_D_E" ends its auto scan with two frames.
TEST(PtzEncoder, PelcoDEAutoScanStopWritesTwoFrames) {
    // Address 5 differs from the 1 used in most tests, so both frames must carry the address
    // passed in. The count is asserted first because the loop reads two writes.
    const PTZPlan plan = PTZEncodeCommand(27, 9600, 5, 50, 211, 0);
    ASSERT_EQ(plan.count, 2u);
    for (size_t i = 0; i < 2; ++i) {
        const PTZWrite& w = plan.writes[i];
        ASSERT_EQ(w.length, 7u);
        EXPECT_EQ(w.data[0], 0xFF);
        EXPECT_EQ(w.data[1], 5);
        EXPECT_EQ(w.data[6], Sum(w.data, 1, 5));
    }
}
