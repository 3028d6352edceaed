#include "app/layers/CNUVROVWL.h"

#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/channels/CAVManager.h"
#include "ui/dialogs/CDialogMessage.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
constexpr const char* kScreenSection = "ScreenManager";

}  // namespace

CNUVROVWL::CNUVROVWL() {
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
    for (auto& screen : m_pScreens) {
        if (screen) {
            screen->DestroyWindow();
            screen.reset();
        }
    }
}

int CNUVROVWL::SaveSnapshot(int kind, DWORD firstId, DWORD secondId, std::string* path) {
    (void)kind;
    (void)firstId;
    (void)secondId;
    if (path != nullptr) {
        path->clear();
    }
    return 0;
}

// ---- screens ---------------------------------------------------------------------------

VideoLayoutManager* CNUVROVWL::GetScreen(int screen) const {
    return (screen >= 0 && screen < VWL_MAX_SCREENS) ? m_pScreens[screen].get() : nullptr;
}

void CNUVROVWL::SetScreenCount(int count) {
    m_nScreenCount = count < 1 ? 1 : (count > VWL_MAX_SCREENS ? VWL_MAX_SCREENS : count);
}

bool CNUVROVWL::CreateScreen(int screen, CWnd* parent) {
    if (screen < 0 || screen >= VWL_MAX_SCREENS) {
        return false;
    }
    if (m_pScreens[screen]) {
        return true;
    }
    auto manager = std::make_unique<VideoLayoutManager>(this);
    manager->SetScreenIndex(screen);
    {
        CZRDllAutolockRes guard;
        if (!manager->Create(parent, 1, VWL_SCREEN_BACKGROUND)) {
            manager->DestroyWindow();
            return false;
        }
    }
    int type = 1, number = 2, pinp = 1;
    LoadVideoWindowsLayout(screen, &type, &number, &pinp);
    tag_VIDEO_WINDOWS_LAYOUT layout{static_cast<WORD>(type), static_cast<WORD>(number),
                                    static_cast<BYTE>(pinp), static_cast<int8_t>(screen), 0};
    m_pScreens[screen] = std::move(manager);
    VideoLayoutManager* created = m_pScreens[screen].get();
    // The layout needs a size: the screen covers the video area first.
    RECT area;
    GetVideoAreaRect(&area);
    created->SetPosition(area.left, area.top, area.right - area.left, area.bottom - area.top,
                         SWP_NOZORDER | SWP_HIDEWINDOW);
    SaveVideoWindowsLayout(screen, layout.Type, layout.Number, layout.PINP);
    created->SetLayout(&layout);
    created->ShowTitles(ReadIniInt2("Generic", "ShowVideoTitle", 1, kIni) != 0);
    if (GetShowInOneScreen() != 0) {
        if (VideoLayoutWindow* selected = created->GetSelectedWindow()) {
            created->SelectWindow(selected, false);
        }
    }
    return true;
}

void CNUVROVWL::DestroyScreen(int screen) {
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if ((screen == -1 || screen == i) && m_pScreens[i]) {
            m_pScreens[i]->DestroyWindow();
            m_pScreens[i].reset();
        }
    }
}

void CNUVROVWL::SetFocusedScreen(int screen) {
    m_nFocusedScreen = screen;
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
    m_nMeetingScreen = screen;
    WriteIniInt2(kScreenSection, "meeting_screen", screen, kIni);
}

int CNUVROVWL::GetShowInOneScreen() {
    if (!IsInMeeting()) {
        return 0;
    }
    const int role = GetMeetingUserType(0);
    return (role == 3 || role == 4) ? m_nShowInOneScreen : 0;
}

void CNUVROVWL::LayoutScreens() {
    if (m_bCellFullScreen != 0) {
        LayoutCellFullScreen();
        return;
    }
    RECT area;
    GetVideoAreaRect(&area);
    // Only a meeting's controller or host shares the area between screens; this layer lays
    // the focused screen out for everyone else (the shared modes come with the meeting).
    LayoutFocused(area);
}

