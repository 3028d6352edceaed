#include "app/wall/VideoLayoutManager.h"

#include <cstdio>

#include "app/NuvroMessages.h"
#include "app/wall/CVideoLayoutControl.h"
#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CCMSSessionMgr.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "platform/Tick.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"

namespace {

constexpr const char* kIniFile = "data\\nuvro.ini";
// Posted to a screen: run SetChildMode (wParam 1 child, 0 own display).
constexpr UINT WM_SCREEN_CHILD_MODE = WM_USER + 121;
constexpr int kMeetingInRoom = 2;

void ScreenTemplate(UINT id, DWORD style, DialogTemplate& t) {
    t.id = id;
    t.style = style | WS_CLIPCHILDREN;
    t.width = 800;
    t.height = 600;
}
const DialogTemplateRegistrar g_childTemplate(IDD_VIDEO_SCREEN_CHILD, [](DialogTemplate& t) {
    ScreenTemplate(IDD_VIDEO_SCREEN_CHILD, WS_CHILD, t);
});
const DialogTemplateRegistrar g_ownTemplate(IDD_VIDEO_SCREEN_OWN, [](DialogTemplate& t) {
    ScreenTemplate(IDD_VIDEO_SCREEN_OWN, WS_POPUP, t);
});

std::string Section(int screen) {
    char s[32];
    snprintf(s, sizeof(s), "vwl_%d", screen);
    return s;
}
std::string ChildKey(int screen) {
    char k[40];
    snprintf(k, sizeof(k), "ScreenIsChild_%d", screen);
    return k;
}

}  // namespace

void LoadVideoWindowsLayout(int screen, int* type, int* number, int* pinp) {
    const std::string section = Section(screen);
    if (type) *type = ReadIniInt2(section.c_str(), "Type", 1, kIniFile);
    if (number) *number = ReadIniInt2(section.c_str(), "Number", 2, kIniFile);
    if (pinp) *pinp = ReadIniInt2(section.c_str(), "PINP", 1, kIniFile);
}

void SaveVideoWindowsLayout(int screen, int type, int number, int pinp) {
    const std::string section = Section(screen);
    WriteIniInt2(section.c_str(), "Type", type, kIniFile);
    WriteIniInt2(section.c_str(), "Number", number, kIniFile);
    WriteIniInt2(section.c_str(), "PINP", pinp, kIniFile);
}

VideoLayoutManager::VideoLayoutManager(IVideoWallHost* host) : m_pHost(host) {}

VideoLayoutManager::~VideoLayoutManager() {
    DestroyWindow();
}

template <typename Fn>
void VideoLayoutManager::ForEachCell(Fn fn) const {
    for (int i = 0; i < m_nCount && i < VWL_CELL_SLOTS; ++i) {
        if (m_pCells[i]) fn(m_pCells[i].get());
    }
}

bool VideoLayoutManager::HasOwnDisplay() const {
    ZR_ASSERT_UI_THREAD();
    return m_nScreenIndex >= 1 && m_nScreenIndex < GetDDrawCount();
}

// ---- creation and placement ------------------------------------------------------------

BOOL VideoLayoutManager::Create(CWnd* parent, BYTE child, COLORREF background) {
    ZR_ASSERT_UI_THREAD();
    m_pParent = parent;
    m_crBackground = background;
    const int saved = ReadIniInt2("ScreenManager", ChildKey(m_nScreenIndex).c_str(), child ? 1 : 0, kIniFile);
    m_bChild = (saved != 0 || !HasOwnDisplay()) ? 1 : 0;
    return CreateScreenWindow(parent);
}

bool VideoLayoutManager::CreateScreenWindow(CWnd* parent) {
    CZRDllAutolockRes guard;
    const bool created = m_bChild ? CDialog::Create(IDD_VIDEO_SCREEN_CHILD, parent)
                                  : CDialog::Create(IDD_VIDEO_SCREEN_OWN, nullptr);
    if (!created) return false;
    if (!m_bChild) CreatePlaceholder();
    return true;
}

