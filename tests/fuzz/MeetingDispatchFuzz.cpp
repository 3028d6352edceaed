// libFuzzer target over the meeting link's receive table: the first byte picks a received
// command (or, when it is 0xFF, the next four bytes give any command id), the next four bytes
// the peer, the rest is the payload. The link is not connected; the tables it builds are kept
// across inputs, so that later commands meet earlier members and endpoints, and are emptied
// now and then.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cms/CCMSSessionMgr.h"
#include "cms/CMeetingCommands.h"
#include "cms/CMeetingSessionTCP.h"

namespace {

class FuzzOwner : public CCMSSessionMgr {
public:
    void OnEventTypeList(const BYTE*, int32_t) override {}
    void OnDeviceUrl(const BYTE*, int32_t) override {}
};

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzOwner* owner = new FuzzOwner();
    static CMeetingSessionTCP* link = [] {
        auto* l = new CMeetingSessionTCP(owner);
        l->StartMemberVideoRotation(5000);
        return l;
    }();
    static unsigned inputs = 0;
    if (++inputs % 4096 == 0) {
        link->StopSession();
    }
    if (size < 1) {
        return 0;
    }
    size_t count = 0;
    const tag_MEETING_COMMAND* table = GetMeetingCommandTable(&count);
    uint32_t cmd = 0;
    size_t pos = 1;
    if (data[0] == 0xFF) {
        if (size < 5) {
            return 0;
        }
        cmd = Read32(data + 1);
        pos = 5;
    } else {
        cmd = table[data[0] % count].dwId;
    }
    uint32_t peer = 0;
    if (size - pos >= 4) {
        peer = Read32(data + pos);
        pos += 4;
    }
    // The payload in a block of its own size, so that any read past it is caught.
    const size_t len = size - pos;
    uint8_t* payload = new uint8_t[len ? len : 1];
    memcpy(payload, data + pos, len);
    link->DispatchPacket(cmd, peer, len ? payload : nullptr, static_cast<int32_t>(len));
    link->RotateMemberVideoAt(static_cast<DWORD>(inputs) * 10000u);
    delete[] payload;
    return 0;
}
