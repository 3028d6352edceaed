// The 16-byte frames ending in FE EE EE: the FF FF FF FF members, "VICON" and "TC8560_700".
#include <cstring>

#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

// Fills bytes 13-15 only and hands the frame over at once, so the caller must have set the check
// in byte 12 before the call.
void AddTail(BYTE* f, PTZPlan& plan) {
    f[13] = 0xFE;
    f[14] = 0xEE;
    f[15] = 0xEE;
    plan.Add(f, 16);
}

// FF FF FF FF member codes: each action of 101..115 has a code and its stop the code + 1;
// auxiliaries 1 and 2 switch with four codes of their own.
struct NeocamCodes {
    BYTE move;   // 101..104 and 112..115
    BYTE lens;   // 105..110
    BYTE scan;   // 111
    BYTE aux;    // 5..8
};
constexpr NeocamCodes kNeocam = {0x92, 0x9A, 0xA6, 0xB0};
constexpr NeocamCodes kYaan = {0x92, 0x9A, 0xA6, 0xC0};
// The lens codes B4-BF follow the auxiliaries B0-B3 here, while in the two sets above they are
// 9A-A5, between the moves and the scan.
constexpr NeocamCodes kPelfu = {0x92, 0xB4, 0xA6, 0xB0};

// Turns a stop into its action first, then adds 1 to that action's code: 203 becomes 103, the base
// is 92 + 2 x 2 = 96 and the code sent is 97. Returns false and leaves *code alone for presets and
// auxiliaries 3 and 4.
bool NeocamCode(const NeocamCodes& c, DWORD cmd, BYTE* code) {
    const bool stop = IsStop(cmd);
    const DWORD action = stop ? cmd - 100 : cmd;
    BYTE base;
    if (Between(action, PTZ_UP, PTZ_RIGHT)) {
        base = BYTE(c.move + (action - PTZ_UP) * 2);
    } else if (Between(action, PTZ_UP_RIGHT, PTZ_DOWN_LEFT)) {
        // The diagonals start 16 (hex) above the first move: 92 + 16 = A8, right after the scan's
        // stop code A7.
        base = BYTE(c.move + 0x16 + (action - PTZ_UP_RIGHT) * 2);
    } else if (Between(action, PTZ_ZOOM_TELE, PTZ_IRIS_OPEN)) {
        base = BYTE(c.lens + (action - PTZ_ZOOM_TELE) * 2);
    } else if (action == PTZ_AUTO_SCAN) {
        base = c.scan;
    } else if (!stop && Between(cmd, PTZ_AUX1_ON, PTZ_AUX2_OFF)) {
        *code = BYTE(c.aux + (cmd - PTZ_AUX1_ON));
        return true;
    } else {
        return false;
    }
    *code = stop ? BYTE(base + 1) : base;
    return true;
}

}  // namespace

void EncodeNeocam(const PTZArgs& a, PTZPlan& plan) {
    const NeocamCodes& c = a.protocol == PTZ_PROTOCOL_YAAN    ? kYaan
                           : a.protocol == PTZ_PROTOCOL_PELFU ? kPelfu
                                                              : kNeocam;
    BYTE code = 0;
    if (!NeocamCode(c, a.command, &code)) return;
    BYTE f[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, Lo(a.address), code};
    // The leading FF bytes stay out of the check. Up at address 1 gives 10 ^ 01 ^ 92 = 83.
    f[12] = XorOf(f, 4, 11);
    AddTail(f, plan);
}

