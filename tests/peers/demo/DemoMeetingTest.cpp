// The conferencing half of the demo as a newcomer meets it: the operator opens the meeting
// list from the command bar, picks "Demo meeting" and joins it by the pointer (real X input);
// the room's host lays the wall out and every simulated member's moving test pattern plays
// in it; the host's scripted vote comes up, the operator answers it by the pointer, and the
// tally shows the members' answers with his until the host ends it. Outside the room, an
// online user's scripted call rings, the operator accepts it by the pointer and both pictures
// play; a supervisor's broadcast opens its listening window and shows its banner text.

#include <QAbstractItemView>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/layers/CNUVRODlg.h"
#include "app/NuvroMessages.h"
#include "app/wall/PointerScript.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "peers/demo/DemoMeeting.h"
#include "peers/demo/DemoTerminalFixture.h"
#include "ui/dialogs/CDialogMeetingList.h"
#include "ui/dialogs/CDialogBroadcastAudio.h"
#include "ui/dialogs/CDialogMeetingVoteRecv.h"
#include "ui/dialogs/CDialogMessage.h"
#include "cms/CMSBroadcastRecords.h"
#include "libs/mevik/video/VideoDevices.h"

namespace {

using namespace demotest;
using namespace pointertest;

// The centre of a window on the screen.
POINT ScreenCentre(CWnd* w) {
    RECT r{};
    w->GetWindowRect(&r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// One click on p, returning once the UI has taken its release.
void ClickAt(InputWatch& watch, POINT p) {
    const int released = watch.releases;
    PointerScript run({MoveTo(p), PastDoubleClickInterval(), Button(true), Button(false),
                       WaitFor([&] { return watch.releases > released; })});
    Play(run);
}

class DemoMeetingTest : public DemoLauncher {
protected:
    void SetUp() override {
        DemoLauncher::SetUp();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        // The operator's own camera in a call, as the launcher gives it on a machine without one.
        SetVideoTestSourceEnabled(true);
    }
    void TearDown() override {
        DemoLauncher::TearDown();
        SetVideoTestSourceEnabled(false);
    }
    // What the X server shows in the cell's surface rectangle (below its title band).
    static QImage ScreenPixels(VideoLayoutWindow* cell) {
        QWidget* w = cell->GetWidget();
        QWidget* top = w->window();
        const QPoint at = w->mapTo(top, QPoint(1, CELL_TITLE_HEIGHT + 1));
        return top->screen()
            ->grabWindow(top->winId(), at.x(), at.y(), w->width() - 2, w->height() - CELL_TITLE_HEIGHT - 2)
            .toImage();
    }
    // Whether the cell of that kind opens and shows a moving picture on the screen: two grabs
    // differ within the wait.
    bool Moves(int kind, DWORD first, DWORD second) {
        VideoLayoutWindow* cell = nullptr;
        if (!PumpUntil(
                [&] {
                    cell = m_dlg->FindVideoWindow(kind, first, second);
                    return cell && cell->GetChannel();
                },
                kWaitMs)) {
            return false;
        }
        const QImage before = ScreenPixels(cell);
        return PumpUntil([&] { return ScreenPixels(cell) != before; }, kWaitMs);
    }
    // Starts the peers and the terminal and waits until it is logged in and shown; the
    // meeting plays `script` (written into the test's folder).
    void StartLoggedIn(const std::string& script) {
        const std::string tmp = getenv("NUVRO_TEST_TMP") ? getenv("NUVRO_TEST_TMP") : "/tmp";
        std::filesystem::create_directories(tmp);
        const std::string path = tmp + "/demo-script-" + std::to_string(getpid()) + ".txt";
        std::ofstream(path) << script;
        setenv("NUVRO_DEMO_SCRIPT", path.c_str(), 1);
        ASSERT_TRUE(m_launcher.Start({"--no-terminal"}));
        unsetenv("NUVRO_DEMO_SCRIPT");
        std::string home;
        ASSERT_TRUE(m_launcher.WaitLine("NUVRO_HOME=", kStartMs, &home));
        std::filesystem::remove(path);  // read by the demo server before the home is announced
        ASSERT_NO_FATAL_FAILURE(StartTerminal(home));
        ASSERT_TRUE(PumpUntil(
            [&] {
                QWidget* w = m_dlg->GetWidget();
                return m_dlg->GetState() == CMS_STATE_LOGGED_IN && m_dlg->GetMainTreeDialog() && w &&
                       w->windowHandle() && w->windowHandle()->isExposed();
            },
            kWaitMs))
            << "the terminal did not log in";
        PumpFor(500);
    }
    // Into "Demo meeting" by the pointer: the command bar's meeting list entry, the room's row,
    // the join button.
    void EnterDemoMeeting() {
        const RECT bar = m_dlg->GetBarRect(1);
        POINT entry{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
        m_dlg->ClientToScreen(&entry);
        ClickAt(m_watch, entry);
        CDialogMeetingList* list = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                list = m_dlg->GetMeetingListDialog();
                return list && list->GetList() && list->GetList()->GetItemCount() > 0;
            },
            kWaitMs))
            << "no meeting list with a room";
        ASSERT_EQ(list->GetList()->GetItemText(0, 2), "Demo meeting");
        auto* view = qobject_cast<QAbstractItemView*>(list->GetList()->GetWidget());
        ASSERT_NE(view, nullptr);
        const QRect row = view->visualRect(view->model()->index(0, 2));
        const QPoint at = view->viewport()->mapToGlobal(row.center());
        ClickAt(m_watch, {at.x(), at.y()});
        CWnd* join = list->GetDlgItem(IDC_MEETING_LIST_JOIN);
        ASSERT_NE(join, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return join->IsWindowEnabled() != FALSE; }, kWaitMs)) << "the row is not chosen";
        ClickAt(m_watch, ScreenCentre(join));
        ASSERT_TRUE(m_launcher.WaitLine("demo server: an operator entered Demo meeting", kWaitMs, nullptr))
            << "the operator did not enter the room";
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->IsInMeeting(); }, kWaitMs));
    }
    // A click on a button of a dialog that has just come up.
    void PressButton(CWnd* dialog, UINT id) {
        PumpFor(300);
        CWnd* button = dialog->GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        ClickAt(m_watch, ScreenCentre(button));
    }
    // The members' cells that play a picture: member id -> cell.
    std::map<DWORD, VideoLayoutWindow*> PlayingMemberCells() {
        std::map<DWORD, VideoLayoutWindow*> cells;
        for (DWORD member = DemoMeeting::kFirstMemberId; member < DemoMeeting::kFirstMemberId + 16; ++member) {
            VideoLayoutWindow* cell = m_dlg->FindVideoWindow(VWK_USER, member, 0);
            if (cell && cell->GetChannel() && cell->GetChannel()->GetVideoWidth() > 0) cells[member] = cell;
        }
        return cells;
    }

    Launcher m_launcher;
    InputWatch m_watch;
};

