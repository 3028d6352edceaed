// The video manager against a recording host: granted cameras, the meeting role, the camera
// buttons following the wall at timer 1, the two confirmations, recording and the PTZ bar.

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/NuvroMessages.h"
#include "ui/dialogs/NoticeRecorder.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/dialogs/CDialogVideoManager.h"
#include "ui/dialogs/IVideoManagerHost.h"

namespace {

// The public fields are both the state a test prepares and the state the dialog reads back, since
// opening, recording and the PTZ bar change them. Only actions go into calls, never queries, so an
// empty list means that the dialog changed nothing.
class RecordingVideoManagerHost : public IVideoManagerHost {
public:
    int GetVideoChannelNumber() override { return granted; }
    int GetMeetingState() override { return meetingState; }
    int GetOwnMeetingUserType() override { return role; }
    bool IsLocalChannelOpen(DWORD camera) override { return open.count(camera) != 0; }
    bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE preferFree, BYTE sync) override {
        // The call is logged before its outcome is decided, so a refused open leaves an entry too.
        // "Open 1 -1 -1 1 1" reads as camera 1, screen -1, cell -1, preferFree 1 and sync 1.
        Log("Open " + std::to_string(camera) + " " + std::to_string(screen) + " " + std::to_string(cell) + " " +
            std::to_string(preferFree) + " " + std::to_string(sync));
        if (!openSucceeds) return false;
        open.insert(camera);
        return true;
    }
    void CloseLocalChannel(DWORD camera, bool sync) override {
        Log("Close " + std::to_string(camera) + (sync ? " sync" : ""));
        open.erase(camera);
    }
    void ClearScreen(int screen, bool sync) override { Log("ClearScreen " + std::to_string(screen) + (sync ? " sync" : "")); }
    void CloseAllVideoWindows(bool sync) override { Log(std::string("CloseAll") + (sync ? " sync" : "")); }
    bool IsPTZBarOpen() override { return ptzOpen; }
    void ShowPTZBar(bool on) override {
        Log(on ? "PTZ 1" : "PTZ 0");
        ptzOpen = on;
    }
    bool IsRecording() override { return recording; }
    bool StartRecord() override {
        Log("StartRecord");
        // A start that fails leaves recording false, and the dialog learns of it from the return
        // value or from IsRecording.
        recording = startSucceeds;
        return recording;
    }
    void StopRecord() override {
        Log("StopRecord");
        recording = false;
    }

    int granted = 8;
    int meetingState = 0;
    int role = 0;
    bool openSucceeds = true;
    bool startSucceeds = true;
    bool ptzOpen = false;
    bool recording = false;
    std::set<DWORD> open;
    std::vector<std::string> calls;

private:
    void Log(std::string s) { calls.push_back(std::move(s)); }
};

// The modal confirmation box that is open now, or null.
CDialogMessage* OpenBox() {
    // The test holds no pointer to a box that the dialog opens itself, so the range of window
    // handles is searched. The cast passes over other windows and handles without one, and the
    // visibility check passes over boxes that are not on screen.
    for (HWND h = 0x10000; h < 0x10000 + 200000; ++h) {
        if (auto* box = dynamic_cast<CDialogMessage*>(CWnd::FromHandle(h)); box && box->IsWindowVisible()) {
            return box;
        }
    }
    return nullptr;
}

class VideoManagerTest : public ::testing::Test {
protected:
    // Tests set the host's fields before calling this, because the dialog reads them while it is
    // created. The timing likewise has to be in place before Create. It is taken by value, so
    // changing the refresh period does not touch the caller's copy.
    void Open(tag_VIDEO_MANAGER_TIMING timing = {}) {
        // Timer 1 is driven by the tests themselves.
        timing.refreshMs = 3600000;
        dialog = std::make_unique<CDialogVideoManager>(&host, &owner);
        dialog->SetTiming(timing);
        ASSERT_TRUE(dialog->Create(IDD_VIDEO_MANAGER, &owner));
    }
    void TearDown() override {
        if (dialog) dialog->DestroyWindow();
    }
    CZRButton2& Button(UINT id) { return *dialog->GetButton(id); }
    // Relies on the camera buttons having consecutive control ids.
    CZRButton2& Camera(int i) { return Button(IDC_VIDEO_MANAGER_CAMERA0 + i); }
    // Clicks a button while `answer` runs on the box that the click opens (null: none opens).
    void ClickWithBox(UINT id, std::function<void(CDialogMessage&)> answer, bool* sawBox = nullptr) {
        // Must be scheduled before the click, because a click that opens a modal box does not
        // return until the box closes. The callback then runs inside the box's event loop.
        QTimer::singleShot(30, [answer, sawBox] {
            CDialogMessage* box = OpenBox();
            if (sawBox) *sawBox = box != nullptr;
            if (box && answer) answer(*box);
        });
        // Once this returns the box has been answered or has run out, so the host's calls can be
        // checked at once.
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }

