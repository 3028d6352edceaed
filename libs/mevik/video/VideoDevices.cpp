/*
 * Builds the capture device list by probing the V4L2 nodes in number order and appending the
 * synthetic source when it is enabled. The count and name queries each build a fresh list, so an
 * index may point to another device, or to none, if hardware changes between two calls. The only
 * state kept is the atomic override, which takes precedence over the environment and the ini file.
 */
#include "libs/mevik/video/VideoDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libs/mevik/core/MevikIni.h"
#include "platform/CodePage.h"

namespace {
// -1: no override; 0 / 1: forced.
std::atomic<int> g_nTestSourceOverride{-1};

// Repeats a call that a signal interrupted, so that EINTR does not make a working device look
// absent.
int Ioctl(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

bool QueryCaptureNode(const std::string& path, std::string* name) {
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability cap{};
    bool ok = Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    close(fd);
    if (!ok) return false;
    // A device with several nodes reports what this node does in device_caps.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps
                                                               : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return false;
    const char* card = reinterpret_cast<const char*>(cap.card);
    // The length is bounded by the array size, so a card name that fills the whole field is read
    // correctly even without a terminator.
    name->assign(card, strnlen(card, sizeof(cap.card)));
    if (name->empty()) *name = path;
    return true;
}
}  // namespace

void SetVideoTestSourceEnabled(bool enabled) { g_nTestSourceOverride = enabled ? 1 : 0; }
void ClearVideoTestSourceOverride() { g_nTestSourceOverride = -1; }

bool IsVideoTestSourceEnabled() {
    int forced = g_nTestSourceOverride.load();
    if (forced >= 0) return forced != 0;
    const char* env = std::getenv("NUVRO_VIDEO_TEST_SOURCE");
    // The environment can only switch the source on: a value of 0 or a text that is not a number
    // falls through to the ini setting.
    if (env != nullptr && std::atoi(env) != 0) return true;
    return ReadIniInt("Mevik", "VideoTestSource", 0, "data\\nuvro.ini") != 0;
}

std::vector<tag_VIDEO_DEVICE_ENTRY> ListVideoCaptureDevices() {
    std::vector<tag_VIDEO_DEVICE_ENTRY> list;
    // Gaps in the numbering are skipped, so a list index is not a node number: with only
    // /dev/video0 and /dev/video2 present, index 1 is /dev/video2.
    for (int i = 0; i < 64; ++i) {
        std::string path = "/dev/video" + std::to_string(i);
        tag_VIDEO_DEVICE_ENTRY e;
        if (QueryCaptureNode(path, &e.strName)) {
            e.strPath = path;
            list.push_back(std::move(e));
        }
    }
    if (IsVideoTestSourceEnabled()) {
        tag_VIDEO_DEVICE_ENTRY e;
        e.strName = kVideoTestSourceName;
        e.bTestSource = true;
        list.push_back(std::move(e));
    }
    return list;
}

int GetVideoCaptureDeviceCount() { return static_cast<int>(ListVideoCaptureDevices().size()); }

bool GetVideoCaptureDeviceName(int index, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return false;
    // Emptied first, so an index outside the list leaves a terminated empty text.
    out[0] = '\0';
    std::vector<tag_VIDEO_DEVICE_ENTRY> list = ListVideoCaptureDevices();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
    const std::string& name = list[static_cast<size_t>(index)].strName;
    // One byte is held back for the terminator; with capacity 1 the result is an empty text.
    size_t n = Utf8ToAnsiBytes(name.c_str(), name.size(), out,
                               static_cast<size_t>(capacity - 1));
    out[n] = '\0';
    return true;
}
