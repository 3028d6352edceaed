#pragma once
// One of the terminal's two meeting streams over its own TCP link to the meeting's MCU: the
// linked local camera's encoded frames go up through a send queue, the MCU's mixed stream
// comes down into the jitter buffer and is played at a paced rate, and the MCU's controls
// start and stop the own video, ask for key frames and turn the local camera.
//
// Threads: the UI thread calls the IAVChannelBase operations; the channel thread connects
// and receives (and asks the manager for local key frames and PTZ moves); thread manager 1
// is the send loop, 2 the playout; the linked local channel's capture threads call
// SendAudioFrame and SendVideoFrame. Close stops all of them before the common Close.

#include <atomic>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRBitrate.h"
#include "framework/runtime/ZRDataPool2.h"
#include "framework/runtime/ZRThread.h"
#include "framework/runtime/ZRThreadManager.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CMyAVChannelBase.h"
#include "media/relay/ReceiveBufferManager.h"

class IAudioPlayer;
class IVideoPlayer;

// The time limits of the MCU link. The defaults are the system's values; tests pass shorter
// ones.
struct tag_MEETING_TIMING {
    DWORD dwConnectSec = 10;        // TCP connect to one address
    DWORD dwAnswerMs = 15000;       // the MCU's answer to the hello
    DWORD dwPayloadMs = 60000;      // a payload whose header has arrived
    DWORD dwRetrySlices = 300;      // pause after a round without a link, in 10-ms slices
    DWORD dwKeepAliveMs = 10000;    // period of control 1
    DWORD dwVideoRequestMs = 3000;  // unwanted video repeats control 3 at most this often
    // TCP keep-alive of the MCU socket: idle seconds, probe interval and probe count, so a
    // half-open link ends within about half a minute.
    int iKeepIdleSec = 10;
    int iKeepIntervalSec = 5;
    int iKeepCount = 3;
};

class CMeetingChannel : public CMyAVChannelBase,
                        public ReceiveBufferManager,
                        public ZRThread,
                        public ZRThreadManagerEvent {
public:
    static constexpr uint32_t kMaxPayload = 1048576;
    static constexpr int kMaxReceiveDelay = 500;
    static constexpr DWORD kThreadSend = 1;
    static constexpr DWORD kThreadPlayout = 2;

    explicit CMeetingChannel(CAVManager* manager,
                             const tag_MEETING_TIMING& timing = tag_MEETING_TIMING());
    ~CMeetingChannel() override;

    // The kind row's constructor.
    static IAVChannelBase* Create(CAVManager* manager);

    bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
              HWND videoWindow, const void* info, int infoSize,
              IAVChannelBaseEvent* event) override;
    // Stops the threads (the socket is shut down first, so a blocked send or receive ends at
    // once), then the common Close, the players and the queue; deletes the channel.
    void Close() override;

    void SetVideoWindow(HWND hWnd) override;
    void SetNotifyWindow(HWND hWnd) override;
    void SetAudioVolume(int volume) override;
    void FitVideoToWindow() override;
    DWORD GetChannelType() override { return AV_CHANNEL_MEETING; }
    DWORD GetOwnerID() override { return m_dwOwnerId; }
    DWORD GetChannelNumber() override { return m_dwChannelNumber; }
    bool GetReceiveVideoData() override { return m_bReceiveVideo.load() != 0; }
    // Control 2 (on) or 3 (off) to the MCU.
    void SetReceiveVideoData(bool on) override;
    bool GetAudioMute() override { return m_bAudioMute.load() != 0; }
    void SetAudioMute(bool on) override { m_bAudioMute = on ? 1 : 0; }
    bool GetMeetingMute() override { return m_bMeetingMute.load() != 0; }
    void SetMeetingMute(bool on) override { m_bMeetingMute = on ? 1 : 0; }
    double GetAudioBitrate() override { return m_AudioMeter.GetBitrate(); }
    double GetVideoBitrate() override { return m_VideoMeter.GetBitrate(); }
    DWORD GetVideoCodec() override { return m_dwVideoCodec.load(); }
    DWORD GetAudioCodec() override { return m_dwAudioCodec.load(); }
    int GetVideoWidth() override;
    int GetVideoHeight() override;
    int GetFrameRate() override { return static_cast<int>(m_dwFrameRate.load()); }
    void OnTimer(int id) override;
    // Values outside 0..500 become 500.
    int GetReceiveDelay() override { return static_cast<int>(GetDelay()); }
    void SetReceiveDelay(int ms) override;
    bool IsVideoLost() override;
    bool SaveSnapshot(const char* path) override;
    // The manager links a (new) local channel to this stream: its frames come from another
    // encoder, so sending waits for a key frame again.
    void RequestKeyFrame() override { m_bWaitKeyFrame = 1; }

    // Capture threads. One encoded frame to the MCU; queued only while started and
    // connected, video only while the MCU asked for it and from a key frame on. Whether it
    // was queued.
    virtual bool SendAudioFrame(DWORD codec, const BYTE* data, int length, DWORD timestamp);
    virtual bool SendVideoFrame(DWORD codec, const BYTE* data, int length, int key,
                                int frameRate, DWORD timestamp);
    virtual bool CreateVideoPlayer();
    virtual void DestroyVideoPlayer();
    virtual bool CreateAudioPlayer();
    virtual void DestroyAudioPlayer();
    virtual void DrawSplitVideo(const BYTE* picture, int length, int16_t width, int16_t height,
                                int format, DWORD timestamp) {
        RenderSplitVideo(picture, length, width, height, format, timestamp);
    }

    // Any thread. Whether the MCU link is up, and its address.
    bool IsConnected() const { return m_bConnected.load() != 0; }
    DWORD GetConnectedAddress() const { return m_dwConnectedIP.load(); }
    uint32_t GetQueuedCount() { return m_SendQueue.GetCount(); }

