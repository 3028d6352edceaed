/*
 * Surrounds real screens and cells with recording doubles, so that a test can act on a cell and
 * then read what it asked of the layer above. WallFixture prepares a private data root, installs
 * the recording channel factory, starts the session and creates the main window, in that order.
 * AddScreen then builds each screen on the shared host and registers it there, which lets the
 * host's lookups find it. Upward calls mostly end as one text line in RecordingHost::calls, which
 * Calls filters by prefix, while the host's answers come from its public fields or are fixed.
 * Teardown destroys the screens before the window and session they use.
 */
#pragma once
// The video wall's surroundings for its tests: the recording channel manager as the session's
// manager (its channels record what the cells ask of them), a session chain whose meeting answers the test sets, and a host that
// records every call the screens and cells make upward.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/NuvroMessages.h"
#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cms/CCMSSessionMgr.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "media/channels/api/CAVManager.h"
#include "support/RecordingAVManager.h"
#include "platform/PathResolver.h"
#include "platform/window/CDialog.h"

// The session chain with the meeting answers set by the test.
class WallTestSession : public CCMSSessionMgr {
public:
    void OnDeviceUrl(const BYTE*, int32_t) override {}
    void OnEventTypeList(const BYTE*, int32_t) override {}
    int32_t GetMeetingState() override { return meetingState; }
    int32_t GetMeetingUserType(DWORD memberId) override {
        // A member the test has not entered has role 0. Using find keeps the query from adding an
        // entry to the map.
        auto it = roles.find(memberId);
        return it == roles.end() ? 0 : it->second;
    }
    // Relay addresses and the own cameras' stream keys, so the own camera opens.
    void SetKeys(DWORD camera0, DWORD camera7) {
        // The keys are written straight into the session's own table. Just cameras 0 and 7 are
        // touched, and the others keep what they had.
        m_ChannelKeys[0].dwStreamKey = camera0;
        m_ChannelKeys[7].dwStreamKey = camera7;
        // Every relay gets the loopback address in its first address slot, and snprintf keeps the
        // text terminated and within the field.
        for (tag_VTDU_INFO& relay : m_VtduInfo) snprintf(relay.Address[0], sizeof(relay.Address[0]), "127.0.0.1");
    }
    // Returned unchanged by GetMeetingState. It stays 0 until a test sets it.
    int32_t meetingState = 0;
    std::map<DWORD, int32_t> roles;
};

// The main-window stand-in: records the commands the cells post themselves (they pass its
// PreTranslateMessage on their way, as every posted message passes its window's parents').
class CommandSpyWindow : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* m) override {
        if (m->message == WM_VIDEO_WINDOW_COMMAND) posted.push_back({m->wParam, m->lParam});
        // FALSE means not handled, so the message is still dispatched after being recorded.
        return FALSE;
    }
    std::vector<std::pair<WPARAM, LPARAM>> posted;
};

