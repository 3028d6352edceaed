// The meeting tree filled over a real meeting link: a room of 200 members in 20 groups (two
// cameras each) sent by the fake meeting server as the groups frame, the users frame and one
// join frame per member, dispatched on the UI thread into the tree as the meeting layer
// does (group, invited user, then joined member), while the tree is shown. Reports the time
// from the first fill call to the last member shown and the UI thread's longest stall (the
// worst lateness of a 10-ms heart-beat timer). Baseline in the same run: a plain QTreeWidget,
// shown, doing the same inserts and deletes in the same order; the ratio is tree / baseline.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "cms/CMeetingCommands.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"
#include "platform/MessageOnlyWindow.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"
#include "ui/trees/TreeImages.h"
#include "ui/trees/TreeTestHost.h"

namespace {

constexpr uint32_t kGroups = 20;
constexpr uint32_t kMembers = 200;
constexpr uint32_t kFirstGroup = 100;
constexpr uint32_t kFirstUser = 1000;
constexpr uint32_t kFirstMember = 5000;
constexpr int8_t kCameras = 2;
constexpr DWORD kOwnMember = 11;

typedef std::chrono::steady_clock Clock;

uint32_t GroupOf(uint32_t i) { return kFirstGroup + i % kGroups; }
std::string UserName(uint32_t i) { return "user" + std::to_string(i); }

// The meeting layer's part: the link's events fill the tree; the first call and the last
// member are stamped.
class BenchMeetingChain : public TreeTestChain {
public:
    BenchMeetingChain()
        : m_window([this](UINT msg, WPARAM w, LPARAM l) {
              if (msg == WM_MEETING_DATA) {
                  const auto t0 = Clock::now();
                  ProcessMeetingPackets();
                  longestHandler = std::max(longestHandler, Clock::now() - t0);
              } else if (msg == WM_MEETING_STATE && w == MEETING_NOTIFY_STATE) {
                  OnMeetingState(static_cast<int32_t>(l));
              }
              return LRESULT(0);
          }) {
        tag_MEETING_LINK_TIMING timing;
        timing.dwRetryMs = 600000;
        SetMeetingTiming(timing);
    }
    ~BenchMeetingChain() override { Uninit(); }

    bool Join(FakeMeetingServer& server) {
        const DWORD ips[4] = {server.GetIP(), 0, 0, 0};
        GetJoinedRoom()->RoomID = 4242;
        GetJoinedRoom()->OwnUserType = 4;
        memcpy(GetJoinedRoom()->ServerIP, ips, sizeof(ips));
        return JoinMeeting(m_window.GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, 4242, "",
                           ips, server.GetPort());
    }
    void Pump() { m_window.PumpMessages(); }

    void OnMeetingGroup(DWORD groupId, DWORD parentId, const char* name) override {
        if (!filling) {
            return;
        }
        if (!started) {
            started = true;
            first = Clock::now();
        }
        tree->AddGroupItem(groupId, parentId, name);
    }
    void OnMeetingUser(DWORD, DWORD userId, DWORD groupId, const char* name) override {
        if (filling) {
            tree->AddMemberItem(userId, groupId, name);
        }
    }
    void OnMemberJoined(const tag_MEETING_MEMBER_INFO* member) override {
        // Only the room's 200: the own member may be announced again.
        const bool ours = member->MemberID >= kFirstMember && member->MemberID < kFirstMember + kMembers;
        if (filling && tree->SetMemberJoined(member->UserID, member->MemberID) && ours &&
            ++joined == kMembers) {
            last = Clock::now();
        }
    }

    CMeetingUserTreeCtrl* tree = nullptr;
    bool filling = false;
    bool started = false;
    uint32_t joined = 0;
    Clock::time_point first, last;
    Clock::duration longestHandler{};

private:
    MessageOnlyWindow m_window;
};

// The worst lateness of a 10-ms timer on the UI thread.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - (m_last >= 0 ? m_last : 0) - 10'000'000);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double WorstMs() const { return static_cast<double>(m_worst) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_worst = 0;
};

