// Pelco-D members: FF, address, cmd1, cmd2, data1, data2, sum of bytes 1-5.
#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

typedef PelcoBody Body;

// "PELCO_D" itself, the member the others vary on. Every code outside the table is the
// all-zero stop.
Body PelcoDBody(DWORD cmd, DWORD param, BYTE s) {
    Body b{};
    if (PelcoSharedBody(cmd, param, s, &b)) return b;
    switch (cmd) {
        case PTZ_ZOOM_TELE: return {0x00, 0x20, s, 0x00};
        case PTZ_ZOOM_WIDE: return {0x00, 0x40, s, 0x00};
        case PTZ_FOCUS_FAR: return {0x00, 0x80, 0x30, 0x30};
        case PTZ_FOCUS_NEAR: return {0x01, 0x00, 0x30, 0x30};
        case PTZ_IRIS_CLOSE: return {0x04, 0x00, 0x30, 0x30};
        case PTZ_IRIS_OPEN: return {0x02, 0x00, 0x30, 0x30};
        case PTZ_AUTO_SCAN: return {0x90, 0x00, 0x00, 0x00};
        case PTZ_UP_RIGHT: return {0x00, 0x0A, 0x17, 0x17};
        case PTZ_DOWN_RIGHT: return {0x00, 0x12, 0x17, 0x17};
        case PTZ_UP_LEFT: return {0x00, 0x0C, 0x17, 0x17};
        case PTZ_DOWN_LEFT: return {0x00, 0x14, 0x17, 0x17};
        default: break;
    }
    return {0, 0, 0, 0};
}

// Focus and iris as the published Pelco-D set has them, without data bytes.
bool PublishedLens(DWORD cmd, Body* b) {
    switch (cmd) {
        case PTZ_FOCUS_FAR: *b = {0x00, 0x80, 0x00, 0x00}; return true;
        case PTZ_FOCUS_NEAR: *b = {0x01, 0x00, 0x00, 0x00}; return true;
        case PTZ_IRIS_CLOSE: *b = {0x04, 0x00, 0x00, 0x00}; return true;
        case PTZ_IRIS_OPEN: *b = {0x02, 0x00, 0x00, 0x00}; return true;
        case PTZ_ZOOM_TELE: *b = {0x00, 0x20, 0x00, 0x00}; return true;
        case PTZ_ZOOM_WIDE: *b = {0x00, 0x40, 0x00, 0x00}; return true;
        default: return false;
    }
}

// The wired-differently members exchange one pair of commands.
DWORD Exchange(DWORD protocol, DWORD cmd) {
    DWORD a = 0;
    switch (protocol) {
        case PTZ_PROTOCOL_PELCO_D0: a = PTZ_UP; break;
        case PTZ_PROTOCOL_PELCO_D1: a = PTZ_LEFT; break;
        case PTZ_PROTOCOL_PELCO_D2: a = PTZ_ZOOM_TELE; break;
        case PTZ_PROTOCOL_PELCO_D3: a = PTZ_FOCUS_FAR; break;
        default: return cmd;
    }
    // The pair a, a + 1 and its stops a + 100, a + 101.
    if (cmd == a || cmd == a + 100) return cmd + 1;
    if (cmd == a + 1 || cmd == a + 101) return cmd - 1;
    return cmd;
}

Body MemberBody(const PTZArgs& a) {
    const DWORD cmd = Exchange(a.protocol, a.command);
    Body b{};
    switch (a.protocol) {
        case PTZ_PROTOCOL_PELCO_DSD: {
            const BYTE s = Scale(a.speed, 239);
            if (PublishedLens(cmd, &b)) return b;
            // A speed dome takes both speeds on the diagonals.
            if (cmd >= PTZ_UP_RIGHT && cmd <= PTZ_DOWN_LEFT) {
                b = PelcoDBody(cmd, a.param, s);
                b.data1 = b.data2 = s;
                return b;
            }
            return PelcoDBody(cmd, a.param, s);
        }
        case PTZ_PROTOCOL_PELCO_D_JJ:
            if (PublishedLens(cmd, &b)) return b;
            if (cmd == PTZ_AUTO_SCAN) return {0x00, 0x07, 0x00, 98};  // call preset 98
            return PelcoDBody(cmd, a.param, Scale(a.speed, 63));
        case PTZ_PROTOCOL_PELCO_D_E: {
            const BYTE n = Lo(a.param);
            if (cmd == PTZ_PRESET_SET) return {0x00, 0x09, 0x00, n};
            if (cmd == PTZ_PRESET_CALL) return {0x00, 0x0B, 0x00, n};
            if (cmd == PTZ_AUTO_SCAN) return {0x00, 0x0B, 0x00, 99};  // call preset 99
            b = PelcoDBody(cmd, a.param, 0);
            // Moves and zoom run at the camera's own speed, named by the data bytes 30 30.
            if ((cmd >= PTZ_UP && cmd <= PTZ_ZOOM_WIDE) ||
                (cmd >= PTZ_UP_RIGHT && cmd <= PTZ_DOWN_LEFT)) {
                b.data1 = b.data2 = 0x30;
            }
            return b;
        }
        default:
            return PelcoDBody(cmd, a.param, Scale(a.speed, 63));
    }
}

void AddFrame(const PTZArgs& a, const Body& b, PTZPlan& plan) {
    BYTE f[7] = {0xFF, Lo(a.address), b.cmd1, b.cmd2, b.data1, b.data2, 0};
    f[6] = SumOf(f, 1, 5);
    plan.Add(f, sizeof f);
}

}  // namespace

void EncodePelcoD(const PTZArgs& a, PTZPlan& plan) {
    AddFrame(a, MemberBody(a), plan);
    // "PELCO_D_E" ends its auto scan (a call of preset 99) with two frames: the stop, then
    // the stop again (README: why these two).
    if (a.protocol == PTZ_PROTOCOL_PELCO_D_E && a.command == PTZ_AUTO_SCAN_STOP) {
        AddFrame(a, Body{0, 0, 0, 0}, plan);
    }
}
