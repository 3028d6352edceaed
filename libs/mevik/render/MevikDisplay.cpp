/*
 * Keeps a snapshot of the screen rectangles, so that threads other than the UI thread can ask for
 * them without touching Qt's screen objects.
 */
#include "libs/mevik/render/MevikDisplay.h"

#include <QGuiApplication>
#include <QScreen>
#include <mutex>
#include <vector>

namespace {
std::mutex g_displayMutex;
std::vector<RECT> g_displays;
}  // namespace

bool InitMyDDraw() {
    if (QGuiApplication::instance() == nullptr) return false;
    std::vector<RECT> list;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // RECT edges are exclusive, while QRect::right() is one less: a 1920 wide screen at 0 gets
        // right = 1920, not 1919.
        list.push_back(RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    // The list is built before locking, so readers see either the old list or the complete new
    // one.
    std::lock_guard<std::mutex> lock(g_displayMutex);
    g_displays = std::move(list);
    return true;
}

int GetDDrawCount() {
    std::lock_guard<std::mutex> lock(g_displayMutex);
    return static_cast<int>(g_displays.size());
}

bool GetDDrawRect(int index, RECT* rect) {
    if (rect == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_displayMutex);
    if (index < 0 || static_cast<size_t>(index) >= g_displays.size()) return false;
    *rect = g_displays[static_cast<size_t>(index)];
    return true;
}