// A short timetable: the vote while the test looks on, three members' answers to it.
constexpr char kScript[] =
    "1 speak 2 on\n"
    "1 vote 2 Shall the depot stay open on Sundays?\n"
    "2 answer 2 agree\n"
    "2 answer 3 oppose\n"
    "3 answer 4 abstain\n"
    "12 stopvote\n";

TEST_F(DemoMeetingTest, OperatorJoinsByThePointerSeesNineMembersMoveAndAnswersTheHostsVote) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn(kScript));
    ASSERT_NO_FATAL_FAILURE(EnterDemoMeeting());

    // The room lists the members by their names.
    for (const DemoEntry* member : m_dir.Of("member")) {
        const tag_MEETING_USER_INFO* user = m_dlg->FindMeetingUser(member->id);
        ASSERT_NE(user, nullptr) << member->name;
        EXPECT_EQ(std::string(user->Name), member->name);
    }
    std::map<DWORD, VideoLayoutWindow*> cells;
    ASSERT_TRUE(PumpUntil([&] { return (cells = PlayingMemberCells()).size() >= 9; }, kStartMs))
        << "members playing: " << PlayingMemberCells().size();
    // Each pattern carries the clock's seconds: within a few seconds every one of them changes.
    std::map<DWORD, QImage> first;
    for (const auto& [member, cell] : cells) first[member] = cell->GetSurface()->GetWidget()->grab().toImage();
    std::map<DWORD, bool> moved;
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const auto& [member, cell] : cells) {
                if (!moved[member]) moved[member] = cell->GetSurface()->GetWidget()->grab().toImage() != first[member];
            }
            size_t n = 0;
            for (const auto& [member, m] : moved) n += m ? 1 : 0;
            return n >= 9;
        },
        kWaitMs));

    // The host's vote; the operator agrees by the pointer, the room hears it, and the tally
    // counts his answer with the members' three.
    CDialogMeetingVoteRecv* vote = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            vote = m_dlg->GetVoteRecvDialog();
            return vote && vote->IsWindowVisible() && vote->GetVoteId() != 0;
        },
        kWaitMs))
        << "the host's vote did not come up";
    ASSERT_NO_FATAL_FAILURE(PressButton(vote, IDC_VOTE_RECV_AGREE));
    EXPECT_TRUE(m_launcher.WaitLine("demo server: an operator's vote answer 1", kWaitMs, nullptr))
        << "the operator's answer did not reach the host";
    ASSERT_TRUE(PumpUntil(
        [&] {
            vote = m_dlg->GetVoteRecvDialog();
            return vote && vote->IsVoteOver();
        },
        kStartMs))
        << "the host did not end the vote";
    EXPECT_EQ(vote->GetTally().agree, 2);
    EXPECT_EQ(vote->GetTally().oppose, 1);
    EXPECT_EQ(vote->GetTally().abstain, 1);
}

