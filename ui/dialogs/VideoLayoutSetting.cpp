/*
 * Runs the panel that chooses the video wall's layout per screen, the meeting screen, the
 * management mode and full screen. OnInitDialog reads the wall's state and fills the controls;
 * afterwards OnCommand handles the mouse and PressControl the keyboard, both ending in the same
 * Select, Apply and Toggle methods. Type, number and inset are held in members: combo changes
 * touch only these and the preview until OnOK builds a record and hands it to the wall, while
 * quick buttons apply at once. A null wall is allowed throughout and counts as a single screen.
 */
#include "ui/dialogs/VideoLayoutSetting.h"

#include <algorithm>
#include <string>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROVWL.h"
#include "app/layout/VideoLayout.h"
#include "app/wall/VideoLayoutManager.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/window/CDC.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/LayoutSettingModel.h"

namespace {

constexpr COLORREF kBackground = 0xD9FFFF;
constexpr COLORREF kPreviewFrame = 0xC0C0C0;
// The keyboard's order over the panel's controls.
constexpr UINT kKeyOrder[LAYOUT_SETTING_KEY_ITEMS] = {
    1064, 1066, 1067, 1068, IDC_LAYOUT_SHOW_IN_ONE, IDC_LAYOUT_FULL_SCREEN, 1073, 1076, 1078, 1077, 1081, 1083,
    1079, 1080, 1082, 1084, 1086, 1087, 1088, 1095, 1103, 1091, 1092, 1093, IDC_LAYOUT_TYPE, IDC_LAYOUT_NUMBER,
    IDC_LAYOUT_PINP, IDOK, IDC_LAYOUT_AUTO, IDC_LAYOUT_MANUAL, 1065, 1070, 1071, 1072,
};
constexpr int kEnterItems = 9;  // Enter acts on items 0..8 only
constexpr int kFirstQuickItem = 6;
// This and the next constant are positions in kKeyOrder, which PressControl compares with. Moving
// an entry of the table without them makes Enter act on the wrong control.
constexpr int kShowInOneItem = 4;
constexpr int kFullScreenItem = 5;

void LayoutSettingTemplate(DialogTemplate& t) {
    t.width = 460;
    t.height = 400;
    t.style = WS_POPUP;
    const char* digits[] = {"1", "2", "3", "4"};
    t.Control(0xFFFF, CONTROL_STATIC, "当前屏幕:", RECT{10, 44, 80, 64});
    for (int i = 0; i < 4; ++i) {
        t.Control(kLayoutScreenButtons[i], CONTROL_CHECK, digits[i], RECT{84 + i * 34, 42, 114 + i * 34, 64});
    }
    t.Control(1069, CONTROL_CHECK, "预览屏", RECT{222, 42, 280, 64})
        .Control(IDC_LAYOUT_SHOW_IN_ONE, CONTROL_CHECK, "同屏显示", RECT{290, 42, 370, 64})
        .Control(IDC_LAYOUT_FULL_SCREEN, CONTROL_BUTTON, "全屏显示", RECT{376, 42, 450, 64});
    for (int i = 0; i < QUICK_LAYOUT_COUNT; ++i) {
        // Nine buttons to a row: i = 10 falls in column 1 of row 1, at x = 59 and y = 100.
        const int x = 10 + (i % 9) * 49;
        const int y = 72 + (i / 9) * 28;
        t.Control(kQuickLayouts[i].id, CONTROL_CHECK, kQuickLayouts[i].caption, RECT{x, y, x + 45, y + 24});
    }
    t.Control(IDC_LAYOUT_PREVIEW, CONTROL_STATIC, "", RECT{10, 132, 250, 312});
    // The combos start without entries; OnInitDialog fills them, because the number list depends
    // on the layout type.
    std::vector<std::string> none;
    t.Control(0xFFFF, CONTROL_STATIC, "类型:", RECT{262, 134, 300, 154})
        .Combo(IDC_LAYOUT_TYPE, RECT{302, 132, 450, 154}, CBS_DROPDOWNLIST, none)
        .Control(0xFFFF, CONTROL_STATIC, "数量:", RECT{262, 164, 300, 184})
        .Combo(IDC_LAYOUT_NUMBER, RECT{302, 162, 450, 184}, CBS_DROPDOWNLIST, none)
        .Combo(IDC_LAYOUT_PINP, RECT{302, 192, 450, 214}, CBS_DROPDOWNLIST, none)
        .Control(IDOK, CONTROL_BUTTON, "应用", RECT{376, 222, 450, 246})
        .Control(0xFFFF, CONTROL_STATIC, "屏幕管理模式:", RECT{10, 324, 110, 344})
        .Control(IDC_LAYOUT_AUTO, CONTROL_CHECK, "自动管理", RECT{114, 322, 194, 344})
        .Control(IDC_LAYOUT_MANUAL, CONTROL_CHECK, "手动管理", RECT{200, 322, 280, 344})
        .Control(0xFFFF, CONTROL_STATIC, "会议同步屏幕:", RECT{10, 356, 110, 376});
    for (int i = 0; i < 4; ++i) {
        t.Control(kLayoutMeetingScreenButtons[i], CONTROL_CHECK, digits[i], RECT{114 + i * 34, 354, 144 + i * 34, 376});
    }
}
// Registers the template during static initialisation, under the same id that the constructor
// passes to CQZDialog.
const DialogTemplateRegistrar kLayoutSettingTemplate(IDD_VIDEO_LAYOUT_SETTING, LayoutSettingTemplate);

// Gives null both for a missing control and for one of another class, so callers test the result.
CComboBox* Combo(CWnd* dialog, UINT id) { return dynamic_cast<CComboBox*>(dialog->GetDlgItem(id)); }

// Makes four independent check boxes behave as one group: the box at `which` is set and the others
// are cleared.
void CheckOnly(CWnd* dialog, const UINT (&ids)[4], int which) {
    for (int i = 0; i < 4; ++i) {
        if (auto* b = dynamic_cast<CButton*>(dialog->GetDlgItem(ids[i]))) b->SetCheck(i == which ? BST_CHECKED : BST_UNCHECKED);
    }
}

}  // namespace

