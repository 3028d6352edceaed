/*
 * Shows the offered rooms as rows and turns the user's choice into one posted notice. CreateList
 * comes first: it stores the owner and message that Notify posts to, and creating the window lets
 * OnInitDialog fetch the controls. AddMeeting then keeps the list and m_Rooms in step, and a row's
 * item data leads OnOK back to its record. A double-click, or Enter on the join item, ends in
 * OnOK, which leaves the result in m_SelectedRoom and m_strPassword before it notifies. This code
 * never destroys the dialog after a join; the window stays until the owner acts.
 */
#include "ui/dialogs/CDialogMeetingList.h"

#include <cstdio>
#include <cstring>

#include "app/NuvroMessages.h"
#include "framework/runtime/ZRIdUtil.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/WindowRegistry.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/CDialogInputPassword.h"

namespace {

// The list across the dialog, the join button under it at the right.
void MeetingListTemplate(DialogTemplate& t) {
    t.width = 520;
    t.height = 300;
    t.style = WS_POPUP;
    t.Control(IDC_MEETING_LIST_ROOMS, CONTROL_LIST, "", RECT{8, 40, 512, 250})
        .Control(IDC_MEETING_LIST_JOIN, CONTROL_BUTTON, "进入会议", RECT{412, 258, 512, 286});
}
const DialogTemplateRegistrar kMeetingListTemplate(IDD_MEETING_LIST_FORM, MeetingListTemplate);

// Styles the list widget shows natively (a single click activates, tips show cut texts);
// the platform list keeps them as given.
constexpr DWORD kExOneClickActivate = 0x0040;
constexpr DWORD kExInfoTip = 0x0400;

struct Column {
    const char* key;
    int width;
};
// The order is shared with MeetingListRowTexts, which fills its texts by the same index; moving a
// column here means moving its text there too.
constexpr Column kColumns[MEETING_LIST_COLUMNS] = {
    {"meeting_list_column_room_id", 40},     {"meeting_list_column_room_type", 100},
    {"meeting_list_column_room_name", 180},  {"meeting_list_column_room_host", 100},
    {"meeting_list_column_room_user", 80},   {"meeting_list_column_room_mcu", 100},
    {"meeting_list_column_room_password", 60}, {"meeting_list_column_room_createtime", 120},
};

// Indexes into m_pControls; PressControl and WantLeftRightKeys compare against them, so they must
// match the slots filled in OnInitDialog.
enum { kItemList = 0, kItemJoin = 1 };

// A fixed text field of the record, up to its terminator or its end.
std::string Field(const char* p, size_t size) { return std::string(p, strnlen(p, size)); }

}  // namespace

std::array<std::string, MEETING_LIST_COLUMNS> MeetingListRowTexts(const tag_MEETING_ROOM_INFO& room) {
    std::array<std::string, MEETING_LIST_COLUMNS> t;
    char buf[64];
    snprintf(buf, sizeof(buf), "%d", static_cast<int>(room.RoomID));
    t[0] = buf;
    t[1] = GetLanguageString("NUVRO", MeetingRoomTypeText(room.RoomType));
    t[2] = Field(room.RoomName, sizeof(room.RoomName));
    t[3] = Field(room.HostName, sizeof(room.HostName));
    // Three users in a room for twenty read "3/20".
    snprintf(buf, sizeof(buf), "%d/%d", room.UserCount, room.MaxUsers);
    t[4] = buf;
    t[5] = Field(room.McuName, sizeof(room.McuName));
    t[6] = room.HasPassword != 0 ? "*" : "";
    const tag_DATE_TIME& c = room.Created;
    snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
             c.minute, c.second);
    t[7] = buf;
    return t;
}

CDialogMeetingList::CDialogMeetingList(CWnd* mainWnd)
    : CQZDialog(IDD_MEETING_LIST, mainWnd), m_dwRequestId(MakeRandomID()) {
    m_bkColor = 0xD9FFFF;
    m_clrBackground = 0xD9FFFF;
    m_nTopBand = 36;
    m_nBottomCorner = 8;
    m_bKeepFocus = 1;
    m_pMainWnd = mainWnd;
    m_strTitle = GetLanguageString("NUVRO", "meeting_list_title");
}

CDialogMeetingList::~CDialogMeetingList() = default;

// Owner and message are stored before Create, so they are already set for anything that runs
// during creation.
bool CDialogMeetingList::CreateList(CWnd* owner, UINT notifyMsg) {
    m_pOwner = owner;
    m_nNotifyMsg = notifyMsg;
    return Create(IDD_MEETING_LIST_FORM, owner) != FALSE;
}

BOOL CDialogMeetingList::OnInitDialog() {
    CQZDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    // The cast gives null when the control is absent or of another class; the methods that use the
    // list check for that.
    m_pList = dynamic_cast<CListCtrl*>(GetDlgItem(IDC_MEETING_LIST_ROOMS));
    m_pJoinButton = GetDlgItem(IDC_MEETING_LIST_JOIN);
    if (m_pList != nullptr) {
        for (int i = 0; i < MEETING_LIST_COLUMNS; ++i) {
            m_pList->InsertColumn(i, GetLanguageString("NUVRO", kColumns[i].key), LVCFMT_LEFT,
                                  kColumns[i].width);
        }
        m_pList->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | kExOneClickActivate |
                                  kExInfoTip);
    }
    m_pControls[kItemList] = m_pList;
    m_pControls[kItemJoin] = m_pJoinButton;
    SetItemCount(2);
    SetItemIndex(kItemList);
    // The slot is activated only if registration succeeded; otherwise the dialog works without it.
    if (CHotkeyManager* manager = Manager();
        manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_MEETING_LIST, this)) {
        manager->ActivateSlot(HOTKEY_SLOT_MEETING_LIST, 0);
    }
    UpdateJoinButton();
    return FALSE;
}