// Records the calls of screens and cells; MoveWindowTo swaps the two contents, as the
// video-wall layer does on one screen.
class RecordingHost : public IVideoWallHost {
public:
    // Null until WallFixture has connected the session.
    CCMSSessionMgr* GetSession() override { return session; }
    // The request is noted but nothing is rearranged, so screens keep the position that the test
    // gave them.
    void LayoutScreens() override { Log("LayoutScreens"); }
    int GetShowInOneScreen() override { return showInOneScreen; }
    void OnScreenSelected(VideoLayoutManager* s) override { Log("OnScreenSelected " + std::to_string(s->GetScreenIndex())); }
    void OnWindowSelected(VideoLayoutWindow*, int kind, DWORD a, DWORD b) override {
        Log("OnWindowSelected " + Ids(kind, a, b));
    }
    VideoLayoutManager* GetLayoutManager(int screen, bool) override {
        // There is no clamping and no special meaning for negative numbers: with two screens, both
        // -1 and 2 give null. The preference for a free screen is ignored.
        return screen >= 0 && screen < int(screens.size()) ? screens[screen] : nullptr;
    }
    int GetMeetingScreen() override { return 0; }
    VideoLayoutWindow* FindVideoWindow(int kind, DWORD a, DWORD b) override {
        // Screens are searched in the order they were added and the first match wins. Null means
        // that no cell shows the content.
        for (VideoLayoutManager* s : screens) {
            if (VideoLayoutWindow* w = s->FindWindow(kind, a, b)) return w;
        }
        return nullptr;
    }
    void MoveWindowTo(VideoLayoutWindow* source, int screen, int cell) override {
        // Logged before the swap and even when the target screen does not exist, so the line tells
        // what was asked for and not whether it happened.
        Log("MoveWindowTo " + std::to_string(source->GetIndex()) + " " + std::to_string(screen) + " " +
            std::to_string(cell));
        if (VideoLayoutManager* s = GetLayoutManager(screen, false)) source->SwapContent(s->GetCell(cell));
    }
    void AnnounceSource(int kind, DWORD a, DWORD b, int screen, int cell) override {
        Log("AnnounceSource " + Ids(kind, a, b) + " " + std::to_string(screen) + " " + std::to_string(cell));
    }
    bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE, BYTE) override {
        Log("OpenLocalChannel " + std::to_string(camera) + " " + std::to_string(screen) + " " + std::to_string(cell));
        // Reports success although nothing is opened, so the caller carries on as after a
        // successful open.
        return true;
    }
    void CloseMeetingChannel(DWORD ch, bool) override { Log("CloseMeetingChannel " + std::to_string(ch)); }
    // The 6 is a fixed first number in the line: gateway 9, channel 2 is logged as
    // "CloseGatewayChannel 6 9 2". The flag is not recorded.
    void CloseGatewayChannel(DWORD g, DWORD ch, bool) override { Log("CloseGatewayChannel " + Ids(6, g, ch)); }
    // Answers from the set the test fills. The open and close calls here only log and leave that
    // set alone.
    bool IsMeetingChannelOpen(DWORD ch) override { return openMeetingChannels.count(ch) != 0; }
    bool IsGatewayChannelOpen(DWORD, DWORD) override { return false; }
    void SetCellFullScreen(bool on) override {
        // The state is kept as well as logged, so a later IsCellFullScreen agrees with the last
        // call.
        cellFullScreen = on;
        Log(on ? "SetCellFullScreen 1" : "SetCellFullScreen 0");
    }
    bool IsCellFullScreen() override { return cellFullScreen; }
    void ShowPTZBar(bool on) override { Log(on ? "ShowPTZBar 1" : "ShowPTZBar 0"); }
    bool IsPTZBarOpen() override { return false; }
    void ShowChannelControlDialog(VideoLayoutWindow*) override { Log("ShowChannelControlDialog"); }
    void CloseChannelControlDialog() override { Log("CloseChannelControlDialog"); }
    // Showing or closing the dialog does not change this answer. A test that needs the dialog open
    // sets the field itself.
    bool IsChannelControlOpen() override { return channelControlOpen; }
    void ShowMoveToDialog(VideoLayoutWindow*) override { Log("ShowMoveToDialog"); }
    void CloseMoveToDialog() override { Log("CloseMoveToDialog"); }
    bool IsMoveToOpen() override { return moveToOpen; }
    void ToggleShowInOneScreen(int screen) override { Log("ToggleShowInOneScreen " + std::to_string(screen)); }
    void OpenDeviceChannel(DWORD id, DWORD stream, int screen, int cell, BYTE, BYTE, BYTE) override {
        // Id, stream, screen and cell are logged in that order, for example "OpenDeviceChannel 2
        // 77 0 1". The three bytes after them are left out, so a test cannot check them here.
        Log("OpenDeviceChannel " + std::to_string(id) + " " + std::to_string(stream) + " " + std::to_string(screen) +
            " " + std::to_string(cell));
    }
    void CloseDeviceChannel(DWORD id) override {
        Log("CloseDeviceChannel " + std::to_string(id));
        // The hook is called after the line is logged and before control returns to the cell, so a
        // test can change things in the middle of the cell's work. The check is needed because
        // calling an empty std::function throws.
        if (onCloseDevice) onCloseDevice();
    }
    void OpenRelayStationWindow(DWORD id, int screen, int cell, BYTE) override {
        Log("OpenRelayStationWindow " + std::to_string(id) + " " + std::to_string(screen) + " " + std::to_string(cell));
    }
    void CloseRelayStationWindow(DWORD id) override { Log("CloseRelayStationWindow " + std::to_string(id)); }
    void CloseLocalChannel(DWORD camera) override { Log("CloseLocalChannel " + std::to_string(camera)); }
    void CloseUserChannel(DWORD u, DWORD c) override { Log("CloseUserChannel " + Ids(3, u, c)); }
    bool IsMeetingManagerUser() override { return meetingManager; }
    void OpenMeetingChannel(DWORD ch, BYTE, int screen, int cell, BYTE, BYTE) override {
        Log("OpenMeetingChannel " + std::to_string(ch) + " " + std::to_string(screen) + " " + std::to_string(cell));
    }
    bool OpenGatewayChannel(DWORD g, DWORD ch, int screen, int cell, BYTE, BYTE) override {
        Log("OpenGatewayChannel " + Ids(6, g, ch) + " " + std::to_string(screen) + " " + std::to_string(cell));
        return true;
    }
    void OpenMemberVideo(DWORD m, DWORD camera, int screen, int cell, BYTE, BYTE) override {
        Log("OpenMemberVideo " + Ids(3, m, camera) + " " + std::to_string(screen) + " " + std::to_string(cell));
    }
    bool IsOwnMember(DWORD id) override { return id == ownMember; }
    bool IsAttendee(DWORD id) override { return attendees.count(id) != 0; }
    void FocusSource(BYTE code, DWORD a, DWORD b, BYTE on) override {
        // std::to_string promotes a BYTE to int, so a code of 3 is written as the digit 3 and not
        // as a control character.
        Log("FocusSource " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(on));
    }
    void MoveSource(BYTE code, DWORD a, DWORD b, BYTE screen, BYTE cell) override {
        Log("MoveSource " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(screen) + " " + std::to_string(cell));
    }
    // Counted and not logged, so these refreshes do not show up between the lines of calls.
    void RefreshMuteMarks() override { ++muteMarkRefreshes; }
    void OnMainCancel() override { Log("OnMainCancel"); }
    void LayoutControls() override { Log("LayoutControls"); }
    void ShowSendChannelEventDialog(int kind, DWORD a, DWORD b) override {
        Log("ShowSendChannelEventDialog " + Ids(kind, a, b));
    }
    void ShowLayoutSettingDialog() override { Log("ShowLayoutSettingDialog"); }
    void ShowRemoteSettingDialog(int which, DWORD a, DWORD b) override {
        // The first argument takes the place that the kind has in other lines, so the text is the
        // name followed by which, a and b.
        Log("ShowRemoteSettingDialog " + Ids(which, a, b));
    }
    void ShowMeetingChannelManager(DWORD ch) override { Log("ShowMeetingChannelManager " + std::to_string(ch)); }
    bool IsMeetingChannelManagerOpen() override { return false; }
    void WriteWindowMarker(int action, DWORD a, DWORD b, int screen, int cell) override {
        Log("WriteWindowMarker " + std::to_string(action) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(screen) + " " + std::to_string(cell));
    }

    // The calls whose text starts with prefix, in order.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls) {
            // Searching backwards from position 0 can match at the very start and nowhere else. A
            // prefix ending in a number also matches longer numbers: "CloseLocalChannel 1" finds
            // "CloseLocalChannel 12" too. An empty prefix returns every line.
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        }
        return out;
    }

    CCMSSessionMgr* session = nullptr;
    // Borrowed pointers in the order of the screen numbers. AddScreen appends to this list, and
    // the fixture owns the objects.
    std::vector<VideoLayoutManager*> screens;
    std::vector<std::string> calls;
    int showInOneScreen = 0;
    bool meetingManager = true;
    bool cellFullScreen = false;
    bool channelControlOpen = false;
    bool moveToOpen = false;
    // The largest DWORD as default means that ordinary member ids, 0 included, are not the own
    // member until a test says so.
    DWORD ownMember = 0xFFFFFFFF;
    std::set<DWORD> attendees;
    std::set<DWORD> openMeetingChannels;
    int muteMarkRefreshes = 0;
    std::function<void()> onCloseDevice;  // runs inside the cell's handler

