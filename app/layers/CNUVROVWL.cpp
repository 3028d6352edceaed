/*
 * Creates up to four screens, places them in the video area and decides which one a new picture
 * goes to. A display mode chooses the cut: 0 shows the focused screen alone, 1 tiles them, 2 sets
 * the meeting screen into a cell of another screen; a cell in full screen overrides all three.
 * Changes of focus, meeting screen or mode are stored first and then ask the main window to
 * recalculate, while LayoutScreens does the placing. Layout records pass through ApplyLayout,
 * which saves them before the screen gets them. Everything runs on the UI thread.
 */
#include "app/layers/CNUVROVWL.h"

#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/channels/api/CAVManager.h"
#include "platform/window/CDialog.h"
#include "platform/window/GdiObjects.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/settings/GeneralSettings.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
constexpr const char* kScreenSection = "ScreenManager";

}  // namespace

CNUVROVWL::CNUVROVWL() {
    // All three settings fall back to 0 when the file has no entry.
    m_nMeetingScreen = ReadIniInt2(kScreenSection, "meeting_screen", 0, kIni);
    m_nScreenType = ReadIniInt2(kScreenSection, "Type", 0, kIni);
    m_nShowInOneScreen = ReadIniInt2(kScreenSection, "ShowInOneScreen", 0, kIni);
}

CNUVROVWL::~CNUVROVWL() {
    // The main window closes the pop-up and destroys the screens in its teardown; what is
    // left here (a window that never got that far) goes without calling up the chain.
    if (m_pPopup) {
        m_pPopup->DestroyWindow();
        m_pPopup.reset();
    }
    // Dialogs go before the screens, because they work on cells that the screens own.
    for (auto& dialog : m_pDialogs) {
        if (dialog) {
            dialog->DestroyWindow();
            dialog.reset();
        }
    }
    for (auto& screen : m_pScreens) {
        if (screen) {
            screen->DestroyWindow();
            screen.reset();
        }
    }
}

// ---- screens ---------------------------------------------------------------------------

VideoLayoutManager* CNUVROVWL::GetScreen(int screen) const {
    ZR_ASSERT_UI_THREAD();
    // Null stands both for an index outside 0 to 3 and for a screen not created yet, so callers
    // test one thing.
    return (screen >= 0 && screen < VWL_MAX_SCREENS) ? m_pScreens[screen].get() : nullptr;
}

void CNUVROVWL::SetScreenCount(int count) {
    ZR_ASSERT_UI_THREAD();
    // Clamped to 1 to 4: 0 becomes 1 and 9 becomes 4. Screens that exist already are neither
    // created nor destroyed by this.
    m_nScreenCount = count < 1 ? 1 : (count > VWL_MAX_SCREENS ? VWL_MAX_SCREENS : count);
}

bool CNUVROVWL::CreateScreen(int screen, CWnd* parent) {
    ZR_ASSERT_UI_THREAD();
    if (screen < 0 || screen >= VWL_MAX_SCREENS) {
        return false;
    }
    // The parent is remembered even if the screen exists; LayoutInset and LayoutCellFullScreen use
    // it later.
    m_pMainWnd = parent;
    if (m_pScreens[screen]) {
        return true;
    }
    auto manager = std::make_unique<VideoLayoutManager>(this);
    manager->SetScreenIndex(screen);
    {
        CZRDllAutolockRes guard;
        // The manager is still local here, so a failed creation leaves the slot empty and a later
        // call can try again.
        if (!manager->Create(parent, 1, VWL_SCREEN_BACKGROUND)) {
            manager->DestroyWindow();
            return false;
        }
    }
    // These are the values used where LoadVideoWindowsLayout leaves them unchanged.
    int type = 1, number = 2, pinp = 1;
    LoadVideoWindowsLayout(screen, &type, &number, &pinp);
    const tag_VIDEO_WINDOWS_LAYOUT layout{static_cast<WORD>(type), static_cast<WORD>(number),
                                          static_cast<BYTE>(pinp), static_cast<int8_t>(screen), 0};
    // Stored before ApplyLayout, which finds the screen through GetScreen and would otherwise have
    // nothing to lay out.
    m_pScreens[screen] = std::move(manager);
    VideoLayoutManager* created = m_pScreens[screen].get();
    // The layout needs a size: the screen covers the video area first.
    RECT area;
    GetVideoAreaRect(&area);
    created->SetPosition(area.left, area.top, area.right - area.left, area.bottom - area.top,
                         SWP_NOZORDER | SWP_HIDEWINDOW);
    // The meeting is not told about a layout that was merely loaded. The screen count must already
    // cover this index, since ApplyLayout pulls the index down to count - 1.
    ApplyLayout(&layout, false);
    created->ShowTitles(ReadShowVideoTitle());
    // When several screens share the area, a new one starts without a selected cell, so that it
    // does not compete with the selection elsewhere.
    if (GetShowInOneScreen() != 0) {
        if (VideoLayoutWindow* selected = created->GetSelectedWindow()) {
            created->SelectWindow(selected, false);
        }
    }
    return true;
}

