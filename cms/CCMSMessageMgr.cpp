/*
 * Adds chat sending to the session link and otherwise hands each lifecycle call straight to
 * CCMSessionTCP.
 */
#include "cms/CCMSMessageMgr.h"

#include "cms/CMSCommands.h"

CCMSMessageMgr::CCMSMessageMgr() = default;
CCMSMessageMgr::~CCMSMessageMgr() = default;

void CCMSMessageMgr::OnChatMessage(DWORD /*peer*/, const BYTE* /*data*/, int32_t /*len*/) {}

void CCMSMessageMgr::SendChatMessage(DWORD peer, const void* data, int32_t len) {
    // Length 0 passes even with a null pointer, so an empty chat frame is still sent. A negative
    // len would become a huge DWORD in the cast.
    if (len < 0 || (len > 0 && !data)) {
        return;
    }
    SendPacket(peer, CMS_MSG_CHAT, data, static_cast<DWORD>(len));
}

// Overrides

bool CCMSMessageMgr::Init() { return CCMSessionTCP::Init(); }

bool CCMSMessageMgr::StartSession() { return CCMSessionTCP::StartSession(); }

void CCMSMessageMgr::StopSession() { CCMSessionTCP::StopSession(); }

void CCMSMessageMgr::Uninit() { CCMSessionTCP::Uninit(); }

int32_t CCMSMessageMgr::SetState(int32_t state) { return CCMSessionTCP::SetState(state); }

