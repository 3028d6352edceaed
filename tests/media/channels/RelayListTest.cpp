// The relay entries built from a device record or a peer's relay blocks against the
// terminal's own two blocks. Records are written byte by byte at their wire offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/channels/RelayList.h"
#include "media/channels/RelayRecordWriters.h"

namespace {

using namespace relayrecords;

// What one side of an entry holds: the first address text and the port.
struct Side {
    std::string address;
    uint16_t port;
};

// The ids 11 and 12 decide the tables: a device or peer relay with one of them counts as shared
// with the terminal.
const Relay kOwn1{11, "own-one", 9901};
const Relay kOwn2{12, "own-two", 9902};

// Reads only the first of a side's four address slots; the other slots are checked in
// DirectEntryCarriesEveryDeviceAddress.
Side SideA(const tag_RELAY_SERVER& e) { return {e.AddressA[0], e.PortA}; }
Side SideB(const tag_RELAY_SERVER& e) { return {e.AddressB[0], e.PortB}; }

void ExpectSide(const Side& got, const Side& want, const char* what) {
    EXPECT_EQ(got.address, want.address) << what;
    EXPECT_EQ(got.port, want.port) << what;
}

// Every slot of every side stays terminated within its 30 bytes.
void ExpectTerminated(const tag_RELAY_SERVER& e) {
    // strnlen returns 30 when it finds no terminator in the slot, so a result below 30 proves
    // there is one.
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(strnlen(e.AddressA[i], 30), 30u);
        EXPECT_LT(strnlen(e.AddressB[i], 30), 30u);
    }
}

struct DeviceCase {
    const char* name;
    // Wider than the 16-bit port of an entry; 0 means that the device cannot be reached directly.
    uint32_t devicePort;
    // Takes three values in the table: 0 allows a direct entry, 1 uses the device's relay
    // unchanged, and 2 drops the direct entry but still cascades.
    uint8_t directOnly;
    Relay d1, d2;
    Relay own1, own2;
    // The expected entries: {A, B} each.
    std::vector<std::pair<Side, Side>> entries;
};

// An entry with an empty side A names a single hop. A cascade fills both sides, the device's relay
// in A and the terminal's own in B. The builder looks for a shared relay by id, D1 before D2, and
// cascades if there is none; an id of 0 never matches, not even another 0.
TEST(RelayList, DeviceRecordTable) {
    const Side none{"", 0};
    const Side direct{"10.0.0.5", 8000};
    // A slot has 30 bytes and the last is kept for the terminator, so 29 characters are the
    // longest text that fits.
    const std::string longText(29, 'r');
    // In the port row 0x10000 + 7001 is 72537, and its low 16 bits are 7001 again. The
    // unterminated rows fill a whole slot with one letter, so a copy that trusted the terminator
    // would run into the next field.
    const DeviceCase cases[] = {
        {"no device port: one relay entry", 0, 0, {11, "d1", 7001}, {30, "d2", 7002}, kOwn1,
         kOwn2, {{none, {"d1", 7001}}}},
        {"device port, DirectOnly 0: direct first", 8000, 0, {11, "d1", 7001}, {30, "d2", 7002},
         kOwn1, kOwn2, {{none, direct}, {none, {"d1", 7001}}}},
        {"D1 is the terminal's second relay", 0, 0, {12, "d1", 7001}, {30, "d2", 7002}, kOwn1,
         kOwn2, {{none, {"d1", 7001}}}},
        {"D2 shared, D1 not", 0, 0, {40, "d1", 7001}, {12, "d2", 7002}, kOwn1, kOwn2,
         {{none, {"d2", 7002}}}},
        {"DirectOnly 1: device relay as it is, no direct entry", 8000, 1, {40, "d1", 7001},
         {41, "d2", 7002}, kOwn1, kOwn2, {{none, {"d1", 7001}}}},
        {"unrelated relays with DirectOnly 0: cascade", 0, 0, {40, "d1", 7001},
         {41, "d2", 7002}, kOwn1, kOwn2, {{{"d1", 7001}, {"own-one", 9901}}}},
        {"DirectOnly 2: no direct entry, cascade", 8000, 2, {40, "d1", 7001}, {41, "d2", 7002},
         kOwn1, kOwn2, {{{"d1", 7001}, {"own-one", 9901}}}},
        {"unset ids are not shared: cascade", 0, 0, {0, "d1", 7001}, {0, "d2", 7002},
         {0, "own-one", 9901}, {0, "own-two", 9902}, {{{"d1", 7001}, {"own-one", 9901}}}},
        {"unset own second id does not match unset D2", 0, 0, {40, "d1", 7001}, {0, "d2", 7002},
         kOwn1, {0, "own-two", 9902}, {{{"d1", 7001}, {"own-one", 9901}}}},
        {"port above 16 bits keeps its low half", 0, 1, {40, "d1", 0x10000 + 7001},
         {41, "d2", 7002}, kOwn1, kOwn2, {{none, {"d1", 7001}}}},
        {"unterminated device slot is cut to 29", 0, 1, {40, "r", 7001, true}, {41, "d2", 7002},
         kOwn1, kOwn2, {{none, {longText, 7001}}}},
        {"unterminated own slot is cut to 29", 0, 0, {40, "d1", 7001}, {41, "d2", 7002},
         {11, "o", 9901, true}, kOwn2, {{{"d1", 7001}, {std::string(29, 'o'), 9901}}}},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info =
            From<tag_DEVICE_CHANNEL_INFO>(DeviceRecord(c.devicePort, c.directOnly, c.d1, c.d2));
        const auto own1 = From<tag_VTDU_INFO>(Block(c.own1));
        const auto own2 = From<tag_VTDU_INFO>(Block(c.own2));
        tag_RELAY_SERVER out[2];
        // Fills the output with a non-zero pattern, so a side or terminator the builder leaves
        // unwritten fails the checks instead of passing as empty.
        memset(out, 0xCC, sizeof(out));
        const int n = BuildDeviceRelayList(info, own1, own2, out);
        // Stops the row on a wrong count, because the loop below uses n to index the expected
        // entries.
        ASSERT_EQ(n, static_cast<int>(c.entries.size()));
        for (int i = 0; i < n; ++i) {
            ExpectSide(SideA(out[i]), c.entries[i].first, "side A");
            ExpectSide(SideB(out[i]), c.entries[i].second, "side B");
            ExpectTerminated(out[i]);
        }
    }
}

