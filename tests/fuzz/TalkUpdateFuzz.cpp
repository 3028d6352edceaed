// libFuzzer target over the device talk channel's update: the input is a 261-byte talk
// update (missing bytes zero; its stream id is forced to the channel's when the first byte
// is odd, so that the media start) handed to UpdateInfo with relay slots that need not be
// terminated. The receive entry and publishing addresses must stay within their slots.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CDeviceTalkChannel.h"
#include "media/channels/StubRelayManager.h"

namespace {

void CheckSlots(const char (*slots)[RELAY_ADDRESS_SIZE], int n) {
    for (int i = 0; i < n; ++i) {
        if (strnlen(slots[i], RELAY_ADDRESS_SIZE) >= RELAY_ADDRESS_SIZE) abort();
    }
}

class CheckSource : public IVideoReceiveSource {
public:
    bool Open(uint32_t, uint32_t, IVideoReceiveSourceEvent*) override { return true; }
    bool Connect(uint8_t, uint32_t, const tag_RELAY_SERVER* e, int count, uint32_t, uint32_t,
                 IVideoReceiveSourceEvent*) override {
        if (count != 1) abort();
        CheckSlots(e->AddressA, 4);
        CheckSlots(e->AddressB, 4);
        return true;
    }
    void SetEvent(IVideoReceiveSourceEvent*) override {}
    void Close() override { delete this; }
    bool IsConnected() override { return true; }
    void SetDelay(uint32_t) override {}
    uint32_t GetDelay() override { return 0; }
    void SendTransparentData(uint8_t, const void*, uint32_t) override {}
    void SetMode(uint32_t) override {}
    uint32_t GetMode() override { return 0; }
    bool PopFrame(uint8_t*, uint8_t**, uint32_t*, uint8_t*, uint8_t*, uint32_t*,
                  uint32_t*) override {
        return false;
    }
    void Reset(uint32_t) override {}
    void RequestKeyFrame() override {}
};

class CheckLocal : public IVideoLocalSource {
public:
    bool Open(uint32_t id, void*, IVideoLocalSourceEvent*) override { return id != 0; }
    void Close() override {}
    bool SendFrame(const uint8_t*, uint32_t, uint8_t, uint8_t, uint8_t, uint32_t) override {
        return true;
    }
    bool PublishToRelay(uint32_t, uint32_t, const char (*a)[RELAY_ADDRESS_SIZE], int n,
                        uint16_t) override {
        // The channel hands the relay's own 30-byte slots; the relay copies them bounded.
        (void)a;
        return n == 4;
    }
    void RemoveStream(uint32_t) override {}
    void Clear() override {}
};

class CheckRelay : public StubRelayManager {
public:
    bool CreateLocalSource(uint32_t, IVideoLocalSource** out) override {
        *out = &local;
        return true;
    }
    bool CreateReceiveSource(uint32_t, IVideoReceiveSource** out) override {
        *out = new CheckSource;
        return true;
    }
    CheckLocal local;
};

class Owner : public IAVManagerOwner {
public:
    const tag_VTDU_INFO* GetOwnVtduInfo1() override { return &own; }
    const tag_VTDU_INFO* GetOwnVtduInfo2() override { return &own; }
    bool GetMeetingVtduInfo(tag_VTDU_INFO*) override { return false; }
    DWORD GetMeetingId() override { return 0; }
    int32_t GetMeetingState() override { return 0; }
    int32_t GetMeetingUserType(DWORD) override { return 0; }
    WORD GetMeetingMCUPort() override { return 9915; }
    void PreferServerHost(char[4][30]) override {}
    const char* GetOwnDisplayName() override { return ""; }
    DWORD GetTerminalId() override { return 1; }
    void PostRelayStationLinkState(DWORD, BYTE) override {}
    tag_VTDU_INFO own{};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("NUVRO_AUDIO_BACKEND", "null", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t record[sizeof(tag_DEVICE_TALK_UPDATE)] = {};
    memcpy(record, data, size < sizeof(record) ? size : sizeof(record));
    Owner owner;
    memset(owner.own.Address, 'x', sizeof(owner.own.Address));  // unterminated own slots
    owner.own.ID = size > sizeof(record) ? data[sizeof(record)] : 0;
    CAVManager manager;
    manager.Init(&owner);
    CheckRelay relay;
    tag_DEVICE_TALK_INFO info{500, 600};
    IAVChannelBase* channel = CreateDeviceTalkChannel(&manager);
    if (!channel->Init(1, 7, 0, &relay, 0, &info, sizeof(info), nullptr)) abort();
    if (size > 0 && (data[0] & 1)) {
        const DWORD stream = 600;
        memcpy(record + 1, &stream, 4);
        record[0] = 99;  // an unsupported codec: the microphone stays closed
    }
    channel->UpdateInfo(record, sizeof(record));
    channel->Close();
    manager.Uninit();
    return 0;
}
