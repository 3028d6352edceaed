#pragma once
// Window tests share one QApplication, made before the first test runs (on the platform the
// test's environment names: offscreen by default, xcb under Xvfb), with the font aliases
// installed.

#include <QApplication>
#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for about `ms` milliseconds.
void PumpFor(int ms);
