// libFuzzer target over the management-server dispatcher: the first byte picks a command of
// the command table (or, when it is 0xFF, the next four bytes give any command id), the next
// four bytes the peer, the rest is the payload. Runs against a session that is not connected,
// with the directory it builds kept across inputs so that later lists meet earlier records.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cms/CCMSSessionMgr.h"
#include "cms/CMSCommands.h"

namespace {

class FuzzSession : public CCMSSessionMgr {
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
    static FuzzSession* session = [] {
        auto* s = new FuzzSession();
        s->SetLoginInfo(9, "127.0.0.1", 9901, "fuzz", "0123456789abcdef", 0, 0);
        return s;
    }();
    if (size < 1) {
        return 0;
    }
    size_t count = 0;
    const tag_CMS_COMMAND* table = GetCmsCommandTable(&count);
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
    session->DispatchPacket(cmd, peer, len ? payload : nullptr, static_cast<int32_t>(len));
    delete[] payload;
    // Keep the directory from growing without bound across a long run.
    if (session->GetDevices().size() + session->GetChannels().size() +
            session->GetAllUsers().size() > 100000) {
        session->StopSession();
        session->SetLoginInfo(9, "127.0.0.1", 9901, "fuzz", "0123456789abcdef", 0, 0);
    }
    return 0;
}
