// libFuzzer target over the local capture channel's handling of what subscribers send back:
// any (type, bytes) record on the camera (0) or the screen channel (7), and any link event
// code. The first byte picks the channel, the second the type; the rest are the record's
// bytes. Well-formed PTZ commands are left out: they go to a serial port.

#include <cstddef>
#include <cstdint>

#include "media/channels/api/CAVManager.h"
#include "media/channels/CMyChannel.h"

namespace {

CMyChannel* OpenChannel(CAVManager* manager, DWORD number) {
    tag_MEDIA_ADDRESS_INFO record{};
    record.StreamID = 0x1000 + number;
    auto* channel = new CMyChannel(manager);
    channel->Init(1, 0, number, nullptr, 0, &record, sizeof(record), nullptr);
    return channel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CAVManager manager;
    static CMyChannel* camera = OpenChannel(&manager, 0);
    static CMyChannel* screen = OpenChannel(&manager, 7);
    if (size < 2) return 0;
    CMyChannel* channel = (data[0] & 1) ? screen : camera;
    const uint8_t type = data[1];
    // A well-formed PTZ command goes to a serial port; every other type-1 length is fuzzed.
    if (type == 1 && size - 2 == 8) return 0;
    channel->OnTransparentData(reinterpret_cast<void*>(1), type, size > 2 ? data + 2 : nullptr,
                               static_cast<uint32_t>(size - 2));
    channel->OnLocalSourceEvent(nullptr, type, 0x7F000001, 9000, static_cast<uint32_t>(size),
                                0);
    return 0;
}
