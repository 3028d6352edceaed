// Opening device channels through the monitoring layer, in one process against the fake
// management server and relays that publish a moving test picture:
//  - the time from the open to the first decoded picture of one channel (the baseline), and
//    from the first of sixteen opens (four screens of four cells) to the sixteenth first
//    picture; the ratio of the two (target at most 3), median of the rounds;
//  - the longest stall of the UI thread during the sixteen opens (the longest gap between
//    ticks of a 2-ms timer).
// Each open is answered by the server as soon as its request arrives.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/layers/CNUVRODlg.h"
#include "app/layers/MovingPublisher.h"
#include "app/wall/VideoLayoutWindow.h"
#include "libs/mevik/render/MevikRender.h"
#include "media/channels/CAVChannelManager.h"
#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "platform/PathResolver.h"
#include "platform/window/FontAlias.h"
#include "ui/login/core/LoginIni.h"

using monitortest::MovingPublisher;

namespace {

constexpr DWORD kDevice = 500;
// One index i ties a channel, a stream and a publisher together: channel 6005 is answered with
// stream 0x905 and the port of m_pubs[5]. A change to one numbering has to keep the offsets equal
// in all three.
constexpr DWORD kFirstChannel = 6000;
constexpr uint32_t kFirstStream = 0x900;
constexpr int kChannels = 16;
constexpr int kRounds = 5;

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // No app.exec() runs here, and processEvents() on its own leaves deleteLater() objects
    // waiting, so their deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::usleep(200);
}

// The condition is tested before the clock, so one that comes true during the last pass still
// counts. A condition that is constantly false turns this into a fixed wait with the UI alive. The
// limit is checked between passes only, so a slow event handler can overrun it.
template <typename Done>
bool PumpUntil(Done done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        Pump();
    }
    return true;
}

// Writes the lowest byte first: 0x900 becomes 00 09 00 00. The caller must leave four bytes from
// `at` on.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 304-byte answer at its offsets (see the monitoring layer's tests).
std::vector<uint8_t> Answer(uint32_t channelId, uint32_t streamId, uint16_t port) {
    std::vector<uint8_t> p(304, 0);
    Put32(p, 0, channelId + 1);
    Put32(p, 4, kDevice);
    Put32(p, 12, channelId);
    Put32(p, 16, streamId);
    Put32(p, 40, 1);
    // Copies the nine characters without a terminator; the zero fill of the buffer ends the
    // string.
    memcpy(&p[44], "127.0.0.1", 9);
    Put32(p, 164, port);
    return p;
}

struct Round {
    // Stays -1 when a picture is still missing at the time limit; the stall is filled in either
    // way.
    double msToLast = -1;
    double longestStallMs = 0;
};

class Bench {
public:
    Bench(FakeCmsServer& server, CNUVRODlg& dlg, std::vector<std::unique_ptr<MovingPublisher>>& pubs)
        : m_server(server), m_dlg(dlg), m_pubs(pubs) {}

    // Opens channels 0..n-1 (four to a screen), answers each request, waits for every first
    // picture; closes them again.
    Round Run(int n) {
        Round r;
        // Requests of earlier rounds stay in the server's frame list, so the count starts from
        // what is there already: with 17 old requests, the first one answered is at index 17.
        m_answered = CountRequests();
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        qint64 stall = 0;
        QTimer ticker;
        ticker.setInterval(2);
        // The gap is read before the restart, so each tick measures the time since the one before.
        // An idle UI thread therefore shows about 2 ms, not zero.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        clock.start();
        sinceTick.start();
        ticker.start();
        std::vector<VideoLayoutWindow*> cells;
        // The timer can fire only when events are processed. Unless an open does that itself, the
        // whole loop counts as one gap, together with the time up to the first tick in PumpUntil.
        for (int i = 0; i < n; ++i) {
            cells.push_back(m_dlg.OpenDeviceChannelCell(kFirstChannel + i, 0, n == 1 ? 0 : i / 4, -1, false,
                                                         false, 1));
        }
        const bool all = PumpUntil(
            [&] {
                // Answers go out from inside the wait condition, on the UI thread, once per pass
                // and before the pictures are checked. A width above zero is taken as the sign of
                // a decoded picture; a null cell can never pass, so the round then runs into its
                // 30 s limit.
                AnswerNew();
                for (VideoLayoutWindow* c : cells) {
                    if (!c || !c->GetChannel() || c->GetChannel()->GetVideoWidth() <= 0) return false;
                }
                return true;
            },
            30000);
        ticker.stop();
        if (all) r.msToLast = clock.nsecsElapsed() / 1e6;
        r.longestStallMs = stall / 1e6;
        // Closing also follows a timeout, so that the next round opens its channels anew; the 300
        // ms after it let pending events and deletions run outside the next measurement.
        for (int i = 0; i < n; ++i) m_dlg.CloseDeviceChannel(kFirstChannel + i, false);
        PumpUntil([] { return false; }, 300);
        return r;
    }

private:
    size_t CountRequests() {
        size_t n = 0;
        for (const auto& f : m_server.GetFrames(0)) n += f.cmd == 80014 ? 1 : 0;
        return n;
    }
    // Walks the full frame list each time and skips the first m_answered requests: with 17
    // answered and 20 present, those at 17, 18 and 19 are handled and the count ends at 20. The
    // channel id is read from byte 1 of the six-byte payload.
    void AnswerNew() {
        std::vector<uint32_t> ids;
        size_t seen = 0;
        for (const auto& f : m_server.GetFrames(0)) {
            if (f.cmd != 80014) continue;
            if (seen++ >= m_answered && f.payload.size() == 6) ids.push_back(cmswire::Get32(f.payload.data() + 1));
        }
        for (uint32_t id : ids) {
            // The id must be one that Run opened, since the difference is used as the index into
            // m_pubs.
            const int i = static_cast<int>(id - kFirstChannel);
            m_server.SendFrame(0, 80015, 0, Answer(id, kFirstStream + i, m_pubs[i]->GetPort()));
            ++m_answered;
        }
    }

