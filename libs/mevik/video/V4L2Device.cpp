/*
 * Wraps one V4L2 node's descriptor and translates its control and input ioctls into plain
 * structures. Open must succeed first; without a descriptor the other calls return an empty list,
 * false or -1. The lists are read from the driver on each call and not cached, so they follow
 * changes made elsewhere.
 */
#include "libs/mevik/video/V4L2Device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// A signal may interrupt an ioctl before it is done; that is no refusal by the driver, so the call
// is repeated. Other errors are returned with errno set.
int Xioctl(int fd, unsigned long request, void* arg) {
    int rc;
    do {
        rc = ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// The driver's names sit in fixed arrays, so the length is bounded by the array in case no
// terminator is found.
std::string FixedText(const uint8_t* p, size_t n) {
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
}
}  // namespace

CV4L2Device::~CV4L2Device() {
    if (m_fd >= 0) close(m_fd);
}

bool CV4L2Device::Open(const std::string& path) {
    // The object can be reused for another node; the earlier descriptor is closed even if the new
    // path then fails to open.
    if (m_fd >= 0) close(m_fd);
    m_fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return false;
    v4l2_capability cap{};
    // Other device files open just as well, so this query tells whether the node speaks V4L2.
    if (Xioctl(m_fd, VIDIOC_QUERYCAP, &cap) < 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

std::vector<tag_V4L2_CONTROL> CV4L2Device::ListControls() {
    std::vector<tag_V4L2_CONTROL> list;
    if (m_fd < 0) return list;
    v4l2_queryctrl q{};
    // With this flag the driver returns the first control whose id is above the given one, so the
    // walk needs no list of known ids. It ends when the driver has no further control.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Xioctl(m_fd, VIDIOC_QUERYCTRL, &q) == 0) {
        // Taken now because q is cleared before the next query, and the driver has replaced the id
        // in it with that of the control found.
        const uint32_t next = q.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        const bool usable = !(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY |
                                         V4L2_CTRL_FLAG_INACTIVE)) &&
                            V4L2_CTRL_ID2CLASS(q.id) == V4L2_CTRL_CLASS_USER;
        tag_V4L2_CONTROL c;
        c.dwId = q.id;
        c.strName = FixedText(q.name, sizeof(q.name));
        c.nMin = q.minimum;
        c.nMax = q.maximum;
        // A step of 0 is raised to 1 so that the result can serve as an increment.
        c.nStep = q.step > 0 ? q.step : 1;
        c.nDefault = q.default_value;
        bool known = true;
        switch (q.type) {
        case V4L2_CTRL_TYPE_INTEGER: c.kind = tag_V4L2_CONTROL::kInteger; break;
        case V4L2_CTRL_TYPE_BOOLEAN: c.kind = tag_V4L2_CONTROL::kBoolean; break;
        case V4L2_CTRL_TYPE_MENU: c.kind = tag_V4L2_CONTROL::kMenu; break;
        case V4L2_CTRL_TYPE_BUTTON: c.kind = tag_V4L2_CONTROL::kButton; break;
        default: known = false; break;
        }
        if (usable && known) {
            if (c.kind == tag_V4L2_CONTROL::kMenu) {
                for (int i = q.minimum; i <= q.maximum; ++i) {
                    v4l2_querymenu m{};
                    m.id = q.id;
                    m.index = static_cast<uint32_t>(i);
                    // Menus may have gaps: an index the driver refuses is left out, and the value
                    // is stored beside its label since list positions can differ from it.
                    if (Xioctl(m_fd, VIDIOC_QUERYMENU, &m) == 0)
                        c.menu.push_back({i, FixedText(m.name, sizeof(m.name))});
                }
            }
            // A button triggers an action and has no value to read. For the others a failed read
            // falls back to the default.
            if (c.kind != tag_V4L2_CONTROL::kButton) {
                v4l2_control v{};
                v.id = q.id;
                c.nValue = Xioctl(m_fd, VIDIOC_G_CTRL, &v) == 0 ? v.value : q.default_value;
            }
            list.push_back(std::move(c));
        }
        q = v4l2_queryctrl{};
        q.id = next;
    }
    return list;
}

bool CV4L2Device::SetControl(uint32_t id, int value) {
    if (m_fd < 0) return false;
    v4l2_control v{};
    v.id = id;
    // The value goes to the driver as given; it is not compared with the control's range here.
    v.value = value;
    return Xioctl(m_fd, VIDIOC_S_CTRL, &v) == 0;
}

std::vector<tag_V4L2_INPUT> CV4L2Device::ListInputs() {
    std::vector<tag_V4L2_INPUT> list;
    if (m_fd < 0) return list;
    // Inputs are numbered without gaps, so the first refusal ends the list. The bound stops the
    // loop with a driver that refuses no index.
    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_input in{};
        in.index = i;
        if (Xioctl(m_fd, VIDIOC_ENUMINPUT, &in) < 0) break;
        list.push_back({i, FixedText(in.name, sizeof(in.name))});
    }
    return list;
}

int CV4L2Device::GetInput() {
    if (m_fd < 0) return -1;
    int index = -1;
    return Xioctl(m_fd, VIDIOC_G_INPUT, &index) == 0 ? index : -1;
}

bool CV4L2Device::SetInput(uint32_t index) {
    if (m_fd < 0) return false;
    int i = static_cast<int>(index);
    return Xioctl(m_fd, VIDIOC_S_INPUT, &i) == 0;
}