TEST(RelayList, DirectEntryCarriesEveryDeviceAddress) {
    // Port 8000 with DirectOnly 0 yields the direct entry first, and the unrelated relay ids make
    // the second entry a cascade.
    const auto info = From<tag_DEVICE_CHANNEL_INFO>(
        DeviceRecord(8000, 0, {40, "d1", 7001}, {41, "d2", 7002}));
    const auto own1 = From<tag_VTDU_INFO>(Block(kOwn1));
    const auto own2 = From<tag_VTDU_INFO>(Block(kOwn2));
    tag_RELAY_SERVER out[2];
    ASSERT_EQ(BuildDeviceRelayList(info, own1, own2, out), 2);
    EXPECT_STREQ(out[0].AddressB[0], "10.0.0.5");
    EXPECT_STREQ(out[0].AddressB[1], "192.168.1.9");
    // An unset device address stays empty rather than "0.0.0.0", which reaches this machine.
    EXPECT_STREQ(out[0].AddressB[2], "");
    EXPECT_STREQ(out[0].AddressB[3], "");
    // A direct entry has no first hop, so all four slots of side A stay empty and its port is 0.
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(out[0].AddressA[i], "");
    EXPECT_EQ(out[0].PortA, 0);
    // The relay's further address texts travel with it.
    EXPECT_STREQ(out[1].AddressA[1], "second-d1");
}

struct UserCase {
    const char* name;
    Relay p1, p2, own1;
    // A single pair is enough, since a peer always yields exactly one entry, with no direct
    // alternative.
    Side a, b;
};

TEST(RelayList, UserBlocksTable) {
    // The first row matches through id 12, the terminal's second relay, and the second through id
    // 11, its first. In a cascade side A is the peer's first relay and side B the terminal's
    // first.
    const UserCase cases[] = {
        {"peer's first relay is ours", {12, "p1", 6001}, {30, "p2", 6002}, kOwn1, {"", 0},
         {"p1", 6001}},
        {"peer's second relay is ours", {30, "p1", 6001}, {11, "p2", 6002}, kOwn1, {"", 0},
         {"p2", 6002}},
        {"unrelated: the terminal's relay pulls from the peer's", {30, "p1", 6001},
         {31, "p2", 6002}, kOwn1, {"p1", 6001}, {"own-one", 9901}},
        {"all ids unset: cascade, never an empty side B", {0, "p1", 6001}, {0, "p2", 6002},
         {0, "own-one", 9901}, {"p1", 6001}, {"own-one", 9901}},
    };
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The terminal's second block is the same in every row, so its id 12 stays set even in the
        // row where the other ids are 0.
        const tag_RELAY_SERVER e = BuildUserRelayEntry(
            From<tag_VTDU_INFO>(Block(c.p1)), From<tag_VTDU_INFO>(Block(c.p2)),
            From<tag_VTDU_INFO>(Block(c.own1)), From<tag_VTDU_INFO>(Block(kOwn2)));
        ExpectSide(SideA(e), c.a, "side A");
        ExpectSide(SideB(e), c.b, "side B");
    }
}

}  // namespace
