#include "libs/mevik/video/CaptureDialogHost.h"

#include <mutex>

namespace {
std::mutex g_hostMutex;
std::shared_ptr<ICaptureDialogHost> g_host;
}  // namespace

void SetCaptureDialogHost(std::shared_ptr<ICaptureDialogHost> host) {
    std::unique_lock<std::mutex> lock(g_hostMutex);
    g_host.swap(host);
    lock.unlock();  // the old host is released outside the lock
}

std::shared_ptr<ICaptureDialogHost> GetCaptureDialogHost() {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    return g_host;
}
