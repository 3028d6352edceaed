#pragma once
// Window tests share one QApplication, made before the first test runs (on the platform the
// test's environment names: offscreen by default, xcb under Xvfb), with the font aliases
// installed, and LC_MESSAGES set to zh_CN.UTF-8, so that a data folder without a stored
// language index opens in Chinese (PRC) (LC_ALL, when the caller sets it, still comes first).
// Without NUVRO_HOME the data root is $NUVRO_TEST_TMP/home, never the user's own.

#include <QApplication>
#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
[[nodiscard]] bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for about `ms` milliseconds.
void PumpFor(int ms);
