#pragma once
// The one interface of every live media channel: a device camera, another terminal's stream,
// the own camera or screen, a meeting stream, the relay-station link and a device talk.
// Channels are created, found and destroyed only through CAVManager, which owns them; Close
// ends by deleting the channel, so holders drop their pointer after the manager released it.
//
// Threads: the UI thread calls every operation, except that a meeting channel's thread asks
// local capture channels for key frames and PTZ moves through the manager.

#include "media/channels/api/AVChannelRecords.h"
#include "platform/Win32Types.h"

class IAVChannelBaseEvent;
class IAVMediaStream;    // a record sink of the recorder
class IVideoMCUManager;  // the built-in stream relay

class IAVChannelBase {
public:
    // Checks infoSize against the kind's init record, keeps ids, windows and sink, opens
    // players, sources, links and capture. mode: 0 audio and video, 1 audio only, 2 video
    // only (device talk accepts only 1). The relay and the sink are borrowed.
    virtual bool Init(DWORD mode, DWORD ownerId, DWORD channelNumber, IVideoMCUManager* relay,
                      HWND videoWindow, const void* info, int infoSize,
                      IAVChannelBaseEvent* event) = 0;
    // Stops everything of the channel and deletes it: the pointer is invalid afterwards.
    virtual void Close() = 0;
    virtual void SetVideoWindow(HWND hWnd) = 0;
    // The window that receives WM_AUDIO_LEVEL.
    virtual void SetNotifyWindow(HWND hWnd) = 0;
    virtual void SetEvent(IAVChannelBaseEvent* event) = 0;
    // Device channel: a new tag_DEVICE_CHANNEL_INFO; device talk: the tag_DEVICE_TALK_UPDATE
    // that starts the talk; the other kinds ignore it.
    virtual void UpdateInfo(const void* info, int size) = 0;
    virtual void SetAudioVolume(int volume) = 0;
    virtual void RestartVideoCapture() = 0;
    virtual void RestartAudioCapture() = 0;
    virtual void PTZControl(DWORD command, DWORD param) = 0;
    virtual void SetPTZSpeed(BYTE speed) = 0;
    virtual void FitVideoToWindow() = 0;
    // AV_CHANNEL_TYPE.
    virtual DWORD GetChannelType() = 0;
    // The ids given to Init (a local capture channel reports owner 0).
    virtual DWORD GetOwnerID() = 0;
    virtual DWORD GetChannelNumber() = 0;
    virtual bool GetReceiveVideoData() = 0;
    virtual void SetReceiveVideoData(bool on) = 0;
    // The window's own mute of this channel's audio.
    virtual bool GetAudioMute() = 0;
    virtual void SetAudioMute(bool on) = 0;
    // The meeting-wide mute; audio plays only while both mutes are clear.
    virtual bool GetMeetingMute() = 0;
    virtual void SetMeetingMute(bool on) = 0;
    // kbit/s.
    virtual double GetAudioBitrate() = 0;
    virtual double GetVideoBitrate() = 0;
    // VIDEO_CODEC and AUDIO_CODEC of the stream.
    virtual DWORD GetVideoCodec() = 0;
    virtual DWORD GetAudioCodec() = 0;
    virtual int GetVideoWidth() = 0;
    virtual int GetVideoHeight() = 0;
    // Frames shown in the last second.
    virtual int GetFrameRate() = 0;
    // Called with 1 by the showing window once a second.
    virtual void OnTimer(int id) = 0;
    virtual void ShowVideoAdjustDialog() = 0;
    virtual void ShowVideoInputDialog() = 0;
    virtual void ToggleVideoFlip() = 0;
    // Jitter delay of the receiving side, in ms.
    virtual int GetReceiveDelay() = 0;
    virtual void SetReceiveDelay(int ms) = 0;
    virtual void SendCommand(int type, const void* data, int len) = 0;
    // Record sinks; the channel keeps the stream until the matching stop.
    virtual void StartVideoRecord(IAVMediaStream* stream) = 0;
    virtual void StopVideoRecord() = 0;
    virtual void StartAudioRecord(IAVMediaStream* stream) = 0;
    virtual void StopAudioRecord() = 0;
    virtual bool IsVideoLost() = 0;
    // Split-screen rendering into count (at least 2) windows; reserved is 0.
    virtual bool SetSplitWindows(int reserved, const HWND* windows, int count) = 0;
    virtual void ClearSplitWindows() = 0;
    // The current picture as a BMP file.
    virtual bool SaveSnapshot(const char* path) = 0;
    // Only Close deletes a channel.
    virtual ~IAVChannelBase() = default;
    virtual void RequestKeyFrame() = 0;
    virtual bool OpenAudioMixer() = 0;
    virtual void CloseAudioMixer() = 0;
};
