#pragma once
// The relay-station channel (kind 7): one TCP link to a radio relay station. It logs in with
// a 20-byte record, keeps the link alive, plays the station's audio (a player when one is
// created, else the mixer), sends the own microphone while a call or broadcast runs, and
// queues the operator's framed commands. Link state goes to the notify window
// (kRelayStationStateMessage) and, through the manager's owner, to the station's status byte.
//
// Threads: the receive loop (ZRThread) runs the link; the send loop (ZRThreadManager) drains
// the queue; the capture's thread queues audio; the UI thread calls the rest. State and flags
// are atomic words; the queue is locked; the player is used under its own lock.

#include <atomic>
#include <mutex>

#include "cms/CMSRelayRecords.h"
#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRBitrate.h"
#include "framework/runtime/ZRDataPool2.h"
#include "framework/runtime/ZRThread.h"
#include "framework/runtime/ZRThreadManager.h"
#include "libs/mevik/audio/IAudioCaptureEvent.h"
#include "media/channels/CMyAVChannelBase.h"
#include "media/channels/ZJTMessageReader.h"

class IAudioCapture;
class IAudioPlayer;

// Posted to the notify window: wParam 0 = new state in lParam (0 disconnected, 1 connecting,
// 2 logged in), wParam 1 = an error code in lParam (see ZJT_ERROR).
constexpr UINT kRelayStationStateMessage = 9914;

enum ZJT_ERROR : DWORD {
    ZJT_ERROR_REFUSED = 16,          // connect failed early
    ZJT_ERROR_LINK_LOST = 18,
    ZJT_ERROR_CONNECT_TIMEOUT = 20,  // connect failed late
    ZJT_ERROR_NO_ADDRESS = 102,
    ZJT_ERROR_NO_PORT = 103,
    ZJT_ERROR_LOGIN_NOT_SENT = 106,
    ZJT_ERROR_NO_ANSWER = 107,
    ZJT_ERROR_LOGIN_REFUSED = 108,
};

enum ZJT_COMMAND : DWORD {
    ZJT_CMD_KEEPALIVE = 1,
    ZJT_CMD_CALL = 1003,             // {u8 group, u32 id}; starts the microphone
    ZJT_CMD_HANGUP = 1004,           // stops the microphone
    ZJT_CMD_TEXT = 1005,             // {u8 group, u32 id, u8 length, text}
    ZJT_CMD_ALARM = 1006,            // {u32 group id}
    ZJT_CMD_AUDIO = 1007,            // one codec-18 frame; param = own terminal id when sent
    ZJT_CMD_STUN = 1008,             // {u32 terminal id}
    ZJT_CMD_REVIVE = 1009,           // {u32 terminal id}
    ZJT_CMD_BROADCAST_START = 1011,  // starts the microphone
    ZJT_CMD_BROADCAST_STOP = 1012,   // stops the microphone
};

// The limits of the link. The defaults are the system's values; tests pass shorter ones.
struct tag_ZJT_TIMING {
    DWORD dwConnectSec = 10;     // the TCP connect
    DWORD dwEarlyFailMs = 9500;  // a connect failing sooner is "refused" (16), later 20
    DWORD dwAnswerMs = 15000;    // the 12-byte login answer
    DWORD dwReadMs = 60000;      // each header and payload once logged in
    DWORD dwRetryMs = 100;       // after every failure
    DWORD dwKeepAliveMs = 10000; // a keep-alive goes when more than this passed
    DWORD dwIdleMs = 10;         // the send loop's sleep with nothing queued
    DWORD dwPassMs = 100;        // the send loop's sleep outside the logged-in state
};

// Any thread. The limits sessions created from now on use.
void SetZJTTiming(const tag_ZJT_TIMING& timing);
tag_ZJT_TIMING GetZJTTiming();

// The login tag: "data\nuvro.ini" [RelayStation] LoginTag, default "wzqk452", at most 7
// characters (longer values are cut). out holds 8 bytes, NUL-padded.
void ReadRelayStationLoginTag(char out[8]);

