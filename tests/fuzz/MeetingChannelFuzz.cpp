// The MCU receive path over arbitrary bytes: the first 8 bytes are the MCU's answer to the
// hello, the rest the link's packet stream. Each packet is read as the channel thread reads
// it; controls are decoded (the PTZ payload), media go into a jitter buffer whose pops are
// read whole; the read ends as the channel's would (the bytes run out, or a lost link).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzJitterPop.h"
#include "fuzz/FuzzMemorySource.h"
#include "media/channels/MeetingMcuLink.h"
#include "media/relay/ReceiveBufferManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < MCU_ANSWER_SIZE) return 0;
    std::unique_ptr<uint8_t[]> answer(new uint8_t[MCU_ANSWER_SIZE]);
    memcpy(answer.get(), data, MCU_ANSWER_SIZE);
    if (DecodeMcuAnswerResult(answer.get()) != 0) return 0;
    const size_t rest = size - MCU_ANSWER_SIZE;
    std::unique_ptr<uint8_t[]> in(new uint8_t[rest ? rest : 1]);
    memcpy(in.get(), data + MCU_ANSWER_SIZE, rest);
    FuzzMemorySource source(in.get(), rest);
    ReceiveBufferManager buffer;
    buffer.SetDelay(0);
    for (;;) {
        tag_MEDIA_PACKET_HEADER h{};
        uint8_t* packet = nullptr;
        const McuReadResult r = ReadMcuPacket(source, &h, &packet);
        if (r == McuReadResult::Lost) break;
        if (r == McuReadResult::Empty) continue;
        if (h.PayloadType == MEDIA_PAYLOAD_CONTROL) {
            uint32_t command, param;
            DecodeMcuPtz(packet + MEDIA_PACKET_HEADER_SIZE, h.Length, &command, &param);
            delete[] packet;
            continue;
        }
        if (!buffer.PushPacket(packet, MEDIA_PACKET_HEADER_SIZE + h.Length)) delete[] packet;
        FuzzPopAndReadWhole(buffer);
    }
    return 0;
}
