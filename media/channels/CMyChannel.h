#pragma once
// The local capture channel: the terminal's own camera (0..6), its screen (7) or its
// broadcast microphone (100). It opens the capture devices from the capture settings,
// previews in its window, publishes the encoded frames through a local source of the
// built-in relay to the terminal's two relays (and the meeting's relay during a meeting),
// feeds the record sinks and a linked meeting channel, and obeys what subscribers send back:
// key-frame requests, PTZ commands and speed, and remote input for the screen (only while
// [video_7] AllowRemoteControl is set).
//
// Threads: capture callbacks on the media library's threads, subscriber callbacks on the
// relay's threads, everything else on the UI thread. The video capture is swapped under the
// capture lock and released outside it, so a subscriber callback never uses a released
// capture; the meeting lock guards the linked meeting channel. Close stops the captures and
// the source before the common part.

#include <atomic>
#include <cstdint>

#include "framework/runtime/ZRBitrate.h"
#include "framework/runtime/ZRCritSec.h"
#include "libs/mevik/audio/IAudioCaptureEvent.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "media/channels/AVChannelKinds.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CMyAVChannelBase.h"
#include "media/relay/IVideoLocalSource.h"

class IAudioCapture;
class IAudioEncoder;
class IAudioEngine;
class CMeetingChannel;

class CMyChannel : public CMyAVChannelBase,
                   public IVideoCaptureEvent,
                   public IAudioCaptureEvent,
                   public IVideoLocalSourceEvent,
                   public ILocalChannelLink {
public:
    static constexpr DWORD kScreenChannel = 7;
    static constexpr DWORD kBroadcastChannel = 100;
    static constexpr DWORD kLevelIntervalMs = 300;
    static constexpr DWORD kWatchdogMs = 10000;
    static constexpr int kEncodedAudioBytes = 1024;
    static constexpr int kNetworkCameraKind = 1;
    static constexpr int kScreenKind = 3;

    explicit CMyChannel(CAVManager* manager);
    ~CMyChannel() override;

    // False unless size is 348; otherwise true whatever source and captures do.
    bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
              HWND videoWindow, const void* info, int infoSize,
              IAVChannelBaseEvent* event) override;
    void Close() override;
    void SetVideoWindow(HWND hWnd) override;
    void FitVideoToWindow() override;
    void SetNotifyWindow(HWND hWnd) override;
    void RestartVideoCapture() override;
    void RestartAudioCapture() override;
    void PTZControl(DWORD command, DWORD param) override;
    void SetPTZSpeed(BYTE speed) override { m_byPTZSpeed.store(speed); }
    void RequestKeyFrame() override;
    // The capture's own answer: false without capture or when it wrote nothing.
    bool SaveSnapshot(const char* path) override;
    void ShowVideoAdjustDialog() override;
    void ShowVideoInputDialog() override;
    void ToggleVideoFlip() override;
    int GetVideoWidth() override;
    int GetVideoHeight() override;
    DWORD GetChannelType() override { return AV_CHANNEL_MY; }
    DWORD GetOwnerID() override { return 0; }
    DWORD GetChannelNumber() override { return m_dwChannelNumber; }
    DWORD GetVideoCodec() override { return m_dwVideoCodec.load(); }
    DWORD GetAudioCodec() override { return m_dwAudioCodec.load(); }
    int GetFrameRate() override { return static_cast<int>(m_dwFrameRate.load()); }
    bool GetAudioMute() override { return m_bAudioMute.load() != 0; }
    void SetAudioMute(bool on) override { m_bAudioMute.store(on ? 1 : 0); }
    bool GetMeetingMute() override { return m_bMeetingMute.load() != 0; }
    void SetMeetingMute(bool on) override { m_bMeetingMute.store(on ? 1 : 0); }
    double GetAudioBitrate() override { return m_AudioMeter.GetBitrate(); }
    double GetVideoBitrate() override { return m_VideoMeter.GetBitrate(); }
    bool GetReceiveVideoData() override { return true; }
    void OnTimer(int id) override;

    // ILocalChannelLink: returns only when no frame is still being handed to the old one.
    void SetMeetingChannel(IAVChannelBase* meeting) override;
    IAVChannelBase* GetMeetingChannel() override;

    void OnVideoCaptured(const void* picture, int length, int width, int height, int format,
                         DWORD timestamp) override;
    void OnVideoEncoded(const void* data, int length, int key, int width, int height,
                        int codec, DWORD timestamp) override;
    void OnVideoCaptureNotify(int, int) override {}
    void OnAudioCaptured(int reserved, const void* pcm, int length, int level) override;
    void OnAudioEncoded(const void* data, int length, int codec, int level) override;

    void OnLocalSourceEvent(void* context, uint32_t code, uint32_t ip, uint16_t port,
                            uint32_t value, uint32_t reserved) override;
    void OnReceiversChanged(void* context, bool any) override;
    void OnKeyFrameRequest(void* context) override;
    void OnTransparentData(void* context, uint8_t type, const uint8_t* data,
                           uint32_t length) override;

    // Tests: the clock the ticks are taken from (GetTickCount by default).
    void SetClock(DWORD (*clock)());
    int GetCaptureKind() const { return m_iCaptureKind.load(); }
    bool HasVideoCapture();

