#pragma once
// The monitoring layer: device channels in video windows and the requests about them. It
// reserves a cell and asks the management server to open a channel, hands the answer to the
// waiting cell, tells the device when the channel closes, keeps the state word, stream byte
// and call-shared byte of each directory channel, shares device channels with the peers of
// the own call, mutes device audio, opens the device map pages, drives the relay stations
// through their channels and shows the server's answers about opening and talk as pop-ups.
//
// An open waits for the server's answer at most the session's pending-open limit (15 s):
// the main window's 1-s timer checks the pending opens, and a time-out closes the waiting
// cell and tells the operator.
//
// UI thread only.

#include <string>

#include "app/layers/CNUVROVWL.h"
#include "ui/dialogs/CDialogWebMgr.h"

// The channel record's state word while a channel is being opened, and once it is closed.
constexpr DWORD MONITOR_CHANNEL_OPENING = 3;
constexpr DWORD MONITOR_CHANNEL_CLOSED = 0;
// The pop-ups of the server's answers.
constexpr COLORREF MONITOR_POPUP_COLOUR = 0x323232;
constexpr int MONITOR_POPUP_SECONDS = 10;
constexpr int MONITOR_TALK_OK_SECONDS = 5;
// A relay-station text is at most this many ANSI bytes.
constexpr size_t MONITOR_RELAY_TEXT_MAX = 254;

class CNUVROMonitor : public CNUVROVWL {
public:
    CNUVROMonitor();
    ~CNUVROMonitor() override;

    // Device channels. Screen -1 the focused one, -2 the meeting screen, 100 any with a free
    // cell; cell -1 any. Returns the cell that shows the channel (the one that shows it
    // already, then nothing is sent), or null when no cell could be reserved.
    VideoLayoutWindow* OpenDeviceChannelCell(DWORD channelId, DWORD stream, int screen, int cell,
                                             bool preferFree, bool syncMeeting, BYTE requestFlag);
    void CloseDeviceChannel(DWORD channelId, bool syncMeeting);
    // Every channel of kind 2 of the device: opened on the main stream or closed.
    void OpenDeviceChannels(DWORD deviceId, bool open);
    void SetChannelBroadcast(DWORD channelId, bool on);
    void StopChannelBroadcast(DWORD channelId) { SetChannelBroadcast(channelId, false); }
    void BroadcastDeviceChannels(DWORD deviceId, bool on);
    bool IsChannelBroadcasting(DWORD channelId);
    bool IsDeviceChannelOpen(DWORD channelId);
    bool IsDeviceChannelMuted(DWORD channelId);
    void SetDeviceChannelMute(DWORD channelId, bool mute);
    void SetDeviceChannelsMute(DWORD deviceId, bool mute);

    // Device map pages (mode 0 real-time position, 1 history track).
    void OpenDeviceTrack(DWORD deviceId, int mode);
    void CloseDeviceTrack(DWORD deviceId);
    bool IsDeviceTrackOpen(DWORD deviceId);
    CDialogWebMgr& GetWebMgr() { return m_WebMgr; }

    // Relay stations. The commands go through the station's channel; without one nothing is
    // sent.
    VideoLayoutWindow* OpenRelayStationCell(DWORD stationId, int screen, int cell, bool preferFree);
    bool IsRelayStationOpen(DWORD stationId);
    void StartRelayStationCall(DWORD stationId, DWORD groupId, DWORD terminalId);
    void HangUpRelayStation(DWORD stationId);
    // Asks the text in a modal prompt, then sends it.
    void SendRelayTextMessage(DWORD stationId, DWORD groupId, DWORD terminalId);
    void SendRelayAlarm(DWORD stationId, DWORD groupId);
    void StunRelayTerminal(DWORD stationId, DWORD terminalId);
    void ReviveRelayTerminal(DWORD stationId, DWORD terminalId);

    // Overrides of the session's events.
    void OnDeviceTalkReply(const BYTE* data, int32_t len) override;
    void OnDeviceUrl(const BYTE* data, int32_t len) override;
    void OnDeviceStatus(DWORD deviceId, const BYTE* data, int32_t len) override;
    void OnOpenChannelReply(tag_DEVICE_CHANNEL_INFO* info) override;
    void OnOpenChannelFailed(DWORD channelId, DWORD error) override;
    void OnOpenChannelTimeout(DWORD channelId) override;

    // IVideoWallHost, the monitoring part (the cells' drops and menus).
    void OpenDeviceChannel(DWORD channelId, DWORD stream, int screen, int cell, BYTE preferFree,
                           BYTE syncMeeting, BYTE requestFlag) override;
    void CloseDeviceChannel(DWORD channelId) override { CloseDeviceChannel(channelId, true); }
    void OpenRelayStationWindow(DWORD stationId, int screen, int cell, BYTE preferFree) override;
    void CloseRelayStationWindow(DWORD stationId) override;

protected:
    // The device tree shows a changed state of the channel or device; the main window fills it.
    virtual void UpdateDeviceTreeStatus(DWORD id);
    // Runs the modal prompt for a relay-station text; false when it was cancelled or empty.
    virtual bool AskRelayText(std::string* textAnsi);
    // The pending open of the channel is answered, closed or given up.
    void ForgetPendingOpen(DWORD channelId);

private:
    // Hands the answer to the cell that waits for it; true when one took it.
    bool DeliverChannelAnswer(const tag_DEVICE_CHANNEL_INFO* info);
    void CloseDeviceCells(DWORD channelId);
    // The record of the channel, a placeholder when the directory has none.
    tag_CMS_CHANNEL_INFO* ChannelRecordForOpen(DWORD channelId);
    // The station's relay-station channel, or null.
    IAVChannelBase* FindStationChannel(DWORD stationId);
    void SendStationCommand(DWORD stationId, int command, const void* data, int len);
    void ShowAnswerPopup(const char* titleKey, const std::string& text, int seconds);

    CDialogWebMgr m_WebMgr;
};

// The text of a language key used as a format with one int: formatted when it takes one,
// unchanged when it takes none, the key itself otherwise. ANSI.
std::string MonitorFormatOne(const char* key, int value);
// Cuts an ANSI text to at most `maxBytes` bytes on a character boundary.
std::string MonitorCutAnsi(const std::string& textAnsi, size_t maxBytes);
