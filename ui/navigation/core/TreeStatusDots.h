#pragma once
// The status dots that the device tree draws on an item's icon, as a plain function of the
// item's state: up to three dots in three rows (top, 40 % and 80 % of the icon's height),
// each 40 % of the icon wide and high, centred horizontally. Colours are COLORREF values.

#include <cstddef>
#include <cstdint>

enum TREE_DOT_ITEM : int {
    TDI_NONE = 0,
    TDI_CHANNEL = 1,         // a channel, or a single-channel device (its first channel)
    TDI_TALK_GROUP = 2,
    TDI_RADIO_TERMINAL = 3,
    TDI_DEVICE = 4,          // a multi-channel device
};

constexpr uint32_t kDotMagenta = 0xFF00FF;
constexpr uint32_t kDotCyan = 0xFFFF00;   // RGB(0, 255, 255)
constexpr uint32_t kDotRed = 0x0000FF;
constexpr uint32_t kDotBlue = 0xFF0000;
constexpr uint32_t kDotGreen = 0x00FF00;

struct tag_TREE_DOT_INPUT {
    int item = TDI_NONE;
    uint32_t channelState = 0;     // TDI_CHANNEL: the channel record's state word
    // TDI_TALK_GROUP and TDI_RADIO_TERMINAL: the station's status block (null when it has
    // none) and its size.
    const uint8_t* status = nullptr;
    size_t statusSize = 0;
    uint32_t id = 0;               // the talk group's or radio terminal's id
    bool online = false;           // TDI_DEVICE: the device record's Online byte
};

// The colour of each row's dot, 0 where the row has none.
struct tag_TREE_DOTS {
    uint32_t row[3] = {0, 0, 0};
    bool Any() const { return row[0] != 0 || row[1] != 0 || row[2] != 0; }
};

tag_TREE_DOTS TreeStatusDots(const tag_TREE_DOT_INPUT& in);

// The dot's rectangle of a row (0..2) on an icon rectangle.
struct tag_TREE_DOT_RECT {
    int left, top, right, bottom;
};
tag_TREE_DOT_RECT TreeDotRect(int iconLeft, int iconTop, int iconWidth, int iconHeight, int row);
