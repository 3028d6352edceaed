// The program's start-up and shut-down as a user sees them, under the X server of the run:
//  - start-up to the login form's first paint, against the first paint of an empty Qt window
//    program of the same size (alternating, median of 10 each): target at most 3 times; in three
//    parts: from the start to the first window the process creates (loading and the Qt
//    application's connection to the X server: Qt makes an unmapped window at once), from there
//    to the first viewable top-level window (the program's start-up steps and the form's
//    construction), and from there to the first paint;
//  - start to the first window of the program against the same program built without the
//    browser engine of the map windows (the same main, nothing registered), alternating with
//    the above: the cost of loading the engine's libraries at start;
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

// Top-level windows (no window manager: they are the root's children), and how many of them
// are viewable.
int TopLevels(Display* d, int* viewable) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    *viewable = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++*viewable;
    }
    if (children) XFree(children);
    return static_cast<int>(count);
}

struct StartTimes {
    double createdMs = -1; // start to the first window the process created
    double mappedMs = -1;  // start to the first viewable top-level window
    double paintMs = -1;   // start until the screen's centre changes colour
};

// One start of `path`, timed in its parts; -1 for a part that did not come.
StartTimes TimeToFirstPaint(ProgramProcess& p, const char* path) {
    Display* d = p.GetDisplay();
    const int cx = DisplayWidth(d, DefaultScreen(d)) / 2, cy = DisplayHeight(d, DefaultScreen(d)) / 2;
    const uint32_t before = p.ScreenPixel(cx, cy);
    StartTimes t;
    int viewableBefore = 0;
    const int windowsBefore = TopLevels(d, &viewableBefore);
    const Clock::time_point start = Clock::now();
    const pid_t pid = p.StartProgram(path);
    while (Ms(start, Clock::now()) < 20000) {
        if (t.mappedMs < 0) {
            int viewable = 0;
            const int windows = TopLevels(d, &viewable);
            const double now = Ms(start, Clock::now());
            if (t.createdMs < 0 && windows > windowsBefore) t.createdMs = now;
            if (viewable > viewableBefore) t.mappedMs = now;
        }
        if (p.ScreenPixel(cx, cy) != before) {
            t.paintMs = Ms(start, Clock::now());
            if (t.mappedMs < 0) t.mappedMs = t.paintMs;
            if (t.createdMs < 0) t.createdMs = t.mappedMs;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    p.Kill(pid, SIGKILL);
    p.WaitExit(pid, 10000);
    // The window must be gone before the next run looks at the centre.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return t;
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
        // [0] start to first window, [1] to window viewable, [2] to first paint, [3] in all.
        std::vector<double> program[4], baseline[4], withoutWeb[4];
        const auto add = [](std::vector<double>* parts, const StartTimes& t) {
            const bool painted = t.paintMs >= 0;
            parts[0].push_back(t.createdMs);
            parts[1].push_back(painted ? t.mappedMs - t.createdMs : -1);
            parts[2].push_back(painted ? t.paintMs - t.mappedMs : -1);
            parts[3].push_back(t.paintMs);
        };
        for (int i = 0; i < 10; ++i) {
            add(baseline, TimeToFirstPaint(p, EMPTY_WINDOW_PATH));
            add(program, TimeToFirstPaint(p, NUVRO_PROGRAM_PATH));
            add(withoutWeb, TimeToFirstPaint(p, WITHOUT_WEBVIEW_PATH));
        }
        const double pm = Median(program[3]), bm = Median(baseline[3]);
        printf("start-up to first paint: program %.1f ms, empty Qt window %.1f ms, ratio %.2f (target <= 3)\n",
               pm, bm, bm > 0 ? pm / bm : -1.0);
        const char* parts[3] = {"start to first window (loading, Qt, X connection)",
                                "first window to a viewable one (start-up steps, form)",
                                "viewable to first paint"};
        for (int i = 0; i < 3; ++i) {
            printf("  %s: program %.1f ms, empty Qt window %.1f ms (medians)\n", parts[i],
                   Median(program[i]), Median(baseline[i]));
        }
        const double wm = Median(program[0]), nm = Median(withoutWeb[0]);
        printf("start to first window: program %.1f ms, the same program without the browser engine %.1f ms, "
               "ratio %.2f; to first paint %.1f ms against %.1f ms (medians)\n",
               wm, nm, nm > 0 ? wm / nm : -1.0, pm, Median(withoutWeb[3]));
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
