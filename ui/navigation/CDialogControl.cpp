/*
 * Runs a row of buttons that act on one navigation item, remembered as a kind, an id and a
 * sub-index. SetTarget stores the item; clicks and keyboard presses both end in PressButton, which
 * picks an Act method, and that one switches on the kind and calls the host or the session. Open,
 * muted and speaking states are not kept here: GatherState reads them afresh, the action bar rules
 * turn them into captions and enable states, and RefreshButtons applies those. The Act methods
 * rely on PressButton having checked host and session, so they must be reached through it.
 */
#include "ui/navigation/CDialogControl.h"

#include "cms/CCMSSessionMgr.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/window/DialogTemplate.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/navigation/INavigationHost.h"

namespace {

constexpr COLORREF kBarColour = 0xE9E9E9;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 1000;
constexpr int kButtonWidth = 44;
constexpr int kButtonHeight = 26;
constexpr int kCallVideo = 2;
constexpr int kSnapshotDeviceChannel = 1;
constexpr int kSnapshotOwnCamera = 2;
constexpr int kSnapshotUserCamera = 3;

// The buttons share one rectangle at the origin because LayoutControls spreads them out later. The
// captions given here stand only until RefreshButtons sets language texts.
void BarTemplate(DialogTemplate& t) {
    t.width = 260;
    t.height = 40;
    t.style = WS_CHILD;
    const RECT r{0, 0, kButtonWidth, kButtonHeight};
    t.Control(IDC_BAR_FIRST, CONTROL_BUTTON, "打开", r)
        .Control(IDC_BAR_SECOND, CONTROL_BUTTON, "静音", r)
        .Control(IDC_BAR_SNAPSHOT, CONTROL_BUTTON, "抓拍", r)
        .Control(IDC_BAR_THIRD, CONTROL_BUTTON, "发言", r)
        .Control(IDC_BAR_FOURTH, CONTROL_BUTTON, "控制", r);
}
const DialogTemplateRegistrar kBarTemplate(IDD_ACTION_BAR, BarTemplate);

}  // namespace

CDialogControl::CDialogControl(CDialogMainTree* pane)
    : CHotkeyDialog(IDD_ACTION_BAR, pane), m_pPane(pane) {
    m_bkColor = kBarColour;
}

// Inside a destructor the call binds to this class's DestroyWindow, so the hotkey slot and the
// timer are released even when the owner deletes the bar without destroying its window first.
CDialogControl::~CDialogControl() {
    if (GetSafeHwnd() != 0) {
        DestroyWindow();
    }
}

// The loops over kActionBarButtonIds use the result without a null test, so an id added to that
// table needs a case here as well.
CZRButton2* CDialogControl::Button(UINT id) {
    switch (id) {
    case IDC_BAR_FIRST:
        return &m_btnFirst;
    case IDC_BAR_SECOND:
        return &m_btnSecond;
    case IDC_BAR_THIRD:
        return &m_btnThird;
    case IDC_BAR_FOURTH:
        return &m_btnFourth;
    case IDC_BAR_SNAPSHOT:
        return &m_btnSnapshot;
    default:
        return nullptr;
    }
}

BOOL CDialogControl::OnInitDialog() {
    CHotkeyDialog::OnInitDialog();
    for (int i = 0; i < ABB_COUNT; ++i) {
        CZRButton2* b = Button(kActionBarButtonIds[i]);
        SubclassDlgItem(kActionBarButtonIds[i], b);
        m_pControls[i] = b;
    }
    SetItemCount(ABB_COUNT);
    SetTimer(kRefreshTimer, kRefreshMs);
    // Fills the buttons at once; otherwise they would keep the template's captions until the first
    // timer tick.
    RefreshButtons();
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_ACTION_BAR, this);
    }
    return TRUE;
}

BOOL CDialogControl::DestroyWindow() {
    // The pane lets an old bar go with a delayed delete, so a newer bar may already hold the slot
    // when this one is destroyed. Without the comparison the old bar would unregister its
    // successor.
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_ACTION_BAR) == this) {
        g_pHotkeyManager->UnregisterSlot(HOTKEY_SLOT_ACTION_BAR);
    }
    KillTimer(kRefreshTimer);
    return CHotkeyDialog::DestroyWindow();
}

