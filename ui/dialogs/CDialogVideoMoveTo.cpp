/*
 * Offers a destination for a video cell as a screen button plus a frame in a small map, then asks
 * the wall to do the move. Screen choices from buttons, keyboard items and dialog start meet in
 * SelectScreen, which resets the cell choice, rebuilds the frames and redraws. Mouse and arrow
 * keys then change just the chosen cell, and OnOK reads both choices. SetVideoWindow has to name
 * the target first, or OK does nothing. The frames are stored relative to the map area, so
 * painting uses them as they are while hit testing shifts them.
 */
#include "ui/dialogs/CDialogVideoMoveTo.h"

#include <algorithm>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROVWL.h"
#include "app/layout/VideoLayout.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/window/CDC.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/ChannelControlRules.h"

namespace {

// The control ids skip 1065, so a screen's id cannot be computed from its index. The position in
// this table is the screen index wherever the table is used.
constexpr UINT kScreenButtons[4] = {IDC_MOVE_TO_SCREEN1, IDC_MOVE_TO_SCREEN2, IDC_MOVE_TO_SCREEN3,
                                    IDC_MOVE_TO_SCREEN4};
constexpr COLORREF kSelectedFrame = RGB(255, 0, 0);
constexpr COLORREF kOtherFrame = RGB(192, 192, 192);
constexpr COLORREF kAreaBackground = RGB(0, 0, 0);

// The screen buttons start at x = 8, 44, 80 and 116, and the loop leaves x at 152 for the preview
// button.
void MoveToTemplate(DialogTemplate& t) {
    t.width = 260;
    t.height = 262;
    t.style = WS_POPUP;
    int x = 8;
    for (int i = 0; i < 4; ++i, x += 36) {
        const char* labels[] = {"1", "2", "3", "4"};
        t.Control(kScreenButtons[i], CONTROL_CHECK, labels[i], RECT{x, 34, x + 32, 56});
    }
    t.Control(IDC_MOVE_TO_PREVIEW, CONTROL_CHECK, "预览屏", RECT{x, 34, x + 50, 56})
        .Control(IDOK, CONTROL_BUTTON, "确定", RECT{196, 34, 252, 56})
        .Control(IDC_MOVE_TO_AREA, CONTROL_STATIC, "", RECT{8, 64, 252, 254});
}
const DialogTemplateRegistrar kMoveToTemplate(IDD_VIDEO_MOVE_TO, MoveToTemplate);

}  // namespace

// With 3 screens, 100 gives 2 and -1 gives 0. The early return also keeps std::clamp from getting
// an upper bound below its lower one, which is undefined.
int ClampMoveToScreen(int screen, int count) {
    if (count < 1) return 0;
    return std::clamp(screen, 0, count - 1);
}

// With 4 cells, down from 3 gives 0 and up from 0 gives (0 + 4 - 1) % 4 = 3; adding count before
// the modulo avoids a negative result. A selection out of range enters at the first cell going
// down and at the last going up.
int StepMoveToCell(int selected, int count, bool down) {
    if (count < 1) return -1;
    if (selected < 0 || selected >= count) return down ? 0 : count - 1;
    return down ? (selected + 1) % count : (selected + count - 1) % count;
}

CDialogVideoMoveTo::CDialogVideoMoveTo(CWnd* parent, CNUVROVWL* wall)
    : CQZDialog(IDD_VIDEO_MOVE_TO, parent), m_pWall(wall) {
    m_nTabCount = 0;
}

// The base destructor could no longer reach this class's DestroyWindow, so the hotkey slot has to
// be given back here.
CDialogVideoMoveTo::~CDialogVideoMoveTo() {
    if (GetSafeHwnd() != 0) {
        DestroyWindow();
    }
}

BOOL CDialogVideoMoveTo::OnInitDialog() {
    CQZDialog::OnInitDialog();
    m_strTitle = GetLanguageString("NUVRO", "move_video_to_title");
    // Both stay hidden but in use: the area control's rectangle marks where DrawContent paints the
    // map, and the preview button keeps its place as keyboard item 4.
    for (UINT id : {IDC_MOVE_TO_PREVIEW, IDC_MOVE_TO_AREA}) {
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    }
    const int count = m_pWall != nullptr ? m_pWall->GetScreenCount() : 0;
    for (int i = 0; i < 4; ++i) {
        if (CWnd* b = GetDlgItem(kScreenButtons[i])) b->EnableWindow(i < count ? TRUE : FALSE);
    }
    // Needs the area control to exist, because the frames are computed from its size.
    SelectScreen(m_pWall != nullptr ? m_pWall->GetFocusedScreen() : 0);
    ModifyStyle(0, WS_CLIPCHILDREN);
    // This order is the contract with PressControl: items 0..3 are the screens, 4 the preview, 5
    // OK.
    for (int i = 0; i < 4; ++i) m_pControls[i] = GetDlgItem(kScreenButtons[i]);
    m_pControls[4] = GetDlgItem(IDC_MOVE_TO_PREVIEW);
    m_pControls[5] = GetDlgItem(IDOK);
    SetItemCount(6);
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_MOVE_TO, this);
        g_pHotkeyManager->ActivateWindow(this);
    }
    return TRUE;
}