// The wall is kept as a plain pointer and not owned, so it has to outlive the panel's use of it.
VideoLayoutSetting::VideoLayoutSetting(CWnd* parent, CNUVROVWL* wall)
    : CQZDialog(IDD_VIDEO_LAYOUT_SETTING, parent), m_pWall(wall) {
    m_nTabCount = 0;
    m_bkColor = kBackground;
    m_clrBackground = kBackground;
    m_nTopBand = 36;
    m_nBottomCorner = 8;
}

VideoLayoutSetting::~VideoLayoutSetting() {
    if (GetSafeHwnd() != 0) {
        // Called here, while the object is still a VideoLayoutSetting, so that this class's
        // DestroyWindow also gives up the hotkey slot. From a base destructor the override would
        // no longer be reached.
        DestroyWindow();
    }
}

bool VideoLayoutSetting::MayManageMeeting() const {
    CCMSSessionMgr* session = m_pWall != nullptr ? m_pWall->GetSession() : nullptr;
    // Everyone may manage outside a meeting, only its manager user inside one. A session exists
    // only if m_pWall does, which lets the last term use the pointer.
    return session == nullptr || !session->IsInMeeting() || m_pWall->IsMeetingManagerUser();
}

BOOL VideoLayoutSetting::OnInitDialog() {
    ZR_ASSERT_UI_THREAD();
    CQZDialog::OnInitDialog();
    m_strTitle = GetLanguageString("NUVRO", "vwl_setting_title");
    // The preview control is hidden because it only marks the place: DrawContent takes its
    // rectangle and paints there itself.
    for (UINT id : {UINT(1069), IDC_LAYOUT_PREVIEW}) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    }
    if (m_pWall != nullptr) {
        m_nCurrentScreen = m_pWall->GetFocusedScreen();
        m_nMeetingScreen = m_pWall->GetMeetingScreen();
        m_nMode = m_pWall->GetScreenType();
    }
    // The type must be known before FillNumberCombo below, which lists the counts of m_nType.
    LoadVideoWindowsLayout(m_nCurrentScreen, &m_nType, &m_nNumber, &m_nPinp);
    if (CComboBox* pinp = Combo(this, IDC_LAYOUT_PINP)) {
        pinp->AddString(GetLanguageString("NUVRO", "vwl_setting_Fullscreen"));
        pinp->SetItemData(0, 0);
        pinp->AddString(GetLanguageString("NUVRO", "vwl_setting_PINP"));
        pinp->SetItemData(1, 1);
    }
    if (CComboBox* type = Combo(this, IDC_LAYOUT_TYPE)) {
        for (const tag_LAYOUT_TYPE_ITEM& item : LayoutTypeItems()) {
            const int at = type->AddString(LayoutTypeLabel(item).c_str());
            type->SetItemData(at, item.type);
        }
    }
    FillNumberCombo();
    const int count = m_pWall != nullptr ? m_pWall->GetScreenCount() : 1;
    for (int i = 0; i < 4; ++i) {
        // With two screens, buttons 0 and 1 stay usable in both rows and the other two are
        // disabled.
        for (UINT id : {kLayoutScreenButtons[i], kLayoutMeetingScreenButtons[i]}) {
            if (CWnd* b = GetDlgItem(id)) b->EnableWindow(i < count ? TRUE : FALSE);
        }
    }
    // Comes after the combos are filled, since it selects their entries. It also writes the
    // clamped screen back to the wall, so opening the panel already sets the focused screen.
    SelectScreen(m_nCurrentScreen);
    SelectMeetingScreen(m_nMeetingScreen);
    SetMode(m_nMode);
    if (auto* one = dynamic_cast<CButton*>(GetDlgItem(IDC_LAYOUT_SHOW_IN_ONE))) {
        one->SetCheck(m_pWall != nullptr && m_pWall->GetShowInOneScreen() != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
    if (!MayManageMeeting()) {
        if (CWnd* apply = GetDlgItem(IDOK)) apply->EnableWindow(FALSE);
    }
    ModifyStyle(0, WS_CLIPCHILDREN);
    // Stored in the order of kKeyOrder, so the index given to PressControl and WantUpDownKeys can
    // be looked up in that table.
    for (int i = 0; i < LAYOUT_SETTING_KEY_ITEMS; ++i) m_pControls[i] = GetDlgItem(kKeyOrder[i]);
    SetItemCount(LAYOUT_SETTING_KEY_ITEMS);
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_SETTING, this);
        g_pHotkeyManager->ActivateWindow(this);
    }
    return TRUE;
}