class CZJTSession : public ZRThread,
                    public CMyAVChannelBase,
                    public IAudioCaptureEvent,
                    public ZRThreadManagerEvent,
                    private IZJTMessageLink {
public:
    static constexpr int kLoginBytes = 20;
    static constexpr int kAnswerBytes = 12;
    static constexpr int kFrameBytes = 160;  // a received frame a player takes
    static constexpr DWORD kAudioCodec = 18;

    explicit CZJTSession(CAVManager* manager);

    // info: the station's tag_VTDU_ADDRESS (Address[0] and Port are used). False unless
    // infoSize is 128 or when the receive loop cannot start.
    bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
              HWND videoWindow, const void* info, int infoSize,
              IAVChannelBaseEvent* event) override;
    // Stops the loops, the capture and the player first, then the common part; deletes.
    void Close() override;
    // 1003/1011 restart the microphone and start sending, 1004/1012 stop it; every command
    // is queued as given (param 0) while logged in, else dropped.
    void SendCommand(int command, const void* data, int length) override;
    void SetNotifyWindow(HWND hWnd) override;
    void SetVideoWindow(HWND hWnd) override { m_hVideoWnd.store(hWnd); }
    void SetAudioVolume(int volume) override;
    DWORD GetChannelType() override { return 7; }
    DWORD GetOwnerID() override { return m_dwStationId; }
    DWORD GetChannelNumber() override { return m_dwChannelNumber; }
    DWORD GetAudioCodec() override { return m_dwAudioCodec; }
    bool GetAudioMute() override { return m_bAudioMute.load() != 0; }
    void SetAudioMute(bool on) override { m_bAudioMute.store(on ? 1 : 0); }
    bool GetMeetingMute() override { return m_bMeetingMute.load() != 0; }
    void SetMeetingMute(bool on) override { m_bMeetingMute.store(on ? 1 : 0); }
    double GetAudioBitrate() override { return m_AudioMeter.GetBitrate(); }
    bool GetReceiveVideoData() override { return true; }
    void OnTimer(int) override { m_dwTimerTick.store(GetTickCountNow()); }

    // A player for the station's 160-byte frames (otherwise they go to the mixer).
    bool CreateAudioPlayer();
    void DestroyAudioPlayer();

    // Any thread. 0 disconnected, 1 connecting, 2 logged in.
    DWORD GetLinkState() const { return m_dwState.load(); }
    bool IsSendingAudio() const { return m_bSendingAudio.load() != 0; }

    void OnAudioCaptured(int, const void*, int, int) override {}
    void OnAudioEncoded(const void* data, int length, int codec, int level) override;

    ~CZJTSession() override;

protected:
    void Run() override;                      // the receive loop
    void OnThreadRun(DWORD param) override;   // the send loop

private:
    static DWORD GetTickCountNow();
    void SetState(DWORD state);
    void PostState(WPARAM kind, LPARAM value);
    DWORD Login();
    // The receive loop's reads for ReadZJTMessages.
    bool ReadHeader(BYTE* head) override;
    bool ReadPayload(BYTE* buf, DWORD length) override;
    bool DropPayload(DWORD length) override;
    bool IsStopRequested() override { return m_bStopped.load() != 0; }
    void OnMessageHeader() override;
    void OnStationAudio(const BYTE* data, DWORD length) override;
    void Queue(DWORD command, DWORD param, const void* data, int length);
    bool SendQueued(const uint8_t* block);
    void StartMicrophone();
    void StopMicrophone();
    bool SleepUnlessStopped(DWORD ms);

    std::atomic<uint8_t> m_bStopped{1};
    ZRThreadManager m_SendLoop;
    ZRTcpSocket m_Socket;
    std::atomic<DWORD> m_dwState{0};
    DWORD m_dwMode = 0;
    std::mutex m_CaptureLock;  // the capture pointer (UI thread and Close)
    IAudioCapture* m_pAudioCapture = nullptr;
    DWORD m_dwAudioCodec = kAudioCodec;
    DWORD m_dwStationId = 0;
    DWORD m_dwChannelNumber = 0;
    std::atomic<HWND> m_hVideoWnd{0};
    std::atomic<HWND> m_hStateWnd{0};
    UINT m_uNotifyMessage = kRelayStationStateMessage;
    ZRBitrate m_AudioMeter;
    std::atomic<uint8_t> m_bSendingAudio{0};
    std::atomic<uint8_t> m_bAudioMute{0};
    std::atomic<uint8_t> m_bMeetingMute{0};
    std::atomic<DWORD> m_dwTimerTick{0};
    std::atomic<DWORD> m_dwKeepAliveTick{0};
    std::atomic<DWORD> m_dwLastReceiveTick{0};
    tag_VTDU_ADDRESS m_StationAddress{};
    ZRDataPool2 m_SendQueue;

    tag_ZJT_TIMING m_Timing;
    char m_szLoginTag[8] = {};
    std::mutex m_PlayerLock;
    IAudioPlayer* m_pAudioPlayer = nullptr;
    BYTE m_Payload[kMaxAudioFrameBytes];
};

// The kind table's constructor for kind 7.
IAVChannelBase* CreateZJTSession(CAVManager* manager);
