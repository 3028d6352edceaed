/*
 * Turns the buttons of a narrow bar into camera commands for one video cell. SetVideoWindow
 * chooses the cell and enables the controls; PreTranslateMessage then catches the mouse going down
 * and up on a button and passes it to OnButton. A press sends its command at once, and a held
 * button also records the matching release and the cell it belongs to. ReleaseHeld sends that
 * release once: when the button comes up, before another press, when the target changes or when
 * the bar is destroyed.
 */
#include "ui/dialogs/CDialogPTZControlBar.h"

#include <cctype>
#include <iterator>

#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutWindow.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"

// Each row gives the control id, the label, the command and parameter of the press, whether the
// preset box supplies the parameter instead, and the command of the release. Button 13009 sends
// 101 when pressed and 201 when let go; a release of 0 means that the press is the whole action.
// The order of the rows matters, because PTZBarTemplate sets place and width by index.
const tag_PTZ_BUTTON kPTZButtons[37] = {
    {13009, "上", 101, 0, false, 201},
    {13011, "下", 102, 0, false, 202},
    {13012, "左", 103, 0, false, 203},
    {13013, "右", 104, 0, false, 204},
    {13019, "自动", 111, 0, false, 211},
    {13017, "变距近", 105, 0, false, 205},
    {13014, "变距远", 106, 0, false, 206},
    {13016, "变焦小", 107, 0, false, 207},
    {13010, "变焦大", 108, 0, false, 208},
    {13018, "光圈小", 109, 0, false, 209},
    {13015, "光圈大", 110, 0, false, 210},
    {13021, "雨刷", 5, 0, false, 6},
    {13022, "射灯", 7, 0, false, 8},
    {13023, "辅助3", 9, 0, false, 10},
    {13024, "辅助4", 11, 0, false, 12},
    {13025, "设置", 1, 0, true, 0},
    {13026, "调用", 2, 0, true, 0},
    // The numbered rows send their label minus one.
    {13029, "1", 2, 0, false, 0},  {13030, "2", 2, 1, false, 0},  {13031, "3", 2, 2, false, 0},
    {13032, "4", 2, 3, false, 0},  {13033, "5", 2, 4, false, 0},  {13034, "6", 2, 5, false, 0},
    {13035, "7", 2, 6, false, 0},  {13036, "8", 2, 7, false, 0},  {13037, "9", 2, 8, false, 0},
    {13038, "10", 2, 9, false, 0},
    {13049, "1", 1, 0, false, 0},  {13050, "2", 1, 1, false, 0},  {13051, "3", 1, 2, false, 0},
    {13052, "4", 1, 3, false, 0},  {13053, "5", 1, 4, false, 0},  {13054, "6", 1, 5, false, 0},
    {13055, "7", 1, 6, false, 0},  {13056, "8", 1, 7, false, 0},  {13057, "9", 1, 8, false, 0},
    {13058, "10", 1, 9, false, 0},
};

namespace {

// The keyboard's navigation order over the bar's 41 controls.
constexpr UINT kNavigationOrder[PTZ_BAR_CONTROL_COUNT] = {
    IDOK,  IDC_PTZ_CONTROL, 13009, 13011, 13012, 13013, 13019, 13014, 13017, 13010, 13016,
    13015, 13018, 13021, 13022, 13023, 13024, IDC_PTZ_PRESET, 13025, 13026, IDC_PTZ_SPEED,
    13029, 13030, 13031, 13032, 13033, 13034, 13035, 13036, 13037, 13038,
    13049, 13050, 13051, 13052, 13053, 13054, 13055, 13056, 13057, 13058,
};
// Enter on the right-move button closes the bar.
constexpr int kEnterClosesAt = 5;
// The top row covers 1 to 17 and the second 18 to 34, which fits the bar's height of 35.
constexpr int kRowHeight = 16;
constexpr int kSecondRow = 18;

void PTZBarTemplate(DialogTemplate& t) {
    t.width = 539;
    t.height = 35;
    t.style = WS_POPUP;
    // Top row: close, control, the held commands; bottom row: speed, presets.
    int x = 2;
    // Each control moves x on by its width plus a gap of one pixel: the first spans 2 to 32 and
    // the next starts at 33.
    auto top = [&](UINT id, const char* label, int w) {
        t.Control(id, CONTROL_BUTTON, label, RECT{x, 1, x + w, 1 + kRowHeight});
        x += w + 1;
    };
    top(IDOK, "关闭", 30);
    top(IDC_PTZ_CONTROL, "控制", 30);
    for (int i = 0; i < 15; ++i) {
        // Widths go by table index: 20 for the four directions, 28 for index 4, 38 for 5 to 10, 28
        // for 11 and 12, and 34 for 13 and 14. The row then ends at 538 in a bar 539 wide, so a
        // wider button needs a wider bar.
        const int w = i < 4 ? 20 : i == 4 ? 28 : i < 11 ? 38 : i < 13 ? 28 : 34;
        top(kPTZButtons[i].id, kPTZButtons[i].labelUtf8, w);
    }
    x = 2;
    auto bottom = [&](UINT id, CONTROL_KIND kind, const char* label, int w) {
        t.Control(id, kind, label, RECT{x, kSecondRow, x + w, kSecondRow + kRowHeight});
        x += w + 1;
    };
    bottom(0xFFFF, CONTROL_STATIC, "速度:", 30);
    bottom(IDC_PTZ_SPEED, CONTROL_SLIDER, "", 70);
    std::vector<std::string> presets;
    for (int i = 1; i <= 255; ++i) presets.push_back(std::to_string(i));
    // CBS_DROPDOWN also lets the user type a number, which is why PresetNumber parses the text
    // instead of using the selected row.
    t.Combo(IDC_PTZ_PRESET, RECT{x, kSecondRow, x + 50, kSecondRow + kRowHeight}, CBS_DROPDOWN, presets);
    // The combo box is not added through the helper, so its width of 50 and the gap are added by
    // hand.
    x += 51;
    for (int i = 15; i < static_cast<int>(std::size(kPTZButtons)); ++i) {
        bottom(kPTZButtons[i].id, CONTROL_BUTTON, kPTZButtons[i].labelUtf8, i < 17 ? 30 : 16);
    }
}
const DialogTemplateRegistrar kPTZBarTemplate(IDD_PTZ_BAR, PTZBarTemplate);

}  // namespace