BOOL VideoLayoutManager::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX);
    SetBackgroundColor(m_crBackground);
    const tag_VIDEO_WINDOWS_LAYOUT initial{VWL_TYPE_GRID, 2, 1, static_cast<int8_t>(m_nScreenIndex), 0};
    SetLayout(&initial);
    SetTimer(SCREEN_TIMER_TICK, 1000);
    if (g_pHotkeyManager) g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_SCREEN0 + m_nScreenIndex, this);
    return TRUE;
}

BOOL VideoLayoutManager::DestroyWindow() {
    if (m_pManager) m_pManager->UnregisterWindow(this);
    m_bVoiceSwitching = false;
    if (GetSafeHwnd()) {
        KillTimer(SCREEN_TIMER_TICK);
        KillTimer(SCREEN_TIMER_VOICE);
    }
    DestroyCells();
    DestroyPlaceholder();
    return GetSafeHwnd() ? CDialog::DestroyWindow() : FALSE;
}

void VideoLayoutManager::DestroyCells() {
    for (auto& cell : m_pCells) {
        if (!cell) continue;
        cell->DestroyWindow();
        // A cell whose own handler is running (its menu closed the screen) goes once the
        // handler returns, and finds no screen any more; otherwise it goes at once.
        cell->SetManager(nullptr);
        cell.release()->DeleteLater();
    }
    m_nCount = 0;
}

bool VideoLayoutManager::CreatePlaceholder() {
    if (m_pPlaceholder && m_pPlaceholder->GetSafeHwnd()) return true;
    auto placeholder = std::make_unique<CVideoLayoutControl>(m_nScreenIndex);
    CZRDllAutolockRes guard;
    if (!placeholder->Create(IDD_VIDEO_SCREEN_PLACEHOLDER, m_pParent)) return false;
    m_pPlaceholder = std::move(placeholder);
    return true;
}

void VideoLayoutManager::DestroyPlaceholder() {
    if (!m_pPlaceholder) return;
    m_pPlaceholder->DestroyWindow();
    m_pPlaceholder.release()->DeleteLater();
}

void VideoLayoutManager::SetPosition(int x, int y, int cx, int cy, UINT flags) {
    ZR_ASSERT_UI_THREAD();
    if (m_bChild) {
        DestroyPlaceholder();
        SetWindowPos(0, x, y, cx, cy, flags);
        return;
    }
    RECT display;
    if (GetDDrawRect(m_nScreenIndex, &display)) {
        MoveWindow(display);
    }
    ShowWindow(SW_SHOW);
    if (CreatePlaceholder()) {
        m_pPlaceholder->SetWindowPos(0, x, y, cx, cy, flags);
        m_pPlaceholder->Invalidate();
    }
}

void VideoLayoutManager::ShowScreen(bool show) {
    ZR_ASSERT_UI_THREAD();
    CWnd* wnd = m_bChild ? static_cast<CWnd*>(this) : m_pPlaceholder.get();
    if (wnd && wnd->GetSafeHwnd()) wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void VideoLayoutManager::SetChildMode(bool child) {
    ZR_ASSERT_UI_THREAD();
    if (!HasOwnDisplay()) child = true;
    WriteIniInt2("ScreenManager", ChildKey(m_nScreenIndex).c_str(), child ? 1 : 0, kIniFile);
    if ((m_bChild != 0) == child) return;
    const tag_VIDEO_WINDOWS_LAYOUT kept = m_Layout;
    DestroyWindow();
    m_bChild = child ? 1 : 0;
    if (!CreateScreenWindow(m_pParent)) return;
    if (m_pHost) m_pHost->LayoutScreens();
    SetLayout(&kept);
}

void VideoLayoutManager::PostChildMode(bool child) {
    ZR_ASSERT_UI_THREAD();
    if (GetSafeHwnd()) PostMessage(WM_SCREEN_CHILD_MODE, child ? 1 : 0);
}

LRESULT VideoLayoutManager::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SCREEN_CHILD_MODE) {
        SetChildMode(wParam != 0);
        return 0;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}

