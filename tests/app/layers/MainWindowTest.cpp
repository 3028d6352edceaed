// The main window against the fake management server: login and the logged-in interface,
// reconnects by the timer only while no form is open, a login elsewhere or a refused re-login
// showing the form instead of retrying, the drain of queued frames, the exit box's answers,
// the pop-up service's serials and full screen.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "app/layers/MainWindowFixture.h"
#include "peers/FakeMeetingServer.h"
#include "peers/FakeUploadServer.h"
#include "media/upload/JpgUploadRecords.h"
#include "platform/IniFile.h"
#include <fstream>

namespace {
using namespace mainwindowtest;

TEST_F(MainWindowTest, LoginBuildsFourScreensShowsTheWindowAndClosesTheForm) {
    OpenLoggedIn();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(m_dlg->GetScreen(i), nullptr) << "screen " << i;
    }
    EXPECT_EQ(m_dlg->GetFocusedScreen(), 0);
    EXPECT_TRUE(m_dlg->IsWindowVisible());
    // Screen 0 covers the video area and shows its cells; the others wait hidden.
    RECT area, screen;
    // The video area comes in client coordinates and the screen's rectangle in desktop
    // coordinates, so the area is converted before the edges are compared.
    m_dlg->GetVideoAreaRect(&area);
    m_dlg->ClientToScreen(&area);
    m_dlg->GetScreen(0)->GetWindowRect(&screen);
    EXPECT_EQ(screen.left, area.left);
    EXPECT_EQ(screen.top, area.top);
    EXPECT_EQ(screen.right, area.right);
    EXPECT_EQ(screen.bottom, area.bottom);
    EXPECT_TRUE(m_dlg->GetScreen(0)->IsWindowVisible());
    EXPECT_GT(m_dlg->GetScreen(0)->GetCount(), 0);
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(m_dlg->GetScreen(i)->IsWindowVisible()) << "screen " << i;
    }
    EXPECT_EQ(g_pMainDlg, m_dlg.get());
}

TEST_F(MainWindowTest, LostLinkIsLoggedInAgainByTheTimerWithoutASecondScreenSet) {
    OpenLoggedIn();
    // The pointers are kept from before the break; the same four afterwards show that the second
    // login reused the screens.
    VideoLayoutManager* before[4];
    for (int i = 0; i < 4; ++i) before[i] = m_dlg->GetScreen(i);
    m_server.CloseSession(0);
    // Logins count from 0, so index 1 is the reconnect. The server is asked without waiting,
    // because the reconnect timer needs the messages that PumpUntil handles between the tries.
    ASSERT_TRUE(PumpUntil([this] { return m_server.WaitForLoginPacket(1, 0); }, kWaitMs));
    ASSERT_TRUE(WaitLoggedIn());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_dlg->GetScreen(i), before[i]) << "screen " << i << " was built again";
    }
}

TEST_F(MainWindowTest, TimerStartsNoSessionWhileTheFormIsOpen) {
    Open(false, 50);
    ASSERT_NE(m_dlg->GetLoginDialog(), nullptr);
    // Without this wait the checks would pass before the timer had any chance to start a session.
    PumpFor(600);
    EXPECT_EQ(m_dlg->GetState(), CMS_STATE_IDLE);
    EXPECT_FALSE(m_server.WaitForLoginPacket(0, 0));
}

// Unlike a lost link, this message opens the form, and the timer does not reconnect while a form
// is open. A login with index 1 would mean the account was taken back.
TEST_F(MainWindowTest, LoginElsewhereShowsTheFormWithTheReasonAndDoesNotTakeTheLoginBack) {
    OpenLoggedIn();
    ASSERT_TRUE(m_server.SendFrame(0, 80004, 0, {}));
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->GetLoginDialog() != nullptr; }, kWaitMs));
    EXPECT_FALSE(m_dlg->IsWindowVisible());
    EXPECT_NE(m_dlg->GetLoginDialog()->GetStatusText(), "");
    // Several reconnect periods pass: the account stays with the other terminal.
    PumpFor(600);
    EXPECT_FALSE(m_server.WaitForLoginPacket(1, 0));
    EXPECT_EQ(m_dlg->GetState(), CMS_STATE_IDLE);
}