// Outside the room: Amber calls soon after the login, Erin broadcasts while the call runs.
constexpr char kCallScript[] =
    "2 call amber\n"
    "4 broadcast erin Supervisor: shift change at the depot in ten minutes\n";

TEST_F(DemoMeetingTest, OperatorAcceptsAUsersCallByThePointerAndAnsweringOpensBothPictures) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn(kCallScript));
    ASSERT_TRUE(m_launcher.WaitLine("demo server: Amber Li calls", kWaitMs, nullptr));
    CDialogMessage* popup = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            popup = m_dlg->GetPopup();
            return popup && popup->m_nKind == POPUP_CALL_IN && popup->IsWindowVisible();
        },
        kWaitMs))
        << "no call pop-up";
    ASSERT_NO_FATAL_FAILURE(PressButton(popup, IDC_MESSAGE_OK));
    ASSERT_TRUE(m_launcher.WaitLine("demo server: the call from Amber Li was accepted", kWaitMs, nullptr))
        << "the accept did not reach the caller";
    EXPECT_TRUE(Moves(VWK_LOCAL, 0, 0)) << "the operator's own picture does not play";
    EXPECT_TRUE(Moves(VWK_USER, 7002, 0)) << "Amber's picture does not play";

    // The supervisor's broadcast: its listening window and its banner text.
    EXPECT_TRUE(PumpUntil([&] { return m_dlg->GetBroadcastDialog() != nullptr; }, kWaitMs))
        << "no broadcast window";
    EXPECT_TRUE(PumpUntil(
        [&] {
            const tag_CMS_BROADCAST_MESSAGE* m = m_dlg->GetCurrentMessage();
            return m && std::string(m->Text) == "Supervisor: shift change at the depot in ten minutes";
        },
        kWaitMs))
        << "no banner";
}

}  // namespace