// The row goes in at the end and its record is pushed after it, so the first room gets item data 0
// and the third gets 2. Rooms are not compared, so one added twice gets two rows.
void CDialogMeetingList::AddMeeting(const tag_MEETING_ROOM_INFO* room) {
    if (room == nullptr || m_pList == nullptr) {
        return;
    }
    const auto texts = MeetingListRowTexts(*room);
    const int row = m_pList->InsertItem(m_pList->GetItemCount(), texts[0].c_str());
    for (int i = 1; i < MEETING_LIST_COLUMNS; ++i) {
        m_pList->SetItemText(row, i, texts[i].c_str());
    }
    m_Rooms.push_back(std::make_unique<tag_MEETING_ROOM_INFO>(*room));
    m_pList->SetItemData(row, static_cast<DWORD_PTR>(m_Rooms.size() - 1));
}

void CDialogMeetingList::UpdateJoinButton() {
    if (m_pJoinButton != nullptr) {
        m_pJoinButton->EnableWindow(m_pList != nullptr && m_pList->GetNextItem(-1, LVNI_SELECTED) >= 0);
    }
}

// Any notice from the list may mean a changed selection, so the button is refreshed before the
// code is looked at. The join button has id 1, the value of IDOK, and its clicks go on to the base
// class.
BOOL CDialogMeetingList::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (id == IDC_MEETING_LIST_ROOMS) {
        UpdateJoinButton();
        if (code == LVN_ITEMDBLCLICK) {
            OnOK();
        }
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogMeetingList::PressControl(int index) {
    if (index == kItemJoin) {
        OnOK();
    }
}

bool CDialogMeetingList::WantLeftRightKeys(int index) {
    return index == kItemList || CQZDialog::WantLeftRightKeys(index);
}

// No selected row, or item data beyond m_Rooms, ends the join silently with the list still open.
// The base OnOK is not called, so joining does not close the window here.
void CDialogMeetingList::OnOK() {
    const int row = m_pList != nullptr ? m_pList->GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0) {
        return;
    }
    const size_t index = static_cast<size_t>(m_pList->GetItemData(row));
    if (index >= m_Rooms.size()) {
        return;
    }
    m_SelectedRoom = *m_Rooms[index];
    if (m_SelectedRoom.HasPassword == 0) {
        // Clears what an earlier join may have left, so the owner does not get an old password
        // with an open room.
        m_strPassword.clear();
        Notify(1);
        return;
    }
    std::string password;
    // The handle is kept in a local because this object may be gone when the prompt returns; no
    // member may be touched until the check below has passed.
    const HWND self = GetSafeHwnd();
    const bool ok = AskPassword(&password);
    // The prompt ran a nested loop: the list may have been destroyed meanwhile.
    if (self == 0 || CWnd::FromHandle(self) != this) {
        return;
    }
    // Makes this window the active one for hotkeys again, also when the prompt was cancelled.
    if (CHotkeyManager* manager = Manager()) {
        manager->ActivateWindow(this);
    }
    // An empty password counts as a cancel: nothing is posted and the user can choose again.
    // m_SelectedRoom has already changed by then, so it means something only after the notice.
    if (ok && !password.empty()) {
        m_strPassword = password;
        Notify(1);
    }
}

bool CDialogMeetingList::AskPassword(std::string* password) {
    CDialogInputPassword prompt(this);
    prompt.m_bShortText = 1;
    prompt.m_bMasked = 1;
    if (prompt.DoModal() != IDOK) {
        return false;
    }
    *password = prompt.m_strText;
    return true;
}

void CDialogMeetingList::OnCancel() {
    CQZDialog::OnCancel();
    Notify(0);
}

void CDialogMeetingList::OnCloseButton() { OnCancel(); }

// Posting instead of sending lets the calling handler return before the owner destroys the dialog.
// Without an owner window the notice is dropped.
void CDialogMeetingList::Notify(LPARAM result) {
    if (m_pOwner != nullptr && m_pOwner->GetSafeHwnd() != 0) {
        ::PostMessage(m_pOwner->GetSafeHwnd(), m_nNotifyMsg, DLGCODE_MEETING_LIST, result);
    }
}

// Rows go before the records their item data refers to. With m_pList null, a late AddMeeting adds
// nothing. The chosen room and password are not cleared, so they can still be read after the
// window is gone.
BOOL CDialogMeetingList::DestroyWindow() {
    if (CHotkeyManager* manager = Manager()) {
        manager->UnregisterWindow(this);
    }
    if (m_pList != nullptr && m_pList->GetSafeHwnd() != 0) {
        m_pList->DeleteAllItems();
    }
    m_Rooms.clear();
    m_pList = nullptr;
    m_pJoinButton = nullptr;
    return CQZDialog::DestroyWindow();
}
