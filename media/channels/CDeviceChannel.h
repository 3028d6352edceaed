#pragma once
// A device channel shows one camera channel of a device the management server delivered
// (tag_DEVICE_CHANNEL_INFO, 304 bytes); a user channel (CUserChannel.h) shows the stream
// another terminal publishes. Both pull the stream through a receive source of the built-in
// relay from the short list RelayList.h builds, draw video with a decoding player into the
// window, mix or play audio, feed the record sinks, send PTZ and opaque commands up the
// source and turn the source's link events into status texts.
//
// Threads: OnReceiveFrame and OnReceiveSourceEvent run on the receive source's threads while
// the UI thread calls everything else. The source and players are swapped only on the UI
// thread while no frame can arrive (the source is closed first); the mute and receive-video
// bytes and the ticks are single values written by one side and read by the other.

#include <atomic>
#include <cstdint>

#include "framework/runtime/ZRBitrate.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CMyAVChannelBase.h"
#include "media/relay/IVideoReceiveSource.h"

class IAudioPlayer;
class IVideoMCUManager;
class IVideoPlayer;

class CDeviceChannel : public CMyAVChannelBase, public IVideoReceiveSourceEvent {
public:
    // Receive delay the source is opened with, and the silence after which mode 1 is asked
    // again, the lost-video limit, the spacing of audio-only requests (ms).
    static constexpr uint32_t kReceiveDelayMs = 100;
    static constexpr DWORD kVideoAgainMs = 1000;
    static constexpr DWORD kVideoLostMs = 30000;
    static constexpr DWORD kModeRequestMs = 100;

    explicit CDeviceChannel(CAVManager* manager);
    ~CDeviceChannel() override;

    // False unless size is 304; otherwise true whatever the player, mixer and source do.
    bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
              HWND videoWindow, const void* info, int infoSize,
              IAVChannelBaseEvent* event) override;
    // Closes the source and players, then the common part, then deletes the channel.
    void Close() override;
    void UpdateInfo(const void* info, int size) override;
    void SetVideoWindow(HWND hWnd) override;
    void FitVideoToWindow() override;
    void SetNotifyWindow(HWND hWnd) override;
    void SetAudioVolume(int volume) override;
    void PTZControl(DWORD command, DWORD param) override;
    void SetPTZSpeed(BYTE speed) override;
    void SendCommand(int type, const void* data, int len) override;
    DWORD GetChannelType() override { return AV_CHANNEL_DEVICE; }
    DWORD GetOwnerID() override { return m_dwOwnerID; }
    DWORD GetChannelNumber() override { return m_dwChannelNumber; }
    bool GetReceiveVideoData() override { return m_bReceiveVideo.load() != 0; }
    void SetReceiveVideoData(bool on) override;
    bool GetAudioMute() override { return m_bAudioMute.load() != 0; }
    void SetAudioMute(bool on) override { m_bAudioMute.store(on ? 1 : 0); }
    bool GetMeetingMute() override { return m_bMeetingMute.load() != 0; }
    void SetMeetingMute(bool on) override { m_bMeetingMute.store(on ? 1 : 0); }
    double GetAudioBitrate() override { return m_AudioMeter.GetBitrate(); }
    double GetVideoBitrate() override { return m_VideoMeter.GetBitrate(); }
    // Any thread. Video frames the player's hand-off dropped because its decoding fell
    // behind (the frames waiting and those up to the next key frame).
    DWORD GetDroppedVideoFrames() const { return m_dwDroppedVideo.load(); }
    DWORD GetVideoCodec() override { return m_dwVideoCodec.load(); }
    DWORD GetAudioCodec() override { return m_dwAudioCodec.load(); }
    int GetVideoWidth() override;
    int GetVideoHeight() override;
    int GetFrameRate() override { return static_cast<int>(m_dwFrameRate.load()); }
    void OnTimer(int id) override;
    bool IsVideoLost() override;
    int GetReceiveDelay() override;
    void SetReceiveDelay(int ms) override;
    void RequestKeyFrame() override;
    // The player's own answer: false without a player or when it wrote nothing.
    bool SaveSnapshot(const char* path) override;

    void DrawSplitVideo(const BYTE* picture, int length, int16_t width, int16_t height,
                        int format, DWORD timestamp) {
        RenderSplitVideo(picture, length, width, height, format, timestamp);
    }
    bool CreateVideoPlayer();
    bool CreateAudioPlayer();
    void DestroyVideoPlayer();
    void DestroyAudioPlayer();
    bool OpenReceiveSource();
    void CloseReceiveSource();

    bool OnReceiveFrame(const uint8_t* payload, uint32_t length, uint8_t payloadType,
                        uint8_t key, uint8_t frameRate, uint32_t timestamp) override;
    void OnReceiveSourceEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value,
                              uint32_t reserved) override;
    // Shows the stream's first key frame at once (decoded, not counted, not recorded); it
    // plays again at its time through OnReceiveFrame.
    void OnFirstKeyFrame(const uint8_t* payload, uint32_t length, uint8_t payloadType,
                         uint32_t timestamp) override;

    // Tests: the clock the ticks are taken from (GetTickCount by default).
    void SetClock(DWORD (*clock)()) { m_pClock = clock ? clock : &GetTickCountClock; }
    const tag_DEVICE_CHANNEL_INFO& GetInfo() const { return m_Info; }

