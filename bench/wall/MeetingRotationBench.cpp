// The attendee video rotation of a meeting room, in one process: the main window logged in at
// the fake management server and in a room of the fake meeting server with 200 attendees,
// whose camera 0 is one of 16 relays publishing a moving test picture; screen 0 is a 4 x 4 grid, so
// 16 cells play at once. Two phases in the same run, each NUVRO_BENCH_SECONDS long (default
// 20, four rotation steps):
//  - baseline: rotation off, the first 16 attendees opened once, live for the whole phase;
//  - rotation every 5 s (the shortest interval): each step closes the 16 attendee cells and
//    opens the next 16.
// Reports for each the UI thread's CPU time per second, the p99 and the longest gap of a 2-ms
// timer (the event loop's stalls) and, for the rotation, each step's duration on the UI
// thread (from the close of the attendee cells to the last open of that step) and how many
// cells were live before each step.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "app/layers/MovingPublisher.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "cms/CMeetingCommands.h"
#include "libs/mevik/render/MevikRender.h"
#include "media/channels/CAVChannelManager.h"
#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"
#include "platform/PathResolver.h"
#include "platform/window/FontAlias.h"
#include "support/QtTestEnvironment.h"
#include "ui/login/core/LoginIni.h"

using monitortest::MovingPublisher;