    FakeCmsServer& m_server;
    CNUVRODlg& m_dlg;
    std::vector<std::unique_ptr<MovingPublisher>>& m_pubs;
    size_t m_answered = 0;
};

// Sorts its own copy, leaving the caller's rounds in order. Five rounds give the element at index
// 2; an even count would give the upper of the two middle ones.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform plugin on construction; a value
    // already in the environment wins.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontAliases();
    // mkdtemp writes the chosen name into this buffer, so it must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/nuvro-bench-monitor-XXXXXX";
    const std::string root = mkdtemp(pattern);
    SetDataRootOverride(root);
    SetAVManagerFactory(&CreateDefaultAVManager);
    InitMevikRender();

    FakeCmsServer server;
    if (!server.Start()) return 1;
    cmswire::LoginReply reply;
    reply.userId = 107001;
    reply.terminalId = 7001;
    reply.name = "op";
    server.SetLoginReply("op", 7001, cmswire::BuildLoginReply(reply));
    const std::string address = "127.0.0.1:" + std::to_string(server.GetPort());
    // The login settings are stored before the dialog exists, because nothing here types into a
    // form: the bench only pumps until the login has gone through.
    WriteLoginServer(address.c_str());
    WriteLoginAccount("op");
    WriteLoginPassword("bench");
    WriteIsMD5Password(false);
    WriteAutoLoginServer(1);

    // All the publishers run before the first open, so their start-up is not part of the measured
    // times.
    std::vector<std::unique_ptr<MovingPublisher>> pubs;
    for (int i = 0; i < kChannels; ++i) {
        pubs.push_back(std::make_unique<MovingPublisher>());
        if (!pubs.back()->Start(kFirstStream + i)) return 1;
    }
    {
        auto dlg = std::make_unique<CNUVRODlg>(nullptr);
        dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        if (!dlg->Create(IDD_NUVRO_MAIN, nullptr) ||
            !PumpUntil([&] { return dlg->GetState() == CMS_STATE_LOGGED_IN && !dlg->GetLoginDialog(); }, 20000)) {
            fprintf(stderr, "no login\n");
            return 1;
        }
        dlg->AddDevice(0, kDevice, 1, 0, 1, 0, 0.0, 0.0, 0, 0, "bench", 1);
        for (int i = 0; i < kChannels; ++i) {
            const std::string name = "cam" + std::to_string(i);
            dlg->AddChannel(kFirstChannel + i, kDevice, i, 2, 0, 0, 0.0, 0.0, 0, 0, name.c_str());
        }
        Bench bench(server, *dlg, pubs);
        std::vector<double> one, sixteen, stallOne, stallSixteen;
        // Both sizes run in every round, so baseline and load are sampled alternately in the same
        // process. The ratio printed below is that of the two medians, not a median of per-round
        // ratios.
        for (int r = 0; r < kRounds; ++r) {
            const Round a = bench.Run(1);
            const Round b = bench.Run(kChannels);
            one.push_back(a.msToLast);
            sixteen.push_back(b.msToLast);
            stallOne.push_back(a.longestStallMs);
            stallSixteen.push_back(b.longestStallMs);
            printf("round %d: one channel %.1f ms, sixteen %.1f ms, longest stall %.1f / %.1f ms\n", r,
                   a.msToLast, b.msToLast, a.longestStallMs, b.longestStallMs);
        }
        const double m1 = Median(one), m16 = Median(sixteen);
        printf("first picture, one channel (baseline): %.1f ms\n", m1);
        printf("sixteenth first picture of sixteen (four screens of four): %.1f ms, ratio %.2f (target <= 3)\n",
               m16, m1 > 0 ? m16 / m1 : -1.0);
        printf("longest UI-thread stall: one channel %.1f ms, sixteen channels %.1f ms (median of rounds; max %.1f ms)\n",
               Median(stallOne), Median(stallSixteen), *std::max_element(stallSixteen.begin(), stallSixteen.end()));
        // The dialog goes while the server and the publishers are still running; they are stopped
        // only after this block.
        dlg->DestroyWindow();
        dlg.reset();
    }
    for (auto& p : pubs) p->Stop();
    server.Stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetDataRootOverride("");
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, so a failed clean-up leaves
    // the exit code at 0.
    std::filesystem::remove_all(root, ignored);
    return 0;
}
