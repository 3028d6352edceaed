// The relay's packet reassembly over a stream cut into chunks whose sizes the input chooses:
// each chunk is a u16 size (taken modulo 2047, plus 1) followed by that many bytes. Every
// chunk is copied into a block of its own size, so that a read past it is caught. A failed
// parse drops the reassembly state, as the receive path does.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "media/relay/UDPSession.h"

namespace {

class CheckingSession : public UDPSession {
public:
    CheckingSession() : UDPSession(nullptr) {}
    ~CheckingSession() override { CloseConnection(); }

    void OnMediaPacket(const uint8_t* packet, uint32_t size) override {
        const tag_MEDIA_PACKET_HEADER h = DecodeMediaHeader(packet);
        if (h.Length > kMaxPayload || size != MEDIA_PACKET_HEADER_SIZE + h.Length) {
            __builtin_trap();
        }
        // Touch every byte of the packet.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + packet[i]);
        (void)sum;
    }
    bool Feed(const uint8_t* data, uint32_t n) {
        ZRAutoLock lock(m_RecvLock);
        if (!ParseMediaData(data, n)) {
            ClearReassembly();
            return false;
        }
        if (GetHeaderBytes() > MEDIA_PACKET_HEADER_SIZE) {
            __builtin_trap();
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    close(fds[1]);
    CheckingSession session;
    if (!session.Open(fds[0], false, false)) {
        return 0;
    }
    size_t pos = 0;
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
        session.Feed(chunk.get(), n);
    }
    return 0;
}