void CDialogControl::LayoutControls() {
    RECT rc;
    GetClientRect(&rc);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    // One gap goes before each button and none after the last. With five buttons in 260 pixels the
    // gap is (260 - 220) / 5 = 8, so they start at 8, 60, 112, 164 and 216, and the last ends at
    // 260.
    const int gap = (width - ABB_COUNT * kButtonWidth) / ABB_COUNT;
    const int y = (height - kButtonHeight) / 2;
    for (int i = 0; i < ABB_COUNT; ++i) {
        if (CZRButton2* b = Button(kActionBarButtonIds[i]); b->GetSafeHwnd() != 0) {
            b->MoveWindow(i * kButtonWidth + (i + 1) * gap, y, kButtonWidth, kButtonHeight);
        }
    }
}

void CDialogControl::SetTarget(int kind, DWORD id, int sub) {
    m_nKind = kind;
    m_dwId = id;
    m_nSub = sub;
    const tag_ACTION_BAR_VIEW texts = ActionBarTexts(kind);
    for (int i = 0; i < ABB_COUNT; ++i) {
        // A null text means the rules have no fixed caption for that button and kind, so the
        // earlier one stays in m_View for the refresh to work on.
        if (texts.text[i] != nullptr) {
            m_View.text[i] = texts.text[i];
        }
    }
    RefreshButtons();
}

tag_ACTION_BAR_STATE CDialogControl::GatherState() {
    tag_ACTION_BAR_STATE s;
    s.kind = m_nKind;
    s.sub = m_nSub;
    CCMSSessionMgr* session = m_pMainWnd != nullptr ? m_pMainWnd->GetSession() : nullptr;
    // Without a host or session just the kind and sub-index are filled in; the rest keeps the
    // defaults of the state structure.
    if (session == nullptr) {
        return s;
    }
    // A meeting outranks a call when the session reports both.
    s.busy = session->IsInMeeting() ? ABS_MEETING : session->IsInCall() ? ABS_CALL : ABS_IDLE;
    s.right = m_pMainWnd->CheckMeetingRight();
    switch (m_nKind) {
    case TSK_USER:
        s.self = session->IsSelf(m_dwId);
        s.callMember = session->IsCallMember(m_dwId);
        // The user's own camera is a local channel, while another user's is looked up by user id;
        // both use channel 0.
        s.open = s.self ? m_pMainWnd->IsLocalChannelOpen(0) : m_pMainWnd->IsUserChannelOpen(m_dwId, 0);
        s.muted = s.self ? m_pMainWnd->IsLocalChannelMuted(0)
                         : m_pMainWnd->IsUserChannelMuted(m_dwId, 0);
        break;
    case TSK_CHANNEL:
        s.open = m_pMainWnd->IsDeviceChannelOpen(m_dwId);
        s.muted = m_pMainWnd->IsDeviceChannelMuted(m_dwId);
        s.broadcasting = m_pMainWnd->IsChannelBroadcasting(m_dwId);
        break;
    case TSK_MEMBER:
    case TSK_MEMBER_CAMERA: {
        const int camera = ActionBarMemberCamera(m_nKind, m_nSub);
        const tag_MEETING_MEMBER_INFO* member = session->FindMember(m_dwId);
        s.memberFound = member != nullptr;
        s.open = m_pMainWnd->IsUserChannelOpen(m_dwId, static_cast<DWORD>(camera));
        s.muted = m_pMainWnd->IsUserChannelMuted(m_dwId, static_cast<DWORD>(camera));
        // The member may have left since it was selected, so the lookup can give null; the test
        // must come before the channel array is read.
        s.speaking = member != nullptr && member->Channels[camera].AudioOn != 0;
        s.ownMember = session->IsOwnMember(m_dwId);
        break;
    }
    default:
        break;
    }
    return s;
}

void CDialogControl::RefreshButtons() {
    // The previous view goes in along with the new state, so the rules can carry captions over
    // from one refresh to the next.
    m_View = RefreshActionBar(GatherState(), m_View);
    for (int i = 0; i < ABB_COUNT; ++i) {
        CZRButton2* b = Button(kActionBarButtonIds[i]);
        // SetTarget may run while the buttons have no windows; m_View is updated all the same and
        // is applied by a later refresh.
        if (b->GetSafeHwnd() == 0) {
            continue;
        }
        if (m_View.text[i] != nullptr) {
            b->SetWindowText(GetLanguageString("NUVRO", m_View.text[i]));
        }
        b->SetEnableState(m_View.enabled[i] ? 1 : 0);
        b->ApplyState();
    }
}