void CNUVROVWL::DestroyScreen(int screen) {
    ZR_ASSERT_UI_THREAD();
    // The dialogs bound to a cell go with the cells.
    ClosePTZBarDialog();
    CloseChannelControlDialog();
    // The layout setting dialog survives the loss of a single screen and closes only when all of
    // them go.
    if (screen == -1) {
        CloseLayoutSettingDialog();
    }
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if ((screen == -1 || screen == i) && m_pScreens[i]) {
            m_pScreens[i]->DestroyWindow();
            m_pScreens[i].reset();
        }
    }
}

void CNUVROVWL::SetFocusedScreen(int screen) {
    ZR_ASSERT_UI_THREAD();
    m_nFocusedScreen = screen;
    // With a shared area the screens stay visible and just the focus index changes; in mode 0 the
    // focused screen is the one shown.
    if (GetShowInOneScreen() == 0) {
        for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
            if (m_pScreens[i]) {
                m_pScreens[i]->ShowScreen(i == screen);
            }
        }
    }
    RecalcMainLayout();
}

void CNUVROVWL::SetMeetingScreen(int screen) {
    ZR_ASSERT_UI_THREAD();
    m_nMeetingScreen = screen;
    WriteIniInt2(kScreenSection, "meeting_screen", screen, kIni);
    RecalcMainLayout();
}

void CNUVROVWL::SetScreenType(int type) {
    ZR_ASSERT_UI_THREAD();
    m_nScreenType = type;
    WriteIniInt2(kScreenSection, "Type", type, kIni);
}

bool CNUVROVWL::IsManagerRole() {
    if (!IsInMeeting()) {
        return false;
    }
    const int role = GetMeetingUserType(0);
    return role == 3 || role == 4;
}

// Gives the mode in force, not the stored one: with 2 stored, the answer is 0 outside a meeting or
// without role 3 or 4, and 2 again once the role is there.
int CNUVROVWL::GetShowInOneScreen() {
    ZR_ASSERT_UI_THREAD();
    return IsManagerRole() ? m_nShowInOneScreen : 0;
}

// Writes the file alone; the running mode changes through SetShowInOneScreen, so a lasting switch
// needs both calls.
void CNUVROVWL::SaveShowInOneScreen(int mode) {
    ZR_ASSERT_UI_THREAD();
    WriteIniInt2(kScreenSection, "ShowInOneScreen", mode, kIni);
}

void CNUVROVWL::SetShowInOneScreen(int mode) {
    ZR_ASSERT_UI_THREAD();
    // Without the manager role any requested mode is stored as 0.
    const int stored = IsManagerRole() ? mode : 0;
    if (stored == m_nShowInOneScreen) {
        return;
    }
    m_nShowInOneScreen = stored;
    // Child screens are hidden first, so one that has no place in the new mode does not stay
    // visible. Screens that are not children are left alone.
    for (auto& screen : m_pScreens) {
        if (screen && screen->IsChild()) {
            screen->ShowScreen(false);
        }
    }
    RecalcMainLayout();
}

