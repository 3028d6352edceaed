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
#include "platform/PathResolver.h"
#include "support/QtTestEnvironment.h"
#include "ui/navigation/CDialogMainTree.h"

#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 60000;  // generous: the build machine is shared
constexpr int kWaitMs = 30000;

std::string Source(const char* rel) { return std::string(getenv("NUVRO_SOURCE_DIR")) + rel; }

// The processes whose parent is `parent`.
std::set<pid_t> ChildrenOf(pid_t parent) {
    std::set<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            out.insert(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return out;
}

bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The launcher as a process, its output read line by line.
class Launcher {
public:
    ~Launcher() { End(); }
    bool Start(const std::vector<std::string>& extra) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        tag_PEER_PROCESS_IO io;
        io.stdoutFd = fds[1];
        const std::string logs = getenv("NUVRO_TEST_TMP") ? getenv("NUVRO_TEST_TMP") : "/tmp";
        std::error_code ec;
        std::filesystem::create_directories(logs, ec);
        io.strStderr = logs + "/demo-launcher.log";
        std::vector<std::string> argv = {"bash", Source("/tests/peers/demo/launch"), getenv("NUVRO_BINARY_DIR")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_pid = SpawnPeerProcess(argv, {}, io);
        close(fds[1]);
        m_out = fds[0];
        return m_pid > 0;
    }
    // Waits for a line that starts with `prefix`; the rest of it.
    bool WaitLine(const std::string& prefix, int timeoutMs, std::string* rest) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            for (size_t nl; (nl = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_lines.push_back(line);
                if (line.rfind(prefix, 0) == 0) {
                    if (rest) *rest = line.substr(prefix.size());
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // The terminal runs in this process for some tests: keep its events flowing.
            PumpFor(20);
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                char chunk[512];
                const ssize_t n = read(m_out, chunk, sizeof chunk);
                if (n <= 0) return false;
                m_buffer.append(chunk, static_cast<size_t>(n));
            }
        }
    }
    pid_t Pid() const { return m_pid; }
    // Waits for the launcher to end by itself; its status, or -1.
    int WaitExit(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            PumpFor(50);
        }
        return -1;
    }
    void End() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            if (WaitExit(20000) < 0) EndPeerProcess(&m_pid, SIGKILL);
        }
        if (m_out >= 0) close(m_out);
        m_out = -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

[[nodiscard]] ::testing::AssertionResult AllGone(const std::set<pid_t>& pids) {
    for (int i = 0; i < 100; ++i) {
        bool any = false;
        for (pid_t p : pids) any = any || Alive(p);
        if (!any) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    for (pid_t p : pids) if (Alive(p)) r << "still running: " << p << " ";
    return r;
}

class DemoLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadDemoDirectory(Source("/tests/peers/demo/sample-directory.txt"), &m_dir, &error)) << error;
    }
    void TearDown() override {
        if (m_dlg) {
            m_dlg->DestroyWindow();
            m_dlg.reset();
            PumpFor(50);
        }
        SetAVManagerFactory(nullptr);
        SetDataRootOverride("");
    }
    DemoDirectory m_dir;
    std::unique_ptr<CNUVRODlg> m_dlg;
};

TEST_F(DemoLauncher, TerminalShowsTheSampleDirectoryAndPlaysACameraOnDoubleClick) {
    Launcher launcher;
    ASSERT_TRUE(launcher.Start({"--no-terminal"}));
    std::string home;
    ASSERT_TRUE(launcher.WaitLine("NUVRO_HOME=", kStartMs, &home));
    const std::set<pid_t> peers = ChildrenOf(launcher.Pid());
    EXPECT_GE(peers.size(), 3u);  // the relay, the publisher and the management server

    // The terminal as the program starts it, in the demo's home.
    SetDataRootOverride(home);
    SetAVManagerFactory(&CreateDefaultAVManager);
    InitMevikRender();
    m_dlg = std::make_unique<CNUVRODlg>(nullptr);
    ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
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