protected:
    void Run() override;
    void OnThreadRun(DWORD param) override;

private:
    // Channel thread. 0 when the hello was accepted, else the error code of the step.
    int Connect(DWORD ip, WORD port);
    void ReceiveLoop();
    void HandleControl(uint16_t code, const BYTE* payload, uint32_t length);
    // Channel thread, before a new link is marked connected: the own video waits for this
    // link's control 2 and then for a key frame; frames queued for the old link are dropped.
    void BeginLink();
    void LinkLost();
    void TurnOnKeepAlive();
    // Any thread. The status text of a link event with the current address and port.
    void ReportLink(DWORD event, DWORD ip, DWORD value);
    // A control packet (flags 0, timestamp 0) to the send queue.
    void QueueControl(uint16_t code, const void* data, uint32_t length);
    bool QueueFrame(uint8_t type, uint8_t flags, uint16_t seq, DWORD timestamp,
                    const BYTE* data, int length);
    void SendLoop();
    void PlayoutLoop();
    bool SendBytes(const uint8_t* data, size_t length);

    const tag_MEETING_TIMING m_Timing;

    std::atomic<IAudioPlayer*> m_pAudioPlayer{nullptr};
    std::atomic<IVideoPlayer*> m_pVideoPlayer{nullptr};
    std::atomic<DWORD> m_dwVideoCodec{6};
    std::atomic<DWORD> m_dwAudioCodec{17};
    std::atomic<DWORD> m_dwFrameRate{0};
    std::atomic<DWORD> m_dwFrameCounter{0};
    std::atomic<HWND> m_hVideoWnd{0};
    ZRBitrate m_VideoMeter;
    ZRBitrate m_AudioMeter;
    DWORD m_dwOwnerId = 0;
    DWORD m_dwChannelNumber = 0;
    DWORD m_dwOwnUserId = 0;
    DWORD m_dwCameraNumber = 0;
    DWORD m_dwOwnMemberId = 0;
    DWORD m_dwStreamKey = 0;
    std::atomic<uint8_t> m_bAudioMute{0};
    std::atomic<uint8_t> m_bMeetingMute{0};
    std::atomic<uint8_t> m_bReceiveVideo{0};
    std::atomic<DWORD> m_dwLastFrame{0};
    ZRTcpSocket m_Socket;
    DWORD m_McuIP[4] = {};
    std::atomic<DWORD> m_dwConnectedIP{0};
    std::atomic<WORD> m_usPort{0};
    std::atomic<uint8_t> m_bStopped{1};
    std::atomic<uint8_t> m_bConnected{0};
    ZRThreadManager m_SendThread;
    ZRThreadManager m_PlayoutThread;
    ZRDataPool2 m_SendQueue;
    std::atomic<uint16_t> m_usVideoSeq{0};
    std::atomic<uint16_t> m_usAudioSeq{0};
    std::atomic<uint8_t> m_bSendVideo{0};
    std::atomic<uint8_t> m_bVideoWanted{1};
    std::atomic<DWORD> m_dwLastVideoRequest{0};
    std::atomic<uint8_t> m_bWaitKeyFrame{1};
    // Counts the links begun; the send loop drops a frame popped under an older count.
    std::atomic<uint32_t> m_dwLinkEpoch{0};
    std::atomic<DWORD> m_dwLastLostReport{0};
    // One frame at a time checks the link, takes its sequence number and queue place; a new
    // link begins under it.
    ZRCritSec m_FrameLock;
};
