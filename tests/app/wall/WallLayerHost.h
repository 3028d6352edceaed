#pragma once
// The video-wall layer for its tests: the main window's slots answered by the test, a main
// window stand-in that hands the meeting link's messages to the layer, and a fixture of four
// screens in a video area away from the origin.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/layers/CNUVROVWL.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "cms/CMeetingRecords.h"
#include "platform/window/DialogTemplate.h"

inline constexpr RECT kWallArea{40, 30, 1040, 830};
inline const tag_VTDU_INFO kWallRelay{};

// A stand-in for a cell dialog: a plain dialog of a template of the test's own.
inline constexpr UINT kStubTemplate = 64901;
inline const DialogTemplateRegistrar kStubRegistrar(kStubTemplate, [](DialogTemplate& t) {
    t.width = 200;
    t.height = 100;
});
class StubDialog : public CDialog {
public:
    BOOL Create(UINT, CWnd* parent) override { return CDialog::Create(kStubTemplate, parent); }
};

// The layer with the main window's slots answered by the test.
class TestWall : public CNUVROVWL {
public:
    void ShowPopupMessage(int kind, const char*, const char* text, COLORREF, int seconds, int, DWORD, DWORD, DWORD,
                          DWORD) override {
        popups.push_back(std::to_string(kind) + " " + (text ? text : "") + " " + std::to_string(seconds));
    }
    void ClosePopupMessage() override {}
    void CenterInVideoArea(CWnd*) override {}
    void OnPopupMessageResult(int) override {}
    void RecalcMainLayout() override { LayoutScreens(); }
    void EnterFullScreen(bool) override { ++fullScreenEnters; LayoutScreens(); }
    void LeaveFullScreen(bool) override { LayoutScreens(); }
    void ShowWhiteboard(int, bool, bool) override {}
    void CloseWhiteboard(bool) override {}
    void GetVideoAreaRect(RECT* out) override { *out = kWallArea; }

    void OpenDeviceChannel(DWORD, DWORD, int, int, BYTE, BYTE, BYTE) override {}
    void CloseDeviceChannel(DWORD) override {}
    void OpenRelayStationWindow(DWORD, int, int, BYTE) override {}
    void CloseRelayStationWindow(DWORD) override {}
    bool IsMeetingManagerUser() override { return role == 3 || role == 4; }
    void OpenMeetingChannel(DWORD, BYTE, int, int, BYTE, BYTE) override {}
    bool OpenGatewayChannel(DWORD, DWORD, int, int, BYTE, BYTE) override { return false; }
    void OpenMemberVideo(DWORD, DWORD, int, int, BYTE, BYTE) override {}
    void RefreshMuteMarks() override {}
    void OnMainCancel() override {}
    void LayoutControls() override {}
    void ShowSendChannelEventDialog(int, DWORD, DWORD) override {}
    void ShowLayoutSettingDialog() override {}
    void WriteWindowMarker(int, DWORD, DWORD, int, int) override {}
    void OnDeviceUrl(const BYTE*, int32_t) override {}
    void OnEventTypeList(const BYTE*, int32_t) override {}
    // The meeting as the test sets it, or (realMeeting) as the meeting link has it.
    int32_t GetMeetingState() override { return realMeeting ? CNUVROVWL::GetMeetingState() : meetingState; }
    int32_t GetMeetingUserType(DWORD member) override {
        return realMeeting ? CNUVROVWL::GetMeetingUserType(member) : role;
    }
    using CCMSMeetingMgr::ProcessMeetingPackets;

    // In a meeting with that own role (0: not in one).
    void SetRole(int32_t r) {
        role = r;
        meetingState = r != 0 ? 2 : 0;
        SetBusyState(r != 0 ? BUSY_MEETING : BUSY_NONE);
    }
    void SetKeys(DWORD camera0, DWORD camera7) {
        m_ChannelKeys[0].dwStreamKey = camera0;
        m_ChannelKeys[7].dwStreamKey = camera7;
        for (tag_VTDU_INFO& relay : m_VtduInfo) snprintf(relay.Address[0], sizeof(relay.Address[0]), "127.0.0.1");
    }
    std::unique_ptr<CDialog> NewCellDialog(int which) override {
        if (!dialogsExist) return CNUVROVWL::NewCellDialog(which);
        return std::make_unique<StubDialog>();
    }

    std::vector<std::string> popups;
    int fullScreenEnters = 0;
    int32_t role = 0;
    int32_t meetingState = 0;
    bool dialogsExist = false;
    bool realMeeting = false;
};

// The main window's part: the meeting link's notices reach the layer.
class WallMainWindow : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (wall && msg == WM_MEETING_DATA) {
            wall->ProcessMeetingPackets();
            return 0;
        }
        if (wall && msg == WM_MEETING_STATE) {
            if (wParam == 1) wall->OnMeetingState(static_cast<int32_t>(lParam));
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    TestWall* wall = nullptr;
};


class WallLayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const char* tmp = std::getenv("NUVRO_TEST_TMP");
        m_root = std::filesystem::path(tmp ? tmp : "/tmp") /
                 ("wall-layer-" + std::to_string(getpid()) + "-" + SafeName(info->name()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "data");
        SetDataRootOverride(m_root.string());
        InitMyDDraw();
        BeforeScreens();
        m_previous = SetAVManagerFactory([]() -> CAVManager* { return new RecordingAVManager; });
        wall = std::make_unique<TestWall>();
        wall->Init();
        main.wall = wall.get();
        main.Create("main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1200, 900}, nullptr);
        wall->SetScreenCount(4);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(wall->CreateScreen(i, &main));
        wall->SetFocusedScreen(0);
    }
    void TearDown() override {
        main.wall = nullptr;
        wall->DestroyScreen(-1);
        main.DestroyWindow();
        wall->Uninit();
        wall.reset();
        SetAVManagerFactory(m_previous);
        SetDataRootOverride("");
        std::filesystem::remove_all(m_root);
    }
    // Settings the screens read when they are made.
    virtual void BeforeScreens() {}
    RecordingAVManager* Channels() { return static_cast<RecordingAVManager*>(wall->GetAVManager()); }
    // Screen i with `cells` cells (a grid), all empty.
    void Grid(int screen, WORD number) {
        const tag_VIDEO_WINDOWS_LAYOUT layout{1, number, 1, static_cast<int8_t>(screen), 0};
        wall->ApplyLayout(&layout, false);
    }
    // Every cell of screen i gets a user camera.
    void Fill(int screen) {
        VideoLayoutManager* s = wall->GetScreen(screen);
        for (int i = 0; i < s->GetCount(); ++i) {
            ASSERT_TRUE(s->OpenUser(100 + screen * 10 + i, 0, 7000 + i, &kWallRelay, &kWallRelay, i, false));
        }
    }
    // The rectangle of a window in the main window's client coordinates.
    RECT InMain(CWnd* w) {
        RECT r;
        w->GetWindowRect(&r);
        main.ScreenToClient(&r);
        return r;
    }
    int IndexOf(VideoLayoutManager* m) { return m ? m->GetScreenIndex() : -9; }

    std::unique_ptr<TestWall> wall;
    WallMainWindow main;

private:
    std::filesystem::path m_root;
    AVManagerFactory m_previous;
};

