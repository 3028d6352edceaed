/*
 * Runs the one broadcast dialog, which either sends the own broadcast or listens to another
 * user's. Records from peers pass through the base layer first and are then checked against the
 * sender's right before they open or close the dialog. m_dwBroadcastSender ties a listening dialog
 * to its user, so that his leaving closes it. The dialog calls back through the
 * IBroadcastAudioHost methods at the end, which forward to the layers below.
 */
#include "app/layers/CNUVROBroadcast.h"

#include "app/frame/CDialogMainSkin.h"
#include "cms/CMSTypes.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/ByteOrder.h"
#include "ui/dialogs/CDialogBroadcastAudio.h"

namespace {

constexpr COLORREF kNoRightColour = 0x323232;
constexpr int kNoRightSeconds = 10;

}  // namespace

CNUVROBroadcast::CNUVROBroadcast() = default;

CNUVROBroadcast::~CNUVROBroadcast() = default;

CWnd* CNUVROBroadcast::MainWindow() {
    // The layer is part of the main window object; the window half is reached by a cross-cast.
    CWnd* wnd = dynamic_cast<CWnd*>(this);
    // A main window object without a window handle counts as none, so callers test only for null.
    return wnd != nullptr && wnd->GetSafeHwnd() != 0 ? wnd : nullptr;
}

std::unique_ptr<CDialogBroadcastAudio> CNUVROBroadcast::NewBroadcastDialog() {
    CWnd* main = MainWindow();
    auto dlg = std::make_unique<CDialogBroadcastAudio>(this, main);
    dlg->m_pMainWnd = main;
    if (!dlg->Create(IDD_BROADCAST_AUDIO, main)) {
        return nullptr;
    }
    return dlg;
}

// The checks run in order, meeting right first, and each failure ends the call before a dialog is
// made. With a dialog already open, sending or listening, nothing changes.
void CNUVROBroadcast::ShowBroadcastDialog() {
    if (!CheckMeetingRight(true)) {
        return;
    }
    if (!HasOwnBroadcastRight()) {
        ShowPopupMessage(1, GetLanguageString("NUVRO", "main_bottom_btn_meeting_manager"),
                         GetLanguageString("NUVRO", "no_right_operation"), kNoRightColour, kNoRightSeconds, 0, 0,
                         0, 0, 0);
        return;
    }
    if (m_pBroadcastDlg) {
        return;
    }
    m_pBroadcastDlg = NewBroadcastDialog();
    m_dwBroadcastSender = 0;
    if (m_pBroadcastDlg) {
        CenterInVideoArea(m_pBroadcastDlg.get());
        m_pBroadcastDlg->ShowWindow(SW_SHOW);
    }
}

// Closing a running broadcast by key takes two presses: the first stops the channel and keeps the
// dialog, the second finds no channel and closes it.
void CNUVROBroadcast::ToggleBroadcastDialog() {
    if (!m_pBroadcastDlg) {
        ShowBroadcastDialog();
    } else if (m_pBroadcastDlg->IsChannelOpen()) {
        m_pBroadcastDlg->StopBroadcastAudio();
    } else {
        CloseBroadcastDialog();
    }
}

void CNUVROBroadcast::CloseBroadcastDialog() {
    // Cleared even when no dialog is open, so a sender's id never outlives his dialog.
    m_dwBroadcastSender = 0;
    if (!m_pBroadcastDlg) {
        return;
    }
    m_pBroadcastDlg->DestroyWindow();
    // Ownership leaves the unique_ptr before the deferred delete. The member is null at once, so a
    // new dialog can be made straight away, while the old object outlives any handler of its own
    // that is still running.
    m_pBroadcastDlg.release()->DeleteLater();
    FocusCommandBar();
}

bool CNUVROBroadcast::IsBroadcaster(DWORD peer) {
    // Peer 0 has to be refused first, because HasBroadcastRight(0) asks about the own right.
    return peer != 0 && !IsSelf(peer) && FindUser(peer) != nullptr && HasBroadcastRight(peer);
}

// Overrides

void CNUVROBroadcast::AddUser(const tag_CMS_USER_INFO* user, int32_t online) {
    // Must be read before the base call, which may add the user; afterwards a newcomer could not
    // be told from a user who was already listed.
    const bool wasOnline = user != nullptr && FindUser(user->dwTerminalID) != nullptr;
    CNUVROUserChat::AddUser(user, online);
    if (user == nullptr || wasOnline || IsSelf(user->dwTerminalID) || FindUser(user->dwTerminalID) == nullptr) {
        return;
    }
    // Only a dialog that is sending has something to announce; one that listens stays quiet.
    if (m_pBroadcastDlg && m_pBroadcastDlg->IsChannelOpen() && m_pBroadcastDlg->IsSendMode()) {
        m_pBroadcastDlg->SendBroadcastInfo(user->dwTerminalID);
    }
}

