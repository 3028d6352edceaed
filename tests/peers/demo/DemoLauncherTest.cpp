// The demo as a newcomer meets it: the launcher starts the demo's peers on loopback and a
// fresh home; the terminal logs in by itself, shows the sample directory in its trees, and a
// double-click on a camera plays its moving test pattern, the relay station logs in at its
// fake station; when the demo ends, nothing it started is left running. With --pair two
// terminals come up side by side, each in a home of its own, and closing one ends the other,
// the peers and the homes; the first enters the demo meeting and invites the second from his
// user tree by real pointer input, and the second's invitation pop-up comes up.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QMouseEvent>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/layers/CNUVRODlg.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "libs/mevik/render/MevikRender.h"
#include "media/channels/CAVChannelManager.h"
#include "peers/PeerProcess.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoTerminalFixture.h"
#include "peers/demo/DemoXWindows.h"
#include "platform/window/XTestPointer.h"
#include "platform/PathResolver.h"
#include "support/QtTestEnvironment.h"
#include "ui/navigation/CDialogMainTree.h"

#include <gtest/gtest.h>

namespace {

using namespace demotest;

// The terminals among the launcher's children: those whose program ends in "/nuvro".
std::set<pid_t> Terminals(const std::set<pid_t>& children) {
    std::set<pid_t> out;
    for (pid_t p : children) {
        std::ifstream cmd("/proc/" + std::to_string(p) + "/cmdline");
        std::string argv0;
        std::getline(cmd, argv0, '\0');
        if (argv0.size() >= 6 && argv0.compare(argv0.size() - 6, 6, "/nuvro") == 0) out.insert(p);
    }
    return out;
}

TEST_F(DemoLauncher, TerminalShowsTheSampleDirectoryAndPlaysACameraOnDoubleClick) {
    Launcher launcher;
    ASSERT_TRUE(launcher.Start({"--no-terminal"}));
    std::string home;
    ASSERT_TRUE(launcher.WaitLine("NUVRO_HOME=", kStartMs, &home));
    const std::set<pid_t> peers = ChildrenOf(launcher.Pid());
    EXPECT_GE(peers.size(), 3u);  // the relay, the publisher and the management server

    // The terminal as the program starts it, in the demo's home.
    ASSERT_NO_FATAL_FAILURE(StartTerminal(home));
    CDialogMainTree* pane = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            pane = m_dlg->GetMainTreeDialog();
            return m_dlg->GetState() == CMS_STATE_LOGGED_IN && pane &&
                   pane->m_NodeTree.FindRadioTerminalItem(311) && pane->m_UserTree.FindOnlineUserItem(7006);
        },
        kWaitMs));

    CNodeTreeCtrl& nodes = pane->m_NodeTree;
    CUserTreeCtrl& users = pane->m_UserTree;
    for (const DemoEntry& e : m_dir.entries) {
        SCOPED_TRACE(e.kind + " " + e.name);
        HTREEITEM item = nullptr;
        if (e.kind == "department") item = nodes.FindAreaItem(e.id);
        if (e.kind == "device" || e.kind == "station") item = nodes.FindDeviceItem(e.id);
        if (e.kind == "camera") item = nodes.FindChannelItem(e.id);
        if (e.kind == "talkgroup") item = nodes.FindTalkGroupItem(e.id);
        if (e.kind == "radio") item = nodes.FindRadioTerminalItem(e.id);
        if (e.kind == "usergroup") item = users.FindGroupItem(e.id);
        if (e.kind == "user" && e.id == 107001) continue;  // the operator himself
        if (e.kind == "member") continue;                  // in the meeting, not the trees
        // The pair's second operator is online only while its terminal is logged in.
        const bool online = e.value != 0 && e.account != "demo2";
        if (e.kind == "user") item = online ? users.FindOnlineUserItem(e.value) : users.FindOfflineUserItem(e.id);
        ASSERT_NE(item, nullptr);
        if (e.kind != "user" && e.kind != "camera") {
            EXPECT_EQ(e.kind == "usergroup" ? users.GetItemText(item) : nodes.GetItemText(item), e.name);
        }
    }

    // A double-click on a camera of the device tab.
    pane->SelectTab(1);
    const DWORD camera = 1001;
    HTREEITEM item = nodes.FindChannelItem(camera);
    nodes.EnsureVisible(item);
    PumpFor(100);
    RECT r{};
    ASSERT_TRUE(nodes.GetItemRect(item, &r, TRUE));
    // The tree's items are drawn in its scroll area's viewport, which takes the mouse.
    QWidget* tree = nodes.GetWidget();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(tree)) tree = area->viewport();
    ASSERT_TRUE(tree->isVisible());
    // Press, release, double-click, release, as the window system delivers a double-click.
    const QPointF at((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    const QPointF global = tree->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree, &event);
    }

    EXPECT_EQ(nodes.GetSelectedItem(), item);
    std::string opened;
    ASSERT_TRUE(launcher.WaitLine("demo server: channel " + std::to_string(camera), kWaitMs, &opened));
    VideoLayoutWindow* cell = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int i = 0; i < VWL_MAX_SCREENS && !cell; ++i) {
                if (VideoLayoutManager* screen = m_dlg->GetScreen(i)) cell = screen->FindWindowByChannel(VWK_DEVICE, camera);
            }
            return cell && cell->GetChannel() && cell->GetChannel()->GetVideoWidth() > 0;
        },
        kWaitMs));
    QWidget* surface = cell->GetSurface()->GetWidget();
    const QImage first = surface->grab().toImage();
    QImage later;
    // The pattern carries the clock's seconds: within a few seconds the picture changes.
    EXPECT_TRUE(PumpUntil([&] {
        later = surface->grab().toImage();
        return later != first;
    }, kWaitMs));

    // The sample relay station, opened into a cell as the pane's action bar does it, logs in
    // at the demo's fake relay station.
    m_dlg->GetNavigationHost().OpenRelayStationWindow(300, -1, -1, 1, 0);
    EXPECT_TRUE(m_dlg->IsRelayStationOpen(300));
    EXPECT_TRUE(launcher.WaitLine("demo server: relay station login", kWaitMs, nullptr));

    m_dlg->DestroyWindow();
    m_dlg.reset();
    launcher.End();
    EXPECT_TRUE(AllGone(peers));
    EXPECT_FALSE(std::filesystem::exists(home));
}

