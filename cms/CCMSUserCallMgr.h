#pragma once
// The user-call layer of the management-server client: the user-to-user relay through the
// server (CMS_MSG_RELAY) and the terminal's current call.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include "cms/CCMSMonitorMgr.h"

class CCMSUserCallMgr : public CCMSMonitorMgr {
public:
    CCMSUserCallMgr();
    ~CCMSUserCallMgr() override;

    // CMS_MSG_RELAY from peer: the relay type and the bytes after it (the call-type byte
    // first). Routed by the layers that override it. Empty here.
    virtual void OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len);

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    void Uninit() override;
    int32_t SetState(int32_t state) override;

    int32_t GetCallType() override;
    DWORD GetCallPeer() override;

protected:
    int32_t m_iCallType = 0;  // CMS_CALL_TYPE of the current call, 0 when none
    DWORD m_dwCallPeer = 0;   // TerminalID of the other party, 0 when none
};