// ---- layout ----------------------------------------------------------------------------

bool VideoLayoutManager::SetLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout) {
    ZR_ASSERT_UI_THREAD();
    if (!layout || !GetSafeHwnd()) return false;
    RECT wr;
    GetWindowRect(&wr);
    const int w = wr.right - wr.left;
    const int h = wr.bottom - wr.top;
    if (w < 1 || h < 1) return false;
    for (auto& cell : m_pCells) {
        if (cell) cell->SetMaximizedFlag(false);
    }
    m_Layout = *layout;
    NormalVideoWindowsLayout(&m_Layout);
    CalcLayout(w, h);
    ApplyCells();
    PlaceCells();
    return true;
}

void VideoLayoutManager::ApplyCells() {
    ZR_ASSERT_UI_THREAD();
    int existing = 0;
    while (existing < VWL_CELL_SLOTS && m_pCells[existing]) ++existing;
    for (int i = existing; i < m_nCount; ++i) {
        auto cell = std::make_unique<VideoLayoutWindow>();
        cell->SetManager(this);
        cell->SetIndex(i);
        CZRDllAutolockRes guard;
        if (!cell->Create(IDD_VIDEO_WINDOW, this)) continue;  // the slot stays empty
        if (i == 0) cell->SetSelectedFlag(true);
        m_pCells[i] = std::move(cell);
    }
    for (int i = m_nCount; i < VWL_CELL_SLOTS; ++i) {
        if (m_pCells[i]) m_pCells[i]->ShowWindow(SW_HIDE);
    }
    for (int i = 0; i < m_nCount; ++i) {
        if (!m_pCells[i]) continue;
        m_pCells[i]->SetIndex(i);
        m_pCells[i]->SetMaximizedFlag(false);
        m_pCells[i]->SetBigCell(i == m_nBigIndex1 || i == m_nBigIndex2);
    }
    for (int i = m_nCount; i < VWL_CELL_SLOTS; ++i) {
        VideoLayoutWindow* hidden = m_pCells[i].get();
        if (!hidden || !hidden->HasContent()) continue;
        VideoLayoutWindow* free = GetFreeWindow();
        if (!free) break;  // the remaining contents stay in their hidden cells
        hidden->SwapContent(free);
    }
}

void VideoLayoutManager::Relayout() {
    ZR_ASSERT_UI_THREAD();
    RECT cr;
    GetClientRect(&cr);
    CalcLayout(cr.right, cr.bottom);
    PlaceCells();
}

void VideoLayoutManager::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0) Relayout();
}

