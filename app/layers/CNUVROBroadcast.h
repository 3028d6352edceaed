#pragma once
// The audio broadcast layer: it opens the broadcast dialog for the own broadcast (command
// bar, F6) or to listen to another user's (a start record by relay type 10), closes it on a
// stop record, on the sender's leaving and on the toggle, tells users who come online about
// the own running broadcast, and hands broadcast text tables to the frame's banner schedule.
//
// Starts, stops and banner tables from other terminals are taken only from an online user
// with the broadcast right (rights bit 26, which an own broadcast needs too); the server's
// own banner table (CMS_MSG_BROADCAST_MESSAGES, peer 0) always. Two broadcasts started at
// once end both: each terminal's start closes the other's sending dialog, whose stop notice
// then closes the listener it had opened.
//
// UI thread only.

#include <memory>

#include "app/layers/CNUVROUserChat.h"
#include "ui/dialogs/IBroadcastAudioHost.h"

class CDialogBroadcastAudio;
class CWnd;

class CNUVROBroadcast : public CNUVROUserChat, public IBroadcastAudioHost {
public:
    CNUVROBroadcast();
    ~CNUVROBroadcast() override;

    // The own broadcast's dialog: the meeting right (with its pop-up), then the own broadcast
    // right (else the no-right pop-up); made unless one is open, centred in the video area.
    void ShowBroadcastDialog();
    // F6: no dialog opens one; a running channel stops (the dialog stays); a dialog without
    // a channel closes.
    void ToggleBroadcastDialog();
    // Destroys the dialog and gives the keyboard to the command bar.
    virtual void CloseBroadcastDialog();
    // Null when none is open.
    CDialogBroadcastAudio* GetBroadcastDialog() const { return m_pBroadcastDlg.get(); }

    // Overrides
    // After the base: a user newly online hears of the own running broadcast.
    void AddUser(const tag_CMS_USER_INFO* user, int32_t online) override;
    // A listener of that user closes as on his stop.
    void RemoveUser(DWORD terminalId) override;
    void OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len) override;
    void OnAudioBroadcast(DWORD peer, const BYTE* data, int32_t len) override;
    void OnBroadcastMessageList(DWORD peer, const BYTE* data, int32_t len) override;

    // IBroadcastAudioHost
    CAVManager* GetBroadcastManager() override;
    IAVChannelBase* GetBroadcastStation() override;
    const tag_VTDU_INFO* GetBroadcastOwnRelay(int index) override;
    const char* GetBroadcastUserName(DWORD terminalId) override;
    bool HasOwnBroadcastRight() override;
    void SendBroadcastRecord(DWORD peer, const void* data, int len) override;

private:
    // The main window this layer is part of, or null while it has no window.
    CWnd* MainWindow();
    // A new dialog with the main window as parent; null when it cannot be made.
    std::unique_ptr<CDialogBroadcastAudio> NewBroadcastDialog();
    // Whether a broadcast record from peer counts: an online other user with the right.
    bool IsBroadcaster(DWORD peer);

    // Deleted through the window layer's deferred delete.
    std::unique_ptr<CDialogBroadcastAudio> m_pBroadcastDlg;
    // The second broadcast dialog of the chain: no operation fills it (its close code does
    // nothing).
    CWnd* m_pBroadcastDlgExtra = nullptr;
    // The user the open dialog listens to, 0 when it sends or is idle.
    DWORD m_dwBroadcastSender = 0;
    // Set while a relay frame is being handed on, so a banner table tells the peer's from
    // the server's.
    bool m_bInRelay = false;
};
