/*
 * Fills, places and applies the popup of screen capture settings. OnInitDialog loads the stored
 * rates into the combos, SetVideoWindow ties the popup to a cell and hands over to UpdatePosition,
 * and OnCommand routes clicks to Apply or straight to the cell's mute. The three ScreenCapture
 * functions convert between stored rates and combo rows, so what is shown and what is written use
 * the same mapping. The borrowed cell pointer is the shared state: without it Apply still stores
 * the settings, but nothing is restarted, placed, muted or selected.
 */
#include "ui/dialogs/CDialogScreenCaptureSetting.h"

#include <algorithm>
#include <string>

#include <QWidget>

#include "app/wall/VideoLayoutWindow.h"
#include "libs/uxora/Language.h"
#include "media/settings/CaptureSettings.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"

namespace {

// Both the read in OnInitDialog and the read and write in Apply use this channel, so the popup
// edits the record it displays.
constexpr int kScreenChannel = 7;
constexpr int kScreenCaptureType = 6;
constexpr int kTitleStrip = 20;
constexpr int kMaxFps = 30;
// Indexed by the row of the bit-rate combo. The limits in ScreenCaptureKbpsItem must be kept in
// step with these values, or a stored rate would come back as another row.
constexpr int kKbps[] = {512, 1024, 2000};
// The program's light face colour; the labels draw over it without a background.
constexpr COLORREF kFace = RGB(255, 255, 217);
// The template's timer, which only takes the default handling.
constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 3000;

// The software and size combos are created disabled, and Apply does not read them; the width and
// height it writes are the stored ones.
void ScreenCaptureTemplate(DialogTemplate& t) {
    t.width = 236;
    t.height = 184;
    t.style = WS_CHILD;
    t.Control(0xFFFF, CONTROL_STATIC, "软件:", RECT{8, 10, 52, 30})
        .Combo(IDC_SCREEN_SOFTWARE, RECT{56, 8, 228, 30}, WS_DISABLED, {})
        .Control(0xFFFF, CONTROL_STATIC, "尺寸:", RECT{8, 38, 52, 58})
        .Combo(IDC_SCREEN_SIZE, RECT{56, 36, 228, 58}, WS_DISABLED, {})
        .Control(0xFFFF, CONTROL_STATIC, "帧率:", RECT{8, 66, 52, 86})
        .Combo(IDC_SCREEN_FPS, RECT{56, 64, 228, 86}, 0, {})
        .Control(0xFFFF, CONTROL_STATIC, "码流:", RECT{8, 94, 52, 114})
        .Combo(IDC_SCREEN_KBPS, RECT{56, 92, 228, 114}, 0, {})
        .Control(IDC_SCREEN_REMOTE_CONTROL, CONTROL_CHECK, "", RECT{8, 120, 228, 142})
        .Control(IDC_SCREEN_MUTE, CONTROL_CHECK, "静音", RECT{8, 150, 100, 176})
        .Control(IDC_SCREEN_APPLY, CONTROL_BUTTON, "应用", RECT{148, 150, 228, 176});
}
const DialogTemplateRegistrar kScreenCaptureTemplate(IDD_SCREEN_CAPTURE_SETTING, ScreenCaptureTemplate);

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

CComboBox* Combo(CWnd& dialog, UINT id) { return dynamic_cast<CComboBox*>(dialog.GetDlgItem(id)); }

// The data goes to the row AddString returns, which ties it to its text wherever the combo places
// it.
void AddItem(CComboBox* combo, const char* textAnsi, DWORD_PTR data) {
    const int row = combo->AddString(textAnsi);
    combo->SetItemData(row, data);
}

}  // namespace

// Row 0 stands for 1 fps, so the row is the clamped rate less one: 25 gives row 24, 0 gives row 0
// and 60 gives row 29.
int ScreenCaptureFpsItem(int fps) { return std::clamp(fps, 1, kMaxFps) - 1; }

// The limits belong to the lower row: 512 gives row 0, 513 and 1024 give row 1, 1025 gives row 2.
// Each rate in kKbps maps back to its own row.
int ScreenCaptureKbpsItem(int kbps) {
    if (kbps > 1024) {
        return 2;
    }
    return kbps > 512 ? 1 : 0;
}

// The range check also covers the -1 of a combo without a selection, which yields 512.
int ScreenCaptureItemKbps(int item) { return item >= 0 && item < 3 ? kKbps[item] : kKbps[0]; }

CDialogScreenCaptureSetting::CDialogScreenCaptureSetting(CWnd* parent)
    : CDialog(IDD_SCREEN_CAPTURE_SETTING, parent) {}

