// Many hosts' threads creating, opening, decoding and releasing at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/decoder/FramixHost.h"
#include "tests/decoder/TestStreams.h"

namespace framix_test {
namespace {

// Each thread owns its decoders and output buffers; only the module, the read-only streams and the
// two counters are shared. Mismatches are counted atomically and asserted once after the joins.
TEST(FramixThreads, EightThreadsCreateOpenDecodeAndReleaseAtOnce) {
    // Fetched before any thread starts, so encoding and reference decoding do not stagger the
    // threads.
    const TestStream* streams[] = {&GetStream(StreamKind::H264_720p),
                                   &GetStream(StreamKind::Mpeg4_4CIF),
                                   &GetStream(StreamKind::Mjpeg422)};
    // A module of its own, so that the first Opens race for the binding too.
    FramixModule module(FramixModule::Libraries::SystemLinks);
    constexpr int kThreads = 8;
    constexpr int kRounds = 3;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A start gate: the count falls from 8 to 0, and no thread goes on until the last has
            // arrived.
            --waiting;
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                // Three rounds take each thread through all three streams from a different start:
                // thread 4 uses indexes 1, 2, 0.
                const TestStream& s = *streams[(t + round) % 3];
                IVideoDecoder* decoder = module.Create(s.framixType);
                if (!decoder) {
                    ++failures;
                    continue;
                }
                if (!decoder->Open(s.framixType, s.width, s.height, 0, 0, nullptr)) {
                    ++failures;
                }
                Bytes out(static_cast<size_t>(s.width) * s.height * 3 / 2);
                for (size_t i = 0; i < 3; ++i) {
                    int outLength = 0;
                    int width = s.width;
                    int height = s.height;
                    const Bytes& au = s.accessUnits[i];
                    const int mode = s.framixType == 9 ? 4 : 1;
                    const char* order = mode == 4 ? "YUV" : "YVU";
                    // Dropping every second chroma row brings 4:2:2 down to the 4:2:0 size: 640 x
                    // 480 gives 307200 luma bytes plus two planes of 320 x 240, 460800 in all,
                    // which is the size of out.
                    const int step = s.kind == StreamKind::Mjpeg422 ? 2 : 1;
                    if (decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(),
                                        &outLength, mode, &width, &height,
                                        0) != static_cast<int>(out.size()) ||
                        LayOut(s.reference[i], order, step) != out) {
                        ++failures;
                    }
                }
                decoder->Release();
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace framix_test