private:
    static std::string Ids(int kind, DWORD a, DWORD b) {
        return std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b);
    }
    void Log(std::string s) { calls.push_back(std::move(s)); }
};

inline std::string SafeName(std::string name) {
    // Names of parameterised tests contain a slash, which would split the folder name into nested
    // folders. "Layout/Host" becomes "Layout_Host".
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

// One screen in a main-window stand-in, with the session, channel manager and host.
class WallFixture {
public:
    WallFixture() {
        // Each test gets a data root of its own (the layout and volume settings).
        const char* tmp = std::getenv("NUVRO_TEST_TMP");
        // The pointer is null when no test is running, and the folder name then ends in x.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs running side by side apart, and the test name
        // separates the tests within one. Process 812 running the test Close gets
        // /tmp/wall-812-Close when the variable is not set.
        m_root = std::filesystem::path(tmp ? tmp : "/tmp") /
                 ("wall-" + std::to_string(getpid()) + "-" + SafeName(info ? info->name() : "x"));
        // Process ids are reused, so a folder left by an aborted run could have the same name. Its
        // old settings must not reach this test.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "data");
        // Has to come before the session and the screens are set up, so that settings they look up
        // are taken from this test's folder.
        SetDataRootOverride(m_root.string());
        InitMyDDraw();
        // Installed before session.Init, so that the manager the session obtains is the recording
        // one. The previous factory is kept for the destructor.
        m_previous = SetAVManagerFactory([]() -> CAVManager* { return new RecordingAVManager; });
        session.Init();
        host.session = &session;
        main.Create("main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1200, 900}, nullptr);
    }
    ~WallFixture() {
        // The screens go first, while their parent window, the host and the session still exist.
        // The factory is put back after the session has ended, and the folder is deleted last.
        screens.clear();
        main.DestroyWindow();
        session.Uninit();
        SetAVManagerFactory(m_previous);
        SetDataRootOverride("");
        std::filesystem::remove_all(m_root);
    }
    // The unchecked cast relies on the session having got its manager from the factory set in the
    // constructor.
    RecordingAVManager* Channels() { return static_cast<RecordingAVManager*>(session.GetAVManager()); }

    // A child screen over the main window's client area with the layout {type, n}.
    VideoLayoutManager* AddScreen(WORD type, WORD number, BYTE pinp = 1) {
        auto screen = std::make_unique<VideoLayoutManager>(&host);
        // The new screen is not in the list yet, so the current size is its index: 0 for the
        // first, 1 for the second. The layout record below uses the same number.
        screen->SetScreenIndex(static_cast<int>(screens.size()));
        // On failure the unique_ptr frees the screen, and neither the host nor the fixture has it
        // in a list.
        if (!screen->Create(&main, 1, RGB(10, 10, 10))) return nullptr;
        screen->SetPosition(0, 0, 1200, 900, SWP_NOZORDER | SWP_SHOWWINDOW);
        const tag_VIDEO_WINDOWS_LAYOUT layout{type, number, pinp, static_cast<int8_t>(screens.size()), 0};
        screen->SetLayout(&layout);
        // The raw pointer is taken before the move. It stays valid afterwards, because moving a
        // unique_ptr does not move the object it owns.
        host.screens.push_back(screen.get());
        screens.push_back(std::move(screen));
        // The fixture keeps ownership, so the caller must not delete the screen or use it after
        // the fixture is gone.
        return screens.back().get();
    }

    // Members are destroyed in reverse order, so the host and session outlive the screens that
    // refer to them.
    WallTestSession session;
    RecordingHost host;
    CommandSpyWindow main;
    std::vector<std::unique_ptr<VideoLayoutManager>> screens;

private:
    std::filesystem::path m_root;
    AVManagerFactory m_previous;
};
