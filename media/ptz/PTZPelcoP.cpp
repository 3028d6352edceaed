// Pelco-P members: A0, address, cmd1, cmd2, data1, data2, AF, XOR check.
#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

typedef PelcoBody Body;

// The published Pelco-P set; s is the pan or tilt speed byte of the member.
Body PelcoPBody(DWORD cmd, DWORD param, BYTE s) {
    Body b{};
    if (PelcoSharedBody(cmd, param, s, &b)) return b;
    switch (cmd) {
        case PTZ_ZOOM_TELE: return {0x00, 0x20, 0x00, 0x00};
        case PTZ_ZOOM_WIDE: return {0x00, 0x40, 0x00, 0x00};
        case PTZ_FOCUS_FAR: return {0x01, 0x00, 0x00, 0x00};
        case PTZ_FOCUS_NEAR: return {0x02, 0x00, 0x00, 0x00};
        case PTZ_IRIS_OPEN: return {0x04, 0x00, 0x00, 0x00};
        case PTZ_IRIS_CLOSE: return {0x08, 0x00, 0x00, 0x00};
        case PTZ_AUTO_SCAN: return {0x20, 0x00, 0x00, 0x00};
        case PTZ_UP_RIGHT: return {0x00, 0x0A, s, s};
        case PTZ_DOWN_RIGHT: return {0x00, 0x12, s, s};
        case PTZ_UP_LEFT: return {0x00, 0x0C, s, s};
        case PTZ_DOWN_LEFT: return {0x00, 0x14, s, s};
        default: break;
    }
    return {0, 0, 0, 0};
}

// "B01SD ": its own codes in cmd1 (unverified, README), no speed bytes.
Body B01Body(DWORD cmd, DWORD param) {
    if (cmd >= PTZ_UP && cmd <= PTZ_AUTO_SCAN) return {BYTE(cmd - PTZ_UP + 1), 0, 0, 0};
    if (cmd == PTZ_PRESET_SET) return {0x0C, 0x00, 0x00, Lo(param)};
    if (cmd == PTZ_PRESET_CALL) return {0x0D, 0x00, 0x00, Lo(param)};
    if (IsAux(cmd)) return {BYTE(AuxOn(cmd) ? 0x0E : 0x0F), 0x00, 0x00, AuxNumber(cmd)};
    return {0, 0, 0, 0};
}

// The commands a member writes nothing for.
bool NoFrame(DWORD protocol, DWORD cmd) {
    const bool preset = cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL;
    const bool aux34 = Between(cmd, PTZ_AUX3_ON, PTZ_AUX4_OFF);
    const bool diagonal = Between(cmd, PTZ_UP_RIGHT, PTZ_DOWN_LEFT);
    switch (protocol) {
        case PTZ_PROTOCOL_PELCO_P: return preset;
        case PTZ_PROTOCOL_PELCO_P_H: return preset || aux34;
        case PTZ_PROTOCOL_PELCO_P_JJ: return diagonal || Between(cmd, 212, 215);
        case PTZ_PROTOCOL_B01SD: return aux34 || diagonal;
        case PTZ_PROTOCOL_PELCO_P_E: return aux34;
        default: return false;
    }
}

Body MemberBody(const PTZArgs& a) {
    switch (a.protocol) {
        case PTZ_PROTOCOL_PELCO_P:
        case PTZ_PROTOCOL_PELCO_P_H:
            return PelcoPBody(a.command, a.param, 0);
        case PTZ_PROTOCOL_PELCO_P_JJ:
            return PelcoPBody(a.command, a.param, a.speed);
        case PTZ_PROTOCOL_PELCO_P_E:
            // Moves carry the fixed speed 01.
            return PelcoPBody(a.command, a.param, 1);
        case PTZ_PROTOCOL_B01SD:
            return B01Body(a.command, a.param);
        case PTZ_PROTOCOL_PELCO_P_YX:
            if (a.command == PTZ_AUTO_SCAN) return {0x00, 0x07, 0x00, 19};  // call preset 19
            break;
        case PTZ_PROTOCOL_TC615P:
            // Auto scan is auxiliary 0x40 switched on and off.
            if (a.command == PTZ_AUTO_SCAN) return {0x00, 0x09, 0x00, 0x40};
            if (a.command == PTZ_AUTO_SCAN_STOP) return {0x00, 0x0B, 0x00, 0x40};
            break;
        default:
            break;
    }
    return PelcoPBody(a.command, a.param, Scale(a.speed, 255));
}

}  // namespace

void EncodePelcoP(const PTZArgs& a, PTZPlan& plan) {
    if (NoFrame(a.protocol, a.command)) return;
    const Body b = MemberBody(a);
    BYTE f[8] = {0xA0, Lo(a.address), b.cmd1, b.cmd2, b.data1, b.data2, 0xAF, 0};
    // "PELCO_P" leaves the start byte out of its check.
    f[7] = a.protocol == PTZ_PROTOCOL_PELCO_P ? XorOf(f, 1, 6) : XorOf(f, 0, 6);
    plan.Add(f, sizeof f);
}
