// User-call set-up between two copies of the program on one stage (fake server, nuvro-relay,
// one X server), B answering by itself (A's rights word carries the auto-answer bit). Two
// measures, each against a baseline taken in the same run:
// - request -> connect, from the fake's record of A's invitation to its record of A's connect
//   (B has accepted with its block, A has opened B's cell and its own camera), against a relay
//   A -> B -> A through the same fake: A's invitation to B while B is in a call with a
//   scripted X, to B's busy answer at the fake;
// - request -> B's first picture in A's cell, from the fake's record of A's invitation to the
//   first grab of B's cell (polled every 10 ms) that shows the test picture, against a plain
//   relay subscriber that connects to the stage's nuvro-relay for B's camera stream (the key
//   from B's accept) while the call runs, from its connect to the first key frame it takes.
// Medians of 5 each; the ratios are reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "app/program/CallStageDriver.h"
#include "app/program/WallPicture.h"
#include "peers/CmsWire.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

namespace {

using namespace callstage;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kGrabEveryMs = 10;
// The wall's first free cell takes the call's first channel: A opens B's cell before its own
// camera, so B's picture is in cell 0 and A's own in cell 1.
constexpr int kPeerCell = 0;
// Media packets: video types are 100 + the codec, below the control type; flag bit 0 marks a
// key frame.
constexpr uint8_t kVideoBase = 100;
constexpr uint8_t kKeyFrameFlag = 1;
// The accept's payload: u32 relay, u8 call type, then the media block, whose first word is
// the stream key of the sender's camera 0.
constexpr size_t kAcceptStreamKeyAt = 5;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Waits (polling every 1 ms) for the relay and returns when the fake had it; false on time-out.
bool WaitRelayTime(CallStageDriver& d, size_t session, uint32_t relay, uint32_t peer, size_t from, Clock::time_point* at) {
    if (!d.WaitRelay(session, relay, peer, from, nullptr, kWaitMs, 1)) return false;
    *at = Clock::now();
    return true;
}

struct CallTimes {
    double connectMs = 0;
    double pictureMs = 0;
    double subscriberMs = 0;
};

// Grabs B's cell in A's wall every kGrabEveryMs until it shows the test picture; when it did.
bool WaitPeerPicture(CallStageDriver& d, Clock::time_point* at) {
    const wallpicture::ScreenRect r = wallpicture::CellSurface(d.MainWindow(d.A()), kPeerCell);
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
        const Clock::time_point grabbed = Clock::now();
        if (wallpicture::ShowsTestBars(d.Stage().Grab(r.x, r.y, r.width, r.height))) {
            *at = grabbed;
            return true;
        }
        std::this_thread::sleep_until(grabbed + std::chrono::milliseconds(kGrabEveryMs));
    }
    return false;
}

// A plain subscriber at the stage's relay for the stream: from its connect to the first video
// key frame it reads. False when the relay refused it or no key frame came.
bool SubscriberKeyFrame(CallStageDriver& d, uint32_t streamKey, uint32_t receiverId, double* ms) {
    relaywire::Request request;
    request.streamId = streamKey;
    request.receiverId = receiverId;
    RelayPeerClient subscriber;
    const Clock::time_point start = Clock::now();
    if (!subscriber.Connect(d.Stage().RelayPort()) || !subscriber.Send(relaywire::SubscribeHandshake(request))) {
        return false;
    }
    const int answer = subscriber.ReadAnswer(kWaitMs);
    if (answer != 0) {
        fprintf(stderr, "the relay answered %d to the subscriber\n", answer);
        return false;
    }
    const auto end = start + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
        relaywire::Header h;
        std::vector<uint8_t> payload;
        if (!subscriber.ReadPacket(&h, &payload, kWaitMs)) {
            fprintf(stderr, "the subscriber's link closed or went silent\n");
            return false;
        }
        if (h.type >= kVideoBase && h.type < relaywire::kControlType && (h.flags & kKeyFrameFlag) != 0) {
            *ms = Ms(start, Clock::now());
            return true;
        }
    }
    return false;
}