    NoticeRecorder owner{1200, 900};
    RecordingVideoManagerHost host;
    std::unique_ptr<CDialogVideoManager> dialog;
};

TEST_F(VideoManagerTest, CamerasAboveTheGrantedCountStayDisabled) {
    host.granted = 2;
    Open();
    for (int i = 0; i < VIDEO_MANAGER_CAMERAS; ++i) {
        EXPECT_EQ(Camera(i).IsWindowEnabled() != FALSE, i < 2) << "camera " << i;
    }
    // A tick and a press on a disabled camera change nothing.
    host.open.insert(5);
    // The host reports camera 5 as open, yet only cameras 0 and 1 are granted, so the tick must
    // not check its button.
    dialog->OnTimer(VIDEO_MANAGER_TIMER);
    // PressControl takes the item's index and is called directly, not through a click on the
    // button.
    dialog->PressControl(5);
    EXPECT_EQ(Camera(5).GetCheck(), 0);
    EXPECT_FALSE(Camera(5).IsWindowEnabled());
    EXPECT_TRUE(host.calls.empty());
}

struct RoleCase {
    const char* name;
    int meetingState;
    int role;
    bool enabled;
};
// Lets a failure message print the case's name instead of the raw bytes of the struct.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

class VideoManagerRoleTest : public VideoManagerTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(VideoManagerRoleTest, OnlyLeadersUseTheButtonsInTheRoom) {
    host.meetingState = GetParam().meetingState;
    host.role = GetParam().role;
    Open();
    for (int i = 0; i < VIDEO_MANAGER_BUTTONS; ++i) {
        // The loop runs over all the items, not just the cameras, and ItemControl turns an index
        // into its control id.
        const UINT id = CDialogVideoManager::ItemControl(i);
        EXPECT_EQ(Button(id).IsWindowEnabled() != FALSE, GetParam().enabled) << "button " << id;
    }
    dialog->PressControl(0);
    // Item 0 is a camera, so an allowed press gives exactly one open call and a refused one gives
    // none.
    EXPECT_EQ(host.calls.size(), GetParam().enabled ? 1u : 0u);
}