void VideoLayoutManager::PlaceCells() {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* maximized = nullptr;
    ForEachCell([&](VideoLayoutWindow* c) {
        if (!maximized && c->IsMaximizedFlag()) maximized = c;
    });
    if (maximized) {
        if (m_Layout.PINP == 0) {
            PlaceMaximized(maximized);
        } else {
            PlacePictureInPicture(maximized);
        }
        return;
    }
    for (int i = 0; i < m_nCount; ++i) {
        VideoLayoutWindow* c = m_pCells[i].get();
        const RECT* r = GetRect(i);
        if (!c || !r) continue;
        c->SetWindowRgn(nullptr);
        c->SetWindowPos(0, r->left, r->top, r->right - r->left, r->bottom - r->top,
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

void VideoLayoutManager::PlaceMaximized(VideoLayoutWindow* maximized) {
    RECT cr;
    GetClientRect(&cr);
    ForEachCell([&](VideoLayoutWindow* c) {
        if (c != maximized) c->ShowWindow(SW_HIDE);
    });
    maximized->SetWindowRgn(nullptr);
    maximized->SetWindowPos(0, 0, 0, cr.right, cr.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void VideoLayoutManager::PlacePictureInPicture(VideoLayoutWindow* maximized) {
    RECT cr;
    GetClientRect(&cr);
    VideoLayout thumbs;
    thumbs.LayoutRecord().Type = VWL_TYPE_PINP_GRID;
    thumbs.LayoutRecord().Number = 4;
    thumbs.CalcLayout(cr.right, cr.bottom);
    ForEachCell([&](VideoLayoutWindow* c) {
        if (c == maximized) return;
        c->ShowWindow(SW_HIDE);
        c->SetWindowRgn(nullptr);
    });
    maximized->SetWindowPos(0, 0, 0, cr.right, cr.bottom, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    CRgn region;
    region.CreateRectRgn(0, 0, cr.right, cr.bottom);
    int next = 0;
    ForEachCell([&](VideoLayoutWindow* c) {
        if (c == maximized || !c->HasContent()) return;
        const RECT* r = thumbs.GetRect(next);
        if (!r) return;  // beyond the 16th thumbnail
        ++next;
        c->SetWindowPos(0, r->left, r->top, r->right - r->left, r->bottom - r->top,
                        SWP_NOACTIVATE | SWP_SHOWWINDOW);
        c->BringWindowToTop();
        CRgn hole;
        hole.CreateRectRgn(r->left, r->top, r->right, r->bottom);
        region.CombineRgn(&region, &hole, RGN_DIFF);
    });
    maximized->SetWindowRgn(&region);
}

BOOL VideoLayoutManager::OnEraseBkgnd(CDC* pDC) {
    RECT cr;
    GetClientRect(&cr);
    pDC->FillSolidRect(cr, m_crBackground);
    return TRUE;
}

// ---- lookups ---------------------------------------------------------------------------

VideoLayoutWindow* VideoLayoutManager::GetCell(int index) const {
    ZR_ASSERT_UI_THREAD();
    return index >= 0 && index < VWL_CELL_SLOTS ? m_pCells[index].get() : nullptr;
}

VideoLayoutWindow* VideoLayoutManager::FindWindow(int kind, DWORD firstId, DWORD secondId) const {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* found = nullptr;
    ForEachCell([&](VideoLayoutWindow* c) {
        if (!found && c->Is(kind, firstId, secondId)) found = c;
    });
    return found;
}

VideoLayoutWindow* VideoLayoutManager::FindWindowByChannel(int kind, DWORD channelId) const {
    ZR_ASSERT_UI_THREAD();
    if (kind != VWK_DEVICE && kind != VWK_RELAY_STATION) return nullptr;
    VideoLayoutWindow* found = nullptr;
    ForEachCell([&](VideoLayoutWindow* c) {
        if (!found && c->GetKind() == kind && c->GetChannelId() == channelId) found = c;
    });
    return found;
}

VideoLayoutWindow* VideoLayoutManager::GetFreeWindow() const {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* found = nullptr;
    ForEachCell([&](VideoLayoutWindow* c) {
        if (!found && !c->HasContent()) found = c;
    });
    return found;
}

int VideoLayoutManager::GetFreeIndex() const {
    ZR_ASSERT_UI_THREAD();
    for (int i = 0; i < m_nCount; ++i) {
        if (i == m_nBigIndex1 || i == m_nBigIndex2) continue;
        if (m_pCells[i] && !m_pCells[i]->HasContent()) return i;
    }
    return -1;
}

VideoLayoutWindow* VideoLayoutManager::GetBigWindow() const {
    ZR_ASSERT_UI_THREAD();
    return m_nBigIndex1 >= 0 && m_nBigIndex1 < m_nCount ? m_pCells[m_nBigIndex1].get() : nullptr;
}

VideoLayoutWindow* VideoLayoutManager::GetSelectedWindow() const {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* found = nullptr;
    ForEachCell([&](VideoLayoutWindow* c) {
        if (!found && c->IsSelected()) found = c;
    });
    return found;
}

VideoLayoutWindow* VideoLayoutManager::GetWindowAt(int index) const {
    ZR_ASSERT_UI_THREAD();
    if (index == -1) return GetSelectedWindow();
    if (index == 100) return GetFreeWindow();
    return index >= 0 && index < m_nCount ? m_pCells[index].get() : nullptr;
}

bool VideoLayoutManager::HasContent() const {
    ZR_ASSERT_UI_THREAD();
    bool any = false;
    ForEachCell([&](VideoLayoutWindow* c) { any = any || c->HasContent(); });
    return any;
}

bool VideoLayoutManager::HasMaximized() const {
    ZR_ASSERT_UI_THREAD();
    bool any = false;
    ForEachCell([&](VideoLayoutWindow* c) { any = any || c->IsMaximizedFlag(); });
    return any;
}

bool VideoLayoutManager::HasWhiteboard() const {
    ZR_ASSERT_UI_THREAD();
    return FindWindow(VWK_WHITEBOARD, 0, 0) != nullptr;
}

int VideoLayoutManager::CountAvailable() const {
    ZR_ASSERT_UI_THREAD();
    int n = 0;
    for (int i = 0; i < m_nCount; ++i) {
        const VideoLayoutWindow* c = m_pCells[i].get();
        if (!c || i == m_nBigIndex1 || i == m_nBigIndex2) continue;
        const bool attendeeCamera = c->GetKind() == VWK_USER && c->GetSecondId() == 0 && m_pHost &&
                                    m_pHost->IsAttendee(c->GetFirstId());
        if (!c->HasContent() || attendeeCamera) ++n;
    }
    return n;
}

void VideoLayoutManager::CloseAttendeeWindows() {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([&](VideoLayoutWindow* c) {
        if (c->GetKind() == VWK_USER && c->GetSecondId() == 0 && m_pHost && m_pHost->IsAttendee(c->GetFirstId())) {
            c->CloseContent();
        }
    });
}

VideoLayoutWindow* VideoLayoutManager::GetTargetWindow(int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* target = nullptr;
    if (index == -1) {
        VideoLayoutWindow* selected = GetSelectedWindow();
        target = selected && !selected->HasContent() ? selected : GetFreeWindow();
    } else if (index >= 0 && index < m_nCount && m_pCells[index] && !m_pCells[index]->HasContent()) {
        target = m_pCells[index].get();
    } else {
        target = GetFreeWindow();
    }
    if (target || !grow) return target;
    for (WORD k = 2; k <= 5; ++k) {
        if (k * k <= m_nCount) continue;
        const tag_VIDEO_WINDOWS_LAYOUT larger{VWL_TYPE_GRID, k, m_Layout.PINP, m_Layout.Screen, 0};
        return SetLayout(&larger) ? GetFreeWindow() : nullptr;
    }
    return nullptr;
}

// ---- open and close --------------------------------------------------------------------

bool VideoLayoutManager::OpenDevice(DWORD firstId, DWORD secondId, DWORD channelId, DWORD stream,
                                    int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    if (FindWindow(VWK_DEVICE, firstId, secondId)) return false;
    VideoLayoutWindow* cell = GetTargetWindow(index, grow);
    if (!cell) return false;
    cell->SetContent(VWK_DEVICE, firstId, secondId, channelId, stream, 0, GetTickCount());
    return cell->OpenDeviceContent(nullptr);
}

bool VideoLayoutManager::OnDeviceChannelAnswer(const tag_DEVICE_CHANNEL_INFO* info) {
    ZR_ASSERT_UI_THREAD();
    if (!info) return false;
    VideoLayoutWindow* cell = FindWindowByChannel(VWK_DEVICE, info->ChannelID);
    return cell && cell->OpenDeviceContent(info);
}

bool VideoLayoutManager::OpenLocal(DWORD camera, int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    if (FindWindow(VWK_LOCAL, 0, camera)) return false;
    VideoLayoutWindow* cell = GetTargetWindow(index, grow);
    if (!cell) return false;
    CCMSSessionMgr* session = m_pHost ? m_pHost->GetSession() : nullptr;
    const DWORD key = GetLocalStreamKey(session, camera);
    cell->SetContent(VWK_LOCAL, 0, camera, 0, 0, key);
    return cell->OpenLocalContent(camera);
}

bool VideoLayoutManager::OpenUser(DWORD userId, DWORD camera, DWORD streamKey, const tag_VTDU_INFO* relayAddress,
                                  const tag_VTDU_INFO* relayInfo, int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    if (FindWindow(VWK_USER, userId, camera)) return false;
    VideoLayoutWindow* cell = GetTargetWindow(index, grow);
    if (!cell) return false;
    cell->SetContent(VWK_USER, userId, camera, 0, 0, streamKey);
    return cell->OpenUserContent(userId, camera, streamKey, relayAddress, relayInfo);
}

bool VideoLayoutManager::OpenWhiteboard(int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    if (FindWindow(VWK_WHITEBOARD, 0, 0)) return true;
    VideoLayoutWindow* cell = GetTargetWindow(index, grow);
    if (!cell) return false;
    cell->SetContent(VWK_WHITEBOARD, 0, 0);
    return cell->OpenWhiteboardContent();
}

bool VideoLayoutManager::OpenMeetingChannel(DWORD channel, int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* session = m_pHost ? m_pHost->GetSession() : nullptr;
    const DWORD meetingId = session ? session->GetMeetingId() : 0;
    if (FindWindow(VWK_MEETING, meetingId, channel)) return false;
    VideoLayoutWindow* cell = GetTargetWindow(index, grow);
    if (!cell) return false;
    cell->SetContent(VWK_MEETING, meetingId, channel);
    return cell->OpenMeetingContent(channel);
}

bool VideoLayoutManager::OpenGateway(DWORD gatewayId, DWORD channel, DWORD streamKey,
                                     const tag_VTDU_INFO* relayAddress, const tag_VTDU_INFO* relayInfo,
                                     int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    if (FindWindow(VWK_GATEWAY, gatewayId, channel)) return false;
    VideoLayoutWindow* cell = GetTargetWindow(index, grow);
    if (!cell) return false;
    cell->SetContent(VWK_GATEWAY, gatewayId, channel, 0, 0, streamKey);
    return cell->OpenUserContent(gatewayId, channel, streamKey, relayAddress, relayInfo);
}

bool VideoLayoutManager::OpenRelayStation(DWORD stationId, int index, bool grow) {
    ZR_ASSERT_UI_THREAD();
    if (FindWindow(VWK_RELAY_STATION, stationId, 0)) return false;
    VideoLayoutWindow* cell = GetTargetWindow(index, grow);
    if (!cell) return false;
    cell->SetContent(VWK_RELAY_STATION, stationId, 0, stationId, 0, 0, GetTickCount());
    return cell->OpenRelayStationContent(stationId);
}

void VideoLayoutManager::CloseAll() {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([](VideoLayoutWindow* c) {
        if (c->HasContent() || c->GetKind() != VWK_NONE) c->CloseContent();
    });
}

namespace {
void CloseIf(VideoLayoutWindow* cell) {
    if (cell) cell->CloseContent();
}
}  // namespace

void VideoLayoutManager::CloseDevice(DWORD channelId) {
    ZR_ASSERT_UI_THREAD();
    CloseIf(FindWindowByChannel(VWK_DEVICE, channelId));
}
void VideoLayoutManager::CloseGateway(DWORD gatewayId, DWORD channel) {
    ZR_ASSERT_UI_THREAD();
    CloseIf(FindWindow(VWK_GATEWAY, gatewayId, channel));
}
void VideoLayoutManager::CloseMeetingChannel(DWORD channel) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* session = m_pHost ? m_pHost->GetSession() : nullptr;
    CloseIf(FindWindow(VWK_MEETING, session ? session->GetMeetingId() : 0, channel));
}
void VideoLayoutManager::CloseLocal(DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    CloseIf(FindWindow(VWK_LOCAL, 0, camera));
}
void VideoLayoutManager::CloseUser(DWORD userId, DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    CloseIf(FindWindow(VWK_USER, userId, camera));
}
void VideoLayoutManager::CloseWhiteboard() {
    ZR_ASSERT_UI_THREAD();
    CloseIf(FindWindow(VWK_WHITEBOARD, 0, 0));
}
void VideoLayoutManager::CloseRelayStation(DWORD stationId) {
    ZR_ASSERT_UI_THREAD();
    CloseIf(FindWindowByChannel(VWK_RELAY_STATION, stationId));
}

// ---- screen-wide -----------------------------------------------------------------------

void VideoLayoutManager::SetAllMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([&](VideoLayoutWindow* c) { c->SetMute(on); });
}
void VideoLayoutManager::SetAllAttendeeMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([&](VideoLayoutWindow* c) { c->SetAttendeeMute(on); });
}
void VideoLayoutManager::SetAllHostMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([&](VideoLayoutWindow* c) { c->SetHostMute(on); });
}
void VideoLayoutManager::SetAllMonitorMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([&](VideoLayoutWindow* c) { c->SetMonitorMute(on); });
}
void VideoLayoutManager::ShowTitles(bool show) {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([&](VideoLayoutWindow* c) { c->ShowTitle(show); });
}
void VideoLayoutManager::RestartVideoCapture() {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([](VideoLayoutWindow* c) { c->RestartVideoCapture(); });
}
void VideoLayoutManager::RestartAudioCapture() {
    ZR_ASSERT_UI_THREAD();
    for (int i = 0; i < 4 && i < m_nCount; ++i) {
        if (m_pCells[i]) m_pCells[i]->RestartAudioCapture();
    }
}

// ---- maximise, select, voice switching -------------------------------------------------

void VideoLayoutManager::MaximizeWindow(VideoLayoutWindow* cell, bool on) {
    ZR_ASSERT_UI_THREAD();
    if (!cell) return;
    ForEachCell([](VideoLayoutWindow* c) { c->SetMaximizedFlag(false); });
    if (on) {
        cell->SetMaximizedFlag(true);
    } else {
        cell->ShowWindow(SW_HIDE);
        if (m_Layout.PINP == 1) cell->SetWindowRgn(nullptr);
    }
    PlaceCells();
}

void VideoLayoutManager::MaximizeContent(int kind, DWORD firstId, DWORD secondId, bool on) {
    ZR_ASSERT_UI_THREAD();
    MaximizeWindow(FindWindow(kind, firstId, secondId), on);
}

void VideoLayoutManager::ClearMaximized() {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([](VideoLayoutWindow* c) { c->SetMaximizedFlag(false); });
    PlaceCells();
}

void VideoLayoutManager::SelectWindow(VideoLayoutWindow* cell, bool select) {
    ZR_ASSERT_UI_THREAD();
    ForEachCell([&](VideoLayoutWindow* c) { c->SetSelectedFlag(c == cell && select); });
    if (cell && select && m_pHost && m_pHost->GetShowInOneScreen() != 0) m_pHost->OnScreenSelected(this);
}

bool VideoLayoutManager::SelectContent(int kind, DWORD firstId, DWORD secondId, bool select) {
    ZR_ASSERT_UI_THREAD();
    bool matched = false;
    ForEachCell([&](VideoLayoutWindow* c) {
        const bool is = c->Is(kind, firstId, secondId);
        matched = matched || is;
        c->SetSelectedFlag(is && select);
    });
    if (matched && select && m_pHost && m_pHost->GetShowInOneScreen() != 0) m_pHost->OnScreenSelected(this);
    return matched;
}

namespace {
bool Visible(const VideoLayoutWindow* c) { return c && c->GetSafeHwnd() && c->IsWindowVisible(); }
}  // namespace

void VideoLayoutManager::SelectNext() {
    ZR_ASSERT_UI_THREAD();
    int from = 0;
    if (VideoLayoutWindow* selected = GetSelectedWindow(); Visible(selected)) {
        selected->SetSelectedFlag(false);
        from = selected->GetIndex() + 1 >= m_nCount ? 0 : selected->GetIndex() + 1;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = pass == 0 ? from : 0; i < m_nCount; ++i) {
            if (Visible(m_pCells[i].get())) return SelectWindow(m_pCells[i].get(), true);
        }
    }
}

