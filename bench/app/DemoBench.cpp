// The CPU of the demo with its 16 meeting members: the demo's peers (relay, publisher, demo
// server with its meeting server, MCU and members) and the terminal in this process, in the
// room "Demo meeting" with every member's picture playing in its 4 x 4 wall. Baseline in the
// same run: the same wall, 16 cells, fed straight from the bare publisher through the relay
// (16 sample cameras opened through the monitoring layer, no meeting). Each is sampled over
// 15 s once all 16 pictures play and 3 s have passed; the figures are cores in use (CPU time
// of all those processes over wall time) and their ratio. Target: the demo at most 2 cores.
//
//   build/bench/app/bench_app_demo
#include <QApplication>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/layers/CNUVRODlg.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "libs/mevik/render/MevikRender.h"
#include "media/channels/CAVChannelManager.h"
#include "peers/PeerProcess.h"
#include "peers/demo/DemoDirectory.h"
#include "peers/demo/DemoMeeting.h"
#include "peers/demo/DemoProcesses.h"
#include "platform/PathResolver.h"
#include "platform/window/FontAlias.h"
#include "ui/dialogs/CDialogMeetingList.h"

namespace {

constexpr int kCells = 16;
constexpr int kSettleMs = 3000;
constexpr int kSampleMs = 15000;

// Runs the UI until done() holds or timeoutMs have passed; whether it held.
template <typename Done>
bool PumpUntil(Done done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(500);
    }
}

// utime + stime of a process in clock ticks; 0 when it is gone.
long long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> f;
    std::string field;
    for (size_t i = close + 2; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            f.push_back(field);
            field.clear();
        } else {
            field += line[i];
        }
    }
    // Fields from the state on: utime is the 12th, stime the 13th.
    return f.size() > 12 ? std::stoll(f[11]) + std::stoll(f[12]) : 0;
}

// This process and the launcher's tree.
std::set<pid_t> Measured(pid_t launcher) {
    std::set<pid_t> out = demotest::TreeOf(launcher);
    out.insert(getpid());
    return out;
}

// Cores in use by the measured processes over kSampleMs, the UI pumped meanwhile.
double Cores(pid_t launcher) {
    const std::set<pid_t> pids = Measured(launcher);
    long long before = 0, after = 0;
    for (pid_t p : pids) before += CpuTicks(p);
    const auto start = std::chrono::steady_clock::now();
    PumpUntil([] { return false; }, kSampleMs);
    for (pid_t p : pids) after += CpuTicks(p);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

bool AllPlay(const std::vector<VideoLayoutWindow*>& cells) {
    if (cells.size() < static_cast<size_t>(kCells)) return false;
    for (VideoLayoutWindow* c : cells) {
        if (!c || !c->GetChannel() || c->GetChannel()->GetVideoWidth() <= 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontAliases();
    SetAVManagerFactory(&CreateDefaultAVManager);
    InitMevikRender();

    // The demo's peers without a timetable, the terminal in this process.
    const std::string script = "/tmp/nuvro-bench-demo-script-" + std::to_string(getpid()) + ".txt";
    std::ofstream(script) << "# nothing scripted\n";
    setenv("NUVRO_DEMO_SCRIPT", script.c_str(), 1);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 1;
    tag_PEER_PROCESS_IO io;
    io.stdoutFd = fds[1];
    pid_t launcher = SpawnPeerProcess({"bash", NUVRO_SOURCE "/tests/peers/demo/launch", NUVRO_BUILD, "--no-terminal"},
                                      {}, io);
    close(fds[1]);
    std::string out, home;
    PumpUntil(
        [&] {
            pollfd p{fds[0], POLLIN, 0};
            char chunk[512];
            ssize_t n = 0;
            if (poll(&p, 1, 0) > 0 && (n = read(fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, n);
            const size_t at = out.find("NUVRO_HOME=");
            const size_t nl = at == std::string::npos ? std::string::npos : out.find('\n', at);
            if (nl != std::string::npos) home = out.substr(at + 11, nl - at - 11);
            return !home.empty();
        },
        60000);
    std::filesystem::remove(script);
    if (home.empty()) {
        fprintf(stderr, "the demo did not start\n");
        EndPeerProcess(&launcher, SIGTERM);
        return 1;
    }
    DemoDirectory dir;
    std::string error;
    if (!LoadDemoDirectory(NUVRO_SOURCE "/tests/peers/demo/sample-directory.txt", &dir, &error)) return 1;
    SetDataRootOverride(home);
    int status = 1;
    {
        auto dlg = std::make_unique<CNUVRODlg>(nullptr);
        if (!dlg->Create(IDD_NUVRO_MAIN, nullptr) ||
            !PumpUntil([&] { return dlg->GetState() == CMS_STATE_LOGGED_IN && dlg->GetMainTreeDialog(); }, 30000)) {
            fprintf(stderr, "no login\n");
        } else {
            // Baseline: 16 sample cameras, four screens of four cells.
            std::vector<DWORD> cameras;
            for (const DemoEntry* c : dir.Of("camera")) {
                if (cameras.size() < static_cast<size_t>(kCells)) cameras.push_back(c->id);
            }
            std::vector<VideoLayoutWindow*> cells;
            for (size_t i = 0; i < cameras.size(); ++i) {
                cells.push_back(dlg->OpenDeviceChannelCell(cameras[i], 0, static_cast<int>(i / 4), -1, false, false, 1));
            }
            const bool basePlays = PumpUntil([&] { return AllPlay(cells); }, 60000);
            PumpUntil([] { return false; }, kSettleMs);
            const double base = basePlays ? Cores(launcher) : -1;
            for (DWORD c : cameras) dlg->CloseDeviceChannel(c, false);
            PumpUntil([] { return false; }, 2000);

            // The demo: into "Demo meeting" from the meeting list; the host opens the members.
            dlg->ShowMeetingListDialog();
            CDialogMeetingList* list = nullptr;
            const bool listed = PumpUntil(
                [&] {
                    list = dlg->GetMeetingListDialog();
                    return list && list->GetList() && list->GetList()->GetItemCount() > 0;
                },
                30000);
            double demo = -1;
            if (listed) {
                list->GetList()->SetItemState(0, TRUE);
                list->OnOK();
                std::vector<VideoLayoutWindow*> members;
                const bool plays = PumpUntil(
                    [&] {
                        members.clear();
                        for (DWORD m = DemoMeeting::kFirstMemberId; m < DemoMeeting::kFirstMemberId + kCells; ++m) {
                            members.push_back(dlg->FindVideoWindow(VWK_USER, m, 0));
                        }
                        return AllPlay(members);
                    },
                    60000);
                PumpUntil([] { return false; }, kSettleMs);
                if (plays) demo = Cores(launcher);
            }
            printf("wall of 16 fed by the bare publisher (baseline): %.2f cores\n", base);
            printf("demo meeting with 16 members:                   %.2f cores\n", demo);
            if (base > 0 && demo > 0) printf("ratio demo / baseline: %.2f (target: the demo at most 2 cores)\n", demo / base);
            status = base > 0 && demo > 0 ? 0 : 1;
        }
        dlg->DestroyWindow();
        dlg.reset();
        PumpUntil([] { return false; }, 200);
    }
    EndPeerProcess(&launcher, SIGTERM);
    SetDataRootOverride("");
    return status;
}