void CNUVROVWL::ToggleShowInOneScreen(int screen) {
    ZR_ASSERT_UI_THREAD();
    // Mode 0 goes to 2, and both 1 and 2 go back to 0; the toggle never leads to the tiled mode.
    if (GetShowInOneScreen() == 0) {
        SaveShowInOneScreen(2);
        SetShowInOneScreen(2);
        return;
    }
    SaveShowInOneScreen(0);
    // The focus is set before the mode, so the relayout that follows the change to 0 already finds
    // the chosen screen.
    SetFocusedScreen(screen);
    SetShowInOneScreen(0);
}

void CNUVROVWL::ShowScreens(bool show) {
    ZR_ASSERT_UI_THREAD();
    if (show) {
        LayoutScreens();
        return;
    }
    for (auto& screen : m_pScreens) {
        if (screen && screen->IsChild()) {
            screen->ShowScreen(false);
        }
    }
}

void CNUVROVWL::ApplyLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout, bool syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (layout == nullptr) {
        return;
    }
    // Normalised once, before anything keeps it: the file, the screen and the meeting all
    // get the same record.
    tag_VIDEO_WINDOWS_LAYOUT record = *layout;
    NormalVideoWindowsLayout(&record);
    if (record.Screen < 0) {
        record.Screen = 0;
    }
    // With a count of 2, Screen 3 becomes 1, and a negative one has become 0 above, so the index
    // used below lies within the count.
    if (record.Screen >= m_nScreenCount) {
        record.Screen = static_cast<int8_t>(m_nScreenCount - 1);
    }
    const int screen = record.Screen;
    // Saved even if the screen does not exist yet; CreateScreen loads it from there.
    SaveVideoWindowsLayout(screen, record.Type, record.Number, record.PINP);
    VideoLayoutManager* manager = GetScreen(screen);
    if (manager != nullptr) {
        manager->SetLayout(&record);
    }
    if (syncMeeting && screen == m_nMeetingScreen) {
        SendMeetingLayout(&record);
    }
    // A new layout moves the main screen's inset cell, so the opening and the meeting screen in it
    // must be placed again.
    if (GetShowInOneScreen() == 2 && screen == GetInsetMainScreen()) {
        RECT area;
        GetVideoAreaRect(&area);
        LayoutInset(area);
    }
}

void CNUVROVWL::LayoutScreens() {
    ZR_ASSERT_UI_THREAD();
    // Full screen of a cell comes first, whatever the display mode says.
    if (m_bCellFullScreen != 0) {
        LayoutCellFullScreen();
        return;
    }
    RECT area;
    GetVideoAreaRect(&area);
    switch (GetShowInOneScreen()) {
    case 1: LayoutTiled(area); break;
    case 2: LayoutInset(area); break;
    default: LayoutFocused(area); break;
    }
}

void CNUVROVWL::LayoutTiled(const RECT& area) {
    // This layout object has no window; it serves just to compute the tile rectangles.
    VideoLayout tiles;
    tiles.LayoutRecord().Type = VWL_TYPE_GRID;
    tiles.LayoutRecord().Number = 2;
    tiles.CalcLayout(area.right - area.left, area.bottom - area.top);
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        VideoLayoutManager* screen = m_pScreens[i].get();
        const RECT* tile = tiles.GetRect(i);
        if (screen == nullptr || tile == nullptr) {
            continue;
        }
        // A 1-pixel gap between the tiles: the right column starts a pixel further right,
        // the lower row a pixel lower.
        const int gapX = (i == 1 || i == 3) ? 1 : 0;
        const int gapY = (i == 2 || i == 3) ? 1 : 0;
        // Removes the opening that LayoutInset may have cut into this screen.
        screen->SetWindowRgn(nullptr);
        // The gap is taken off the size as well, so the far edge stays put: a tile from 400 to 800
        // in the right column starts at 401, is 399 wide and still ends at 800.
        screen->SetPosition(area.left + tile->left + gapX, area.top + tile->top + gapY,
                            tile->right - tile->left - gapX, tile->bottom - tile->top - gapY,
                            SWP_NOZORDER | SWP_SHOWWINDOW);
        screen->Relayout();
        screen->ShowScreen(true);
    }
}