void CNUVROVWL::LayoutFocused(const RECT& area) {
    const int focused = m_nFocusedScreen < 0 ? 0 : m_nFocusedScreen;
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        VideoLayoutManager* screen = m_pScreens[i].get();
        if (screen == nullptr) {
            continue;
        }
        screen->SetWindowRgn(nullptr);
        screen->SetPosition(area.left, area.top, area.right - area.left, area.bottom - area.top,
                            SWP_NOZORDER | (i == focused ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        screen->Relayout();
        screen->ShowScreen(i == focused);
    }
}

void CNUVROVWL::LayoutCellFullScreen() {
    for (auto& screen : m_pScreens) {
        if (!screen) {
            continue;
        }
        if (!screen->HasMaximized()) {
            screen->ShowScreen(false);
            continue;
        }
        if (!screen->IsChild()) {
            continue;
        }
        RECT area;
        GetVideoAreaRect(&area);
        screen->SetWindowRgn(nullptr);
        screen->SetPosition(area.left, area.top, area.right - area.left, area.bottom - area.top,
                            SWP_NOZORDER | SWP_SHOWWINDOW);
        screen->Relayout();
    }
}

void CNUVROVWL::OnScreenSelected(VideoLayoutManager* screen) {
    if (screen == nullptr) {
        return;
    }
    SetFocusedScreen(screen->GetScreenIndex());
    for (auto& other : m_pScreens) {
        if (other && other.get() != screen) {
            if (VideoLayoutWindow* selected = other->GetSelectedWindow()) {
                other->SelectWindow(selected, false);
            }
        }
    }
}

void CNUVROVWL::OnWindowSelected(VideoLayoutWindow*, int, DWORD, DWORD) {
    // Retargets the dialogs that work on a cell and selects the tree item; none of them is
    // open before the navigation tree exists.
}

bool CNUVROVWL::CanUseOtherScreen(int screen) {
    if (m_nScreenType == 1 || !IsInMeeting() || screen == m_nMeetingScreen) {
        return false;
    }
    return GetMeetingUserType(0) == 3;
}

VideoLayoutManager* CNUVROVWL::GetLayoutManager(int screen, bool preferFree) {
    auto firstOtherWithFree = [this]() -> int {
        for (int i = 0; i < m_nScreenCount; ++i) {
            if (i != m_nMeetingScreen && m_pScreens[i] && m_pScreens[i]->GetFreeWindow() != nullptr) {
                return i;
            }
        }
        return -1;
    };
    if (screen == -1) {
        screen = m_nFocusedScreen;
    } else if (screen == -2) {
        screen = m_nMeetingScreen;
    } else if (screen == 100) {
        screen = firstOtherWithFree();
        if (screen < 0) {
            screen = m_nMeetingScreen == 0 ? 1 : 0;
        }
    }
    if (screen < 0) {
        screen = 0;
    }
    if (screen >= m_nScreenCount) {
        screen = m_nScreenCount - 1;
    }
    VideoLayoutManager* manager = GetScreen(screen);
    if (manager == nullptr) {
        return nullptr;
    }
    if (!preferFree || manager->GetFreeWindow() != nullptr || !CanUseOtherScreen(screen)) {
        return manager;
    }
    const int other = firstOtherWithFree();
    return other >= 0 ? m_pScreens[other].get() : manager;
}

// ---- lookups, opens and closes over all screens ----------------------------------------

VideoLayoutWindow* CNUVROVWL::FindVideoWindow(int kind, DWORD firstId, DWORD secondId) {
    for (auto& screen : m_pScreens) {
        if (screen) {
            if (VideoLayoutWindow* cell = screen->FindWindow(kind, firstId, secondId)) {
                return cell;
            }
        }
    }
    return nullptr;
}

void CNUVROVWL::MoveWindowTo(VideoLayoutWindow* source, int screen, int cell) {
    VideoLayoutManager* manager = GetScreen(screen);
    if (source == nullptr || manager == nullptr) {
        return;
    }
    VideoLayoutWindow* target = manager->GetWindowAt(cell);
    if (target == nullptr || target == source) {
        return;
    }
    source->SwapContent(target);
}

void CNUVROVWL::AnnounceSource(int kind, DWORD firstId, DWORD secondId, int screen, int cell) {
    if (!InMeetingRoom()) {
        return;
    }
    BYTE code = 0;
    DWORD id = 0;
    switch (kind) {
    case 1: code = 1; id = firstId; break;
    case 2: code = 0; id = GetOwnMemberId(); break;
    case 3: code = 0; id = firstId; break;
    case 5: code = 3; id = GetMeetingId(); break;
    case 6: code = 4; id = firstId; break;
    default: return;
    }
    if (screen == m_nMeetingScreen) {
        OpenSource(code, id, static_cast<BYTE>(secondId), static_cast<BYTE>(screen), static_cast<BYTE>(cell), 1);
    } else {
        CloseSource(code, id, static_cast<BYTE>(secondId), 1);
    }
}

bool CNUVROVWL::OpenLocalChannel(DWORD camera, int screen, int cell, BYTE preferFree, BYTE) {
    if (camera > 7) {
        return false;
    }
    VideoLayoutManager* manager = GetLayoutManager(screen, preferFree != 0);
    if (manager == nullptr) {
        return false;
    }
    if (manager->FindWindow(2, camera, 0) != nullptr) {
        return true;
    }
    const bool grow = preferFree != 0 && CanUseOtherScreen(manager->GetScreenIndex());
    return manager->OpenLocal(camera, cell, grow);
}

void CNUVROVWL::CloseMeetingChannel(DWORD channel, bool) {
    for (auto& screen : m_pScreens) {
        if (screen) screen->CloseMeetingChannel(channel);
    }
}

void CNUVROVWL::CloseGatewayChannel(DWORD gatewayId, DWORD channel, bool) {
    for (auto& screen : m_pScreens) {
        if (screen) screen->CloseGateway(gatewayId, channel);
    }
}

bool CNUVROVWL::IsMeetingChannelOpen(DWORD channel) {
    return channel <= 7 && FindVideoWindow(5, GetMeetingId(), channel) != nullptr;
}

bool CNUVROVWL::IsGatewayChannelOpen(DWORD gatewayId, DWORD channel) {
    return gatewayId != 0 && channel <= 3 && FindVideoWindow(6, gatewayId, channel) != nullptr;
}

void CNUVROVWL::CloseLocalChannel(DWORD camera) {
    for (auto& screen : m_pScreens) {
        if (screen) screen->CloseLocal(camera);
    }
}

void CNUVROVWL::CloseUserChannel(DWORD userId, DWORD camera) {
    for (auto& screen : m_pScreens) {
        if (screen) screen->CloseUser(userId, camera);
    }
}

void CNUVROVWL::CloseAllVideoWindows(bool syncMeeting) {
    for (auto& screen : m_pScreens) {
        if (screen) screen->CloseAll();
    }
    if (CAVManager* manager = GetAVManager()) {
        manager->DestroyAllChannels();
    }
    if (syncMeeting) {
        ClearSources();
    }
}

void CNUVROVWL::ShowVideoTitles(bool show) {
    for (auto& screen : m_pScreens) {
        if (screen) screen->ShowTitles(show);
    }
}

void CNUVROVWL::SetCellFullScreen(bool on) {
    m_bCellFullScreen = on ? 1 : 0;
    if (on) {
        EnterFullScreen(false);
    } else {
        LeaveFullScreen(false);
    }
}

void CNUVROVWL::ShowPTZBar(bool) {
    // The PTZ bar comes with its own dialog; until then the layout only follows.
    RecalcMainLayout();
}

void CNUVROVWL::ShowChannelControlDialog(VideoLayoutWindow*) {}

void CNUVROVWL::FocusSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE on) {
    CCMSMeetingMgr::FocusSource(sourceCode, firstId, static_cast<BYTE>(secondId), on);
}

void CNUVROVWL::MoveSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE screen, BYTE cell) {
    CCMSMeetingMgr::MoveSource(sourceCode, firstId, static_cast<BYTE>(secondId), screen, cell);
}
