#pragma once
// The monitoring layer: device channels in video windows and the device requests. Its
// opening and closing of device channels and relay stations belongs to the monitoring work;
// here the cells' requests end without a channel, as before the device tree exists.
//
// UI thread only.

#include "app/layers/CNUVROVWL.h"

class CNUVROMonitor : public CNUVROVWL {
public:
    void OnDeviceUrl(const BYTE* data, int32_t len) override;

    // IVideoWallHost, the monitoring part.
    void OpenDeviceChannel(DWORD channelId, DWORD stream, int screen, int cell, BYTE flag1,
                           BYTE flag2, BYTE flag3) override;
    void CloseDeviceChannel(DWORD channelId) override;
    void OpenRelayStationWindow(DWORD stationId, int screen, int cell, BYTE flag) override;
    void CloseRelayStationWindow(DWORD stationId) override;
};