void VideoLayoutManager::SelectPrevious() {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* selected = GetSelectedWindow();
    if (Visible(selected)) {
        selected->SetSelectedFlag(false);
        const int from = selected->GetIndex() == 0 ? m_nCount - 1 : selected->GetIndex() - 1;
        for (int i = from; i >= 0; --i) {
            if (Visible(m_pCells[i].get())) return SelectWindow(m_pCells[i].get(), true);
        }
    }
    for (int i = 0; i < m_nCount; ++i) {
        if (Visible(m_pCells[i].get())) return SelectWindow(m_pCells[i].get(), true);
    }
}

void VideoLayoutManager::SetVoiceSwitching(bool on) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* session = m_pHost ? m_pHost->GetSession() : nullptr;
    if (!on) {
        // Off always stops, in the room or not, so leaving cannot keep the timer alive.
        m_bVoiceSwitching = false;
        if (GetSafeHwnd()) KillTimer(SCREEN_TIMER_VOICE);
        return;
    }
    if (session && session->GetMeetingState() == kMeetingInRoom && GetSafeHwnd()) {
        m_bVoiceSwitching = true;
        SetTimer(SCREEN_TIMER_VOICE, 3000);
    }
}

void VideoLayoutManager::SwitchToLoudest() {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* loudest = nullptr;
    DWORD best = 0;
    ForEachCell([&](VideoLayoutWindow* c) {
        const DWORD level = c->TakePeakLevel();
        if (level > best) {  // equal levels: the lower index stays
            best = level;
            loudest = c;
        }
    });
    if (!loudest) return;
    for (int big : {m_nBigIndex1, m_nBigIndex2}) {
        VideoLayoutWindow* target = big >= 0 && big < m_nCount ? m_pCells[big].get() : nullptr;
        if (!target) continue;
        if (target == loudest) return;
        loudest->SwapContent(target);
        target->ReportPosition();
        loudest->ReportPosition();
        return;
    }
    loudest->SetMaximized(true);
}