private:
    static DWORD GetTickCountClock();
    DWORD Now() const { return m_pClock.load()(); }
    bool UsesEngineMicrophone() const {
        return m_dwChannelNumber == 0 || m_dwChannelNumber == kBroadcastChannel;
    }
    IAudioEngine* Engine() const;
    void OpenLocalSource();
    void CloseLocalSource();
    bool OpenVideoCapture();
    bool OpenAudioCapture();
    void ReleaseVideoCapture();
    void ReleaseAudioCapture();
    void ReleaseAudioEncoder();
    void StopEngineMicrophone();
    void SendAudio(const BYTE* data, int length, DWORD codec);
    void PostLevel(int level);

    DWORD m_dwMode = 0;
    IVideoMCUManager* m_pRelay = nullptr;
    IVideoLocalSource* m_pLocalSource = nullptr;
    ZRCritSec m_CaptureLock;  // the video capture pointer, for subscriber callbacks
    IVideoCapture* m_pVideoCapture = nullptr;
    IAudioCapture* m_pAudioCapture = nullptr;
    IAudioEncoder* m_pAudioEncoder = nullptr;
    std::atomic<DWORD> m_dwVideoCodec{6};
    std::atomic<DWORD> m_dwAudioCodec{17};
    std::atomic<DWORD> m_dwFrameRate{0};
    std::atomic<DWORD> m_dwFrameCounter{0};
    DWORD m_dwChannelNumber = 0;
    DWORD m_dwStreamID = 0;
    tag_VTDU_INFO m_Vtdu[2]{};
    HWND m_hVideoWnd = 0;
    std::atomic<HWND> m_hLevelWnd{0};
    ZRBitrate m_VideoMeter;
    ZRBitrate m_AudioMeter;
    std::atomic<int> m_iCaptureKind{0};
    std::atomic<BYTE> m_byPTZSpeed{50};
    std::atomic<BYTE> m_bAutoScan{0};
    std::atomic<BYTE> m_bAudioMute{0};
    std::atomic<BYTE> m_bMeetingMute{0};
    std::atomic<DWORD> m_dwLastFrame{0};
    std::atomic<DWORD> m_dwLastLevel{0};
    ZRCritSec m_MeetingLock;
    IAVChannelBase* m_pMeetingChannel = nullptr;
    CMeetingChannel* m_pMeetingSink = nullptr;
    std::atomic<DWORD (*)()> m_pClock{&GetTickCountClock};
};

// The kind table's constructor of kind 2.
IAVChannelBase* NewMyChannel(CAVManager* manager);
