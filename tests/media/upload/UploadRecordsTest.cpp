/*
 * Checks the two byte formats of an upload: the 284-byte job record that is written and the query
 * reply that is read. The reply tests build bytes with Reply and push them through
 * CJpgQueryReply's Feed, either whole or cut by FeedCut, then look at its state, host, port and
 * the count it still wants.
 */
#include "media/upload/JpgUploadRecords.h"

#include <gtest/gtest.h>

#include "media/upload/UploadTestUtil.h"

namespace {

TEST(JpgJobWire, ReportBytesFollowTheTable) {
    const tag_JPG_UPLOAD_JOB job = SampleJob("/tmp/never-sent.jpg");
    // Eight guard bytes follow the record, so a write past its end shows up as a changed 0xCC.
    std::vector<uint8_t> out(284 + 8, 0xCC);
    WriteJpgJobWire(out.data(), job);
    const std::vector<uint8_t> want = SampleJobWire();
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 284), want);
    // Nothing past the 284 bytes: the path does not travel.
    for (size_t i = 284; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCC) << i;
}

// The length byte n is independent of host, so a test can make them disagree. The port goes low
// byte first: 0x26B6 becomes B6 26.
std::vector<uint8_t> Reply(uint8_t n, const std::string& host, uint16_t port) {
    std::vector<uint8_t> r{n};
    r.insert(r.end(), host.begin(), host.end());
    r.push_back(static_cast<uint8_t>(port));
    r.push_back(static_cast<uint8_t>(port >> 8));
    return r;
}

// Feeds the bytes in pieces cut at a and b, never more than the reader asks for.
CJpgQueryReply FeedCut(const std::vector<uint8_t>& bytes, size_t a, size_t b, size_t* used) {
    CJpgQueryReply r;
    *used = 0;
    const size_t cuts[] = {a, b, bytes.size()};
    size_t from = 0;
    for (size_t cut : cuts) {
        while (from < cut && r.GetState() == CJpgQueryReply::NEED_MORE) {
            const size_t n = r.Feed(bytes.data() + from, cut - from);
            // A reader that takes nothing would otherwise keep this loop running forever.
            if (n == 0) break;
            from += n;
        }
    }
    *used = from;
    return r;
}

TEST(JpgQueryReply, EverySplitGivesTheSameReply) {
    std::vector<uint8_t> bytes = Reply(9, "10.1.2.33", 0x26B6);
    bytes.push_back(0x77);  // after the reply: must not be taken
    // Equal or zero cuts give empty pieces, so replies in one or two pieces are covered too. The
    // reply is 1 + 9 + 2 = 12 bytes of the 13, hence used is 12.
    for (size_t a = 0; a <= bytes.size(); ++a) {
        for (size_t b = a; b <= bytes.size(); ++b) {
            size_t used = 0;
            const CJpgQueryReply r = FeedCut(bytes, a, b, &used);
            ASSERT_EQ(r.GetState(), CJpgQueryReply::DONE) << a << "," << b;
            EXPECT_STREQ(r.GetHost(), "10.1.2.33");
            EXPECT_EQ(r.GetPort(), 0x26B6);
            EXPECT_EQ(used, bytes.size() - 1);
            EXPECT_EQ(r.Wanted(), 0u);
        }
    }
}

TEST(JpgQueryReply, HostLengthBounds) {
    const struct {
        uint8_t n;
        CJpgQueryReply::State state;
    } cases[] = {{0, CJpgQueryReply::BAD}, {1, CJpgQueryReply::DONE},
                 {19, CJpgQueryReply::DONE}, {20, CJpgQueryReply::BAD},
                 {255, CJpgQueryReply::BAD}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = Reply(c.n, std::string(c.n, 'h'), 80);
        CJpgQueryReply r;
        r.Feed(bytes.data(), bytes.size());
        EXPECT_EQ(r.GetState(), c.state) << int(c.n);
        if (c.state == CJpgQueryReply::DONE) {
            EXPECT_EQ(std::string(r.GetHost()), std::string(c.n, 'h'));
        }
        if (c.state == CJpgQueryReply::BAD) {
            EXPECT_EQ(r.Wanted(), 0u);
        }
    }
}

TEST(JpgQueryReply, WantsOnlyWhatTheReplyStillNeeds) {
    CJpgQueryReply r;
    EXPECT_EQ(r.Wanted(), 1u);
    const uint8_t n = 4;
    r.Feed(&n, 1);
    // Wanted covers the current part only: 4 host bytes here, with the 2 port bytes asked for once
    // the host is complete.
    EXPECT_EQ(r.Wanted(), 4u);
    r.Feed(reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(r.Wanted(), 2u);
    r.Feed(reinterpret_cast<const uint8_t*>("cd"), 2);
    EXPECT_EQ(r.Wanted(), 2u);
    const uint8_t port[] = {0x10};
    r.Feed(port, 1);
    EXPECT_EQ(r.Wanted(), 1u);
    EXPECT_EQ(r.GetState(), CJpgQueryReply::NEED_MORE);
}

}  // namespace
