#pragma once
// The data-call layer of the management-server client; it adds nothing of its own.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include "cms/CCMSUserCallMgr.h"

class CCMSDataCallMgr : public CCMSUserCallMgr {
public:
    CCMSDataCallMgr();
    ~CCMSDataCallMgr() override;

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    void Uninit() override;
    int32_t SetState(int32_t state) override;
};
