#pragma once
// The message layer of the management-server client: chat text between users.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include "cms/CCMSessionTCP.h"

class CCMSMessageMgr : public CCMSessionTCP {
public:
    CCMSMessageMgr();
    ~CCMSMessageMgr() override;

    // A chat frame from another user (CMS_MSG_CHAT); data is opaque here. Empty here.
    virtual void OnChatMessage(DWORD peer, const BYTE* data, int32_t len);

    // CMS_MSG_CHAT with data to that user; nothing for a negative len or missing data.
    void SendChatMessage(DWORD peer, const void* data, int32_t len);

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    void Uninit() override;
    int32_t SetState(int32_t state) override;
};