// Releases the hotkey slot only while it still holds this dialog, so a window registered there
// later keeps it. Without a window it returns FALSE, which makes a repeated call harmless.
BOOL CDialogVideoMoveTo::DestroyWindow() {
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_MOVE_TO) == this) {
        g_pHotkeyManager->UnregisterSlot(HOTKEY_SLOT_MOVE_TO);
    }
    return GetSafeHwnd() != 0 ? CQZDialog::DestroyWindow() : FALSE;
}

VideoLayoutWindow* CDialogVideoMoveTo::GetVideoWindow() const {
    return dynamic_cast<VideoLayoutWindow*>(m_target.Get());
}

// Stores the target before any early return, so OK works on it even when the dialog is not placed
// here. Null clears the target. Otherwise the dialog is moved beside the cell and shown, its size
// kept by SWP_NOSIZE despite the zeros passed.
void CDialogVideoMoveTo::SetVideoWindow(VideoLayoutWindow* cell) {
    ZR_ASSERT_UI_THREAD();
    m_target = CWndRef(cell);
    if (cell == nullptr || cell->GetManager() == nullptr) return;
    if (m_pWall != nullptr && m_pWall->IsChannelControlOpen()) return;  // the panel places it
    RECT c, l, self;
    cell->GetWindowRect(&c);
    cell->GetManager()->GetWindowRect(&l);
    GetWindowRect(&self);
    const POINT p = PlaceBesideCell(c, l, self.right - self.left, self.bottom - self.top);
    SetWindowPos(0, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

// In client coordinates. A missing control gives an empty rectangle, which ComputeCells and
// DrawContent take as nothing to lay out or draw.
RECT CDialogVideoMoveTo::AreaRect() const {
    RECT r{0, 0, 0, 0};
    if (CWnd* area = GetDlgItem(IDC_MOVE_TO_AREA)) {
        area->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

void CDialogVideoMoveTo::ComputeCells() {
    // Zeroed first, so an area without size leaves no cells and OnOK refuses whatever selection
    // remains.
    m_nCellCount = 0;
    const RECT area = AreaRect();
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (w < 1 || h < 1) return;
    int type = 0, number = 0, pinp = 0;
    LoadVideoWindowsLayout(m_nSelectedScreen, &type, &number, &pinp);
    VideoLayout layout;
    tag_VIDEO_WINDOWS_LAYOUT& record = layout.LayoutRecord();
    record.Type = static_cast<WORD>(type);
    record.Number = static_cast<WORD>(number);
    record.PINP = static_cast<BYTE>(pinp);
    layout.CalcLayout(w, h);
    // The smallest of the record's cell number, the rectangles computed and the capacity of
    // m_rcCells, so the loop cannot write past the array.
    const int count = std::min({GetMaxVideoNumberFromVWL(&record), layout.GetCount(), MOVE_TO_MAX_CELLS});
    for (int i = 0; i < count; ++i) {
        const RECT* r = layout.GetRect(i);
        if (r == nullptr) break;
        m_rcCells[i] = *r;
        // Raised per stored cell, so a null rectangle midway keeps the cells before it.
        m_nCellCount = i + 1;
    }
    // A selection past the end falls back to the first cell, or to -1 when the layout has none.
    if (m_nSelectedCell >= m_nCellCount) m_nSelectedCell = m_nCellCount > 0 ? 0 : -1;
}

// Shifts a stored frame by the area's origin: with the area at (10, 80), a cell at (5, 5) starts
// at (15, 85). A bad index gives an empty rectangle.
RECT CDialogVideoMoveTo::GetCellFrame(int index) const {
    if (index < 0 || index >= m_nCellCount) return RECT{0, 0, 0, 0};
    const RECT area = AreaRect();
    RECT r = m_rcCells[index];
    r.left += area.left;
    r.right += area.left;
    r.top += area.top;
    r.bottom += area.top;
    return r;
}

// The checks follow the clamped index, not the one asked for: the preview's 100 on a wall of 4
// screens checks the fourth button. Setting all four buttons leaves one checked, whatever state a
// click left behind.
void CDialogVideoMoveTo::SelectScreen(int screen) {
    const int count = m_pWall != nullptr ? m_pWall->GetScreenCount() : 0;
    m_nSelectedScreen = ClampMoveToScreen(screen, count);
    m_nSelectedCell = 0;
    ComputeCells();
    for (int i = 0; i < 4; ++i) {
        if (auto* b = dynamic_cast<CButton*>(GetDlgItem(kScreenButtons[i]))) {
            b->SetCheck(i == m_nSelectedScreen ? BST_CHECKED : BST_UNCHECKED);
        }
    }
    Redraw();
}

void CDialogVideoMoveTo::DrawContent(CDC* pDC) {
    // Computed again at each paint, so the map follows the area's current size and the stored
    // layout.
    ComputeCells();
    const RECT area = AreaRect();
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (w < 1 || h < 1) return;
    // Drawn into a bitmap and copied in one step, so the black fill never flickers on screen.
    CBitmap bitmap;
    CDC memory;
    if (!bitmap.CreateCompatibleBitmap(pDC, w, h) || !memory.CreateCompatibleDC(pDC)) return;
    CBitmap* old = memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, w, h, kAreaBackground);
    CBrush selected(kSelectedFrame);
    CBrush other(kOtherFrame);
    for (int i = 0; i < m_nCellCount; ++i) {
        memory.FrameRect(m_rcCells[i], i == m_nSelectedCell ? &selected : &other);
    }
    pDC->BitBlt(area.left, area.top, w, h, &memory, 0, 0);
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    memory.SelectObject(old);
    memory.DeleteDC();
}

void CDialogVideoMoveTo::OnLButtonDown(UINT flags, CPoint point) {
    CQZDialog::OnLButtonDown(flags, point);
    for (int i = 0; i < m_nCellCount; ++i) {
        const RECT r = GetCellFrame(i);
        // Right and bottom edges are excluded, so a point on an edge shared by two cells belongs
        // to one of them. Where frames overlap, the lower index wins.
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
            if (i != m_nSelectedCell) {
                m_nSelectedCell = i;
                Redraw();
            }
            return;
        }
    }
}

// Takes up and down for the cell choice while the dialog is active; other keys, and these two when
// it is inactive, go to the base class.
void CDialogVideoMoveTo::OnHotkey(int slot, UINT key) {
    if (m_bActive != 0 && (key == VK_UP || key == VK_DOWN)) {
        m_nSelectedCell = StepMoveToCell(m_nSelectedCell, m_nCellCount, key == VK_DOWN);
        Redraw();
        return;
    }
    CQZDialog::OnHotkey(slot, key);
}

void CDialogVideoMoveTo::PressControl(int index) {
    if (index >= 0 && index < 4) {
        SelectScreen(index);
    } else if (index == 4) {
        SelectScreen(MOVE_TO_PREVIEW_SCREEN);
    } else if (index == 5) {
        OnOK();
    }
}

BOOL CDialogVideoMoveTo::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        const UINT id = LOWORD(static_cast<DWORD>(wParam));
        for (int i = 0; i < 4; ++i) {
            if (id == kScreenButtons[i]) {
                SelectScreen(i);
                return TRUE;
            }
        }
        if (id == IDC_MOVE_TO_PREVIEW) {
            SelectScreen(MOVE_TO_PREVIEW_SCREEN);
            return TRUE;
        }
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogVideoMoveTo::OnOK() {
    VideoLayoutWindow* cell = GetVideoWindow();
    // The target may have gone since it was set, and the layout may have no cells, so both are
    // checked at the moment of the move.
    if (cell == nullptr || m_pWall == nullptr || m_nSelectedCell < 0 || m_nSelectedCell >= m_nCellCount) return;
    m_pWall->MoveWindowTo(cell, m_nSelectedScreen, m_nSelectedCell);
}

// Posted rather than sent, so this handler has returned before the main window acts on it.
void CDialogVideoMoveTo::OnCancel() {
    if (CWnd* main = GetParent(); main != nullptr) {
        main->PostMessage(WM_CHILD_DIALOG_NOTIFY, DLGCODE_MOVE_TO, 0);
    }
}
