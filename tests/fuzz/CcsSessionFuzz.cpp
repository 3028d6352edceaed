// The centre-server session over the input as what the centre sends: the login result
// byte, the 24-byte login answer, then framed messages (among them status requests 80303),
// cut into chunks as the link would deliver them. Every status answer must be one of the
// two sizes, carry the server id and name what was asked.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/relay/server/CCCSSession.h"
#include "platform/ByteOrder.h"

namespace {
class CapturingSession : public CCCSSession {
public:
    CapturingSession() : CCCSSession(nullptr, tag_RELAY_TIMING(), nullptr, nullptr) {}
    void SendStatusMessage(uint32_t command, uint32_t param, uint32_t lead, const uint8_t* data,
                           uint32_t length) override {
        (void)param;
        if (command != CCS_CMD_STATUS || lead != GetServerId() || length < 4) __builtin_trap();
        const uint32_t what = GetU32LE(data);
        if (what == CCS_STATUS_STATIC && length != 4 + CCS_STATIC_RECORD_SIZE) __builtin_trap();
        if (what == CCS_STATUS_DYNAMIC && length != 4 + CCS_DYNAMIC_RECORD_SIZE) __builtin_trap();
        if (what != CCS_STATUS_STATIC && what != CCS_STATUS_DYNAMIC) __builtin_trap();
        if (GetU32LE(data + 4) != GetServerId()) __builtin_trap();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + CCS_LOGIN_ANSWER_SIZE) {
        return 0;
    }
    CapturingSession session;
    std::vector<uint8_t> answer(data + 1, data + 1 + CCS_LOGIN_ANSWER_SIZE);
    if (!session.TakeLoginAnswer(data[0], answer.data())) {
        return 0;
    }
    size_t pos = 1 + CCS_LOGIN_ANSWER_SIZE;
    // Chunks of 1..64 bytes, their sizes taken from the bytes themselves.
    while (pos < size) {
        size_t n = 1 + (data[pos] & 63);
        if (n > size - pos) n = size - pos;
        std::vector<uint8_t> chunk(data + pos, data + pos + n);
        session.FeedReceived(chunk.data(), static_cast<uint32_t>(chunk.size()));
        pos += n;
    }
    return 0;
}
