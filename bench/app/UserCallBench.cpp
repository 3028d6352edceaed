// User-call set-up between two copies of the program on one stage (fake server, nuvro-relay,
// one X server), B answering by itself (A's rights word carries the auto-answer bit):
// request -> connect, from the fake's record of A's invitation to its record of A's connect
// (B has accepted with its block, A has opened B's cell and its own camera), against a relay
// A -> B -> A through the same fake measured in the same run: A's invitation to B while B is
// in a call with a scripted X, to B's busy answer at the fake. Medians of 5 each; the ratio
// is reported.
//
// Request -> B's first picture in A's cell is not measured: own and user camera cells keep
// their video surface hidden, so no picture of a call reaches the screen to be grabbed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "app/program/CallStageDriver.h"
#include "peers/CmsWire.h"

namespace {

using namespace callstage;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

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

// One call from A's tree, answered by B itself; then A hangs up and both are idle again.
// False when a step did not come.
bool CallRound(CallStageDriver& d, double* connectMs) {
    const size_t from = d.FrameCount(kSessionA);
    d.CallFromTree(d.A());
    Clock::time_point request, connect;
    if (!WaitRelayTime(d, kSessionA, kRequest, kB, from, &request) ||
        !WaitRelayTime(d, kSessionA, kConnect, kB, from, &connect)) {
        return false;
    }
    *connectMs = Ms(request, connect);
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
    std::vector<double> connect, busy;
    if (!Rounds("request -> connect", [&](double* ms) { return CallRound(d, ms); }, &connect)) return 1;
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
    const double cm = Median(connect), bm = Median(busy);
    printf("user call, B answering by itself: request -> connect %.1f ms; relay A -> B -> A through the same fake "
           "%.1f ms; ratio %.2f (medians of %d)\n",
           cm, bm, bm > 0 ? cm / bm : -1.0, kRounds);
    return 0;
}
