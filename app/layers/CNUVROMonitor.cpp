#include "app/layers/CNUVROMonitor.h"

#include "app/wall/VideoLayoutManager.h"

void CNUVROMonitor::OnDeviceUrl(const BYTE*, int32_t) {}

void CNUVROMonitor::OpenDeviceChannel(DWORD, DWORD, int, int, BYTE, BYTE, BYTE) {}

void CNUVROMonitor::CloseDeviceChannel(DWORD channelId) {
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if (VideoLayoutManager* screen = GetScreen(i)) {
            screen->CloseDevice(channelId);
        }
    }
}

void CNUVROMonitor::OpenRelayStationWindow(DWORD, int, int, BYTE) {}

void CNUVROMonitor::CloseRelayStationWindow(DWORD stationId) {
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if (VideoLayoutManager* screen = GetScreen(i)) {
            screen->CloseRelayStation(stationId);
        }
    }
}
