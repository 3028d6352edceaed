/*
 * Keeps the process-wide map from window handles to video surfaces, with one optional provider
 * that is asked when a handle has no entry. One mutex guards both. Surfaces and providers are
 * reference-counted, so a lookup hands out a shared pointer that outlives a later removal, and
 * neither their destructors nor the provider's lookup runs under the mutex.
 */
#include "libs/mevik/video/VideoSurface.h"

#include <mutex>

#include "platform/WindowRegistry.h"
#include <unordered_map>

namespace {

struct SurfaceRegistry {
    std::mutex mutex;
    std::unordered_map<HWND, std::shared_ptr<IVideoSurface>> surfaces;
    std::shared_ptr<IVideoSurfaceProvider> provider;
};

SurfaceRegistry& Registry() {
    // Never deleted, so threads still running during process exit can't reach a destroyed mutex or
    // map.
    static SurfaceRegistry* registry = new SurfaceRegistry;  // lives for the whole process
    return *registry;
}

}  // namespace

// A null surface removes the handle's entry, so the map never stores a null pointer.
void RegisterVideoSurface(HWND hWnd, std::shared_ptr<IVideoSurface> surface) {
    if (hWnd == 0) return;
    SurfaceRegistry& r = Registry();
    std::shared_ptr<IVideoSurface> old;  // released after the lock, never under it
    // Must stay declared after `old`: locals are destroyed in reverse order, so the mutex is
    // unlocked before the old surface is released. A surface destructor that called back into this
    // registry would otherwise deadlock.
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.surfaces.find(hWnd);
    if (it != r.surfaces.end()) {
        old.swap(it->second);
        if (surface) {
            it->second = std::move(surface);
        } else {
            r.surfaces.erase(it);
        }
    } else if (surface) {
        r.surfaces.emplace(hWnd, std::move(surface));
    }
}

void UnregisterVideoSurface(HWND hWnd, const IVideoSurface* only) {
    if (hWnd == 0) return;
    SurfaceRegistry& r = Registry();
    std::shared_ptr<IVideoSurface> old;  // released after the lock, never under it
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.surfaces.find(hWnd);
    // With `only` set, a surface that goes away late can't remove the newer one registered for the
    // same handle.
    if (it == r.surfaces.end() || (only != nullptr && it->second.get() != only)) return;
    old.swap(it->second);
    r.surfaces.erase(it);
}

void SetVideoSurfaceProvider(std::shared_ptr<IVideoSurfaceProvider> provider) {
    SurfaceRegistry& r = Registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    // The swap leaves the previous provider in the parameter, which is released after the unlock.
    r.provider.swap(provider);
    lock.unlock();
}

std::shared_ptr<IVideoSurface> FindVideoSurface(HWND hWnd) {
    // A window that has ended has no surface, even while its widget still waits for its
    // deferred deletion.
    if (hWnd == 0 || !IsWindow(hWnd)) return nullptr;
    SurfaceRegistry& r = Registry();
    std::shared_ptr<IVideoSurfaceProvider> provider;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.surfaces.find(hWnd);
        if (it != r.surfaces.end()) return it->second;
        provider = r.provider;
    }
    // Called on a copy and without the lock, so the provider may register a surface from inside
    // its lookup.
    return provider ? provider->FindVideoSurface(hWnd) : nullptr;
}
