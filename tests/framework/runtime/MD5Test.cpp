/*
 * Checks the MD5 code against published digests, then checks that the way a message is fed in
 * makes no difference. A digest comes from MD5Init, some number of MD5Update calls and one
 * MD5Final, in that order; HexOf runs this sequence with a single update and serves as the
 * reference for the split ones. The remaining tests cover what MD5Final leaves in the context and
 * the shortened hex text, including its use from several threads.
 */
#include "framework/runtime/MD5.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The result is a std::string of its own, so later hashing cannot change a digest the caller still
// holds.
std::string HexOf(const std::string& message) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, message.data(), message.size());
    uint8_t digest[16];
    MD5Final(digest, &ctx);
    return MD5DigestToHex(digest);
}

TEST(MD5, MatchesTheRfc1321TestSuite) {
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexOf(c.message), c.digest) << '"' << c.message << '"';
}

TEST(MD5, SplitUpdatesGiveTheSameDigestAtEverySplitPoint) {
    // Lengths around the 55/56/64-byte padding edges and a few blocks long.
    std::string message;
    // 37 is odd, so the 200 byte values are all different (11, 48, 85 and so on) and a skipped,
    // repeated or swapped byte changes the message.
    for (int i = 0; i < 200; ++i) message.push_back(static_cast<char>(i * 37 + 11));
    // Padding needs one byte and an 8-byte length: 55 + 9 = 64 fills one block exactly, while 56
    // needs a second. 119 and 120 are the same edge one block later.
    for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        std::string m = message.substr(0, len);
        std::string whole = HexOf(m);
        for (size_t split = 0; split <= len; ++split) {
            MD5_CTX ctx;
            MD5Init(&ctx);
            MD5Update(&ctx, m.data(), split);
            // An empty update in mid-message must change nothing, whether or not a partial block
            // is waiting. At split 0 or len, one of its neighbours is empty too.
            MD5Update(&ctx, m.data() + split, 0);
            MD5Update(&ctx, m.data() + split, len - split);
            uint8_t digest[16];
            MD5Final(digest, &ctx);
            ASSERT_EQ(MD5DigestToHex(digest), whole) << "len " << len << " split " << split;
        }
    }
    // Byte by byte.
    MD5_CTX ctx;
    MD5Init(&ctx);
    for (char c : message) MD5Update(&ctx, &c, 1);
    uint8_t digest[16];
    MD5Final(digest, &ctx);
    EXPECT_EQ(MD5DigestToHex(digest), HexOf(message));
}

TEST(MD5, FinalClearsTheContext) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, "secret", 6);
    uint8_t digest[16];
    MD5Final(digest, &ctx);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ctx);
    // The whole object is compared, padding included, so nothing of the message or the running
    // state may remain.
    for (size_t i = 0; i < sizeof ctx; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(MD5, ShortHexIsTheMiddleSixteenCharacters) {
    const struct {
        const char* text;
        const char* shortHex;
    } cases[] = {
        {"", "8f00b204e9800998"},
        {"abc", "3cd24fb0d6963f7d"},
        {"123456", "49ba59abbe56e057"},
        {"admin", "7a57a5a743894a0e"},
    };
    // The short form drops eight characters at each end: for "abc", 90015098 and 28e17f72 go and
    // 3cd24fb0d6963f7d stays.
    for (const auto& c : cases) EXPECT_STREQ(MD5ShortHex(c.text), c.shortHex) << c.text;
    // Null counts as the empty text and gives the same result.
    EXPECT_STREQ(MD5ShortHex(nullptr), "8f00b204e9800998");
}

TEST(MD5, StringResultsOfOtherThreadsDoNotOverwriteEachOther) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element without a lock; the
    // counts are read only after the joins.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            // Neighbouring threads want different results, so a buffer shared between threads
            // would show the wrong text.
            const char* text = t % 2 ? "abc" : "123456";
            const char* want = t % 2 ? "3cd24fb0d6963f7d" : "49ba59abbe56e057";
            for (int i = 0; i < 2000; ++i) {
                const char* got = MD5ShortHex(text);
                if (std::string(got) != want) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