void CDialogControl::OnTimer(UINT_PTR id) {
    if (id == kRefreshTimer) {
        RefreshButtons();
        return;
    }
    CHotkeyDialog::OnTimer(id);
}

BOOL CDialogControl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // A non-zero lParam marks a message from a control. BN_CLICKED is 0, so a menu command would
    // pass the second test alone.
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED && Button(id) != nullptr) {
        PressButton(id);
        return TRUE;
    }
    return CHotkeyDialog::OnCommand(wParam, lParam);
}

void CDialogControl::PressControl(int index) {
    if (index < 0 || index >= ABB_COUNT) {
        return;
    }
    CZRButton2* b = Button(kActionBarButtonIds[index]);
    // PressButton does not look at the enable state, so the keyboard path has to refuse a disabled
    // button itself; Windows already does so for mouse clicks.
    if (b->GetSafeHwnd() != 0 && b->IsWindowEnabled()) {
        PressButton(kActionBarButtonIds[index]);
    }
}

void CDialogControl::OnHotkey(int slot, UINT key) {
    if (m_bActive == 0 || m_pManager == nullptr) {
        return;
    }
    // The buttons lie in one row, so up and down leave the bar for the neighbouring pane; other
    // keys go to the base class.
    if (key == HK_UP) {
        m_pManager->ActivatePrev();
    } else if (key == HK_DOWN) {
        m_pManager->ActivateNext();
    } else {
        CHotkeyDialog::OnHotkey(slot, key);
    }
}

void CDialogControl::PressButton(UINT id) {
    if (m_pMainWnd == nullptr || m_pMainWnd->GetSession() == nullptr) {
        return;
    }
    // A snapshot opens a dialog and changes nothing the buttons show, so this path skips the
    // refresh and leaves the focus alone.
    if (id == IDC_BAR_SNAPSHOT) {
        ActSnapshot();
        return;
    }
    // Devices, channels and members with no id have nothing to act on.
    const bool acts = m_nKind == TSK_USER || (m_nKind >= TSK_DEVICE && m_nKind <= TSK_MEMBER_CAMERA &&
                                              m_dwId != 0);
    // The range test depends on the kinds from TSK_DEVICE to TSK_MEMBER_CAMERA being consecutive;
    // a kind inserted between them would be let through with any non-zero id.
    if (acts) {
        switch (id) {
        case IDC_BAR_FIRST:
            ActFirst();
            break;
        case IDC_BAR_SECOND:
            ActSecond();
            break;
        case IDC_BAR_THIRD:
            ActThird();
            break;
        case IDC_BAR_FOURTH:
            ActFourth();
            break;
        default:
            break;
        }
    }
    // Shows the new state now instead of at the next tick. The focus then goes back to the bar,
    // away from the clicked button.
    RefreshButtons();
    if (GetSafeHwnd() != 0) {
        SetFocus();
    }
}

void CDialogControl::ActFirst() {
    CCMSSessionMgr* s = m_pMainWnd->GetSession();
    INavigationHost* h = m_pMainWnd;
    const DWORD camera = static_cast<DWORD>(ActionBarMemberCamera(m_nKind, m_nSub));
    switch (m_nKind) {
    case TSK_USER:
        // The same button calls and hangs up; the session is asked at the moment of the press, so
        // a caption up to a second old cannot pick the wrong action.
        if (s->IsUserInCall(m_dwId)) {
            h->HangUpUser(m_dwId);
        } else {
            h->CallUser(m_dwId, kCallVideo);
        }
        break;
    case TSK_DEVICE:
        h->OpenDeviceChannels(m_dwId, true);
        break;
    case TSK_CHANNEL:
        if (h->IsDeviceChannelOpen(m_dwId)) {
            h->CloseDeviceChannel(m_dwId, true);
        } else {
            h->OpenDeviceChannel(m_dwId, 0, -1, -1, 1, 1, 1);
        }
        break;
    case TSK_MEMBER:
    case TSK_MEMBER_CAMERA:
        if (s->IsInMeeting() && h->CheckMeetingRight()) {
            if (h->IsUserChannelOpen(m_dwId, camera)) {
                h->CloseUserChannel(m_dwId, camera, true);
            } else {
                h->OpenMemberVideo(m_dwId, camera, -1, -1, 1, 1);
            }
        }
        break;
    default:
        break;
    }
}

