// libFuzzer target over the meeting link's receive table: the first byte picks a received
// command (or, when it is 0xFF, the next four bytes give any command id), the next four bytes
// the peer, the rest is the payload. The link is not connected; the tables it builds are kept
// across inputs, so that later commands meet earlier members and endpoints, and are emptied
// now and then.

#include <cstddef>
#include <cstdint>

#include "cms/CCMSSessionMgr.h"
#include "cms/CMeetingCommands.h"
#include "cms/CMeetingSessionTCP.h"
#include "fuzz/FuzzPacket.h"

namespace {

class FuzzOwner : public CCMSSessionMgr {
public:
    void OnEventTypeList(const BYTE*, int32_t) override {}
    void OnDeviceUrl(const BYTE*, int32_t) override {}
};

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
    size_t count = 0;
    const tag_MEETING_COMMAND* table = GetMeetingCommandTable(&count);
    FuzzPacket packet;
    if (!packet.Parse(data, size, table, count)) {
        return 0;
    }
    link->DispatchPacket(packet.Cmd(), packet.Peer(), packet.Payload(), packet.Length());
    link->RotateMemberVideoAt(static_cast<DWORD>(inputs) * 10000u);
    return 0;
}