BOOL VideoLayoutSetting::DestroyWindow() {
    // The slot is released only while it still names this panel; a window that has registered
    // there since keeps it.
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_SETTING) == this) {
        g_pHotkeyManager->UnregisterSlot(HOTKEY_SLOT_SETTING);
    }
    return GetSafeHwnd() != 0 ? CQZDialog::DestroyWindow() : FALSE;
}

bool VideoLayoutSetting::WantUpDownKeys(int index) {
    if (index >= 0 && index < LAYOUT_SETTING_KEY_ITEMS) {
        const UINT id = kKeyOrder[index];
        // In these three combos the up and down keys change the selected entry, so they are
        // claimed here.
        if (id == IDC_LAYOUT_TYPE || id == IDC_LAYOUT_NUMBER || id == IDC_LAYOUT_PINP) return true;
    }
    return CQZDialog::WantUpDownKeys(index);
}

void VideoLayoutSetting::FillNumberCombo() {
    CComboBox* number = Combo(this, IDC_LAYOUT_NUMBER);
    if (number == nullptr) return;
    // Emptying the list also drops its selection, so SelectCombos has to follow a refill.
    number->ResetContent();
    for (int n : LayoutNumberItems(m_nType)) {
        const int at = number->AddString(std::to_string(n).c_str());
        // The count travels as item data, which OnCommand and OnOK read back instead of parsing
        // the text.
        number->SetItemData(at, static_cast<DWORD_PTR>(n));
    }
}

void VideoLayoutSetting::SelectCombos() {
    const tag_LAYOUT_SELECTION s = LayoutSelectionFor(m_nType, m_nNumber, m_nPinp);
    // Selecting by code sends no CBN_SELCHANGE, so calling this from that notification's handler
    // does not loop.
    if (CComboBox* type = Combo(this, IDC_LAYOUT_TYPE)) type->SetCurSel(s.typeIndex);
    if (CComboBox* number = Combo(this, IDC_LAYOUT_NUMBER)) number->SetCurSel(s.numberIndex);
    if (CComboBox* pinp = Combo(this, IDC_LAYOUT_PINP)) pinp->SetCurSel(s.pinpIndex);
}

void VideoLayoutSetting::SelectScreen(int screen) {
    const int count = m_pWall != nullptr ? m_pWall->GetScreenCount() : 1;
    // With two screens a request for 3 becomes 1. Raising the count to at least 1 keeps the upper
    // bound from falling below 0, which std::clamp does not allow.
    m_nCurrentScreen = std::clamp(screen, 0, std::max(count, 1) - 1);
    CheckOnly(this, kLayoutScreenButtons, m_nCurrentScreen);
    if (m_pWall != nullptr) m_pWall->SetFocusedScreen(m_nCurrentScreen);
    // The stored layout of the new screen replaces type, number and inset, so choices not yet
    // applied are lost. The list is refilled before selecting because the type may differ.
    LoadVideoWindowsLayout(m_nCurrentScreen, &m_nType, &m_nNumber, &m_nPinp);
    FillNumberCombo();
    SelectCombos();
    Redraw();
}