// For a user this button works on the own camera alone; pressing it for somebody else does
// nothing. For a device it closes the channels that the first button opens.
void CDialogControl::ActSecond() {
    CCMSSessionMgr* s = m_pMainWnd->GetSession();
    INavigationHost* h = m_pMainWnd;
    const DWORD camera = static_cast<DWORD>(ActionBarMemberCamera(m_nKind, m_nSub));
    switch (m_nKind) {
    case TSK_USER:
        if (s->IsSelf(m_dwId)) {
            if (h->IsLocalChannelOpen(0)) {
                h->CloseLocalChannel(0);
            } else {
                h->OpenLocalChannel(0, -1, -1, 1, 1);
            }
        }
        break;
    case TSK_DEVICE:
        h->OpenDeviceChannels(m_dwId, false);
        break;
    case TSK_CHANNEL:
        h->SetDeviceChannelMute(m_dwId, !h->IsDeviceChannelMuted(m_dwId));
        break;
    case TSK_MEMBER:
    case TSK_MEMBER_CAMERA:
        if (h->CheckMeetingRight()) {
            h->SetUserChannelMute(m_dwId, camera, !h->IsUserChannelMuted(m_dwId, camera));
        }
        break;
    default:
        break;
    }
}

void CDialogControl::ActThird() {
    CCMSSessionMgr* s = m_pMainWnd->GetSession();
    INavigationHost* h = m_pMainWnd;
    const int camera = ActionBarMemberCamera(m_nKind, m_nSub);
    switch (m_nKind) {
    case TSK_USER:
        if (s->IsSelf(m_dwId)) {
            h->SetLocalChannelMute(0, !h->IsLocalChannelMuted(0));
        } else {
            h->SetUserChannelMute(m_dwId, 0, !h->IsUserChannelMuted(m_dwId, 0));
        }
        break;
    case TSK_DEVICE:
        h->BroadcastDeviceChannels(m_dwId, true);
        break;
    case TSK_CHANNEL:
        h->SetChannelBroadcast(m_dwId, !h->IsChannelBroadcasting(m_dwId));
        break;
    case TSK_MEMBER:
    case TSK_MEMBER_CAMERA:
        if (h->CheckMeetingRight()) {
            if (const tag_MEETING_MEMBER_INFO* member = s->FindMember(m_dwId)) {
                const BYTE speaking = member->Channels[camera].AudioOn;
                // Requests the opposite of the member's present audio flag: any non-zero AudioOn
                // asks for 0, and 0 asks for 1. Only the session is called; the flag is not
                // changed here.
                s->SetMemberSpeak(m_dwId, static_cast<BYTE>(camera), speaking ? 0 : 1);
            }
        }
        break;
    default:
        break;
    }
}

void CDialogControl::ActFourth() {
    INavigationHost* h = m_pMainWnd;
    switch (m_nKind) {
    case TSK_USER:
        h->ShowChannelControlFor(TSK_USER, m_dwId, 0);
        break;
    case TSK_DEVICE:
        h->BroadcastDeviceChannels(m_dwId, false);
        break;
    case TSK_CHANNEL:
        h->ShowChannelControlFor(TSK_CHANNEL, m_dwId, static_cast<DWORD>(m_nSub));
        break;
    case TSK_MEMBER:
        if (h->CheckMeetingRight()) {
            h->ShowMeetingUserControlDialog(m_dwId);
        }
        break;
    // A camera row passes its own camera index on, whereas the member row above opens the dialog
    // for the member as a whole.
    case TSK_MEMBER_CAMERA:
        h->ShowChannelControlFor(TSK_MEMBER_CAMERA, m_dwId,
                                 static_cast<DWORD>(ActionBarMemberCamera(m_nKind, m_nSub)));
        break;
    default:
        break;
    }
}

// The first argument tells the dialog whose picture is meant. The own camera needs no id and
// passes 0; members, devices and a channel without an id are ignored.
void CDialogControl::ActSnapshot() {
    CCMSSessionMgr* s = m_pMainWnd->GetSession();
    if (m_nKind == TSK_USER) {
        if (s->IsSelf(m_dwId)) {
            m_pMainWnd->ShowSendChannelEventDialog(kSnapshotOwnCamera, 0, 0);
        } else {
            m_pMainWnd->ShowSendChannelEventDialog(kSnapshotUserCamera, m_dwId, 0);
        }
    } else if (m_nKind == TSK_CHANNEL && m_dwId != 0) {
        m_pMainWnd->ShowSendChannelEventDialog(kSnapshotDeviceChannel, m_dwId, 0);
    }
}
