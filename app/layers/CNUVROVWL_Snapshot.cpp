// The video-wall layer's snapshot: the picture of a cell into a new file under "capture_bmp".

#include "app/layers/CNUVROVWL.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "platform/PathResolver.h"

namespace {

// Fills every field from one clock reading, so the milliseconds belong to the same instant as the
// seconds.
SnapshotTime LocalNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    SnapshotTime t;
    // tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    // The remainder of the epoch count gives the part within the second: 1700000000123 gives 123.
    t.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

}  // namespace

std::string SnapshotFileName(int number, const SnapshotTime& t) {
    char name[96];
    snprintf(name, sizeof(name), "channel_%d_%04d%02d%02d%02d%02d%02d%03d.bmp", number, t.year, t.month, t.day,
             t.hour, t.minute, t.second, t.millisecond);
    return name;
}

int CNUVROVWL::SaveSnapshot(int kind, DWORD firstId, DWORD secondId, std::string* path) {
    ZR_ASSERT_UI_THREAD();
    // Cleared before the first early return, so a failed call never leaves an old path behind.
    if (path != nullptr) {
        path->clear();
    }
    VideoLayoutWindow* cell = FindVideoWindow(kind, firstId, secondId);
    if (cell == nullptr) {
        return 0;
    }
    int number = 0;
    if (kind == VWK_DEVICE) {
        number = static_cast<int>(firstId);
    } else if (kind == VWK_LOCAL || kind == VWK_USER) {
        // Integer division drops the key's last decimal digit: 1234 gives 123.
        number = static_cast<int>(cell->GetStreamKey() / 10);
    }
    const SnapshotTime when = m_snapshotClock ? m_snapshotClock() : LocalNow();
    const std::string relative = "capture_bmp\\" + SnapshotFileName(number, when);
    const std::string file = ResolveDataPath(relative.c_str());
    // The folder has to exist before the cell writes, and a failure there skips the write.
    if (!CreateParentDirs(file) || !cell->SaveSnapshot(file.c_str())) {
        // Nothing was written: the caller gets no number and no path.
        return 0;
    }
    if (path != nullptr) {
        *path = file;
    }
    return number;
}
