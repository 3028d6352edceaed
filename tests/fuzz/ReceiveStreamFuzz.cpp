// The receiving side's packet reader over the input as the link's bytes: each packet is
// classified as the receive loop does, media go into a jitter buffer whose pops are read
// whole, and the read ends as the loop's would (the bytes run out, or a length over the cap).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzJitterPop.h"
#include "fuzz/FuzzMemorySource.h"
#include "media/relay/ReceiveBufferManager.h"
#include "media/relay/RelayStreamReader.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> buf(new uint8_t[MEDIA_PACKET_HEADER_SIZE + MEDIA_MAX_PAYLOAD]);
    // The input in a block of its own size, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> in(new uint8_t[size ? size : 1]);
    memcpy(in.get(), data, size);
    FuzzMemorySource source(in.get(), size);
    ReceiveBufferManager buffer;
    buffer.SetDelay(0);
    for (;;) {
        tag_MEDIA_PACKET_HEADER h{};
        if (ReadRelayPacket(source, buf.get(), &h) != RelayReadResult::Packet) {
            break;
        }
        if (ClassifyRelayPacket(h) == RelayPacketKind::Media) {
            buffer.PushPacketCopy(h.Seq, buf.get(),
                                  static_cast<uint32_t>(MEDIA_PACKET_HEADER_SIZE + h.Length));
        }
        FuzzPopAndReadWhole(buffer);
    }
    return 0;
}