void VideoLayoutSetting::SelectMeetingScreen(int screen) {
    const int count = m_pWall != nullptr ? m_pWall->GetScreenCount() : 1;
    m_nMeetingScreen = std::clamp(screen, 0, std::max(count, 1) - 1);
    CheckOnly(this, kLayoutMeetingScreenButtons, m_nMeetingScreen);
    if (m_pWall != nullptr) m_pWall->SetMeetingScreen(m_nMeetingScreen);
}

void VideoLayoutSetting::ApplyQuickLayout(UINT id) {
    for (const tag_QUICK_LAYOUT& q : kQuickLayouts) {
        if (q.id != id) continue;
        // Clears the check again, so the check box works like a push button and shows no lasting
        // state.
        if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(BST_UNCHECKED);
        m_nType = q.type;
        m_nNumber = q.number;
        const tag_VIDEO_WINDOWS_LAYOUT record = LayoutRecordFor(q.type, q.number, 0, m_nCurrentScreen);
        if (m_pWall != nullptr) m_pWall->ApplyLayout(&record, true);
        Redraw();
        return;
    }
}

void VideoLayoutSetting::OnOK() {
    // Tested again at the moment of use: a meeting may have begun after OnInitDialog decided
    // whether to enable the button.
    if (!MayManageMeeting()) return;
    auto chosen = [this](UINT id, int kept) {
        CComboBox* combo = Combo(this, id);
        // A combo without a selection reports a negative index; the member's present value then
        // stands.
        if (combo == nullptr || combo->GetCurSel() < 0) return kept;
        return static_cast<int>(combo->GetItemData(combo->GetCurSel()));
    };
    m_nPinp = chosen(IDC_LAYOUT_PINP, m_nPinp);
    m_nType = chosen(IDC_LAYOUT_TYPE, m_nType);
    m_nNumber = chosen(IDC_LAYOUT_NUMBER, m_nNumber);
    const tag_VIDEO_WINDOWS_LAYOUT record = LayoutRecordFor(m_nType, m_nNumber, m_nPinp, m_nCurrentScreen);
    if (m_pWall != nullptr) m_pWall->ApplyLayout(&record, true);
}

void VideoLayoutSetting::ToggleFullScreen() {
    if (m_pWall == nullptr) return;
    if (m_pWall->IsFullScreen()) {
        m_pWall->LeaveFullScreen(false);
    } else {
        m_pWall->EnterFullScreen(false);
    }
}

void VideoLayoutSetting::SetMode(int mode) {
    // Any nonzero mode becomes 1, so exactly one of the two boxes is checked. The wall is not told
    // here, which lets OnInitDialog use this for display alone.
    m_nMode = mode != 0 ? 1 : 0;
    if (auto* a = dynamic_cast<CButton*>(GetDlgItem(IDC_LAYOUT_AUTO))) a->SetCheck(m_nMode == 0 ? BST_CHECKED : BST_UNCHECKED);
    if (auto* m = dynamic_cast<CButton*>(GetDlgItem(IDC_LAYOUT_MANUAL))) m->SetCheck(m_nMode == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void VideoLayoutSetting::SetShowInOne(bool on) {
    if (!MayManageMeeting() || m_pWall == nullptr) return;
    // On is passed as 2, not 1, to the running wall and to the saved setting alike; OnInitDialog
    // treats any nonzero value as on.
    m_pWall->SetShowInOneScreen(on ? 2 : 0);
    m_pWall->SaveShowInOneScreen(on ? 2 : 0);
}

BOOL VideoLayoutSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word carries the control's id and the high word its notification code.
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == CBN_SELCHANGE) {
        CComboBox* combo = Combo(this, id);
        if (combo != nullptr && combo->GetCurSel() >= 0) {
            const int value = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
            if (id == IDC_LAYOUT_TYPE) {
                m_nType = value;
                FillNumberCombo();
                // The old count may not exist for the new type, so it is adapted after the list is
                // refilled and before an entry is selected. The wall still shows the old layout at
                // this point.
                m_nNumber = LayoutNumberFor(m_nType, m_nNumber);
                SelectCombos();
                Redraw();
                return TRUE;
            }
            if (id == IDC_LAYOUT_NUMBER) {
                m_nNumber = value;
                Redraw();
                return TRUE;
            }
        }
        return CQZDialog::OnCommand(wParam, lParam);
    }
    if (code != BN_CLICKED) return CQZDialog::OnCommand(wParam, lParam);
    for (int i = 0; i < 4; ++i) {
        if (id == kLayoutScreenButtons[i]) {
            SelectScreen(i);
            return TRUE;
        }
        if (id == kLayoutMeetingScreenButtons[i]) {
            SelectMeetingScreen(i);
            return TRUE;
        }
    }
    for (const tag_QUICK_LAYOUT& q : kQuickLayouts) {
        if (q.id == id) {
            ApplyQuickLayout(id);
            return TRUE;
        }
    }
    switch (id) {
    case IDC_LAYOUT_FULL_SCREEN:
        ToggleFullScreen();
        return TRUE;
    case IDC_LAYOUT_AUTO:
    case IDC_LAYOUT_MANUAL:
        SetMode(id == IDC_LAYOUT_MANUAL ? 1 : 0);
        // Passes m_nMode after SetMode has reduced it to 0 or 1.
        if (m_pWall != nullptr) m_pWall->SetScreenType(m_nMode);
        return TRUE;
    case IDC_LAYOUT_SHOW_IN_ONE:
        if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) SetShowInOne(b->GetCheck() == BST_CHECKED);
        return TRUE;
    default:
        return CQZDialog::OnCommand(wParam, lParam);
    }
}

