// libFuzzer target over the management-server dispatcher: the first byte picks a command of
// the command table (or, when it is 0xFF, the next four bytes give any command id), the next
// four bytes the peer, the rest is the payload. Runs against a session that is not connected,
// with the directory it builds kept across inputs so that later lists meet earlier records.

#include <cstddef>
#include <cstdint>

#include "cms/CCMSSessionMgr.h"
#include "cms/CMSCommands.h"
#include "fuzz/FuzzPacket.h"

namespace {

class FuzzSession : public CCMSSessionMgr {
public:
    void OnEventTypeList(const BYTE*, int32_t) override {}
    void OnDeviceUrl(const BYTE*, int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzSession* session = [] {
        auto* s = new FuzzSession();
        s->SetLoginInfo(9, "127.0.0.1", 9901, "fuzz", "0123456789abcdef", 0, 0);
        return s;
    }();
    size_t count = 0;
    const tag_CMS_COMMAND* table = GetCmsCommandTable(&count);
    FuzzPacket packet;
    if (!packet.Parse(data, size, table, count)) {
        return 0;
    }
    session->DispatchPacket(packet.Cmd(), packet.Peer(), packet.Payload(), packet.Length());
    // Keep the directory from growing without bound across a long run.
    if (session->GetDevices().size() + session->GetChannels().size() +
            session->GetAllUsers().size() > 100000) {
        session->StopSession();
        session->SetLoginInfo(9, "127.0.0.1", 9901, "fuzz", "0123456789abcdef", 0, 0);
    }
    return 0;
}
