#pragma once
// A channel of RecordingAVManager: it only records what it is asked (into its own fields and
// the manager's log) and answers from fields the test sets. Close removes it from its
// manager and deletes it.
//
// Threads: the test thread only.

#include <string>
#include <vector>

#include "support/AVManagerLog.h"

class RecordingAVManager;

class RecordingChannel : public IAVChannelBase {
public:
    RecordingChannel(RecordingAVManager* owner, AVManagerLog* log, const AVCreateCall& call);

    bool Init(DWORD, DWORD, DWORD, IVideoMCUManager*, HWND, const void*, int,
              IAVChannelBaseEvent*) override {
        return true;
    }
    void Close() override;
    void SetVideoWindow(HWND h) override { videoWindow = h; }
    void SetNotifyWindow(HWND h) override { notifyWindow = h; }
    void SetEvent(IAVChannelBaseEvent* e) override { event = e; }
    // Keeps the last info and logs every update.
    void UpdateInfo(const void* d, int n) override;
    void SetAudioVolume(int v) override { volume = v; }
    void RestartVideoCapture() override { ++videoRestarts; }
    void RestartAudioCapture() override { ++audioRestarts; }
    void PTZControl(DWORD, DWORD) override {}
    void SetPTZSpeed(BYTE) override {}
    void FitVideoToWindow() override {}
    DWORD GetChannelType() override { return key.type; }
    DWORD GetOwnerID() override { return key.owner; }
    DWORD GetChannelNumber() override { return key.number; }
    bool GetReceiveVideoData() override { return receiveVideo; }
    void SetReceiveVideoData(bool on) override { receiveVideo = on; }
    bool GetAudioMute() override { return muted; }
    // Keeps the state and logs the call.
    void SetAudioMute(bool on) override;
    bool GetMeetingMute() override { return false; }
    void SetMeetingMute(bool) override {}
    double GetAudioBitrate() override { return audioBitrate; }
    double GetVideoBitrate() override { return videoBitrate; }
    DWORD GetVideoCodec() override { return 0; }
    DWORD GetAudioCodec() override { return 0; }
    int GetVideoWidth() override { return pictureWidth; }
    int GetVideoHeight() override { return pictureHeight; }
    int GetFrameRate() override { return 0; }
    void OnTimer(int) override { ++timerTicks; }
    void ShowVideoAdjustDialog() override { ++videoAdjusts; }
    void ShowVideoInputDialog() override { ++videoInputs; }
    void ToggleVideoFlip() override { ++videoFlips; }
    int GetReceiveDelay() override { return receiveDelay; }
    void SetReceiveDelay(int ms) override { receiveDelay = ms; }
    void SendCommand(int t, const void* d, int n) override;
    void StartVideoRecord(IAVMediaStream*) override {}
    void StopVideoRecord() override {}
    void StartAudioRecord(IAVMediaStream*) override {}
    void StopAudioRecord() override {}
    bool IsVideoLost() override { return false; }
    bool SetSplitWindows(int, const HWND* windows, int count) override {
        splitWindows.assign(windows, windows + count);
        return true;
    }
    void ClearSplitWindows() override {
        splitWindows.clear();
        ++splitClears;
    }
    // Writes a small BMP-headed file when the script's snapshotsSucceed is set; false
    // otherwise. Every path asked for is kept.
    bool SaveSnapshot(const char* path) override;
    void RequestKeyFrame() override {}
    bool OpenAudioMixer() override { return true; }
    void CloseAudioMixer() override {}

    struct Command {
        int type;
        std::vector<BYTE> data;
    };
    AVChannelKey key;
    DWORD mode;
    HWND notifyWindow, videoWindow;
    std::vector<BYTE> info;
    IAVChannelBaseEvent* event;
    bool muted = false;
    bool receiveVideo = false;
    int volume = -1;
    int updates = 0, videoRestarts = 0, audioRestarts = 0, timerTicks = 0;
    int videoAdjusts = 0, videoInputs = 0, videoFlips = 0;
    int pictureWidth = 0, pictureHeight = 0;
    int receiveDelay = 0;
    double audioBitrate = -1;  // "no audio": the cell shows no audio rate
    double videoBitrate = 12.5;
    std::vector<Command> commands;
    std::vector<std::string> snapshotPaths;
    std::vector<HWND> splitWindows;
    int splitClears = 0;

private:
    RecordingAVManager* m_owner;
    AVManagerLog* m_log;
};