// Gives null for controls that are not in the table, such as the close button or the slider, and
// PreTranslateMessage uses that to leave them alone.
const tag_PTZ_BUTTON* FindPTZButton(UINT id) {
    for (const tag_PTZ_BUTTON& b : kPTZButtons) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

// The result is always 1 to 255: "7" gives 7, "12abc" gives 12, "300" gives 255, and null, empty
// text, "0" and "-3" give 1.
DWORD PTZPresetFromText(const char* text) {
    // As atoi reads it (blanks, a sign, digits), saturating instead of overflowing.
    long value = 0;
    bool negative = false;
    if (text != nullptr) {
        while (std::isspace(static_cast<unsigned char>(*text))) ++text;
        // The increment steps over either sign, but only a minus sets the flag.
        if (*text == '+' || *text == '-') negative = *text++ == '-';
        // Reading stops as soon as the value passes 255, so a long row of digits cannot overflow:
        // "99999" stops at 999 and is then cut to 255.
        for (; std::isdigit(static_cast<unsigned char>(*text)) && value <= 255; ++text) {
            value = value * 10 + (*text - '0');
        }
    }
    if (negative || value < 1) return 1;
    return value > 255 ? 255 : static_cast<DWORD>(value);
}

CDialogPTZControlBar::CDialogPTZControlBar(CWnd* parent, IVideoWallHost* host)
    : CHotkeyDialog(IDD_PTZ_BAR, parent), m_pHost(host) {}

CDialogPTZControlBar::~CDialogPTZControlBar() {
    // The window is destroyed while this class's members still exist, since DestroyWindow needs
    // them to send a pending release.
    if (GetSafeHwnd() != 0) {
        DestroyWindow();
    }
}

BOOL CDialogPTZControlBar::OnInitDialog() {
    CHotkeyDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PTZ_PRESET))) {
        combo->SetCurSel(0);
    }
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_PTZ_SPEED))) {
        slider->SetRange(0, 100);
        slider->SetPos(PTZ_BAR_INITIAL_SPEED);
    }
    for (int i = 0; i < PTZ_BAR_CONTROL_COUNT; ++i) {
        m_pControls[i] = GetDlgItem(kNavigationOrder[i]);
    }
    SetItemCount(PTZ_BAR_CONTROL_COUNT);
    // The bar starts without a target, so its controls are disabled until a cell with content is
    // set. The child controls must exist by now.
    SetVideoWindow(nullptr);
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_PTZ_BAR, this);
    }
    return TRUE;
}

BOOL CDialogPTZControlBar::DestroyWindow() {
    // A command still held is ended before the window goes, as no button-up would reach the bar
    // afterwards.
    ReleaseHeld();
    // The slot is given up only while it still belongs to this bar, so another window registered
    // there is left in place.
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_PTZ_BAR) == this) {
        g_pHotkeyManager->UnregisterSlot(HOTKEY_SLOT_PTZ_BAR);
    }
    return CHotkeyDialog::DestroyWindow();
}

// The cell is looked up on each use, and the result can be null, so callers have to check it.
VideoLayoutWindow* CDialogPTZControlBar::GetVideoWindow() const {
    return dynamic_cast<VideoLayoutWindow*>(m_target.Get());
}

void CDialogPTZControlBar::SetVideoWindow(VideoLayoutWindow* cell) {
    ZR_ASSERT_UI_THREAD();
    const bool enable = cell != nullptr && cell->HasContent();
    // Setting the same cell again keeps a held command running; another cell, null or a cell
    // without content ends it first. The release goes to the cell that got the press, not to the
    // new one.
    if (m_dwHeldRelease != 0 && (!enable || m_heldTarget.GetHwnd() != CWndRef(cell).GetHwnd())) {
        ReleaseHeld();
    }
    m_target = CWndRef(cell);
    for (UINT id : kNavigationOrder) {
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
    }
}