void CNUVROBroadcast::RemoveUser(DWORD terminalId) {
    CNUVROUserChat::RemoveUser(terminalId);
    // Without this his listeners would stay for good: a listening dialog cannot be closed.
    if (m_pBroadcastDlg && m_dwBroadcastSender != 0 && m_dwBroadcastSender == terminalId) {
        CloseBroadcastDialog();
    }
}

void CNUVROBroadcast::OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len) {
    // The base call hands the relayed record on, and OnBroadcastMessageList reads this flag during
    // it to tell a peer's table from the server's.
    m_bInRelay = true;
    CNUVROUserChat::OnRelay(peer, relayType, data, len);
    m_bInRelay = false;
}

void CNUVROBroadcast::OnAudioBroadcast(DWORD peer, const BYTE* data, int32_t len) {
    CNUVROUserChat::OnAudioBroadcast(peer, data, len);
    if (data == nullptr || len <= 0 || !IsBroadcaster(peer)) {
        return;
    }
    if (data[0] != 1) {
        CloseBroadcastDialog();
        return;
    }
    // The exact length is checked before the fixed offsets below are read, and a start of another
    // size leaves the open dialog alone.
    if (len != BROADCAST_START_BYTES) {
        return;
    }
    // A start replaces whatever dialog is open, the own sending one included, since there is a
    // single dialog member.
    CloseBroadcastDialog();
    m_pBroadcastDlg = NewBroadcastDialog();
    if (!m_pBroadcastDlg) {
        return;
    }
    tag_VTDU_INFO relay;
    static_assert(sizeof(relay) == BROADCAST_START_BYTES - 5);
    // A start record is the byte 1, a little-endian 32-bit value at offset 1 and the relay's
    // address record from offset 5. It is copied out because offset 5 need not be aligned for the
    // struct.
    memcpy(&relay, data + 5, sizeof(relay));
    // The sender is noted only when receiving has begun; otherwise the dialog is still shown, but
    // that user's leaving will not close it.
    if (m_pBroadcastDlg->ReceiveBroadcastAudio(peer, GetU32LE(data + 1), &relay)) {
        m_dwBroadcastSender = peer;
    }
    CenterInVideoArea(m_pBroadcastDlg.get());
    m_pBroadcastDlg->ShowWindow(SW_SHOW);
}

void CNUVROBroadcast::OnBroadcastMessageList(DWORD peer, const BYTE* data, int32_t len) {
    CNUVROUserChat::OnBroadcastMessageList(peer, data, len);
    // The server's own table (peer 0) always; a peer's only from a broadcaster.
    if (m_bInRelay ? !IsBroadcaster(peer) : peer != 0) {
        return;
    }
    if (auto* frame = dynamic_cast<CDialogMainSkin*>(this)) {
        frame->SetBroadcastMessages(data, len);
    }
}

// IBroadcastAudioHost

CAVManager* CNUVROBroadcast::GetBroadcastManager() { return GetAVManager(); }

IAVChannelBase* CNUVROBroadcast::GetBroadcastStation() { return FindRelayStationSession(); }

const tag_VTDU_INFO* CNUVROBroadcast::GetBroadcastOwnRelay(int index) {
    const tag_VTDU_INFO* relay = index == 0 ? GetVtduAddress1() : index == 1 ? GetVtduInfo2() : nullptr;
    // A relay whose first address is an empty string is reported as null, the same as an index
    // other than 0 or 1.
    return relay != nullptr && relay->Address[0][0] != 0 ? relay : nullptr;
}

const char* CNUVROBroadcast::GetBroadcastUserName(DWORD terminalId) {
    const tag_CMS_USER_ENTRY* user = FindUser(terminalId);
    // The name is not copied: the pointer leads into the user's entry and must not be kept after
    // that entry goes.
    return user != nullptr ? user->info.szName : nullptr;
}

// Id 0 stands for this terminal's own user.
bool CNUVROBroadcast::HasOwnBroadcastRight() { return HasBroadcastRight(0); }

void CNUVROBroadcast::SendBroadcastRecord(DWORD peer, const void* data, int len) {
    SendAudioBroadcast(peer, data, len);
}
