#pragma once
// The meeting layer of the management-server client: the meeting-control link of the joined
// meeting and the meeting requests and events.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include "cms/CCMSDataCallMgr.h"

class CCMSMeetingMgr : public CCMSDataCallMgr {
public:
    CCMSMeetingMgr();
    ~CCMSMeetingMgr() override;

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    void Uninit() override;
    int32_t SetState(int32_t state) override;

    // Until a meeting is joined there is no meeting relay block and no meeting id.
    bool GetMeetingVtduInfo(tag_VTDU_INFO* out) override;
    DWORD GetMeetingId() override;
};
