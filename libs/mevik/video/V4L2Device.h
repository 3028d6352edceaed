#pragma once
// The picture controls and video inputs of a V4L2 capture node, for the device pages. A node
// may be opened here while a capture streams from it: controls can be changed then, the
// input usually not (the driver answers busy).
//
// One object is used by one thread at a time (the UI thread).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct tag_V4L2_CONTROL {
    enum Kind { kInteger, kBoolean, kMenu, kButton };
    uint32_t dwId = 0;
    Kind kind = kInteger;
    std::string strName;  // UTF-8
    int nMin = 0, nMax = 0, nStep = 1, nDefault = 0, nValue = 0;
    std::vector<std::pair<int, std::string>> menu;  // value, UTF-8 label
};

struct tag_V4L2_INPUT {
    uint32_t dwIndex = 0;
    std::string strName;  // UTF-8
};

class CV4L2Device {
public:
    CV4L2Device() = default;
    ~CV4L2Device();
    CV4L2Device(const CV4L2Device&) = delete;
    CV4L2Device& operator=(const CV4L2Device&) = delete;

    // False when the node cannot be opened or is no V4L2 device.
    bool Open(const std::string& path);
    // The enabled user controls with their current values.
    std::vector<tag_V4L2_CONTROL> ListControls();
    bool SetControl(uint32_t id, int value);
    std::vector<tag_V4L2_INPUT> ListInputs();
    // The current input, -1 when unknown.
    int GetInput();
    // False with errno kept when the driver refuses (EBUSY while streaming).
    bool SetInput(uint32_t index);

private:
    int m_fd = -1;
};