BOOL CDialogScreenCaptureSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    SetBackgroundColor(kFace);
    if (CComboBox* software = Combo(*this, IDC_SCREEN_SOFTWARE)) {
        AddItem(software, Text("my_screen"), 0);
        software->SetCurSel(0);
    }
    if (CComboBox* size = Combo(*this, IDC_SCREEN_SIZE)) {
        static const char* const kSizes[] = {"640X480",   "800X600",   "1024X768",  "1280X720",
                                             "1280X1024", "1440X1080", "1600X1200", "1920X1080"};
        // Full screen takes data 0, so the fixed sizes start at 1 and "1920X1080" carries 8.
        AddItem(size, Text("vwl_window_control_fullscreen"), 0);
        for (int i = 0; i < 8; ++i) {
            AddItem(size, kSizes[i], static_cast<DWORD_PTR>(i + 1));
        }
        size->SetCurSel(0);
    }
    const tag_VIDEO_CAPTURE_SETTING stored = ReadVideoCaptureSetting(kScreenChannel);
    if (CComboBox* fps = Combo(*this, IDC_SCREEN_FPS)) {
        for (int i = 1; i <= kMaxFps; ++i) {
            AddItem(fps, (std::to_string(i) + "(fps)").c_str(), static_cast<DWORD_PTR>(i));
        }
        fps->SetCurSel(ScreenCaptureFpsItem(stored.nFPS));
    }
    if (CComboBox* kbps = Combo(*this, IDC_SCREEN_KBPS)) {
        AddItem(kbps, Text("screen_kbps_1"), 0);
        AddItem(kbps, Text("screen_kbps_2"), 1);
        AddItem(kbps, Text("screen_kbps_3"), 2);
        kbps->SetCurSel(ScreenCaptureKbpsItem(stored.nKBPS));
    }
    if (CWnd* remote = GetDlgItem(IDC_SCREEN_REMOTE_CONTROL)) {
        remote->SetWindowText(Text("screen_allow_remote_control"));
    }
    CheckDlgButton(IDC_SCREEN_REMOTE_CONTROL, ReadAllowRemoteControl() != 0 ? 1 : 0);
    SetTimer(kTimer, kTimerMs);
    return TRUE;
}

BOOL CDialogScreenCaptureSetting::DestroyWindow() {
    KillTimer(kTimer);
    // Once the cell is forgotten, a late UpdatePosition, click or Apply no longer reaches it.
    m_pCell = nullptr;
    return CDialog::DestroyWindow();
}

// A null cell only clears the link; the popup keeps its place and its parent.
void CDialogScreenCaptureSetting::SetVideoWindow(VideoLayoutWindow* cell) {
    m_pCell = cell;
    if (cell == nullptr) {
        return;
    }
    // The popup follows its content into another cell.
    QWidget* w = GetWidget();
    QWidget* parent = cell->GetWidget();
    // Qt hides a widget when its parent changes. UpdatePosition has to follow, since its
    // SWP_SHOWWINDOW brings the popup back.
    if (w != nullptr && parent != nullptr && w->parentWidget() != parent) {
        w->setParent(parent);
    }
    CheckDlgButton(IDC_SCREEN_MUTE, cell->IsMuted() ? 1 : 0);
    UpdatePosition();
}

// The cell's client rectangle starts at 0,0, so its right and bottom are its size, and the result
// is in the cell's own coordinates. A popup of 236 by 184 in a cell of 800 by 600 lands at x = 282
// and y = 20 + (580 - 184) / 2 = 218. In a cell narrower than the popup x turns negative, and both
// sides are cut equally.
void CDialogScreenCaptureSetting::UpdatePosition() {
    if (m_pCell == nullptr || m_pCell->GetSafeHwnd() == 0 || GetSafeHwnd() == 0) {
        return;
    }
    RECT cell{};
    m_pCell->GetClientRect(&cell);
    RECT self{};
    GetWindowRect(&self);
    const int w = self.right - self.left;
    const int h = self.bottom - self.top;
    const int x = (cell.right - w) / 2;
    const int y = kTitleStrip + (cell.bottom - kTitleStrip - h) / 2;
    SetWindowPos(HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

BOOL CDialogScreenCaptureSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        if (id == IDC_SCREEN_APPLY) {
            Apply();
            return TRUE;
        }
        // Mute acts at once on the cell; the remote-control box and the two rates wait for Apply.
        if (id == IDC_SCREEN_MUTE) {
            if (m_pCell != nullptr) {
                m_pCell->SetMute(IsDlgButtonChecked(IDC_SCREEN_MUTE) != 0);
            }
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDialogScreenCaptureSetting::Apply() {
    CComboBox* fpsCombo = Combo(*this, IDC_SCREEN_FPS);
    CComboBox* kbpsCombo = Combo(*this, IDC_SCREEN_KBPS);
    if (fpsCombo == nullptr || kbpsCombo == nullptr) {
        return;
    }
    // No selection (-1) is raised to row 0 and so means 1 fps; row 24 means 25 fps.
    const int fps = std::max(fpsCombo->GetCurSel(), 0) + 1;
    const int kbps = ScreenCaptureItemKbps(kbpsCombo->GetCurSel());
    // Read again at this moment, not kept from OnInitDialog, so that changes made to the other
    // keys while the popup was open survive the write.
    const tag_VIDEO_CAPTURE_SETTING s = ReadVideoCaptureSetting(kScreenChannel);
    WriteVideoCaptureSetting(kScreenChannel, kScreenCaptureType, s.nDeviceIndex, s.nColorSpace, s.nDeinterlace,
                             s.nCodec, s.nWidth, s.nHeight, fps, kbps);
    WriteAllowRemoteControl(IsDlgButtonChecked(IDC_SCREEN_REMOTE_CONTROL) != 0 ? 1 : 0);
    // The restart comes after both writes, so that the new values are already stored when the
    // capture starts again.
    if (m_pCell != nullptr) {
        m_pCell->RestartVideoCapture();
    }
}

void CDialogScreenCaptureSetting::OnLButtonDown(UINT flags, CPoint point) {
    CDialog::OnLButtonDown(flags, point);
    if (m_pCell != nullptr) {
        m_pCell->Select();
    }
}

void CDialogScreenCaptureSetting::OnLButtonDblClk(UINT flags, CPoint point) {
    CDialog::OnLButtonDblClk(flags, point);
    if (m_pCell != nullptr) {
        m_pCell->ToggleMaximize(point);
    }
}