// Prefers the last screen. With four screens and meeting screen 0 it gives 3; with meeting screen
// 3 it gives 0. A single screen that is also the meeting screen is returned as it is, and
// LayoutInset then has no inset to fill.
int CNUVROVWL::GetInsetMainScreen() const {
    const int last = m_nScreenCount - 1;
    if (last != m_nMeetingScreen) {
        return last;
    }
    for (int i = 0; i < m_nScreenCount; ++i) {
        if (i != m_nMeetingScreen) {
            return i;
        }
    }
    return last;
}

void CNUVROVWL::LayoutInset(const RECT& area) {
    const int mainIndex = GetInsetMainScreen();
    VideoLayoutManager* main = GetScreen(mainIndex);
    VideoLayoutManager* meeting = mainIndex != m_nMeetingScreen ? GetScreen(m_nMeetingScreen) : nullptr;
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (main != nullptr) {
        main->SetPosition(area.left, area.top, w, h, SWP_NOZORDER | SWP_SHOWWINDOW);
        // Relayout runs before the cell rectangle is read, since that rectangle depends on the new
        // size.
        main->Relayout();
        main->ShowScreen(true);
        const int big = main->GetBigIndex1() >= 0 ? main->GetBigIndex1() : 0;
        const RECT* inset = main->GetRect(big);
        // A maximized cell leaves no inset, so the main screen is made whole again and the meeting
        // screen is hidden.
        if (main->HasMaximized() || inset == nullptr) {
            main->SetWindowRgn(nullptr);
            if (meeting != nullptr) {
                meeting->ShowScreen(false);
            }
        } else {
            // The main screen leaves the inset cell's rectangle open and the meeting screen
            // sits exactly in it.
            CRgn whole, hole, rest;
            // The regions count from the main screen's own corner, while SetPosition counts from
            // the parent. With area.left 200 and inset left 100 the hole starts at 100 and the
            // meeting screen at 300.
            whole.CreateRectRgn(0, 0, w, h);
            hole.CreateRectRgn(inset->left, inset->top, inset->right, inset->bottom);
            rest.CombineRgn(&whole, &hole, RGN_DIFF);
            main->SetWindowRgn(&rest);
            if (meeting != nullptr) {
                meeting->SetWindowRgn(nullptr);
                meeting->SetPosition(area.left + inset->left, area.top + inset->top, inset->right - inset->left,
                                     inset->bottom - inset->top, SWP_NOZORDER | SWP_SHOWWINDOW);
                meeting->Relayout();
                meeting->ShowScreen(true);
            }
        }
    }
    // Whatever is neither the main nor the meeting screen is hidden, as it would lie over the two.
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if (m_pScreens[i] && i != mainIndex && (i != m_nMeetingScreen || meeting == nullptr)) {
            m_pScreens[i]->ShowScreen(false);
        }
    }
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->Invalidate();
    }
}

void CNUVROVWL::LayoutFocused(const RECT& area) {
    const int focused = m_nFocusedScreen < 0 ? 0 : m_nFocusedScreen;
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        VideoLayoutManager* screen = m_pScreens[i].get();
        if (screen == nullptr) {
            continue;
        }
        screen->SetWindowRgn(nullptr);
        // Hidden screens get the same size and layout, so SetFocusedScreen can switch between them
        // by showing and hiding alone.
        screen->SetPosition(area.left, area.top, area.right - area.left, area.bottom - area.top,
                            SWP_NOZORDER | (i == focused ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        screen->Relayout();
        screen->ShowScreen(i == focused);
    }
}

void CNUVROVWL::LayoutCellFullScreen() {
    // The whole main window, in its client coordinates.
    RECT whole{0, 0, 0, 0};
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd()) {
        // The window rectangle includes the frame, so its corner can be negative in client
        // coordinates: a window at 100,100 whose client area starts at 108,130 gives -8,-30.
        m_pMainWnd->GetWindowRect(&whole);
        m_pMainWnd->ScreenToClient(&whole);
    } else {
        GetVideoAreaRect(&whole);
    }
    for (auto& screen : m_pScreens) {
        if (!screen) {
            continue;
        }
        // Only a screen with a maximized cell has something to show here; the others are hidden so
        // they do not cover it.
        if (!screen->HasMaximized()) {
            screen->ShowScreen(false);
            continue;
        }
        // A screen that is not a child has its own place and is not pulled into the main window.
        if (!screen->IsChild()) {
            continue;
        }
        screen->SetWindowRgn(nullptr);
        screen->SetPosition(whole.left, whole.top, whole.right - whole.left, whole.bottom - whole.top,
                            SWP_NOZORDER | SWP_SHOWWINDOW);
        screen->Relayout();
    }
}

