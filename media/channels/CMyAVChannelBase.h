#pragma once
// The common part of every channel kind: the showing window's event sink, the two record
// sinks of a running recording, split-screen rendering of one raw picture across up to 32
// windows, and decoding of received audio into the shared audio engine's mixer with a
// throttled level message to the notify window. Every operation a kind does not override
// answers as a channel with nothing open does (false, 0, 0.0, codecs 6 and 17).
//
// Close contract for the kinds: the common Close releases the record sinks, the split
// players and buffer, the audio decoder and the mixer input. A kind's Close first stops
// everything that delivers frames (threads, relay sources, capture), then calls the common
// Close, then deletes itself; frames must never arrive while or after the common Close runs.
//
// Threads: receive, capture and MCU threads deliver frames (DecodeAudio, WriteMixer,
// RecordAudioFrame, RecordVideoFrame, RenderSplitVideo) while the UI thread sets sinks,
// windows and record streams. The sink lock guards every call into the event sink, the
// record lock the record sinks, the split lock the split players and buffer; no two of them
// are ever held at once. The level message is posted, never sent.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/runtime/ZRCritSec.h"
#include "media/channels/api/IAVChannelBase.h"
#include "platform/Win32Types.h"

class CAVManager;
class IAudioDecoder;
class IVideoPlayer;

// The message a channel posts to its notify window with the level (0..32768) in lParam.
constexpr UINT WM_CHANNEL_AUDIO_LEVEL = 9912;

struct tag_SPLIT_RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CMyAVChannelBase : public IAVChannelBase {
public:
    static constexpr int kMaxSplitWindows = 32;
    // Room for one picture of up to 1920 x 1440 in YUV 4:2:0.
    static constexpr size_t kSplitBufferBytes = 4147200;
    // Received audio frames longer than this are dropped.
    static constexpr int kMaxAudioFrameBytes = 1280;
    // The largest decode of an accepted frame: Speex UWB gives 1280 bytes of PCM for every
    // 37-byte frame, the most PCM per coded byte of any codec.
    static constexpr int kPcmBufferBytes = kMaxAudioFrameBytes / 37 * 1280;
    static constexpr DWORD kLevelIntervalMs = 50;

    // manager: borrowed, may be null (then no mixer and no owner queries).
    explicit CMyAVChannelBase(CAVManager* manager);
    ~CMyAVChannelBase() override;

    bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
              HWND videoWindow, const void* info, int infoSize,
              IAVChannelBaseEvent* event) override;
    // The common part only; see the contract above. Does not delete.
    void Close() override;
    void SetVideoWindow(HWND) override {}
    // Also the target of the level messages.
    void SetNotifyWindow(HWND hWnd) override { m_hNotifyWnd.store(hWnd); }
    // UI thread. Under the sink lock; null detaches.
    void SetEvent(IAVChannelBaseEvent* event) override;
    void UpdateInfo(const void*, int) override {}
    void SetAudioVolume(int) override {}
    void RestartVideoCapture() override {}
    void RestartAudioCapture() override {}
    void PTZControl(DWORD, DWORD) override {}
    void SetPTZSpeed(BYTE) override {}
    void FitVideoToWindow() override {}
    DWORD GetChannelType() override { return 0; }
    DWORD GetOwnerID() override { return 0; }
    DWORD GetChannelNumber() override { return 0; }
    bool GetReceiveVideoData() override { return false; }
    void SetReceiveVideoData(bool) override {}
    bool GetAudioMute() override { return false; }
    void SetAudioMute(bool) override {}
    bool GetMeetingMute() override { return false; }
    void SetMeetingMute(bool) override {}
    double GetAudioBitrate() override { return 0.0; }
    double GetVideoBitrate() override { return 0.0; }
    DWORD GetVideoCodec() override { return 6; }
    DWORD GetAudioCodec() override { return 17; }
    int GetVideoWidth() override { return 0; }
    int GetVideoHeight() override { return 0; }
    int GetFrameRate() override { return 0; }
    void OnTimer(int) override {}
    void ShowVideoAdjustDialog() override {}
    void ShowVideoInputDialog() override {}
    void ToggleVideoFlip() override {}
    int GetReceiveDelay() override { return 0; }
    void SetReceiveDelay(int) override {}
    void SendCommand(int, const void*, int) override {}
    // Taken only while an event sink is set (a stream that is not taken is closed at once):
    // the title record goes first, then a key frame is asked for.
    void StartVideoRecord(IAVMediaStream* stream) override;
    void StopVideoRecord() override;
    void StartAudioRecord(IAVMediaStream* stream) override;
    void StopAudioRecord() override;
    bool IsVideoLost() override { return false; }
    // False unless reserved is 0 and count is 2..32.
    bool SetSplitWindows(int reserved, const HWND* windows, int count) override;
    void ClearSplitWindows() override;
    bool SaveSnapshot(const char*) override { return false; }
    void RequestKeyFrame() override {}
    // UI thread. A new input on the audio engine's mixer.
    bool OpenAudioMixer() override;
    // Releases the audio decoder and the mixer input.
    void CloseAudioMixer() override;

    // Frame threads. Draws the parts of one raw YUV 4:2:0 picture (format 1 Y,V,U or 4
    // Y,U,V) into the split windows. Nothing for fewer than 2 windows, a non-positive size, a
    // picture shorter than width x height x 3 / 2 bytes, or a part above the buffer.
    void RenderSplitVideo(const BYTE* picture, int length, int16_t width, int16_t height,
                          int format, DWORD timestamp);
    // Part index of count (2 halves, 4 quarters) of a width x height picture; false for
    // another count; an index outside the count leaves rect alone and answers true.
    static bool CalcSplitRect(int index, tag_SPLIT_RECT* rect, int count, int width,
                              int height);
    // Copies the width x height rectangle at (x, y) of a planar 4:2:0 source into a packed
    // destination (Y, first chroma, second chroma); format 4 swaps the source's chroma
    // planes. Nothing unless the rectangle lies inside the source.
    static void CopyYUVRect(BYTE* dest, int width, int height, const BYTE* src, int srcWidth,
                            int srcHeight, int x, int y, int format);
    // Frame threads (one at a time). Decodes one received frame of 1..1280 bytes and mixes
    // it at the codec's rate (16000 for 21, 32000 for 22, else 8000).
    bool DecodeAudio(const BYTE* data, int length, DWORD codec, DWORD timestamp);
    // Writes PCM into the channel's mixer input, posting the level to the notify window at
    // most every 50 ms.
    bool WriteMixer(const BYTE* pcm, int length, int sampleRate);
    // Frame threads. One frame to the held record sink, stamped with the time of the call.
    void RecordAudioFrame(const BYTE* data, int length, DWORD codec, DWORD timestamp);
    void RecordVideoFrame(const BYTE* data, int length, DWORD codec, int width, int height,
                          int key, DWORD timestamp);

    CAVManager* GetManager() const { return m_pManager; }
    int GetMixerInput() const { return m_iMixerInput.load(); }

protected:
    // Any thread. The status text to the sink, under the sink lock.
    void ReportStatus(const char* text);
    // The split player of window index, or null (borrowed; valid until the split windows
    // are cleared).
    IVideoPlayer* GetSplitPlayer(int index);

    CAVManager* m_pManager;
    ZRCritSec m_SinkLock;
    IAVChannelBaseEvent* m_pEvent = nullptr;

private:
    ZRCritSec m_RecordLock;
    IAVMediaStream* m_pVideoRecord = nullptr;
    IAVMediaStream* m_pAudioRecord = nullptr;

    ZRCritSec m_SplitLock;
    IVideoPlayer* m_pSplitPlayers[kMaxSplitWindows] = {};
    BYTE* m_pSplitBuffer = nullptr;
    size_t m_nSplitBufferSize = 0;
    HWND m_hSplitWindows[kMaxSplitWindows] = {};
    std::atomic<int> m_iSplitCount{0};

    // Used by the one frame thread that decodes audio; released by CloseAudioMixer.
    IAudioDecoder* m_pAudioDecoder = nullptr;
    DWORD m_dwDecoderCodec = 21;
    BYTE m_PCM[kPcmBufferBytes];
    std::atomic<int> m_iMixerInput{-1};
    std::atomic<HWND> m_hNotifyWnd{0};
    DWORD m_dwLastLevelTick = 0;
    bool m_bLevelPosted = false;  // the first level goes out at once
};
