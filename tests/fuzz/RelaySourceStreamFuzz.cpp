// The relay source's packet reader over the input as its link's bytes: each packet is read
// as the receive loop reads it and handled as the loop handles it (activity, heart-beat
// echo, fan-out to the subscribers), until the bytes run out or a length over the cap ends
// the link.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzMemorySource.h"
#include "media/relay/RelayStreamReader.h"
#include "media/relay/server/VideoMCUSource.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> buf(new uint8_t[VideoMCUSource::kReadBuffer]);
    // The input in a block of its own size, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> in(new uint8_t[size ? size : 1]);
    memcpy(in.get(), data, size);
    FuzzMemorySource source(in.get(), size);
    VideoMCUSource relaySource(nullptr);
    relaySource.SetLinkId(7);
    relaySource.SetStreamId(7);
    for (;;) {
        tag_MEDIA_PACKET_HEADER h{};
        const RelayReadResult r = ReadRelayPacket(source, buf.get(), &h);
        if (r != RelayReadResult::Packet) {
            break;
        }
        if (h.Length > MEDIA_MAX_PAYLOAD) __builtin_trap();
        relaySource.HandlePacket(h, buf.get());
    }
    relaySource.Close();
    return 0;
}
