#pragma once
// The audio broadcast window: it sends the terminal's own microphone to every user (send
// mode, the state it is made in) or plays another user's broadcast (listening), and shows a
// level meter of the running channel. The broadcast layer makes it and destroys it.
//
// Own broadcast: the button (or Enter on it) starts an own channel (the broadcast
// microphone, local channel 100) published under the dialog's random stream key to the own
// two relays, tells everybody {u8 1, u32 key, the first own relay block} (177 bytes), and
// only then tells the relay-station session (command 1011). Pressed again it stops: the
// channel goes, everybody gets {0}, the station 1012. An own start needs the own broadcast
// right; a dialog whose listening failed keeps its own key and stays in send mode, so its
// button is still bound by that right.
//
// Listening: ReceiveBroadcastAudio subscribes to the sender's key at his relay; the sender's
// key and relay are taken only once that channel exists. A listening dialog is not closed by
// the user; the broadcast layer closes it on the sender's stop, a new start, or his leaving.
//
// Threads: everything on the UI thread, except OnChannelStatus and the other event
// operations, which the channel calls on its own threads.

#include <mutex>
#include <string>

#include "framework/window/CQZDialog.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "ui/dialogs/IBroadcastAudioHost.h"

constexpr UINT IDD_BROADCAST_AUDIO = 17106;
constexpr UINT IDC_BROADCAST_AUDIO_BUTTON = 1132;
// The relay-station session's broadcast commands.
constexpr int BROADCAST_STATION_START = 1011;
constexpr int BROADCAST_STATION_STOP = 1012;
// The local capture channel of the broadcast microphone.
constexpr DWORD BROADCAST_CHANNEL_NUMBER = 100;
// tag_CMS_BROADCAST_START: u8 1, u32 stream key, the 172-byte relay block.
constexpr int BROADCAST_START_BYTES = 177;
// The meter's band and the bottom band under it.
constexpr int BROADCAST_METER_HEIGHT = 30;
constexpr int BROADCAST_BOTTOM_HEIGHT = 30;

class CDialogBroadcastAudio : public CQZDialog, public IAVChannelBaseEvent {
public:
    // The host is borrowed and outlives the dialog. The stream key is drawn here.
    CDialogBroadcastAudio(IBroadcastAudioHost* host, CWnd* parent);
    ~CDialogBroadcastAudio() override;

    // UI thread only, all of the following.
    bool IsChannelOpen() const { return m_pChannel != nullptr; }
    bool IsSendMode() const { return m_bSendMode != 0; }
    bool IsRunning() const { return m_bRunning != 0; }
    DWORD GetStreamKey() const { return m_dwStreamKey; }
    IAVChannelBase* GetChannel() const { return m_pChannel; }
    // The status text shown while running, and the button's caption (ANSI).
    std::string GetStatusText() const { return m_szStatus; }
    std::string GetButtonText();

    // The button: stops a running own broadcast, else starts one. Nothing while listening.
    void ToggleOwnBroadcast();
    // Starts the own broadcast; false when a channel exists, without the right, without a
    // stream key, manager or relay blocks, or when the channel cannot be made.
    bool StartBroadcastAudio();
    // Listens to sender's broadcast; false (with the error caption) when a channel exists,
    // without manager or second own relay block, when he is not online or his channel cannot
    // be made.
    bool ReceiveBroadcastAudio(DWORD sender, DWORD key, const tag_VTDU_INFO* relay);
    // The 177-byte start record to one user (0: everybody).
    void SendBroadcastInfo(DWORD peer);
    // Releases the channel; in send mode while running, {0} to everybody.
    void StopBroadcastAudio();

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    void OnCancel() override;
    void OnOK() override;
    void OnCloseButton() override;
    void PressControl(int index) override;
    void OnHotkey(int slot, UINT key) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(CDC* pDC) override;

    // The level meter of one WM_AUDIO_LEVEL value (0..32768).
    void OnAudioLevel(LPARAM level);

    // Any thread (the channel's).
    void OnChannelStatus(const char* text) override;
    int GetScreenIndex() override { return 0; }
    int GetWindowIndex() override { return 0; }
    void GetChannelTitle(char* out) override;

private:
    void SetButtonText(const std::string& ansi);
    // Releases the channel without the rest of a stop.
    void ReleaseChannel();
    // The status text posted from a channel thread, now on the UI thread.
    void TakePendingStatus();
    void DrawMeter(int level);
    // Close requests from the user: only an own-broadcast dialog asks the main window.
    void RequestClose();

    IBroadcastAudioHost* m_pHost;
    // Owned by the channel manager; null when none.
    IAVChannelBase* m_pChannel = nullptr;
    DWORD m_dwStreamKey = 0;
    tag_VTDU_INFO m_AnnouncedRelay{};
    BYTE m_bSendMode = 1;
    BYTE m_bRunning = 0;
    char m_szStatus[255] = {};
    int m_nLevel = 0;

    // The newest status text from a channel thread, and whether a message is on its way.
    std::mutex m_StatusLock;
    std::string m_strPendingStatus;
    bool m_bStatusPosted = false;
};