bool PumpUntil(BenchMeetingChain& chain, const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        chain.Pump();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

std::vector<uint8_t> GroupsFrame() {
    meetingwire::Buf b;
    b.U32(kGroups);
    for (uint32_t g = 0; g < kGroups; ++g) {
        const std::string name = "group" + std::to_string(g);
        b.U32(kFirstGroup + g).U32(0).U32(0).U8(static_cast<uint8_t>(name.size())).Zeros(3).Str(name);
    }
    return b.b;
}

std::vector<uint8_t> UsersFrame() {
    meetingwire::Buf b;
    b.U32(kMembers);
    for (uint32_t i = 0; i < kMembers; ++i) {
        const std::string name = UserName(i);
        b.U32(GroupOf(i)).U32(kFirstUser + i).U32(0).U8(0).U8(static_cast<uint8_t>(name.size()));
        b.U16(0).Str(name);
    }
    return b.b;
}

void BM_MeetingTreeFill(benchmark::State& state) {
    double worstStall = 0, longestHandler = 0;
    for (auto _ : state) {
        BenchMeetingChain chain;
        RecordingNavHost host(&chain);
        RecordingPane pane;
        FakeMeetingServer server;
        CWnd parent;
        CMeetingUserTreeCtrl tree;
        if (!server.Start() || !parent.Create("", WS_POPUP, RECT{0, 0, 300, 640}, nullptr) ||
            !tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 280, 600}, &parent,
                         1004)) {
            state.SkipWithError("no window or server");
            return;
        }
        parent.ShowWindow(SW_SHOW);
        tree.Attach(&host, &pane);
        tree.ResetTree();
        chain.tree = &tree;
        chain.SetOwn(1, 1);
        server.SetRoomMode(true, kOwnMember);
        if (!chain.Join(server) ||
            !PumpUntil(chain, [&] { return chain.FindMember(kOwnMember) != nullptr; }, 10000)) {
            state.SkipWithError("no room");
            return;
        }
        Heartbeat beat;
        chain.filling = true;
        server.SendFrame(0, CMS_MSG_MEETING_GROUPS, 0, GroupsFrame());
        server.SendFrame(0, CMS_MSG_MEETING_USERS, 0, UsersFrame());
        for (uint32_t i = 0; i < kMembers; ++i) {
            server.SendFrame(0, CMS_MSG_MEMBER_JOIN, 0,
                             meetingwire::Member(kFirstUser + i, kFirstMember + i, kCameras, 5));
        }
        if (!PumpUntil(chain, [&] { return chain.joined == kMembers; }, 30000)) {
            fprintf(stderr, "joined %u of %u, %d members in the link\n", chain.joined, kMembers,
                    static_cast<int>(chain.GetMeetingUserCount()));
            state.SkipWithError("fill incomplete");
            return;
        }
        QCoreApplication::processEvents();  // the paint of the filled tree
        const Clock::time_point shown = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - chain.first).count());
        worstStall = std::max(worstStall, beat.WorstMs());
        longestHandler = std::max(
            longestHandler, std::chrono::duration<double, std::milli>(chain.longestHandler).count());
        chain.tree = nullptr;
        chain.LeaveMeeting();
        server.Stop();
    }
    // The fill may end before the first beat is due: the longest dispatch counts as a stall.
    state.counters["stall_ms"] = std::max(worstStall, longestHandler);
    state.counters["handler_ms"] = longestHandler;
}

// The same inserts and deletes on a plain QTreeWidget: roots and channels, groups, invited
// users at the end of their group, then per member the invited entry out and the member
// with his cameras in at the start of the group.
void BM_MeetingQTreeWidgetFill(benchmark::State& state) {
    for (auto _ : state) {
        QTreeWidget widget;
        widget.resize(280, 600);
        widget.show();
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        auto* av = new QTreeWidgetItem(QStringList("meeting channels"));
        widget.addTopLevelItem(av);
        widget.addTopLevelItem(new QTreeWidgetItem(QStringList("gateway")));
        std::unordered_map<uint32_t, QTreeWidgetItem*> groups, invited;
        for (uint32_t g = 0; g < kGroups; ++g) {
            auto* item = new QTreeWidgetItem(QStringList(QString("group%1").arg(g)));
            widget.addTopLevelItem(item);
            groups[kFirstGroup + g] = item;
        }
        for (uint32_t i = 0; i < kMembers; ++i) {
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(UserName(i))));
            groups[GroupOf(i)]->addChild(item);
            invited[kFirstUser + i] = item;
        }
        for (uint32_t i = 0; i < kMembers; ++i) {
            delete invited[kFirstUser + i];
            auto* member = new QTreeWidgetItem(
                QStringList(QString::fromStdString(UserName(i) + "[170.187.204.221]")));
            groups[GroupOf(i)]->insertChild(0, member);
            for (int c = 0; c < kCameras; ++c) {
                member->addChild(new QTreeWidgetItem(QStringList(QString("Camera %1").arg(c + 1))));
            }
        }
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

BENCHMARK(BM_MeetingQTreeWidgetFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeetingTreeFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    BuildTreeImageList();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeTreeImageList();
    return 0;
}
