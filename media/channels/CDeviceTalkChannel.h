#pragma once
// The device talk channel (kind 8): two-way audio with one device. The own microphone is
// published under LocalStreamID, the device's audio is pulled under DeviceStreamID, both
// through the relays of the talk reply handed to UpdateInfo. It has no video and records
// nothing.
//
// Threads: the UI thread calls the channel; frames arrive on the receive source's delivery
// thread and on the capture's thread; the sink is used under the sink lock; mutes are atomic.

#include <atomic>

#include "cms/CMSRelayRecords.h"
#include "libs/mevik/audio/IAudioCaptureEvent.h"
#include "media/channels/CMyAVChannelBase.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/relay/IVideoReceiveSource.h"

class IAudioCapture;
class IAudioPlayer;

class CDeviceTalkChannel : public CMyAVChannelBase,
                           public IVideoReceiveSourceEvent,
                           public IAudioCaptureEvent,
                           public IVideoLocalSourceEvent {
public:
    static constexpr DWORD kReceiveDelayMs = 100;

    explicit CDeviceTalkChannel(CAVManager* manager);
    ~CDeviceTalkChannel() override;

    // Mode 1 with a tag_DEVICE_TALK_INFO whose ids are both nonzero; nothing starts.
    bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
              HWND videoWindow, const void* info, int infoSize,
              IAVChannelBaseEvent* event) override;
    // Stops the capture, the receive source and the local source first, then the common
    // part; the local source is destroyed so that a new talk can register it again. Deletes.
    void Close() override;
    // A tag_DEVICE_TALK_UPDATE (261 bytes): keeps codec and relays; starts the media when
    // its DeviceStreamID is the Init one.
    void UpdateInfo(const void* info, int size) override;
    void SendCommand(int type, const void* data, int length) override;
    void SetReceiveDelay(int ms) override;
    int GetReceiveDelay() override;
    void RequestKeyFrame() override;
    void SetNotifyWindow(HWND hWnd) override;
    void SetVideoWindow(HWND hWnd) override { m_hVideoWnd.store(hWnd); }
    void SetAudioVolume(int volume) override;
    DWORD GetChannelType() override { return 8; }
    DWORD GetOwnerID() override { return m_dwDeviceId; }
    DWORD GetChannelNumber() override { return m_dwChannelNumber; }
    DWORD GetAudioCodec() override { return m_dwReceivedCodec.load(); }
    bool GetAudioMute() override { return m_bAudioMute.load() != 0; }
    void SetAudioMute(bool on) override { m_bAudioMute.store(on ? 1 : 0); }
    bool GetMeetingMute() override { return m_bMeetingMute.load() != 0; }
    void SetMeetingMute(bool on) override { m_bMeetingMute.store(on ? 1 : 0); }
    int GetFrameRate() override { return 25; }

    bool CreateAudioPlayer();
    void DestroyAudioPlayer();
    bool OpenReceiveSource();
    void CloseReceiveSource();

    // Whether the media were started (a matching update arrived).
    bool IsStarted() const { return m_bStarted.load(); }
    // The device codec of the last update.
    int GetDeviceCodec() const { return m_cDeviceCodec.load(); }
    // The relay addresses as kept (after the management server's host was moved forward).
    tag_VTDU_ADDRESS GetRelay(int index) const { return m_Relays[index & 1]; }

    bool OnReceiveFrame(const uint8_t* payload, uint32_t length, uint8_t payloadType,
                        uint8_t key, uint8_t frameRate, uint32_t timestamp) override;
    void OnReceiveSourceEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value,
                              uint32_t reserved) override;
    void OnAudioCaptured(int, const void*, int, int) override {}
    void OnAudioEncoded(const void* data, int length, int codec, int level) override;
    void OnLocalSourceEvent(void* context, uint32_t code, uint32_t ip, uint16_t port,
                            uint32_t value, uint32_t reserved) override;
    void OnReceiversChanged(void*, bool) override {}
    void OnKeyFrameRequest(void*) override {}
    void OnTransparentData(void*, uint8_t, const uint8_t*, uint32_t) override {}

private:
    void OpenLocalSource();
    void CloseLocalSource();
    void StartMicrophone();
    void StopMicrophone();

    IVideoMCUManager* m_pRelay = nullptr;
    std::atomic<IVideoReceiveSource*> m_pReceiveSource{nullptr};
    std::atomic<IVideoLocalSource*> m_pLocalSource{nullptr};
    std::atomic<IAudioCapture*> m_pAudioCapture{nullptr};
    std::atomic<IAudioPlayer*> m_pAudioPlayer{nullptr};
    std::atomic<DWORD> m_dwReceivedCodec{17};
    std::atomic<int> m_cDeviceCodec{0};
    std::atomic<HWND> m_hVideoWnd{0};
    std::atomic<HWND> m_hNotify{0};
    DWORD m_dwDeviceId = 0;
    DWORD m_dwChannelNumber = 0;
    std::atomic<uint8_t> m_bAudioMute{0};
    std::atomic<uint8_t> m_bMeetingMute{0};
    DWORD m_dwLocalStreamId = 0;
    DWORD m_dwDeviceStreamId = 0;
    tag_VTDU_ADDRESS m_Relays[2] = {};
    static constexpr DWORD kModeRequestMs = 100;
    std::atomic<DWORD> m_dwModeRequestTick{0};
    std::atomic<DWORD> m_dwLastFrame{0};
    std::atomic<bool> m_bStarted{false};
};

// The kind table's constructor for kind 8.
IAVChannelBase* CreateDeviceTalkChannel(CAVManager* manager);
