/*
 * Hands out numeric window handles and routes messages to the targets behind them. One mutex
 * guards the map and the counter and is held only for a lookup or a change. Post and Send run
 * after it is released, so a target may call back into the registry.
 */
#include "platform/WindowRegistry.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<IMessageTarget>> targets;
    HWND next = 0x10000;
};

Registry& TheRegistry() {
    // Never destroyed: windows may be unregistered from static destructors.
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

HWND RegisterMessageTarget(std::shared_ptr<IMessageTarget> target) {
    if (!target) {
        return 0;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    HWND h;
    // The first handle is 0x10000. Should the 32-bit counter wrap, the loop steps over 0 and over
    // handles still registered.
    do {
        h = r.next++;
    } while (h == 0 || r.targets.count(h) != 0);
    r.targets.emplace(h, std::move(target));
    return h;
}

void UnregisterMessageTarget(HWND hWnd) {
    std::shared_ptr<IMessageTarget> dropped;
    Registry& r = TheRegistry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.targets.find(hWnd);
        if (it == r.targets.end()) {
            return;
        }
        dropped = std::move(it->second);
        r.targets.erase(it);
    }
    // The target is released outside the lock: its destructor may post or unregister.
}

std::shared_ptr<IMessageTarget> FindMessageTarget(HWND hWnd) {
    if (hWnd == 0) {
        return nullptr;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.targets.find(hWnd);
    return it == r.targets.end() ? nullptr : it->second;
}

BOOL IsWindow(HWND hWnd) { return FindMessageTarget(hWnd) ? TRUE : FALSE; }

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<IMessageTarget> target = FindMessageTarget(hWnd);
    return target && target->Post(msg, wParam, lParam) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // This reference keeps the target alive through the call, even if another thread unregisters
    // the handle meanwhile.
    std::shared_ptr<IMessageTarget> target = FindMessageTarget(hWnd);
    return target ? target->Send(msg, wParam, lParam) : 0;
}
