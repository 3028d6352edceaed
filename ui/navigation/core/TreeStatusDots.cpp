/*
 * Maps one tree item's state to dot colours and computes where a dot sits on the icon. A talk
 * group has no state word here, so its bits are built from id matches in the status block and
 * share the channels' colour mapping. Nothing is kept between calls.
 */
#include "ui/navigation/core/TreeStatusDots.h"

namespace {

// Reads little-endian, byte by byte, so the offset needs no alignment; a null or too short block
// reads as 0.
uint32_t U32At(const uint8_t* p, size_t size, size_t offset) {
    if (p == nullptr || offset + 4 > size) {
        return 0;
    }
    return static_cast<uint32_t>(p[offset]) | (static_cast<uint32_t>(p[offset + 1]) << 8) |
           (static_cast<uint32_t>(p[offset + 2]) << 16) |
           (static_cast<uint32_t>(p[offset + 3]) << 24);
}

tag_TREE_DOTS ChannelDots(uint32_t state) {
    tag_TREE_DOTS d;
    if (state & 0x8) {
        d.row[0] = kDotMagenta;
    }
    // Bit 0x1 wins over 0x2: state 0xB gives magenta, cyan and no third dot.
    if (state & 0x1) {
        d.row[1] = kDotCyan;
    } else if (state & 0x2) {
        d.row[1] = kDotRed;
    }
    if (state & 0x4) {
        d.row[2] = kDotBlue;
    }
    return d;
}

}  // namespace

tag_TREE_DOTS TreeStatusDots(const tag_TREE_DOT_INPUT& in) {
    tag_TREE_DOTS d;
    switch (in.item) {
    case TDI_CHANNEL:
        return ChannelDots(in.channelState);
    case TDI_TALK_GROUP: {
        if (in.status == nullptr) {
            return d;
        }
        uint32_t state = 0;
        if (U32At(in.status, in.statusSize, 28) == in.id) {
            state |= 0x2;
        }
        if (U32At(in.status, in.statusSize, 36) == in.id) {
            state |= 0x1;
        }
        return ChannelDots(state);
    }
    case TDI_RADIO_TERMINAL:
        if (in.status != nullptr && U32At(in.status, in.statusSize, 44) == in.id) {
            d.row[0] = kDotGreen;
        }
        return d;
    case TDI_DEVICE:
        if (in.online) {
            d.row[0] = kDotGreen;
        }
        return d;
    default:
        return d;
    }
}

tag_TREE_DOT_RECT TreeDotRect(int iconLeft, int iconTop, int iconWidth, int iconHeight, int row) {
    const int w = iconWidth * 40 / 100;
    const int h = iconHeight * 40 / 100;
    const int left = iconLeft + (iconWidth - w) / 2;
    // A 32 by 32 icon gets 12-pixel dots with tops at 0, 12 and 25, so row 2 ends at 37, below the
    // icon.
    const int top = iconTop + iconHeight * (row * 40) / 100;
    return {left, top, left + w, top + h};
}
