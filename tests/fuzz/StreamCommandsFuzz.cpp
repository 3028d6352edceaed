// Arbitrary bytes into an accepted stream sender's receive path: the input is cut into
// chunks (a u16 size taken modulo 2047, plus 1, then that many bytes), each reassembled into
// packets and handed to the sender as the receiver's commands. A recording manager checks
// what reaches it; between chunks a few packets are queued, so that the mode filter, the
// key-frame wait and the late-echo clearing all meet fuzzed state.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "media/relay/MediaPacket.h"
#include "media/relay/VideoMCUStream.h"
#include "media/relay/VideoStreamManager.h"

namespace {

class RecordingManager : public VideoStreamManager {
public:
    RecordingManager() : VideoStreamManager(nullptr) {}
    void OnKeyFrameRequest() override { ++keyRequests; }
    void OnTransparentData(const uint8_t* data, uint32_t length) override {
        if (length > UDPSession::kMaxPayload) {
            __builtin_trap();
        }
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
        (void)sum;
    }
    void OnStreamEvent(uint32_t code, uint32_t, uint16_t, uint32_t value) override {
        if (code == LOCAL_LINK_MODE_CHANGED && value > 0xFF) {
            __builtin_trap();
        }
    }
    int keyRequests = 0;
};

class FuzzStream : public VideoMCUStream {
public:
    FuzzStream() : VideoMCUStream(nullptr) {}
    bool Feed(const uint8_t* data, uint32_t n) {
        ZRAutoLock lock(m_RecvLock);
        if (!ParseMediaData(data, n)) {
            ClearReassembly();
            return false;
        }
        return true;
    }
};

RelayPacketRef MediaPacket(uint8_t type, uint8_t key, uint32_t ts) {
    tag_MEDIA_PACKET_HEADER h{};
    h.PayloadType = type;
    h.Flags = MediaPacketFlags(25, key);
    h.Timestamp = ts;
    h.Length = 4;
    const uint8_t payload[4] = {1, 2, 3, 4};
    return RelayQueuedPacket::Adopt(NewQueuedMediaPacket(h, payload, 4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    close(fds[1]);
    RecordingManager manager;
    FuzzStream stream;
    if (!stream.Open(fds[0], false, false)) {
        return 0;
    }
    stream.SetLinkId(1);
    stream.SetManager(&manager);
    stream.SetMode(STREAM_MODE_ALL);
    stream.SetConnected(true);
    size_t pos = 0;
    uint32_t ts = 1;
    while (size - pos >= 2) {
        const uint32_t want = (static_cast<uint32_t>(data[pos]) | (data[pos + 1] << 8)) % 2047 + 1;
        pos += 2;
        const uint32_t n = static_cast<uint32_t>(size - pos < want ? size - pos : want);
        if (n == 0) {
            break;
        }
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[n]);
        memcpy(chunk.get(), data + pos, n);
        pos += n;
        stream.Feed(chunk.get(), n);
        stream.Enqueue(MediaPacket(20, 0, ts++));
        const auto videoTs = ts++;
        stream.Enqueue(MediaPacket(106, videoTs % 3 == 0 ? 1 : 0, videoTs));
        if (stream.GetQueued() > 200) {
            stream.PurgeVideo();
        }
    }
    stream.SetManager(nullptr);
    stream.Close();
    return 0;
}