TEST_F(MainWindowTest, RefusedReloginShowsTheFormAndIsNotRetried) {
    OpenLoggedIn();
    // Set after the first login has succeeded, so it is the re-login that meets the refusal.
    m_server.SetLoginRefusal("op", 3);
    m_server.CloseSession(0);
    ASSERT_TRUE(PumpUntil([this] { return m_dlg->GetLoginDialog() != nullptr; }, kWaitMs));
    // Index 1 proves that the timer tried once; index 2 further down would be a second try with
    // the same refused login.
    EXPECT_TRUE(m_server.WaitForLoginPacket(1, 0));
    EXPECT_NE(m_dlg->GetLoginDialog()->GetStatusText(), "");
    PumpFor(600);
    EXPECT_FALSE(m_server.WaitForLoginPacket(2, 0)) << "the refused login was tried again";
}

TEST_F(MainWindowTest, OneDrainTakesEveryQueuedFrameInOrderAndASecondFindsNone) {
    OpenLoggedIn();
    constexpr int kFrames = 200;
    for (int i = 0; i < kFrames; ++i) {
        // The frame's number is spread over the payload with the low byte first, and GetU32LE
        // reads it back: frame 199 is sent as 199, 0, 0, 0.
        ASSERT_TRUE(m_server.SendFrame(0, 80071, 9, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0}));
    }
    // The UI thread does not run meanwhile: everything waits in the receive queue.
    ASSERT_TRUE(PumpUntil([] { return true; }, 0));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // The loop sleeps and does not pump, because handling messages here would drain the queue
    // early. If the time runs out, the size check after the drain fails.
    while (m_dlg->GetRecvQueue().GetCount() < static_cast<uint32_t>(kFrames) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_dlg->OnCmsData();
    ASSERT_EQ(m_dlg->chats.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(GetU32LE(m_dlg->chats[i].data()), static_cast<DWORD>(i));
    }
    // Finds the queue empty. The pump after it also handles messages held back while the thread
    // slept, and the count must still be 200.
    m_dlg->OnCmsData();
    PumpFor(100);
    EXPECT_EQ(m_dlg->chats.size(), static_cast<size_t>(kFrames));
}

// An answer to the exit box and its outcome. A row expects either the login form, a quit, or, with
// both unset, the window as it was.
struct ExitCase {
    const char* what;
    int control;  // -1 Esc, -2 the countdown runs out, else the box's control
    bool formShown;
    int quits;
};

class MainWindowExitBox : public MainWindowTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(MainWindowExitBox, AnswerDecides) {
    const ExitCase& c = GetParam();
    OpenLoggedIn();
    // The case is captured by value, so the callback has its own copy whenever the box opens.
    WhenBoxOpens([c](CDialogMessage* box) {
        if (c.control == -1) {
            box->OnCancel();
        } else if (c.control == -2) {
            // Runs the countdown by hand instead of waiting for it. The open box is compared
            // before each tick, so no tick reaches a box that has closed; 61 is the upper limit.
            for (int i = 0; i < 61 && OpenBox() == box; ++i) box->OnTimer(SKIN_COUNTDOWN_TIMER);
        } else {
            box->PressControl(c.control);
        }
    });
    m_dlg->OnCloseButton();
    PumpFor(100);
    EXPECT_EQ(m_dlg->GetLoginDialog() != nullptr, c.formShown);
    // The window stays visible only if neither the form came up nor a quit was asked for, as after
    // Esc or the countdown.
    EXPECT_EQ(m_dlg->IsWindowVisible() != FALSE, !c.formShown && c.quits == 0);
    EXPECT_EQ(m_dlg->quits, c.quits);
    // The quit row still expects a logged-in state: the test window counts the quit, and the
    // session is not ended by it.
    EXPECT_EQ(m_dlg->GetState(), c.formShown ? CMS_STATE_IDLE : CMS_STATE_LOGGED_IN);
}

