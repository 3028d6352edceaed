/*
 * Runs the report dialog around a whiteboard that holds the snapshot. OnInitDialog creates the
 * board and asks the host for the event types, which arrive later through SetEventTypes.
 * SetSnapshot loads a picture and fixes the channel, the time and the target path; Send saves the
 * board to that path, collects the fields and passes the finished job to the host. Send needs a
 * board, a host and a path, so it does nothing before the first snapshot.
 */
#include "ui/dialogs/CDialogSendChannelEvent.h"

#include <ctime>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROMonitor.h"
#include "framework/window/core/HotkeyManager.h"
#include "media/upload/JpgUploadRecords.h"
#include "platform/ByteOrder.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/ChannelEventReport.h"

namespace {

// One row of fields above the picture, which fills the rest (the board's place is fixed by
// LayoutBoard).
void SendChannelEventTemplate(DialogTemplate& t) {
    t.captionUtf8 = "上传事件";
    t.width = 820;
    t.height = 560;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.Control(0xFFFF, CONTROL_STATIC, "事件:", RECT{5, 10, 45, 32})
        .Combo(IDC_CHANNEL_EVENT_TYPE, RECT{46, 8, 190, 32}, 0, {})
        .Control(0xFFFF, CONTROL_STATIC, "发生地址:", RECT{196, 10, 262, 32})
        .Control(IDC_CHANNEL_EVENT_LOCATION, CONTROL_EDIT, "", RECT{264, 8, 440, 32})
        .Control(0xFFFF, CONTROL_STATIC, "事件描述:", RECT{446, 10, 512, 32})
        .Control(IDC_CHANNEL_EVENT_DESCRIPTION, CONTROL_EDIT, "", RECT{514, 8, 730, 32})
        .Control(IDC_CHANNEL_EVENT_SEND, CONTROL_BUTTON, "发送", RECT{736, 6, 815, 34})
        .Control(IDC_CHANNEL_EVENT_PICTURE, CONTROL_GROUPBOX, "", RECT{5, 40, 815, 556});
}
const DialogTemplateRegistrar kSendChannelEventTemplate(IDD_SEND_CHANNEL_EVENT, SendChannelEventTemplate);

}  // namespace

CDialogSendChannelEvent::CDialogSendChannelEvent(IChannelEventHost* host, CWnd* mainWnd)
    : CDialog(IDD_SEND_CHANNEL_EVENT, mainWnd), m_pHost(host), m_pMainWnd(mainWnd) {}

// Covers a dialog whose DestroyWindow did not run. Both places clear the pointer after Release, so
// the board is released once.
CDialogSendChannelEvent::~CDialogSendChannelEvent() {
    if (m_pBoard != nullptr) {
        m_pBoard->Release();
        m_pBoard = nullptr;
    }
}

BOOL CDialogSendChannelEvent::OnInitDialog() {
    CDialog::OnInitDialog();
    // Location and description take letters that are shortcuts elsewhere.
    if (g_pHotkeyManager != nullptr) {
        // This is a global switch of the hotkey manager. The flag records that this dialog turned
        // it on, so DestroyWindow turns it off only in that case.
        g_pHotkeyManager->SetTextInput(true);
        m_bTextInputSet = true;
    }
    ModifyStyle(0, WS_CLIPCHILDREN);
    IBoardcast* board = nullptr;
    if (CreateBoardcast(&board, this)) {
        // The board is kept only once it is attached; one that fails is released on the spot.
        // m_pBoard is therefore null or an attached board, and without one the dialog still opens
        // but Send returns early.
        if (board->Attach(this)) {
            m_pBoard = board;
        } else {
            board->Release();
        }
    }
    if (m_pHost != nullptr) {
        m_pHost->RequestEventTypes();
    }
    // Posted, so that the first layout happens after initialisation has returned. The zero sizes
    // do no harm because OnSize asks for the client area itself.
    PostMessage(WM_SIZE, 0, 0);
    return TRUE;
}

BOOL CDialogSendChannelEvent::DestroyWindow() {
    // The board's window is a child: it goes first, with the board.
    if (m_pBoard != nullptr) {
        m_pBoard->Release();
        m_pBoard = nullptr;
    }
    if (m_bTextInputSet && g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->SetTextInput(false);
    }
    m_bTextInputSet = false;
    return CDialog::DestroyWindow();
}

void CDialogSendChannelEvent::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    RECT client{};
    GetClientRect(&client);
    // An empty client area is skipped, as it would give the board a negative size.
    if (client.right > 0 && client.bottom > 0) {
        LayoutBoard(client.right, client.bottom);
    }
}