BOOL CDialogPTZControlBar::PreTranslateMessage(MSG* pMsg) {
    // A click notification comes only once the button is let go, too late for commands that run
    // while it is held. The message is only observed here and still goes on to the base class.
    if (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONUP) {
        CWnd* wnd = CWnd::FromHandle(pMsg->hwnd);
        if (wnd != nullptr && wnd->GetParent() == this) {
            if (const tag_PTZ_BUTTON* button = FindPTZButton(wnd->GetDlgCtrlID())) {
                OnButton(*button, pMsg->message == WM_LBUTTONDOWN);
            }
        }
    }
    return CHotkeyDialog::PreTranslateMessage(pMsg);
}

void CDialogPTZControlBar::OnButton(const tag_PTZ_BUTTON& button, bool down) {
    if (!down) {
        // The release goes where the press went, unless a retarget already sent it.
        if (button.release != 0 && m_dwHeldRelease == button.release) ReleaseHeld();
        return;
    }
    VideoLayoutWindow* cell = GetVideoWindow();
    // Content is checked again at the press, because the cell may have lost it since the controls
    // were enabled.
    if (cell == nullptr || !cell->HasContent()) return;
    // A release still pending is sent before the new command, so at most one command is held at a
    // time.
    ReleaseHeld();
    // The set and call buttons take their number from the preset box at the moment of the press;
    // the others send the fixed parameter of their row.
    SendCommand(cell, button.press, button.presetParam ? PresetNumber() : button.pressParam);
    if (button.release != 0) {
        m_dwHeldRelease = button.release;
        m_heldTarget = CWndRef(cell);
    }
}

void CDialogPTZControlBar::ReleaseHeld() {
    const DWORD release = m_dwHeldRelease;
    // The field is cleared before the command is sent, so a nested call finds 0 and cannot send
    // the release twice. If the cell no longer exists, the release is dropped.
    m_dwHeldRelease = 0;
    if (release == 0) return;
    if (auto* cell = dynamic_cast<VideoLayoutWindow*>(m_heldTarget.Get())) SendCommand(cell, release, 0);
    m_heldTarget = CWndRef();
}

DWORD CDialogPTZControlBar::PresetNumber() const {
    CWnd* combo = GetDlgItem(IDC_PTZ_PRESET);
    char text[64] = {};
    // Without the combo box the text stays empty, which yields preset 1.
    if (combo != nullptr) combo->GetWindowText(text, sizeof(text));
    return PTZPresetFromText(text);
}

// Clicks on the table's buttons get no case here, because their commands already went out with the
// mouse message.
BOOL CDialogPTZControlBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        switch (LOWORD(static_cast<DWORD>(wParam))) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDC_PTZ_CONTROL:
            if (VideoLayoutWindow* cell = GetVideoWindow(); cell != nullptr && m_pHost != nullptr) {
                m_pHost->ShowChannelControlDialog(cell);
            }
            return TRUE;
        default:
            break;
        }
    }
    return CHotkeyDialog::OnCommand(wParam, lParam);
}

void CDialogPTZControlBar::OnHScroll(UINT code, UINT pos, CWnd* control) {
    // The speed is sent once, when the movement of the slider ends, not for each step on the way.
    if (control != nullptr && control->GetDlgCtrlID() == IDC_PTZ_SPEED && code == TB_ENDTRACK) {
        auto* slider = dynamic_cast<CSliderCtrl*>(control);
        // The position is read from the slider, since the scroll message carries no usable one
        // with TB_ENDTRACK. The range of 0 to 100 fits into a byte, and the value is kept even
        // when no cell is there to receive it.
        m_bLastSpeed = static_cast<BYTE>(slider != nullptr ? slider->GetPos() : pos);
        if (VideoLayoutWindow* cell = GetVideoWindow()) SendSpeed(cell, m_bLastSpeed);
        return;
    }
    CHotkeyDialog::OnHScroll(code, pos, control);
}

// The bar does not close itself but asks the host to hide it; without a target cell or a host
// nothing happens.
void CDialogPTZControlBar::OnOK() {
    if (GetVideoWindow() != nullptr && m_pHost != nullptr) {
        m_pHost->ShowPTZBar(false);
    }
}

void CDialogPTZControlBar::PressControl(int index) {
    // Item 5 of the navigation order is control 13013; Enter on the other items does nothing.
    if (index == kEnterClosesAt) OnOK();
}

// Presses and releases both pass through here; the callers have already made sure that the cell is
// not null.
void CDialogPTZControlBar::SendCommand(VideoLayoutWindow* cell, DWORD command, DWORD param) {
    cell->PTZControl(command, param);
}

void CDialogPTZControlBar::SendSpeed(VideoLayoutWindow* cell, BYTE speed) {
    cell->SetPTZSpeed(speed);
}