INSTANTIATE_TEST_SUITE_P(Answers, MainWindowExitBox,
                         ::testing::Values(ExitCase{"logoff", 0, true, 0}, ExitCase{"quit", 2, false, 1},
                                           ExitCase{"esc", -1, false, 0}, ExitCase{"countdown", -2, false, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(MainWindowTest, ReplacedPopupsAnswerIsNeverApplied) {
    OpenLoggedIn();
    m_dlg->ShowPopupMessage(POPUP_CALL_IN, "call", "a call", 255, 60, 0, 1, 0, 0, 0);
    // The serial is what tells the two pop-ups apart, so it is read before the second call
    // replaces the first one.
    const WORD first = m_dlg->GetPopupSerial();
    CDialogMessage* firstBox = m_dlg->GetPopup();
    ASSERT_NE(firstBox, nullptr);
    // The call's accept is queued; a meeting invitation replaces the call before it arrives.
    firstBox->PressControl(0);
    m_dlg->ShowPopupMessage(POPUP_MEETING_INVITE, "meeting", "an invitation", 255, 60, 0, 6, 0, 0, 0);
    const WORD second = m_dlg->GetPopupSerial();
    ASSERT_NE(first, second);
    // Delivers the queued accept, which carries the first serial while the second pop-up is the
    // open one.
    PumpFor(100);
    EXPECT_TRUE(m_dlg->popupResults.empty()) << "the call's accept reached the invitation";
    ASSERT_NE(m_dlg->GetPopup(), nullptr);
    // The 6 passed with the invitation shows that the pop-up still open is the invitation and not
    // the call.
    EXPECT_EQ(m_dlg->GetPopup()->m_dwContext[0], 6u);

    // Control 1 gives the result 0. It is the single entry, so the call's earlier press of control
    // 0 left nothing behind.
    m_dlg->GetPopup()->PressControl(1);
    ASSERT_TRUE(PumpUntil([this] { return !m_dlg->popupResults.empty(); }, kWaitMs));
    EXPECT_EQ(m_dlg->popupResults, std::vector<int>{0});
    EXPECT_EQ(m_dlg->GetPopup(), nullptr);
}

TEST_F(MainWindowTest, PopupIsCentredOverTheVideoAreaAndWidened) {
    OpenLoggedIn();
    m_dlg->ShowPopupMessage(POPUP_INFORMATION, "t", "x", 0x323232, 10, 0, 0, 0, 0, 0);
    // Measured before the next call, which replaces this pop-up; the 100 passed there must appear
    // as extra width and leave the height alone.
    RECT plain;
    m_dlg->GetPopup()->GetWindowRect(&plain);
    m_dlg->ShowPopupMessage(POPUP_INFORMATION, "t", "x", 0x323232, 10, 100, 0, 0, 0, 0);
    RECT wide, area;
    m_dlg->GetPopup()->GetWindowRect(&wide);
    EXPECT_EQ(wide.right - wide.left, plain.right - plain.left + 100);
    EXPECT_EQ(wide.bottom - wide.top, plain.bottom - plain.top);
    m_dlg->GetVideoAreaRect(&area);
    m_dlg->ClientToScreen(&area);
    // Halving whole pixels can drop a remainder on either side, so the centres may differ by one.
    EXPECT_NEAR((wide.left + wide.right) / 2, (area.left + area.right) / 2, 1);
    EXPECT_NEAR((wide.top + wide.bottom) / 2, (area.top + area.bottom) / 2, 1);
}

TEST_F(MainWindowTest, EscLeavesFullScreenAndOtherwiseAsks) {
    OpenLoggedIn();
    m_dlg->EnterFullScreen(false);
    ASSERT_TRUE(m_dlg->IsFullScreen());
    ASSERT_NE(m_dlg->GetFullScreenButton(), nullptr);
    RECT area;
    m_dlg->GetVideoAreaRect(&area);
    RECT client;
    m_dlg->GetClientRect(&client);
    // In full screen the video area takes the whole height of the client area, with no bars above
    // or below.
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.bottom, client.bottom);
    bool asked = false;
    // Installed before the first Esc, so that a question asked while leaving full screen would be
    // noticed as well.
    WhenBoxOpens([&asked](CDialogMessage* box) {
        asked = true;
        box->OnCancel();
    });
    m_dlg->OnCancel();
    EXPECT_FALSE(m_dlg->IsFullScreen());
    EXPECT_EQ(m_dlg->GetFullScreenButton(), nullptr);
    EXPECT_FALSE(asked);
    m_dlg->OnCancel();
    EXPECT_TRUE(asked);
}

TEST_F(MainWindowTest, LeaveButtonEndsFullScreenFromItsOwnClick) {
    OpenLoggedIn();
    m_dlg->EnterFullScreen(false);
    CDialogFullScreenButton* button = m_dlg->GetFullScreenButton();
    ASSERT_NE(button, nullptr);
    RECT b;
    button->GetWindowRect(&b);
    EXPECT_EQ(b.right - b.left, 37);
    // The click's own handler ends full screen; the button goes once the handler returned.
    QWidget* face = button->GetWidget();
    // The events go straight to the widget, and sendEvent returns after the handlers have run. The
    // release lists no held button, since the left one is already up by then.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), face->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), face->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(face, &press);
    QCoreApplication::sendEvent(face, &release);
    EXPECT_FALSE(m_dlg->IsFullScreen());
    EXPECT_EQ(m_dlg->GetFullScreenButton(), nullptr);
    // Lets the old button be destroyed before full screen is entered again with a new one.
    PumpFor(50);
    m_dlg->EnterFullScreen(false);
    // Cancelling the button's own window is a second way out and must end full screen just as the
    // click does.
    m_dlg->GetFullScreenButton()->OnCancel();
    EXPECT_FALSE(m_dlg->IsFullScreen());
    PumpFor(50);
}

// In a joined room as its controller: Esc leaves full screen and tells the meeting, the leave
// button's click leaves it without a word to the meeting.
TEST_F(MainWindowTest, FullScreenLeftByEscReachesTheMeetingAndByTheButtonDoesNot) {
    OpenLoggedIn();
    FakeMeetingServer meeting;
    ASSERT_TRUE(meeting.Start());
    ASSERT_TRUE(JoinRoom(meeting));

    // The button's turn comes first: after the Esc a frame 83017 is there, and a check that none
    // was sent could no longer tell the two ways apart.
    m_dlg->EnterFullScreen(false);
    m_dlg->GetFullScreenButton()->SendMessage(WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(m_dlg->IsFullScreen());
    // Gives a wrongly sent frame time to arrive, so that finding none means something.
    PumpFor(300);
    EXPECT_FALSE(meeting.WaitForFrame(0, 83017, 0)) << "the button's leave reached the meeting";

    m_dlg->EnterFullScreen(false);
    m_dlg->OnCancel();
    EXPECT_FALSE(m_dlg->IsFullScreen());
    FakeMeetingServer::Frame frame;
    ASSERT_TRUE(PumpUntil([&] { return meeting.WaitForFrame(0, 83017, 0, &frame); }, kWaitMs));
    EXPECT_EQ(frame.payload, std::vector<uint8_t>{0});
    // The meeting is left and the messages are handled while the server is still running; it stops
    // last.
    m_dlg->LeaveMeeting();
    PumpFor(100);
    meeting.Stop();
}

// The first picture starts the uploader at the management server's host and the upload
// port of the settings; the report and its file reach the upload service.
TEST_F(MainWindowTest, FirstPictureStartsTheUploaderAtTheServersHost) {
    FakeUploadServer upload;
    ASSERT_TRUE(upload.Start());
    // The port is known once the upload server has started, and it has to be in the settings file
    // before the window opens and the first picture uses it.
    ASSERT_TRUE(IniWriteInt(ResolvePath("data\\nuvro.ini"), "Upload", "Port", upload.GetQueryPort()));
    OpenLoggedIn();
    const std::string picture = m_root + "/shot.jpg";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the job names it.
    std::ofstream(picture) << "jpeg bytes";
    tag_JPG_UPLOAD_JOB job{};
    job.SourceID = 5;
    snprintf(job.FilePath, sizeof(job.FilePath), "%s", picture.c_str());
    m_dlg->SendJPG(&job);
    EXPECT_TRUE(upload.WaitForQueries(1, kWaitMs));
    // The query alone would not show that the picture followed, so the end of the first upload,
    // index 0, is awaited as well.
    EXPECT_TRUE(upload.WaitForUploadDone(0, kWaitMs));
    upload.Stop();
}

}  // namespace