// The board keeps 5 pixels free at the left and right, 40 at the top for the row of fields and 4
// at the bottom. A client area of 820 by 560 gives a board of 810 by 516 at 5,40, which is the
// rectangle of the group box in the template.
void CDialogSendChannelEvent::LayoutBoard(int cx, int cy) {
    CWnd* window = m_pBoard != nullptr ? m_pBoard->GetWindow() : nullptr;
    if (window == nullptr || window->GetSafeHwnd() == 0) {
        return;
    }
    window->SetWindowPos(HWND_TOP, 5, 40, cx - 10, cy - 44, SWP_SHOWWINDOW);
}

// The payload starts with a 32-bit little-endian number. If that is zero, or nothing follows it,
// the combo keeps its present list. A payload that passes this test but parses to no types leaves
// the combo empty.
void CDialogSendChannelEvent::SetEventTypes(const BYTE* payload, int length) {
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CHANNEL_EVENT_TYPE));
    if (combo == nullptr || payload == nullptr || length <= 4 || GetU32LE(payload) == 0) {
        return;
    }
    const std::vector<tag_EVENT_TYPE> types = ParseEventTypes(payload, static_cast<size_t>(length));
    combo->ResetContent();
    for (const tag_EVENT_TYPE& type : types) {
        const int row = combo->AddString(type.nameAnsi.c_str());
        // The type's id travels as the row's data, so Send reads the id from the selection and
        // does not depend on the row number.
        combo->SetItemData(row, static_cast<DWORD_PTR>(type.id));
    }
    if (!types.empty()) {
        combo->SetCurSel(0);
    }
}

// The channel and the time are taken here, not at Send, so the report carries the moment of the
// snapshot however long the operator types. With a null or empty path the board keeps its previous
// picture.
void CDialogSendChannelEvent::SetSnapshot(DWORD channel, const char* picturePath) {
    m_dwChannel = channel;
    m_llSnapshotTime = static_cast<int64_t>(std::time(nullptr));
    const std::string path = picturePath != nullptr ? picturePath : "";
    if (m_pBoard != nullptr && !path.empty()) {
        m_pBoard->LoadPicture(path.c_str());
    }
    // The kept copy holds at most 254 bytes, as its field did.
    m_strPicturePath = ChannelEventPicturePath(path).substr(0, 254);
    ShowWindow(SW_SHOW);
}

BOOL CDialogSendChannelEvent::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(static_cast<DWORD>(wParam)) == IDC_CHANNEL_EVENT_SEND &&
        HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        Send();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Saving the picture comes before the job is built, because the job only names the file. The
// dialog and its fields stay as they are, so another press reports the same snapshot again, with a
// new upload time.
void CDialogSendChannelEvent::Send() {
    if (m_strPicturePath.empty() || m_pBoard == nullptr || m_pHost == nullptr) {
        return;
    }
    tag_CHANNEL_EVENT_INPUT input;
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_CHANNEL_EVENT_TYPE))) {
        const int row = combo->GetCurSel();
        // Without a selected row the event type keeps the default of the input structure.
        if (row >= 0) {
            input.eventType = static_cast<uint32_t>(combo->GetItemData(row));
        }
    }
    // A picture that cannot be written is not reported: the upload would send no file.
    if (!m_pBoard->SavePicture(m_strPicturePath.c_str())) {
        return;
    }
    if (CWnd* edit = GetDlgItem(IDC_CHANNEL_EVENT_LOCATION)) {
        input.locationAnsi = MonitorCutAnsi(edit->GetWindowTextString(), CHANNEL_EVENT_TEXT_MAX);
    }
    if (CWnd* edit = GetDlgItem(IDC_CHANNEL_EVENT_DESCRIPTION)) {
        input.descriptionAnsi = MonitorCutAnsi(edit->GetWindowTextString(), CHANNEL_EVENT_TEXT_MAX);
    }
    input.userId = m_pHost->GetOwnUserId();
    input.sourceId = m_dwChannel;
    // The two times differ on purpose: the event time comes from SetSnapshot, the upload time is
    // the moment of this press.
    input.eventTime = m_llSnapshotTime;
    input.uploadTime = static_cast<int64_t>(std::time(nullptr));
    input.picturePath = m_strPicturePath;
    tag_JPG_UPLOAD_JOB job;
    // Only a job that was built successfully reaches the host.
    if (BuildChannelEventJob(input, &job)) {
        m_pHost->SendJPG(&job);
    }
}

// The base handling is not called, so the window stays until the main window acts. The message is
// posted, which lets this handler return before the dialog is destroyed.
void CDialogSendChannelEvent::OnCancel() {
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0) {
        ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, DLGCODE_SEND_CHANNEL_EVENT, 0);
    }
}