TEST_F(DemoLauncher, EndingTheTerminalEndsEveryProcessTheDemoStarted) {
    Launcher launcher;
    ASSERT_TRUE(launcher.Start({}));
    std::string rest;
    ASSERT_TRUE(launcher.WaitLine("demo: management server", kStartMs, &rest));
    const std::string home = rest.substr(rest.rfind(' ') + 1);
    // The relay, the publisher, the management server and the terminal.
    std::set<pid_t> started;
    pid_t terminal = -1;
    ASSERT_TRUE(PumpUntil(
        [&] {
            started = ChildrenOf(launcher.Pid());
            const std::set<pid_t> terminals = Terminals(started);
            terminal = terminals.empty() ? -1 : *terminals.begin();
            return terminal > 0 && started.size() >= 4;
        },
        kWaitMs));
    ASSERT_TRUE(std::filesystem::exists(home + "/data/login.ini"));
    PumpFor(2000);
    ASSERT_TRUE(Alive(terminal));  // it did not fail at start
    kill(terminal, SIGTERM);
    EXPECT_GE(launcher.WaitExit(30000), 0);
    EXPECT_TRUE(AllGone(started));
    EXPECT_FALSE(std::filesystem::exists(home));
}

// The value of NUVRO_HOME in a process's environment; "" when it has none.
std::string HomeOf(pid_t pid) {
    std::ifstream env("/proc/" + std::to_string(pid) + "/environ");
    for (std::string var; std::getline(env, var, '\0');) {
        if (var.rfind("NUVRO_HOME=", 0) == 0) return var.substr(11);
    }
    return "";
}

// The largest viewable window of pid (its main window); a zero-sized one when it has none.
DemoXWindow MainWindowOf(pid_t pid) {
    DemoXWindow main;
    for (const DemoXWindow& w : ViewableTopLevels(pid)) {
        if (w.width * w.height > main.width * main.height) main = w;
    }
    return main;
}

// Waits for a viewable window of pid that is none of `known`.
bool WaitNewWindow(pid_t pid, const std::vector<DemoXWindow>& known, DemoXWindow* out) {
    return PumpUntil(
        [&] {
            for (const DemoXWindow& w : ViewableTopLevels(pid)) {
                bool old = false;
                for (const DemoXWindow& k : known) old = old || k.id == w.id;
                if (!old) {
                    *out = w;
                    return true;
                }
            }
            return false;
        },
        kWaitMs);
}

void ClickAt(XTestPointer& pointer, int x, int y, unsigned button = 1) {
    pointer.MoveTo(x, y);
    PumpFor(300);
    pointer.Button(true, button);
    pointer.Button(false, button);
    PumpFor(800);
}

