// End to end in one process: a local source served on the relay manager's own listener and
// pulled back by a receive source of the same manager.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "media/relay/IVideoReceiveSource.h"
#include "media/relay/StreamSenderTestUtil.h"
#include "media/relay/VideoLocalSource.h"
#include "media/relay/VideoMCUManager.h"

namespace {

using namespace sendertest;

class FrameSink : public IVideoReceiveSourceEvent {
public:
    bool OnReceiveFrame(const uint8_t* payload, uint32_t length, uint8_t type, uint8_t key,
                        uint8_t, uint32_t timestamp) override {
        std::lock_guard<std::mutex> lock(m);
        frames.push_back({type, key, timestamp, Bytes(payload, payload + length)});
        return true;
    }
    void OnReceiveSourceEvent(uint32_t, uint32_t, uint16_t, uint32_t, uint32_t) override {}
    struct Frame {
        uint8_t type;
        uint8_t key;
        uint32_t timestamp;
        Bytes payload;
    };
    size_t Count() {
        std::lock_guard<std::mutex> lock(m);
        return frames.size();
    }
    std::mutex m;
    std::vector<Frame> frames;
};

TEST(LocalToReceive, EveryFrameArrivesInOrder) {
    auto* manager = new VideoMCUManager();
    ASSERT_TRUE(manager->Start(0, 0, 0, 1));
    const uint16_t port = manager->GetListenPort();
    ASSERT_NE(port, 0);
    IVideoLocalSource* local = nullptr;
    ASSERT_TRUE(manager->CreateLocalSource(900, &local));
    RecordingSink localSink;
    ASSERT_TRUE(local->Open(900, nullptr, &localSink));

    IVideoReceiveSource* receive = nullptr;
    ASSERT_TRUE(manager->CreateReceiveSource(31, &receive));
    FrameSink sink;
    receive->SetDelay(0);
    tag_RELAY_SERVER entry{};
    strcpy(entry.AddressA[0], "127.0.0.1");
    entry.PortA = port;
    ASSERT_TRUE(receive->Connect(0, 1, &entry, 1, 900, 31, &sink));
    // Served once the sender is there and the receiver's mode 1 reached it.
    auto* source = static_cast<VideoLocalSource*>(local);
    ASSERT_TRUE(WaitFor([&] { return source->AnyReceiving() && receive->IsConnected(); }, 5000));

    constexpr int kFrames = 100;
    for (int i = 0; i < kFrames; ++i) {
        Bytes data(300 + i, static_cast<uint8_t>(i));
        const bool video = i % 2 == 0;
        ASSERT_TRUE(local->SendFrame(data.data(), static_cast<uint32_t>(data.size()),
                                     video ? 106 : 20, video && i % 20 == 0 ? 1 : 0, 25,
                                     1000 + 10 * static_cast<uint32_t>(i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(WaitFor([&] { return sink.Count() >= kFrames; }, 10000));
    {
        std::lock_guard<std::mutex> lock(sink.m);
        ASSERT_EQ(sink.frames.size(), static_cast<size_t>(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            const FrameSink::Frame& f = sink.frames[static_cast<size_t>(i)];
            EXPECT_EQ(f.timestamp, 1000u + 10 * i) << i;
            EXPECT_EQ(f.type, i % 2 == 0 ? 106 : 20) << i;
            EXPECT_EQ(f.payload, Bytes(300 + i, static_cast<uint8_t>(i))) << i;
        }
    }
    receive->Close();
    local->Close();
    manager->DestroyLocalSource(900);
    manager->Stop();
}

}  // namespace