// One call from A's tree, answered by B itself, B's picture in A's cell, a subscriber taking
// B's stream at the relay; then A hangs up and both are idle again. False when a step did not
// come.
bool CallRound(CallStageDriver& d, int round, CallTimes* times) {
    const size_t from = d.FrameCount(kSessionA), fromB = d.FrameCount(kSessionB);
    d.CallFromTree(d.A());
    Clock::time_point request, connect, picture;
    std::vector<uint8_t> accept;
    if (!WaitRelayTime(d, kSessionA, kRequest, kB, from, &request) ||
        !WaitRelayTime(d, kSessionA, kConnect, kB, from, &connect)) {
        fprintf(stderr, "no invitation or connect from A\n");
        return false;
    }
    if (!WaitPeerPicture(d, &picture)) {
        fprintf(stderr, "B's picture did not show in A's cell\n");
        return false;
    }
    if (!d.WaitRelay(kSessionB, kAccept, kA, fromB, &accept) || accept.size() < kAcceptStreamKeyAt + 4) {
        fprintf(stderr, "no accept with a block from B\n");
        return false;
    }
    const uint32_t streamKey = cmswire::Get32(accept.data() + kAcceptStreamKeyAt);
    if (!SubscriberKeyFrame(d, streamKey, 70000 + static_cast<uint32_t>(round), &times->subscriberMs)) {
        fprintf(stderr, "the subscriber took no key frame of stream %u\n", streamKey);
        return false;
    }
    times->connectMs = Ms(request, connect);
    times->pictureMs = Ms(request, picture);
    const size_t hangFrom = d.FrameCount(kSessionA);
    d.HangUpButton(d.A());
    return d.WaitRelay(kSessionA, kHangup, kB, hangFrom) && d.WaitLive(d.A(), 0) &&
           d.A().WaitForTopLevelCount(1, kWaitMs) && d.B().WaitForTopLevelCount(1, kWaitMs);
}

// A's invitation while B is in a call: request to B's busy answer at the fake.
bool BusyRound(CallStageDriver& d, double* ms) {
    const size_t fromA = d.FrameCount(kSessionA), fromB = d.FrameCount(kSessionB);
    d.CallFromTree(d.A());
    Clock::time_point request, busy;
    if (!WaitRelayTime(d, kSessionA, kRequest, kB, fromA, &request) ||
        !WaitRelayTime(d, kSessionB, kBusy, kA, fromB, &busy)) {
        return false;
    }
    *ms = Ms(request, busy);
    return d.A().WaitForTopLevelCount(1, kWaitMs);  // the busy notice goes by itself
}

// kRounds rounds of one measure, each printed; false when one did not complete.
bool Rounds(const char* what, const std::function<bool(double*)>& round, std::vector<double>* out) {
    for (int i = 0; i < kRounds; ++i) {
        double ms = 0;
        if (!round(&ms)) {
            fprintf(stderr, "%s: round %d did not complete\n", what, i + 1);
            return false;
        }
        out->push_back(ms);
        printf("round %d: %s %.1f ms\n", i + 1, what, ms);
    }
    return true;
}

}  // namespace

int main() {
    CallStageDriver d;
    if (!d.Start(1)) {
        fprintf(stderr, "%s\n", d.Error().c_str());
        return 1;
    }
    std::vector<double> connect, picture, subscriber, busy;
    for (int i = 0; i < kRounds; ++i) {
        CallTimes t;
        if (!CallRound(d, i, &t)) {
            fprintf(stderr, "call round %d did not complete\n", i + 1);
            return 1;
        }
        connect.push_back(t.connectMs);
        picture.push_back(t.pictureMs);
        subscriber.push_back(t.subscriberMs);
        printf("round %d: request -> connect %.1f ms; request -> B's picture in A's cell %.1f ms; subscriber "
               "connect -> B's key frame %.1f ms\n",
               i + 1, t.connectMs, t.pictureMs, t.subscriberMs);
    }
    // B in a call with X (X's auto-answer bit: B answers him by itself).
    if (!d.XOnline(1) || !d.FromX(kSessionB, kRequest) || !d.WaitRelay(kSessionB, kAccept, kX, 0)) {
        fprintf(stderr, "B did not take X's call\n");
        return 1;
    }
    Sleep(2000);
    if (!Rounds("relay A -> B -> A", [&](double* ms) { return BusyRound(d, ms); }, &busy)) return 1;
    if (!d.FromX(kSessionB, kHangup, {kB}) || !d.B().WaitForTopLevelCount(1, kWaitMs)) return 1;
    for (ProgramTerminal* t : {&d.A(), &d.B()}) {
        d.Front(*t);
        if (!t->QuitFromExitBox(kWaitMs) || t->WaitExit(kWaitMs) != 0) {
            fprintf(stderr, "%s did not quit\n", t->Account().account.c_str());
            return 1;
        }
    }
    const double cm = Median(connect), bm = Median(busy), pm = Median(picture), sm = Median(subscriber);
    printf("user call, B answering by itself: request -> connect %.1f ms; relay A -> B -> A through the same fake "
           "%.1f ms; ratio %.2f (medians of %d)\n",
           cm, bm, bm > 0 ? cm / bm : -1.0, kRounds);
    printf("user call, B answering by itself: request -> B's first picture in A's cell %.1f ms; a relay subscriber's "
           "connect -> B's first key frame %.1f ms; ratio %.2f (medians of %d)\n",
           pm, sm, sm > 0 ? pm / sm : -1.0, kRounds);
    return 0;
}