TEST_F(DemoLauncher, PairShowsTwoTerminalsInHomesOfTheirOwnAndClosingOneEndsAll) {
    // No timetable: nothing scripted comes between the two.
    const std::string tmp = getenv("NUVRO_TEST_TMP") ? getenv("NUVRO_TEST_TMP") : "/tmp";
    std::filesystem::create_directories(tmp);
    const std::string script = tmp + "/demo-empty-script-" + std::to_string(getpid()) + ".txt";
    std::ofstream(script) << "# nothing\n";
    setenv("NUVRO_DEMO_SCRIPT", script.c_str(), 1);
    Launcher launcher;
    ASSERT_TRUE(launcher.Start({"--pair"}));
    unsetenv("NUVRO_DEMO_SCRIPT");
    std::string rest;
    ASSERT_TRUE(launcher.WaitLine("demo: management server", kStartMs, &rest));
    std::filesystem::remove(script);  // read by the demo server before the line above
    const std::string home = rest.substr(rest.rfind(' ') + 1);
    std::set<pid_t> started, terminals;
    ASSERT_TRUE(PumpUntil(
        [&] {
            started = ChildrenOf(launcher.Pid());
            terminals = Terminals(started);
            return terminals.size() == 2 && started.size() >= 5;
        },
        kWaitMs));
    // Each in its own home under the demo's, logged in as its own account, its main window
    // up on the display.
    std::set<std::string> homes, accounts;
    pid_t first = -1, second = -1;
    for (pid_t t : terminals) {
        SCOPED_TRACE(t);
        homes.insert(HomeOf(t));
        std::ifstream login(HomeOf(t) + "/data/login.ini");
        for (std::string line; std::getline(login, line);) {
            if (line.rfind("LoginAccount=", 0) == 0) accounts.insert(line.substr(13));
            if (line == "LoginAccount=demo") first = t;
            if (line == "LoginAccount=demo2") second = t;
        }
        EXPECT_TRUE(PumpUntil([&] { return !ViewableTopLevels(t).empty(); }, kWaitMs)) << "no window";
    }
    EXPECT_EQ(homes.size(), 2u);
    for (const std::string& h : homes) EXPECT_EQ(h.rfind(home + "/", 0), 0u) << h;
    EXPECT_EQ(accounts, (std::set<std::string>{"demo", "demo2"}));
    PumpFor(2000);
    for (pid_t t : terminals) ASSERT_TRUE(Alive(t)) << "a terminal failed at start";

    // The first operator: the command bar's meeting list (its second of seven cells), the
    // room's row and the join button, at their places in the list's 520 x 300 window.
    XTestPointer pointer;
    ASSERT_TRUE(pointer.IsOpen());
    RaiseTopLevels(first);
    const DemoXWindow main = MainWindowOf(first);
    ASSERT_GT(main.width, 0);
    const int cell = main.width / 7;
    ClickAt(pointer, main.x + cell + cell / 2, main.y + main.height - 32);
    DemoXWindow list;
    ASSERT_TRUE(WaitNewWindow(first, {main}, &list)) << "no meeting list";
    PumpFor(1000);
    ClickAt(pointer, list.x + 190, list.y + 64);
    ClickAt(pointer, list.x + 460, list.y + 270);
    ASSERT_TRUE(launcher.WaitLine("demo server: an operator entered Demo meeting", kWaitMs, nullptr))
        << "the first operator did not enter the room";
    PumpFor(2000);

    // His user tree (the pane's first tab): the second operator is the first user of the
    // Operators group, under the three supervisors; his menu's last entry invites him.
    RaiseTopLevels(first);
    ClickAt(pointer, main.x + 40, main.y + 88);
    const std::vector<DemoXWindow> before = ViewableTopLevels(first);
    const std::vector<DemoXWindow> beforeSecond = ViewableTopLevels(second);
    ClickAt(pointer, main.x + 130, main.y + 219, 3);
    DemoXWindow menu;
    ASSERT_TRUE(WaitNewWindow(first, before, &menu)) << "no menu on the second operator's item";
    ClickAt(pointer, menu.x + menu.width / 2, menu.y + menu.height - 12);
    EXPECT_TRUE(launcher.WaitLine("demo server: a meeting invitation to terminal 7009", kWaitMs, nullptr))
        << "the first operator sent no invitation";
    DemoXWindow popup;
    EXPECT_TRUE(WaitNewWindow(second, beforeSecond, &popup)) << "no invitation pop-up on the second terminal";

    // Closing the first ends the second, the peers and the homes.
    kill(first, SIGTERM);
    EXPECT_GE(launcher.WaitExit(30000), 0);
    EXPECT_TRUE(AllGone(started));
    EXPECT_FALSE(std::filesystem::exists(home));
}

}  // namespace
