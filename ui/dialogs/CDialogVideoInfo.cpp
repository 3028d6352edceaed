/*
 * Shows a running log and a summary line for one video cell. A status line travels in two steps:
 * AddInfo copies it into the locked queue and posts WM_VIDEO_INFO_UPDATE, then WindowProc has
 * DrainLines move the queue into the log box on the UI thread. OK and Cancel only hide the window,
 * so its text stays until the user clears it, the size limit empties it or DestroyWindow ends it.
 */
#include "ui/dialogs/CDialogVideoInfo.h"

#include <QPalette>
#include <QWidget>

#include "app/NuvroMessages.h"
#include "app/wall/VideoLayoutWindow.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/CellDialogTitle.h"

namespace {

// The log's text colour, 0x00BBGGRR: blue.
constexpr COLORREF kLogTextColour = 0xFF0000;

void VideoInfoTemplate(DialogTemplate& t) {
    t.width = 420;
    t.height = 300;
    t.style = WS_POPUP;
    t.Control(IDC_VIDEO_INFO_LOG, CONTROL_EDIT, "", RECT{8, 36, 412, 222},
              ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL)
        .Control(IDC_VIDEO_INFO_SUMMARY, CONTROL_EDIT, "", RECT{8, 228, 412, 250}, ES_READONLY)
        .Control(IDC_VIDEO_INFO_CLEAR, CONTROL_BUTTON, "清除", RECT{250, 262, 326, 288})
        .Control(IDOK, CONTROL_BUTTON, "关闭", RECT{336, 262, 412, 288});
}
const DialogTemplateRegistrar kVideoInfoTemplate(IDD_VIDEO_INFO, VideoInfoTemplate);

}  // namespace

CDialogVideoInfo::CDialogVideoInfo(CWnd* parent, CCMSSessionMgr* session)
    : CQZDialog(IDD_VIDEO_INFO, parent), m_pSession(session) {
    m_nTabCount = 0;
}

CDialogVideoInfo::~CDialogVideoInfo() {
    // Called here because the base destructor could no longer reach this class's DestroyWindow,
    // which gives back the hotkey slot.
    if (GetSafeHwnd() != 0) {
        DestroyWindow();
    }
}

BOOL CDialogVideoInfo::OnInitDialog() {
    CQZDialog::OnInitDialog();
    if (CWnd* log = GetDlgItem(IDC_VIDEO_INFO_LOG); log != nullptr && log->GetWidget() != nullptr) {
        QPalette palette = log->GetWidget()->palette();
        // COLORREF keeps red in the low byte, so 0xFF0000 gives red 0, green 0, blue 255.
        palette.setColor(QPalette::Text, QColor(GetRValue(kLogTextColour), GetGValue(kLogTextColour),
                                                GetBValue(kLogTextColour)));
        log->GetWidget()->setPalette(palette);
    }
    m_pControls[0] = GetDlgItem(IDC_VIDEO_INFO_CLEAR);
    m_pControls[1] = GetDlgItem(IDOK);
    SetItemCount(2);
    // RegisterWindow is asked for any slot, so the loop looks up which one it gave. Without a slot
    // m_nSlot stays -1 and DestroyWindow has nothing to release.
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_ANY, this)) {
        for (int slot = HOTKEY_SLOT_FIRST_FREE; slot < HOTKEY_SLOT_COUNT; ++slot) {
            if (g_pHotkeyManager->GetSlotWindow(slot) == this) m_nSlot = slot;
        }
    }
    return TRUE;
}

BOOL CDialogVideoInfo::DestroyWindow() {
    // Releases the slot only while it still holds this dialog, so a window that has since taken it
    // keeps it.
    if (g_pHotkeyManager != nullptr && m_nSlot >= 0 && g_pHotkeyManager->GetSlotWindow(m_nSlot) == this) {
        g_pHotkeyManager->UnregisterSlot(m_nSlot);
    }
    m_nSlot = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.clear();
    }
    return GetSafeHwnd() != 0 ? CQZDialog::DestroyWindow() : FALSE;
}

void CDialogVideoInfo::AddInfo(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.emplace_back(text);
    }
    PostMessage(WM_VIDEO_INFO_UPDATE);
}

size_t CDialogVideoInfo::PendingLines() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines.size();
}

void CDialogVideoInfo::DrainLines() {
    ZR_ASSERT_UI_THREAD();
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Swapping keeps the lock short: AddInfo callers never wait for the edit box. Three lines
        // queued before the first update are all taken by it, and the two later updates find an
        // empty queue.
        lines.swap(m_lines);
    }
    auto* log = dynamic_cast<CEdit*>(GetDlgItem(IDC_VIDEO_INFO_LOG));
    if (log == nullptr) return;
    for (const std::string& line : lines) {
        // Tested before the append, so a log of 1024 characters still takes a whole line and may
        // exceed the limit; at 1025 it is emptied first.
        if (log->GetWindowTextLength() > VIDEO_INFO_LOG_LIMIT) log->SetWindowText("");
        const int end = log->GetWindowTextLength();
        // An empty selection at the end makes ReplaceSel append.
        log->SetSel(end, end);
        log->ReplaceSel((line + "\r\n").c_str());
    }
}

void CDialogVideoInfo::ClearLog() {
    if (CWnd* log = GetDlgItem(IDC_VIDEO_INFO_LOG)) log->SetWindowText("");
}

void CDialogVideoInfo::SetStreamInfo(const char* text) {
    if (CWnd* summary = GetDlgItem(IDC_VIDEO_INFO_SUMMARY)) summary->SetWindowText(text != nullptr ? text : "");
}

VideoLayoutWindow* CDialogVideoInfo::GetVideoWindow() const {
    return dynamic_cast<VideoLayoutWindow*>(m_target.Get());
}

void CDialogVideoInfo::SetVideoWindow(VideoLayoutWindow* cell) {
    ZR_ASSERT_UI_THREAD();
    m_target = CWndRef(cell);
    const std::string title = BuildCellDialogTitle("video_window_info", CellTitleSource(cell, m_pSession));
    if (title != m_strTitle) {
        m_strTitle = title;
        Redraw();
    }
}

LRESULT CDialogVideoInfo::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_VIDEO_INFO_UPDATE) {
        DrainLines();
        return 0;
    }
    return CQZDialog::WindowProc(msg, wParam, lParam);
}

BOOL CDialogVideoInfo::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && LOWORD(static_cast<DWORD>(wParam)) == IDC_VIDEO_INFO_CLEAR) {
        ClearLog();
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogVideoInfo::OnOK() { ShowWindow(SW_HIDE); }

void CDialogVideoInfo::OnCancel() { ShowWindow(SW_HIDE); }

void CDialogVideoInfo::PressControl(int index) {
    // Indices follow m_pControls as filled in OnInitDialog: 0 clears, 1 hides.
    if (index == 0) {
        ClearLog();
    } else if (index == 1) {
        OnOK();
    }
}