// Carries out Enter for a position in kKeyOrder: 0 to 3 choose a screen, 4 and 5 are the two
// display switches, and 6 to 8 are quick layouts whose id comes from the table.
void VideoLayoutSetting::PressControl(int index) {
    if (index < 0 || index >= kEnterItems) return;
    if (index < 4) {
        SelectScreen(index);
    } else if (index == kShowInOneItem) {
        auto* b = dynamic_cast<CButton*>(GetDlgItem(IDC_LAYOUT_SHOW_IN_ONE));
        // The right is checked before the box is flipped; otherwise it would show a state that
        // SetShowInOne refuses.
        if (b == nullptr || !MayManageMeeting()) return;
        // No mouse click has changed the box here, so the code flips it first and then passes on
        // the new state.
        b->SetCheck(b->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        SetShowInOne(b->GetCheck() == BST_CHECKED);
    } else if (index == kFullScreenItem) {
        ToggleFullScreen();
    } else {
        ApplyQuickLayout(kKeyOrder[index]);
    }
}

// Paints the preview into a memory bitmap and copies it over in one step, which avoids flicker.
void VideoLayoutSetting::DrawContent(CDC* pDC) {
    CWnd* area = GetDlgItem(IDC_LAYOUT_PREVIEW);
    if (area == nullptr) return;
    RECT r;
    area->GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates, while pDC draws in the panel's client area.
    ScreenToClient(&r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w < 1 || h < 1) return;
    CBitmap bitmap;
    CDC memory;
    if (!bitmap.CreateCompatibleBitmap(pDC, w, h) || !memory.CreateCompatibleDC(pDC)) return;
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
    VideoLayout layout;
    tag_VIDEO_WINDOWS_LAYOUT& record = layout.LayoutRecord();
    // record is a reference into layout, so this assignment supplies what CalcLayout works on.
    // Inset and screen are fixed at 0: the preview reflects type and number only.
    record = LayoutRecordFor(m_nType, m_nNumber, 0, 0);
    layout.CalcLayout(w, h);
    // Never asks for more rectangles than the geometry produced, even if the record names a higher
    // count.
    const int count = std::min(GetMaxVideoNumberFromVWL(&record), layout.GetCount());
    CBrush frame(kPreviewFrame);
    for (int i = 0; i < count; ++i) {
        if (const RECT* cell = layout.GetRect(i)) memory.FrameRect(*cell, &frame);
    }
    pDC->BitBlt(r.left, r.top, w, h, &memory, 0, 0);
    // The old bitmap goes back in first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    memory.SelectObject(old);
    memory.DeleteDC();
}

void VideoLayoutSetting::OnCancel() { OnCloseButton(); }

void VideoLayoutSetting::OnCloseButton() {
    if (CWnd* owner = GetParent(); owner != nullptr) {
        // The panel does not destroy itself but leaves that to its owner. Posting instead of
        // sending lets this handler return before the owner reacts.
        owner->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_LAYOUT_SETTING, 0);
    }
}
