// The endpoint table: overwrite in place, search by name or address within the fields,
// removal, and the table used from two threads at once. Records are written by hand at
// their wire offsets.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cms/CEndPointManager.h"
#include "peers/CmsWire.h"

namespace {

// A 344-byte endpoint record: id at 0, address at 4 (64), port at 68, name at 72 (32),
// channel count at 104, Connected at 338.
std::vector<uint8_t> EndpointBytes(uint32_t id, const std::string& address,
                                   const std::string& name, uint32_t channels = 2,
                                   uint8_t connected = 0) {
    cmswire::Buf b;
    b.U32(id).Field(address, 64).U16(1720).U8(1).U8(0).Field(name, 32).U32(channels);
    // So far 4 + 64 + 4 + 32 + 4 = 108 bytes, so 230 zeros reach offset 338; the flag and 5 more
    // zeros end the record at 344.
    b.Zeros(338 - b.Size()).U8(connected).Zeros(5);
    return b.b;
}

tag_H323_ENDPOINT_INFO Record(const std::vector<uint8_t>& bytes) {
    tag_H323_ENDPOINT_INFO info;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The copy takes
    // sizeof(info) bytes whatever the vector holds, so callers must pass a full record.
    EXPECT_EQ(bytes.size(), sizeof(info));
    memcpy(&info, bytes.data(), sizeof(info));
    return info;
}

std::vector<uint8_t> BytesOf(const tag_H323_ENDPOINT_INFO& info) {
    // Comparing all the bytes also covers the fields that no test names.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&info);
    return std::vector<uint8_t>(p, p + sizeof(info));
}

TEST(EndPointTable, SecondSetOverwritesTheOneRecord) {
    CEndPointManager table;
    const tag_H323_ENDPOINT_INFO first = Record(EndpointBytes(7, "10.0.0.7", "room", 2, 0));
    const tag_H323_ENDPOINT_INFO second = Record(EndpointBytes(7, "10.0.0.8", "hall", 3, 1));
    EXPECT_TRUE(table.SetEndPoint(&first));
    // Kept across the second SetEndPoint, so the checks below can tell a record written in place
    // from one that was replaced.
    tag_H323_ENDPOINT_INFO* stored = table.FindEndPoint(7);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(table.SetEndPoint(&second));
    EXPECT_EQ(table.GetEndPointCount(), 1u);
    EXPECT_EQ(table.FindEndPoint(7), stored);  // the same record, overwritten in place
    EXPECT_EQ(BytesOf(*stored), EndpointBytes(7, "10.0.0.8", "hall", 3, 1));
    EXPECT_FALSE(table.SetEndPoint(nullptr));
    table.ClearEndPoints();
}

struct SearchCase {
    const char* name;
    const char* text;
    bool found;
    // Not looked at when found is false.
    uint32_t id;
};

class EndPointSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(EndPointSearch, FirstMatchInIdOrder) {
    const SearchCase& c = GetParam();
    CEndPointManager table;
    // Added out of id order: the search still walks ids upwards.
    for (const auto& bytes : {EndpointBytes(30, "192.168.5.30", "east hall"),
                              EndpointBytes(20, "192.168.5.20", "west hall"),
                              EndpointBytes(40, "172.16.0.1", "board")}) {
        const tag_H323_ENDPOINT_INFO info = Record(bytes);
        table.SetEndPoint(&info);
    }
    tag_H323_ENDPOINT_INFO out{};
    EXPECT_EQ(table.FindEndPointByName(c.text, &out), c.found);
    if (c.found) {
        EXPECT_EQ(DWORD{out.ID}, c.id);
    }
    table.ClearEndPoints();
}

// "hall" and "192.168.5" each occur in both 30 and 20; 20 must win although 30 was added first.
// "ast ha" fits "east hall" alone, since "west hall" has "est ha".
INSTANTIATE_TEST_SUITE_P(
    Cases, EndPointSearch,
    ::testing::Values(SearchCase{"AddressPrefix", "172.16", true, 40},
                      SearchCase{"TwoAddressMatchesSmallerId", "192.168.5", true, 20},
                      SearchCase{"NameInside", "ast ha", true, 30},
                      SearchCase{"TwoNameMatchesSmallerId", "hall", true, 20},
                      SearchCase{"CaseSensitive", "Board", false, 0},
                      SearchCase{"NoMatch", "10.9.9.9", false, 0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST(EndPointSearchArgs, NullTextOrOutFindsNothing) {
    CEndPointManager table;
    const tag_H323_ENDPOINT_INFO info = Record(EndpointBytes(1, "10.0.0.1", "a"));
    table.SetEndPoint(&info);
    tag_H323_ENDPOINT_INFO out{};
    // The text would match, so the missing out is the one reason to fail; the next line has a
    // valid out and no text.
    EXPECT_FALSE(table.FindEndPointByName("10.0", nullptr));
    EXPECT_FALSE(table.FindEndPointByName(nullptr, &out));
    table.ClearEndPoints();
}

TEST(EndPointSearchBounds, UnterminatedFieldsAreNotReadPastTheirEnd) {
    // Name fills its 32 bytes with 'A' and the channel count after it reads "BC"; the address
    // fills its 64 bytes with 'q' and the port after it reads "rs".
    cmswire::Buf b;
    b.U32(5).Str(std::string(64, 'q')).U8('r').U8('s').U8(0).U8(0);
    b.Str(std::string(32, 'A')).U8('B').U8('C').U8(0).U8(0);
    b.Zeros(344 - b.Size());
    const tag_H323_ENDPOINT_INFO info = Record(b.b);
    CEndPointManager table;
    table.SetEndPoint(&info);
    tag_H323_ENDPOINT_INFO out{};
    // The name ends at offset 103 and 'B' follows at 104, so only a search that leaves the field
    // finds "AB". "qr" tests the same at 67 and 68.
    EXPECT_FALSE(table.FindEndPointByName("AB", &out));
    EXPECT_FALSE(table.FindEndPointByName("qr", &out));
    // Text as long as the whole field must still match, here 32 and then 64 characters; 33 can no
    // longer fit in the name.
    EXPECT_TRUE(table.FindEndPointByName(std::string(32, 'A').c_str(), &out));
    EXPECT_TRUE(table.FindEndPointByName(std::string(64, 'q').c_str(), &out));
    EXPECT_FALSE(table.FindEndPointByName(std::string(33, 'A').c_str(), &out));
    table.ClearEndPoints();
}

TEST(EndPointRemoval, AbsentIdChangesNothing) {
    CEndPointManager table;
    for (uint32_t id : {1u, 2u}) {
        const tag_H323_ENDPOINT_INFO info = Record(EndpointBytes(id, "10.0.0.1", "n"));
        table.SetEndPoint(&info);
    }
    // A copy of the bytes, not a pointer, so that a change to the stored record would show in the
    // comparison.
    const std::vector<uint8_t> before = BytesOf(*table.FindEndPoint(2));
    table.RemoveEndPoint(3);
    EXPECT_EQ(table.GetEndPointCount(), 2u);
    EXPECT_EQ(BytesOf(*table.FindEndPoint(2)), before);
    table.RemoveEndPoint(1);
    EXPECT_EQ(table.GetEndPointCount(), 1u);
    EXPECT_EQ(table.FindEndPoint(1), nullptr);
    EXPECT_NE(table.FindEndPoint(2), nullptr);
    table.ClearEndPoints();
    EXPECT_EQ(table.GetEndPointCount(), 0u);
    EXPECT_EQ(table.FindEndPoint(2), nullptr);
}

TEST(EndPointThreads, ReceivePathWritesWhileTheUiThreadLooksUp) {
    CEndPointManager table;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t round = 0; round < 2000; ++round) {
            // 2000 rounds over 50 ids write each id 40 times.
            const uint32_t id = round % 50;
            const tag_H323_ENDPOINT_INFO info =
                Record(EndpointBytes(id, "10.0.0." + std::to_string(id), "ep"));
            table.SetEndPoint(&info);
            // Removes the id half the range away, never the one just written: id 10 removes 35, id
            // 30 removes 5. Records thus come and go during the lookups.
            if (round % 3 == 0) {
                table.RemoveEndPoint((id + 25) % 50);
            }
        }
        done = true;
    });
    size_t lookups = 0;
    while (!done) {
        // The results below are dropped. The writer may remove a record at any moment, so a
        // returned pointer is not dereferenced here.
        tag_H323_ENDPOINT_INFO out{};
        (void)table.FindEndPointByName("10.0.0.1", &out);
        (void)table.FindEndPoint(static_cast<uint32_t>(lookups % 50));
        (void)table.GetEndPointCount();
        ++lookups;
    }
    writer.join();
    // Ids run from 0 to 49, so a larger count would mean that an id was stored twice.
    EXPECT_LE(table.GetEndPointCount(), 50u);
    table.ClearEndPoints();
}

}  // namespace
