// The program's start-up and shut-down as a user sees them, under the X server of the run:
//  - start-up to the login form's first paint, against the first paint of an empty Qt window
//    program of the same size (alternating, median of 10 each): target at most 3 times;
//  - shut-down from the exit answer to the end of the process: with the server answering
//    (logged in; target under 1 s), with a server that never answers the login and with a
//    connect that never completes (the form's exit; target under 4 s).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/program/ProgramProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Milliseconds from the start until the screen's centre changes colour; -1 when it does not.
double TimeToFirstPaint(ProgramProcess& p, const char* path) {
    Display* d = p.GetDisplay();
    const int cx = DisplayWidth(d, DefaultScreen(d)) / 2, cy = DisplayHeight(d, DefaultScreen(d)) / 2;
    const uint32_t before = p.ScreenPixel(cx, cy);
    const Clock::time_point start = Clock::now();
    const pid_t pid = p.StartProgram(path);
    double ms = -1;
    while (Ms(start, Clock::now()) < 20000) {
        if (p.ScreenPixel(cx, cy) != before) {
            ms = Ms(start, Clock::now());
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    p.Kill(pid, SIGKILL);
    p.WaitExit(pid, 10000);
    // The window must be gone before the next run looks at the centre.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Esc, then the box's answer: `right` moves from OK to the quit button first.
double TimeToEnd(ProgramProcess& p, pid_t pid, bool right) {
    p.SendKey(27);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (right) {
        p.SendKey(39);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const Clock::time_point start = Clock::now();
    p.SendKey(13);
    const int code = p.WaitExit(pid, 20000);
    return code == 0 ? Ms(start, Clock::now()) : -1;
}

}  // namespace

int main() {
    {
        ProgramProcess p;
        if (p.GetDisplay() == nullptr) {
            fprintf(stderr, "needs an X server (DISPLAY)\n");
            return 1;
        }
        std::vector<double> program, baseline;
        for (int i = 0; i < 10; ++i) {
            baseline.push_back(TimeToFirstPaint(p, EMPTY_WINDOW_PATH));
            program.push_back(TimeToFirstPaint(p, NUVRO_PROGRAM_PATH));
        }
        const double pm = Median(program), bm = Median(baseline);
        printf("start-up to first paint: program %.1f ms, empty Qt window %.1f ms, ratio %.2f (target <= 3)\n",
               pm, bm, bm > 0 ? pm / bm : -1.0);
    }
    {
        ProgramProcess p;
        p.WriteAutoLogin();
        const pid_t pid = p.Start();
        XWindowInfo main;
        p.Server().WaitForLoginPacket(0, 20000);
        p.WaitForWindow("XELT", 20000, &main);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        printf("shut-down, server answering (logged in): %.1f ms (target < 1000)\n", TimeToEnd(p, pid, true));
    }
    {
        ProgramProcess p;
        p.Server().SetSilent(true);
        p.WriteAutoLogin();
        const pid_t pid = p.Start();
        p.Server().WaitForLoginPacket(0, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        printf("shut-down, silent server (login unanswered): %.1f ms (target < 4000)\n", TimeToEnd(p, pid, false));
    }
    {
        ProgramProcess p;
        SilentTcpHost host;
        host.Start();
        p.WriteAutoLoginTo("127.0.0.1:" + std::to_string(host.GetPort()));
        const pid_t pid = p.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        printf("shut-down, connect pending: %.1f ms (target < 4000)\n", TimeToEnd(p, pid, false));
    }
    return 0;
}
