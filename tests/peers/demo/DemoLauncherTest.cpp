// The demo as a newcomer meets it: the launcher starts the demo's peers on loopback and a
// fresh home; the terminal logs in by itself, shows the sample directory in its trees, and a
// double-click on a camera plays its moving test pattern, the relay station logs in at its
// fake station; when the demo ends, nothing it started is left running.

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
#include "platform/PathResolver.h"
#include "support/QtTestEnvironment.h"
#include "ui/navigation/CDialogMainTree.h"

#include <gtest/gtest.h>

namespace {

using namespace demotest;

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
        if (e.kind == "user") item = e.value ? users.FindOnlineUserItem(e.value) : users.FindOfflineUserItem(e.id);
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
            for (pid_t p : started) {
                std::ifstream cmd("/proc/" + std::to_string(p) + "/cmdline");
                std::string argv0;
                std::getline(cmd, argv0, '\0');
                if (argv0.size() >= 6 && argv0.compare(argv0.size() - 6, 6, "/nuvro") == 0) terminal = p;
            }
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

}  // namespace