// 80, address + 8, command bytes 2-9, 80, address + 8, check. Byte 2 moves (bits), 3 lens
// (bits), 4 scan and auxiliaries (bits), 7 pan speed, 8 tilt speed; a stop is all zeros.
void EncodeVicon(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL || Between(cmd, PTZ_AUX3_ON, PTZ_AUX4_OFF))
        return;
    BYTE f[16] = {};
    // The sum is cut to one byte, so address 250 wraps to id 2.
    const BYTE id = static_cast<BYTE>(a.address + 8);
    f[0] = 0x80;
    f[1] = id;
    const BYTE s = Scale(a.speed, 12);
    struct Move {
        DWORD cmd;
        BYTE bits;
        bool pan, tilt;
    };
    // A diagonal's bits are those of its two axes combined: up 10 with right 20 gives 30. An axis
    // that does not move gets speed 00.
    static const Move kMoves[] = {
        {PTZ_UP, 0x10, false, true},       {PTZ_DOWN, 0x08, false, true},
        {PTZ_LEFT, 0x40, true, false},     {PTZ_RIGHT, 0x20, true, false},
        {PTZ_UP_RIGHT, 0x30, true, true},  {PTZ_DOWN_RIGHT, 0x28, true, true},
        {PTZ_UP_LEFT, 0x50, true, true},   {PTZ_DOWN_LEFT, 0x48, true, true},
    };
    // Indexed by cmd - 105, so the order must follow the command ids: tele, wide, far, near,
    // close, open.
    static const BYTE kLens[] = {0x20, 0x10, 0x02, 0x01, 0x08, 0x04};  // 105..110
    // A stop is known from the start and matches no branch below, so its command bytes stay zero
    // and the frame still goes out.
    bool known = IsStop(cmd);
    for (const Move& m : kMoves) {
        if (m.cmd != cmd) continue;
        f[2] = m.bits;
        f[7] = m.pan ? s : 0;
        f[8] = m.tilt ? s : 0;
        known = true;
    }
    if (Between(cmd, PTZ_ZOOM_TELE, PTZ_IRIS_OPEN)) {
        f[3] = kLens[cmd - PTZ_ZOOM_TELE];
        known = true;
    } else if (cmd == PTZ_AUTO_SCAN) {
        f[4] = 0x20;
        known = true;
    } else if (Between(cmd, PTZ_AUX1_ON, PTZ_AUX2_OFF)) {
        // Switching off leaves byte 4 at zero, which makes the frame identical to a stop.
        f[4] = AuxOn(cmd) ? BYTE(AuxNumber(cmd)) : BYTE{0};
        known = true;
    }
    if (!known) return;
    f[10] = 0x80;
    f[11] = id;
    // Computed from the id alone, so it is the same for each command of a camera: address 1 has id
    // 09 and check 99.
    f[12] = static_cast<BYTE>(id ^ 0x90);
    AddTail(f, plan);
}

// 86 00, address, code, pan speed, tilt speed, zeros, 10, FE EE EE. Every stop is 92 92 92.
void EncodeTc8560(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    BYTE f[16] = {0x86, 0x00, Lo(a.address)};
    const BYTE s = Scale(a.speed, 16);
    if (IsStop(cmd)) {
        f[3] = f[4] = f[5] = 0x92;
    } else if (Between(cmd, PTZ_UP, PTZ_DOWN)) {
        // Up is 04 and down 05. Only the tilt speed in byte 5 is set; the pan speed stays zero.
        f[3] = BYTE(0x04 + (cmd - PTZ_UP));
        f[5] = s;
    } else if (Between(cmd, PTZ_LEFT, PTZ_RIGHT)) {
        f[3] = BYTE(0x06 + (cmd - PTZ_LEFT));
        f[4] = s;
    } else if (Between(cmd, PTZ_UP_RIGHT, PTZ_DOWN_LEFT)) {
        f[3] = BYTE(0x0A + (cmd - PTZ_UP_RIGHT));
        f[4] = f[5] = s;
    } else if (Between(cmd, PTZ_ZOOM_TELE, PTZ_AUTO_SCAN)) {
        // One range covers lens and scan, codes 10 to 16, which works because 105..111 are
        // consecutive. Both speed bytes stay zero.
        f[3] = BYTE(0x10 + (cmd - PTZ_ZOOM_TELE));
    } else if (Between(cmd, PTZ_AUX1_ON, PTZ_AUX2_OFF)) {
        f[3] = BYTE(0x20 + (cmd - PTZ_AUX1_ON));
    } else {
        // Presets and auxiliaries 3 and 4 end here without a frame.
        return;
    }
    // No branch writes bytes 10 and 11, so the result is 10 for each command.
    f[12] = static_cast<BYTE>(f[10] ^ f[11] ^ 0x10);
    AddTail(f, plan);
}