void CNUVROVWL::OnScreenSelected(VideoLayoutManager* screen) {
    ZR_ASSERT_UI_THREAD();
    if (screen == nullptr) {
        return;
    }
    SetFocusedScreen(screen->GetScreenIndex());
    // One selection is kept over all screens: choosing a screen clears the selected cell of the
    // others.
    for (auto& other : m_pScreens) {
        if (other && other.get() != screen) {
            if (VideoLayoutWindow* selected = other->GetSelectedWindow()) {
                other->SelectWindow(selected, false);
            }
        }
    }
}


bool CNUVROVWL::CanUseOtherScreen(int screen) {
    ZR_ASSERT_UI_THREAD();
    if (m_nScreenType == 1 || !IsInMeeting() || screen == m_nMeetingScreen) {
        return false;
    }
    // Role 3 alone may spill over to another screen; role 4 counts as a manager for the display
    // mode but not here.
    return GetMeetingUserType(0) == 3;
}

int CNUVROVWL::FindScreenWithFreeCell() {
    ZR_ASSERT_UI_THREAD();
    for (int i = 0; i < m_nScreenCount; ++i) {
        // Lower indexes win, and the meeting screen is passed over even if it has a free cell.
        if (i != m_nMeetingScreen && m_pScreens[i] && m_pScreens[i]->GetFreeWindow() != nullptr) {
            return i;
        }
    }
    return -1;
}

VideoLayoutManager* CNUVROVWL::GetLayoutManager(int screen, bool preferFree) {
    ZR_ASSERT_UI_THREAD();
    auto firstOtherWithFree = [this]() { return FindScreenWithFreeCell(); };
    // The special values are -1 for the focused screen, -2 for the meeting screen and 100 for one
    // other than the meeting screen with a free cell; the rest are plain indexes.
    if (screen == -1) {
        screen = m_nFocusedScreen;
    } else if (screen == -2) {
        screen = m_nMeetingScreen;
    } else if (screen == 100) {
        screen = firstOtherWithFree();
        if (screen < 0) {
            // No free cell anywhere else: a screen other than the meeting screen is taken all the
            // same, 1 if the meeting is on 0, otherwise 0.
            screen = m_nMeetingScreen == 0 ? 1 : 0;
        }
    }
    if (screen < 0) {
        screen = 0;
    }
    // Clamped after the special values are resolved, so they are covered too: with a single
    // screen, the 1 chosen above comes back to 0.
    if (screen >= m_nScreenCount) {
        screen = m_nScreenCount - 1;
    }
    VideoLayoutManager* manager = GetScreen(screen);
    if (manager == nullptr) {
        return nullptr;
    }
    // Another screen is searched only if a free cell is wanted, this screen has none and the move
    // is allowed. A full meeting screen therefore keeps its request.
    if (!preferFree || manager->GetFreeWindow() != nullptr || !CanUseOtherScreen(screen)) {
        return manager;
    }
    const int other = firstOtherWithFree();
    // With meeting screen 0, screens 1 and 2 full and a free cell on 3, a request for 2 gets 3. If
    // no screen has room, the full one is returned and the caller must deal with that.
    return other >= 0 ? m_pScreens[other].get() : manager;
}