void VideoLayoutManager::OnTimer(UINT_PTR id) {
    if (id == SCREEN_TIMER_VOICE) {
        CCMSSessionMgr* session = m_pHost ? m_pHost->GetSession() : nullptr;
        if (!session || session->GetMeetingState() != kMeetingInRoom) {
            // A tick after the room was left stops the switching and does nothing.
            m_bVoiceSwitching = false;
            KillTimer(SCREEN_TIMER_VOICE);
            return;
        }
        SwitchToLoudest();
        return;
    }
    // Timer 1 ticks every second; the device-open time-out that reads the cells' open ticks
    // belongs to the monitoring layer.
    CDialog::OnTimer(id);
}

void VideoLayoutManager::OnCancel() {
    if (m_pHost) m_pHost->OnMainCancel();
}

// ---- keyboard pane ---------------------------------------------------------------------

bool VideoLayoutManager::CanActivate(int /*slot*/) {
    return GetSafeHwnd() && IsWindowVisible();
}

void VideoLayoutManager::OnActivate(int slot, UINT direction) {
    CHotkeyWindow::OnActivate(slot, direction);
    SetFocus();
    SetItemCount(m_nCount);
    if (!GetSelectedWindow()) SelectNext();
    if (VideoLayoutWindow* selected = GetSelectedWindow()) selected->Invalidate();
}

void VideoLayoutManager::OnDeactivate(int slot) {
    CHotkeyWindow::OnDeactivate(slot);
    if (VideoLayoutWindow* selected = GetSelectedWindow()) selected->Invalidate();
}

void VideoLayoutManager::OnHotkey(int /*slot*/, UINT key) {
    if (!IsActive() || !IsRegistered()) return;
    switch (key) {
    case HK_RETURN:
        if (VideoLayoutWindow* selected = GetSelectedWindow()) {
            selected->PostMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_ENTER, 0);
        }
        break;
    case HK_ESCAPE:
        if (m_pHost) m_pHost->OnMainCancel();
        break;
    case HK_LEFT: SelectPrevious(); break;
    case HK_RIGHT: SelectNext(); break;
    case HK_UP: m_pManager->ActivatePrev(); break;
    case HK_DOWN: m_pManager->ActivateNext(); break;
    }
}