protected:
    // The entries Connect is given (at most 2) and their count; 0 when none can be built.
    virtual int BuildRelayList(const tag_VTDU_INFO& own1, const tag_VTDU_INFO& own2,
                               tag_RELAY_SERVER out[2]);
    virtual DWORD ConnectStreamID() const { return m_Info.StreamID; }
    // Whether the source is asked for its mode once connected.
    virtual bool SetsModeOnConnect() const { return true; }
    // The part of Init both kinds share after the record is kept.
    void KeepInit(DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay, HWND videoWindow,
                  IAVChannelBaseEvent* event);
    DWORD Now() const { return m_pClock(); }

    std::atomic<BYTE> m_bAudioMute{1};
    std::atomic<BYTE> m_bReceiveVideo{1};

private:
    static DWORD GetTickCountClock();
    // A zero tick or one in the future becomes now; answers the ms since it.
    DWORD Since(std::atomic<DWORD>& tick, DWORD now);

    IVideoMCUManager* m_pRelay = nullptr;
    std::atomic<IVideoReceiveSource*> m_pSource{nullptr};
    std::atomic<IAudioPlayer*> m_pAudioPlayer{nullptr};
    std::atomic<IVideoPlayer*> m_pVideoPlayer{nullptr};
    std::atomic<DWORD> m_dwVideoCodec{6};
    std::atomic<DWORD> m_dwAudioCodec{17};
    std::atomic<DWORD> m_dwFrameRate{0};
    std::atomic<DWORD> m_dwFrameCounter{0};
    HWND m_hVideoWnd = 0;
    HWND m_hLevelWnd = 0;
    tag_DEVICE_CHANNEL_INFO m_Info{};
    ZRBitrate m_VideoMeter;
    ZRBitrate m_AudioMeter;
    std::atomic<DWORD> m_dwDroppedVideo{0};
    DWORD m_dwOwnerID = 0;
    DWORD m_dwChannelNumber = 0;
    std::atomic<BYTE> m_bMeetingMute{1};
    std::atomic<DWORD> m_dwLastModeRequest{0};
    std::atomic<DWORD> m_dwLastFrame{0};
    std::atomic<DWORD> m_dwLastVideo{0};
    DWORD (*m_pClock)() = &GetTickCountClock;
};

// The kind table's constructor of kind 1.
IAVChannelBase* NewDeviceChannel(CAVManager* manager);
