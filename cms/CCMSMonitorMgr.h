#pragma once
// The monitoring layer of the management-server client: device talk, device control and
// the channel manager. The dispatcher hands it the talk replies, device-control frames and
// device URLs.
//
// Threads: UI thread only, as every layer of the chain (CCMSessionTCP.h).

#include "cms/CCMSMessageMgr.h"

class CCMSMonitorMgr : public CCMSMessageMgr {
public:
    CCMSMonitorMgr();
    ~CCMSMonitorMgr() override;

    // CMS_MSG_TALK_REPLY of 269 or 8 bytes. Empty here.
    virtual void OnDeviceTalkReply(const BYTE* data, int32_t len);
    // CMS_MSG_DEVICE_CONTROL from the server: {u32 deviceId, u32 code, data}. Empty here.
    virtual void OnDeviceControl(const BYTE* data, int32_t len);
    // CMS_MSG_DEVICE_URL of any length but 18 and 31; the monitoring feature layer answers.
    virtual void OnDeviceUrl(const BYTE* data, int32_t len) = 0;

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    void Uninit() override;
    int32_t SetState(int32_t state) override;
};
