// Many channel threads write into one recording while its writer runs; pairs of them share a
// key. Run under TSan and ASan as well.

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <thread>
#include <tuple>

#include "media/record/CAVMediaRecord.h"
#include "media/record/ConTestReader.h"
#include "media/record/RecorderTestUtil.h"
#include "platform/TestTempDir.h"

namespace {

TEST(RecorderThreads, EightWritersThenCloseGiveAWholeFile) {
    TestTempDir dir;
    const std::string path = dir.File("threads.con");
    IAVMediaRecord* rec = nullptr;
    ASSERT_TRUE(CreateIAVMediaRecord(&rec));
    ASSERT_TRUE(rec->Open(path.c_str(), "", 3, 0, 2030));

    constexpr int kThreads = 8;
    constexpr uint32_t kFrames = 1500;
    std::latch created(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([rec, t, &created] {
            // Threads 2k and 2k+1 share the key of owner k; both hold it before either
            // writes, so one Close cannot end the stream under the other.
            IAVMediaStream* s = nullptr;
            const bool ok = rec->CreateStream(1, static_cast<uint32_t>(t / 2), 0, &s);
            created.arrive_and_wait();
            if (!ok) return;
            const std::vector<uint8_t> key = PrefixedFrame(320, 240, 100 + t * 300);
            const std::vector<uint8_t> small(20 + t, static_cast<uint8_t>(t));
            for (uint32_t i = 0; i < kFrames; ++i) {
                const std::vector<uint8_t>& f = i % 50 == 0 ? key : small;
                s->WriteFrame(f.data(), static_cast<uint32_t>(f.size()), 6, i % 50 == 0,
                              static_cast<uint32_t>(t * 100000 + i));
            }
            s->Close();
        });
    }
    for (std::thread& th : threads) th.join();
    rec->Close();

    const ConTestFile f = ReadConTestFile(path);
    ASSERT_TRUE(f.wholeFile);
    EXPECT_EQ(f.fileSize, f.size);
    std::map<uint32_t, std::vector<const ConTestRecord*>> byOwner;
    for (const ConTestRecord& r : f.records) byOwner[r.owner].push_back(&r);
    ASSERT_EQ(byOwner.size(), 4u);
    for (const auto& [owner, records] : byOwner) {
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records.front()->type, 0xFF) << owner;
        EXPECT_EQ(records.back()->type, 0xFE) << owner;
        size_t frames = 0, markers = 0;
        for (const ConTestRecord* r : records) {
            (r->type == 1 ? frames : markers) += 1;
            // Each record carries its own writer's bytes whole.
            if (r->type == 1 && r->payload.size() < 100) {
                const int writer = static_cast<int>(r->timestamp / 100000);
                EXPECT_EQ(r->payload.size(), 20u + writer);
            }
        }
        EXPECT_EQ(markers, 2u) << owner;
        // The first key frame of the pair starts the stream; nothing after it is lost.
        EXPECT_GT(frames, kFrames);
        EXPECT_LE(frames, 2 * kFrames);
    }
}

}  // namespace
