#pragma once
// A relay manager that does nothing: every operation answers as an idle relay does (true
// for the set-up calls, 0, false, no sources). Tests derive from it and override the
// sources they need.

#include "media/relay/IVideoMCUManager.h"

class StubRelayManager : public IVideoMCUManager {
public:
    bool Start(uint16_t, uint8_t, uint8_t, uint32_t) override { return true; }
    void Stop() override {}
    bool SetProxyServer(uint32_t, const char*, uint16_t) override { return true; }
    bool SetProxyAuth(uint8_t, const char*, const char*) override { return true; }
    double GetSendBitrate() override { return 0; }
    double GetReceiveBitrate() override { return 0; }
    uint16_t GetListenPort() override { return 0; }
    bool HasLocalSource(uint32_t) override { return false; }
    bool IsLocalSource(IVideoLocalSource*) override { return false; }
    void DestroyLocalSource(uint32_t) override {}
    bool CreateLocalSource(uint32_t, IVideoLocalSource**) override { return false; }
    bool CreateReceiveSource(uint32_t, IVideoReceiveSource**) override { return false; }
    bool GetThreadPool(ZRThreadPool**) override { return false; }
};