namespace {

constexpr uint32_t kRoomId = 4242;
constexpr uint32_t kAttendees = 200;
constexpr uint32_t kFirstMember = 5000;
constexpr uint32_t kFirstUser = 9000;
constexpr uint32_t kStreamId = 0x900;  // the first publisher's stream: attendee i plays i % 16
constexpr int kCells = 16;
constexpr int kRotationMs = 5000;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int PhaseSeconds() {
    const char* s = std::getenv("NUVRO_BENCH_SECONDS");
    const int v = s ? std::atoi(s) : 20;
    return v > 0 ? v : 20;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The main window with the rotation's steps stamped: a step starts where the link closes
// the attendee cells and ends at the return of the last open before the event loop runs again.
class RotationDlg : public CNUVRODlg {
public:
    RotationDlg() : CNUVRODlg(nullptr) {}
    void CloseAttendeeVideos() override {
        livePerStep.push_back(LiveCells());
        m_stepStart.start();
        m_bInStep = true;
        CNUVRODlg::CloseAttendeeVideos();
        m_dLastOpenMs = m_stepStart.nsecsElapsed() / 1e6;
    }
    bool OpenMemberVideo(DWORD memberId, int32_t channel, int32_t screen, int32_t cell, int32_t preferFree,
                         int32_t syncMeeting) override {
        const bool opened = CNUVRODlg::OpenMemberVideo(memberId, channel, screen, cell, preferFree, syncMeeting);
        if (m_bInStep) m_dLastOpenMs = m_stepStart.nsecsElapsed() / 1e6;
        return opened;
    }
    // Called on each pass of the event loop: a step seen in the pass before is complete.
    void EndStep() {
        if (m_bInStep) {
            stepMs.push_back(m_dLastOpenMs);
            m_bInStep = false;
        }
    }
    // Cells of any screen whose channel has decoded a picture.
    int LiveCells() {
        int live = 0;
        for (int s = 0; s < VWL_MAX_SCREENS; ++s) {
            VideoLayoutManager* screen = GetScreen(s);
            for (int i = 0; screen != nullptr && i < 81; ++i) {
                VideoLayoutWindow* cell = screen->GetCell(i);
                IAVChannelBase* channel = cell ? cell->GetChannel() : nullptr;
                live += channel != nullptr && channel->GetVideoWidth() > 0 ? 1 : 0;
            }
        }
        return live;
    }
    std::vector<double> stepMs;
    std::vector<int> livePerStep;

private:
    QElapsedTimer m_stepStart;
    bool m_bInStep = false;
    double m_dLastOpenMs = 0;
};

struct Phase {
    double cpuPerSecond = 0;
    double gapP99Ms = 0;
    double gapMaxMs = 0;
};

// Runs the event loop for `seconds` with a 2-ms timer, measuring the UI thread.
Phase Measure(RotationDlg& dlg, int seconds) {
    std::vector<double> gaps;
    QElapsedTimer sinceTick, clock;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        gaps.push_back(sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        dlg.EndStep();
    });
    const double cpu0 = ThreadCpuSeconds();
    clock.start();
    sinceTick.start();
    ticker.start();
    PumpFor(seconds * 1000);
    ticker.stop();
    dlg.EndStep();
    Phase p;
    p.cpuPerSecond = (ThreadCpuSeconds() - cpu0) / (clock.nsecsElapsed() / 1e9);
    p.gapP99Ms = Percentile(gaps, 0.99);
    p.gapMaxMs = gaps.empty() ? -1 : *std::max_element(gaps.begin(), gaps.end());
    return p;
}

// An attendee's member record: its relay (id 1) is the publisher on loopback.
std::vector<uint8_t> Attendee(uint32_t i, uint32_t streamId, uint16_t relayPort) {
    std::vector<uint8_t> m =
        meetingwire::Member(kFirstUser + i, kFirstMember + i, 1, MEETING_USER_ATTENDEE, 0, 0, streamId);
    m[20] = 1;
    m[21] = m[22] = m[23] = 0;
    memset(m.data() + 24, 0, 30);
    memcpy(m.data() + 24, "127.0.0.1", 9);
    m[144] = static_cast<uint8_t>(relayPort);
    m[145] = static_cast<uint8_t>(relayPort >> 8);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontAliases();
    char pattern[] = "/tmp/nuvro-bench-rotation-XXXXXX";
    const std::string root = mkdtemp(pattern);
    SetDataRootOverride(root);
    SetAVManagerFactory(&CreateDefaultAVManager);
    InitMevikRender();
    const int seconds = PhaseSeconds();

    FakeCmsServer server;
    FakeMeetingServer meeting;
    if (!server.Start() || !meeting.Start()) return 1;
    cmswire::LoginReply reply;
    reply.userId = 107001;
    reply.terminalId = 7001;
    reply.name = "op";
    server.SetLoginReply("op", 7001, cmswire::BuildLoginReply(reply));
    FakeMeetingServer::LoginScript script;
    script.memberId = 11;
    script.roomName = "room";
    // The room's layout: a 4 x 4 grid on screen 0 (type 1, size 4).
    const uint8_t grid[8] = {1, 0, 4, 0, 0, 0, 0, 0};
    memcpy(script.layout, grid, sizeof(grid));
    meeting.SetLoginScript(script);
    const std::string address = "127.0.0.1:" + std::to_string(server.GetPort());
    WriteLoginServer(address.c_str());
    WriteLoginAccount("op");
    WriteLoginPassword("bench");
    WriteIsMD5Password(false);
    WriteAutoLoginServer(1);

    std::vector<std::unique_ptr<MovingPublisher>> publishers;
    for (int i = 0; i < kCells; ++i) {
        publishers.push_back(std::make_unique<MovingPublisher>());
        if (!publishers.back()->Start(kStreamId + static_cast<uint32_t>(i))) return 1;
    }
    int status = 0;
    {
        auto dlg = std::make_unique<RotationDlg>();
        dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        if (!dlg->Create(IDD_NUVRO_MAIN, nullptr) ||
            !PumpUntil([&] { return dlg->GetState() == CMS_STATE_LOGGED_IN && !dlg->GetLoginDialog(); }, 20000)) {
            fprintf(stderr, "no login\n");
            return 1;
        }
        // In the room as its controller, screen 0 focused and a 4 x 4 grid.
        const DWORD ips[4] = {meeting.GetIP(), 0, 0, 0};
        tag_MEETING_ROOM_INFO* room = dlg->GetJoinedRoom();
        room->RoomID = kRoomId;
        room->OwnUserType = MEETING_USER_CONTROLLER;
        memcpy(room->ServerIP, ips, sizeof(ips));
        if (!dlg->JoinMeeting(dlg->GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, kRoomId, "", ips,
                              meeting.GetPort()) ||
            !PumpUntil([&] { return dlg->GetMeetingState() == 2; }, 20000)) {
            fprintf(stderr, "not in the room\n");
            return 1;
        }
        const size_t session = meeting.GetSessionCount() - 1;
        dlg->SetFocusedScreen(0);
        for (uint32_t i = 0; i < kAttendees; ++i) {
            const MovingPublisher& publisher = *publishers[i % kCells];
            meeting.SendFrame(session, CMS_MSG_MEMBER_JOIN, 0, Attendee(i, kStreamId + i % kCells, publisher.GetPort()));
        }
        if (!PumpUntil([&] { return dlg->FindMember(kFirstMember + kAttendees - 1) != nullptr; }, 20000)) {
            fprintf(stderr, "the attendees did not join\n");
            return 1;
        }

        // Baseline: the first 16 attendees, shown once, no rotation.
        for (uint32_t i = 0; i < kCells; ++i) dlg->OpenMemberVideo(kFirstMember + i, 0, 0, static_cast<int32_t>(i), 0, 0);
        if (!PumpUntil([&] { return dlg->LiveCells() == kCells; }, 30000)) {
            fprintf(stderr, "only %d cells live\n", dlg->LiveCells());
            status = 1;
        }
        const Phase off = Measure(*dlg, seconds);
        dlg->CloseAttendeeVideos();
        dlg->stepMs.clear();
        dlg->livePerStep.clear();
        PumpFor(500);

        // The rotation: its first step opens 16 at once; measured from the first live grid.
        dlg->StartMemberVideoRotation(kRotationMs);
        if (!PumpUntil([&] { return dlg->LiveCells() == kCells; }, 30000)) {
            fprintf(stderr, "rotation: only %d cells live\n", dlg->LiveCells());
            status = 1;
        }
        dlg->EndStep();  // the first step fills an empty grid: not counted
        dlg->stepMs.clear();
        dlg->livePerStep.clear();
        const Phase on = Measure(*dlg, seconds);
        dlg->StopMemberVideoRotation();

        printf("meeting rotation, %u attendees, %d cells, a step every %d ms, %d s per phase\n", kAttendees,
               kCells, kRotationMs, seconds);
        printf("UI thread CPU per second: rotation off %.3f, on %.3f, ratio %.2f\n", off.cpuPerSecond,
               on.cpuPerSecond, off.cpuPerSecond > 0 ? on.cpuPerSecond / off.cpuPerSecond : -1);
        printf("event-loop gap p99 / max (ms): off %.2f / %.1f, on %.2f / %.1f\n", off.gapP99Ms, off.gapMaxMs,
               on.gapP99Ms, on.gapMaxMs);
        printf("rotation steps: %zu, duration p99 %.1f ms, max %.1f ms; live cells before each:",
               dlg->stepMs.size(), Percentile(dlg->stepMs, 0.99),
               dlg->stepMs.empty() ? -1 : *std::max_element(dlg->stepMs.begin(), dlg->stepMs.end()));
        for (int live : dlg->livePerStep) printf(" %d", live);
        printf("\n");
        dlg->DestroyWindow();
    }
    PumpFor(200);
    server.Stop();
    meeting.Stop();
    for (auto& publisher : publishers) publisher->Stop();
    SetDataRootOverride("");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
