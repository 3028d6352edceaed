#pragma once
// What the process tests of copies in one meeting room share: a poll of the test thread until a
// condition holds, a plain pause, and the account of a copy that joins rooms.
#include <chrono>
#include <cstdint>
#include <thread>

#include "app/program/ProgramTerminal.h"

namespace stagewait {

constexpr int kWaitMs = 30000;  // generous: the machine is shared

// Polls pred every 50 ms until it holds (true) or ms have passed (false).
template <typename Pred>
[[nodiscard]] bool Until(Pred pred, int ms = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The copy's viewable top-level window of that size, waited for up to ms.
[[nodiscard]] inline bool WindowOfSize(ProgramTerminal& t, int width, int height, XWindowInfo* out,
                                       int ms = kWaitMs) {
    return Until(
        [&] {
            for (const XWindowInfo& w : t.TopLevelWindows()) {
                if (w.width == width && w.height == height) {
                    *out = w;
                    return true;
                }
            }
            return false;
        },
        ms);
}

// A copy's account whose media keys (id x 10 on) serve its meeting channels.
inline tag_TERMINAL_ACCOUNT MeetingAccount(const char* name, uint32_t id) {
    tag_TERMINAL_ACCOUNT a;
    a.account = name;
    a.terminalId = id;
    a.streamKeyBase = id * 10;
    return a;
}

}  // namespace stagewait