// Both values decide together: role 5 is refused in meeting state 2 but allowed in state 1, while
// roles 3 and 4 are allowed in state 2.
INSTANTIATE_TEST_SUITE_P(Roles, VideoManagerRoleTest,
                         ::testing::Values(RoleCase{"Attendee", 2, 5, false}, RoleCase{"Host", 2, 4, true},
                                           RoleCase{"Controller", 2, 3, true},
                                           RoleCase{"AttendeeOutsideTheRoom", 1, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoManagerTest, CameraButtonOpensWithAutomaticPlacementAndCloses) {
    Open();
    // The first press arrives as a button message and the later ones through PressControl. Both
    // act on camera 1, so the second press closes what the first one opened.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VIDEO_MANAGER_CAMERA0 + 1, BN_CLICKED), 0);
    EXPECT_EQ(Camera(1).GetCheck(), 1);
    dialog->PressControl(1);
    EXPECT_EQ(Camera(1).GetCheck(), 0);
    // A refused open must leave the button clear although the host was asked, which is why the
    // list below ends with a third entry.
    host.openSucceeds = false;
    dialog->PressControl(1);
    EXPECT_EQ(Camera(1).GetCheck(), 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Open 1 -1 -1 1 1", "Close 1 sync", "Open 1 -1 -1 1 1"}));
}

TEST_F(VideoManagerTest, TimerFollowsCamerasOpenedElsewhere) {
    host.granted = 3;
    host.open.insert(0);
    Open();
    // The first state is read during creation, without waiting for a tick.
    EXPECT_EQ(Camera(0).GetCheck(), 1);
    // Camera 0 disappears and camera 2 appears behind the dialog's back, so one tick has to clear
    // a button and set another.
    host.open = {2};
    EXPECT_EQ(Camera(2).GetCheck(), 0) << "only the tick looks";
    dialog->OnTimer(VIDEO_MANAGER_TIMER);
    EXPECT_EQ(Camera(0).GetCheck(), 0);
    EXPECT_EQ(Camera(2).GetCheck(), 1);
    // Following the wall only moves the buttons; it must not open or close a camera itself.
    EXPECT_TRUE(host.calls.empty());
}

struct ConfirmCase {
    const char* name;
    UINT button;
    int answer;  // 1 OK, 0 cancel, -1 the countdown runs out
    std::vector<std::string> calls;
};
void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }

class VideoManagerConfirmTest : public VideoManagerTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(VideoManagerConfirmTest, OnlyOkActsAndTheScreenButtonComesBack) {
    const ConfirmCase& c = GetParam();
    tag_VIDEO_MANAGER_TIMING timing;
    timing.confirmSeconds = 3;
    // The countdown row takes about 3 x 20 = 60 ms, so its box is still open when the callback
    // looks at 30 ms. The other rows tick once an hour and end only by their answer.
    timing.confirmTickMs = c.answer < 0 ? 20 : 3600000;
    Open(timing);
    bool sawBox = false;
    int checkWhileAsked = -1;
    ClickWithBox(
        c.button,
        [&, answer = c.answer](CDialogMessage& box) {
            // Read while the box is open, because the button's check is temporary: 1 during the
            // question and 0 afterwards, whatever the answer.
            checkWhileAsked = Button(c.button).GetCheck();
            // An answer of -1 matches neither branch and leaves the box to its countdown.
            if (answer == 1) box.OnOK();
            else if (answer == 0) box.OnCancel();
        },
        &sawBox);
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(host.calls, c.calls);
    // The check is asserted for the screen buttons only, not for the button that closes
    // everything.
    if (c.button != IDC_VIDEO_MANAGER_CLOSE_ALL) {
        EXPECT_EQ(checkWhileAsked, 1);
        EXPECT_EQ(Button(c.button).GetCheck(), 0);
    }
}

// The host gets the screen counted from zero, so the SCREEN2 button clears screen 2. An empty list
// means that cancelling or running out must not reach the host.
INSTANTIATE_TEST_SUITE_P(
    Answers, VideoManagerConfirmTest,
    ::testing::Values(ConfirmCase{"ClearOk", IDC_VIDEO_MANAGER_SCREEN2, 1, {"ClearScreen 2"}},
                      ConfirmCase{"ClearCancel", IDC_VIDEO_MANAGER_SCREEN0, 0, {}},
                      ConfirmCase{"ClearCountdown", IDC_VIDEO_MANAGER_SCREEN3, -1, {}},
                      ConfirmCase{"CloseAllOk", IDC_VIDEO_MANAGER_CLOSE_ALL, 1, {"CloseAll sync"}},
                      ConfirmCase{"CloseAllCountdown", IDC_VIDEO_MANAGER_CLOSE_ALL, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoManagerTest, ClearScreenTextNamesTheScreenFromOne) {
    Open();
    std::string text;
    ClickWithBox(IDC_VIDEO_MANAGER_SCREEN3, [&](CDialogMessage& box) {
        // Copied now because the box is closed by the next call.
        text = box.m_strText;
        box.OnCancel();
    });
    // The button for screen 3, counted from zero, must be called 4 in the question.
    EXPECT_NE(text.find('4'), std::string::npos) << text;
}

TEST_F(VideoManagerTest, RecordFollowsTheRecorderAndPTZTheBar) {
    host.recording = true;
    host.ptzOpen = true;
    Open();
    EXPECT_EQ(Button(IDC_VIDEO_MANAGER_RECORD).GetCheck(), 1);
    EXPECT_EQ(Button(IDC_VIDEO_MANAGER_PTZ).GetCheck(), 1);
    // Item 14 is the record button. The recorder is already running, so the first press stops it.
    dialog->PressControl(14);
    EXPECT_EQ(Button(IDC_VIDEO_MANAGER_RECORD).GetCheck(), 0);
    host.startSucceeds = false;  // a start that fails leaves the button clear
    dialog->PressControl(14);
    EXPECT_EQ(Button(IDC_VIDEO_MANAGER_RECORD).GetCheck(), 0);
    host.startSucceeds = true;
    dialog->PressControl(14);
    EXPECT_EQ(Button(IDC_VIDEO_MANAGER_RECORD).GetCheck(), 1);
    // Item 15 is the PTZ button. The bar starts open, so the first press hides it and the second
    // shows it again.
    dialog->PressControl(15);
    EXPECT_EQ(Button(IDC_VIDEO_MANAGER_PTZ).GetCheck(), 0);
    dialog->PressControl(15);
    EXPECT_EQ(Button(IDC_VIDEO_MANAGER_PTZ).GetCheck(), 1);
    // The two StartRecord entries are the failed start and the successful one.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"StopRecord", "StartRecord", "StartRecord", "PTZ 0", "PTZ 1"}));
}

TEST_F(VideoManagerTest, PreviewIsHiddenAndCancelReportsNine) {
    Open();
    EXPECT_FALSE(Button(IDC_VIDEO_MANAGER_PREVIEW).IsWindowVisible());
    dialog->OnCancel();
    dialog->OnCloseButton();
    // Cancel and the close button each post one notice and neither destroys the dialog, so the
    // second call still works and two equal notices arrive.
    ASSERT_TRUE(PumpUntil([&] { return owner.notices.size() == 2; }));
    EXPECT_EQ(owner.notices[0], (std::pair<WPARAM, LPARAM>{DLGCODE_VIDEO_MANAGER, 0}));
    EXPECT_EQ(owner.notices[1], (std::pair<WPARAM, LPARAM>{DLGCODE_VIDEO_MANAGER, 0}));
}

}  // namespace
