// A0, 01, address, five command bytes, 0xFF minus the sum of bytes 1-7 ("SANTE" adds a 00).
#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

// The five command bytes in the order they take in the frame, at offsets 3 to 7 between the
// address and the check.
struct Body {
    BYTE group, cmd1, cmd2, pan, tilt;
};

// Group 01 pan, tilt and lens (cmd2 directions, cmd1 lens bits), 03 presets and scan,
// 02 auxiliaries ("SANTE" only). Stops are group 01 with no bits.
Body BodyOf(DWORD cmd, DWORD param, BYTE s) {
    switch (cmd) {
        case PTZ_PRESET_SET: return {0x03, 0x50, Lo(param), 0, 0};
        case PTZ_PRESET_CALL: return {0x03, 0x19, Lo(param), 0, 0};
        case PTZ_UP: return {0x01, 0x00, 0x04, 0, s};
        case PTZ_DOWN: return {0x01, 0x00, 0x08, 0, s};
        case PTZ_LEFT: return {0x01, 0x00, 0x01, s, 0};
        case PTZ_RIGHT: return {0x01, 0x00, 0x02, s, 0};
        // The diagonals combine the direction bits of two moves, here up 04 and right 02 to 06,
        // and carry the speed on both axes.
        case PTZ_UP_RIGHT: return {0x01, 0x00, 0x06, s, s};
        case PTZ_DOWN_RIGHT: return {0x01, 0x00, 0x0A, s, s};
        case PTZ_UP_LEFT: return {0x01, 0x00, 0x05, s, s};
        case PTZ_DOWN_LEFT: return {0x01, 0x00, 0x09, s, s};
        case PTZ_FOCUS_NEAR: return {0x01, 0x01, 0x00, 0, 0};
        case PTZ_FOCUS_FAR: return {0x01, 0x02, 0x00, 0, 0};
        case PTZ_IRIS_OPEN: return {0x01, 0x08, 0x00, 0, 0};
        case PTZ_IRIS_CLOSE: return {0x01, 0x10, 0x00, 0, 0};
        case PTZ_ZOOM_TELE: return {0x01, 0x20, 0x00, 0, 0};
        case PTZ_ZOOM_WIDE: return {0x01, 0x40, 0x00, 0, 0};
        case PTZ_AUTO_SCAN: return {0x03, 0x13, 0x00, 0, 0};
        default: break;
    }
    if (IsAux(cmd)) return {0x02, AuxNumber(cmd), BYTE(AuxOn(cmd) ? 1 : 0), 0, 0};
    // With unknown codes already turned away by Known, the stops end here, and they share this one
    // body whichever movement they end.
    return {0x01, 0, 0, 0, 0};
}

bool NoFrame(DWORD protocol, DWORD cmd) {
    if (protocol == PTZ_PROTOCOL_SANTE) {
        return cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL ||
               Between(cmd, PTZ_AUX3_ON, PTZ_AUX4_OFF) || Between(cmd, 212, 215);
    }
    return IsAux(cmd);
}

// Keeps unlisted codes away from BodyOf, whose last return would otherwise send them out as a
// stop.
bool Known(DWORD cmd) {
    return cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL || IsAux(cmd) ||
           Between(cmd, PTZ_UP, PTZ_DOWN_LEFT) || IsStop(cmd);
}

}  // namespace

void EncodeSamsung(const PTZArgs& a, PTZPlan& plan) {
    if (!Known(a.command) || NoFrame(a.protocol, a.command)) return;
    BYTE s = 0;  // "SAMSUNG" sends no speed
    if (a.protocol == PTZ_PROTOCOL_SAMSUNGSD) s = a.speed;
    // Speed 50 becomes 50 * 64 / 100 = 32, and the full 100 becomes 64; "SAMSUNGSD" above sends 0
    // to 100 unscaled.
    if (a.protocol == PTZ_PROTOCOL_SANTE) s = Scale(a.speed, 64);
    const Body b = BodyOf(a.command, a.param, s);
    BYTE f[10] = {0xA0, 0x01, Lo(a.address), b.group, b.cmd1, b.cmd2, b.pan, b.tilt, 0, 0};
    // "SAMSUNG" moving up at address 1 gives A0 01 01 01 00 04 00 00; bytes 1 to 7 add up to 07,
    // so the check is F8. The tenth byte stays 0 and outside the sum.
    f[8] = static_cast<BYTE>(0xFF - SumOf(f, 1, 7));
    plan.Add(f, a.protocol == PTZ_PROTOCOL_SANTE ? 10 : 9);
}
