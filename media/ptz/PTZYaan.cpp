// "YAAN_1", "YAAN_1SD" and "YAANSD".
#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

constexpr DWORD kAfterFixedFrameMs = 50;

struct Body {
    BYTE cmd, data1, data2;
};

// The command frames of "YAAN_1": group 01 pan and tilt (data1 the direction bits), 02 lens
// bits, 03 presets (data1 01 set, 02 call; data2 the number), 04 auxiliaries (data1 the
// number, data2 on), 05 scan; a stop is its group with no data.
bool YaanBody(DWORD cmd, DWORD param, Body* b) {
    static const BYTE kMoveBits[] = {0x04, 0x08, 0x01, 0x02};       // 101..104
    static const BYTE kDiagonalBits[] = {0x06, 0x0A, 0x05, 0x09};   // 112..115
    static const BYTE kLensBits[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};  // 105..110
    if (Between(cmd, PTZ_UP, PTZ_RIGHT)) {
        *b = {0x01, kMoveBits[cmd - PTZ_UP], 0x00};
    } else if (Between(cmd, PTZ_UP_RIGHT, PTZ_DOWN_LEFT)) {
        *b = {0x01, kDiagonalBits[cmd - PTZ_UP_RIGHT], 0x00};
    } else if (Between(cmd, PTZ_ZOOM_TELE, PTZ_IRIS_OPEN)) {
        *b = {0x02, kLensBits[cmd - PTZ_ZOOM_TELE], 0x00};
    } else if (cmd == PTZ_AUTO_SCAN) {
        *b = {0x05, 0x01, 0x00};
    } else if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL) {
        *b = {0x03, BYTE(cmd == PTZ_PRESET_SET ? 0x01 : 0x02), Lo(param)};
    } else if (IsAux(cmd)) {
        *b = {0x04, AuxNumber(cmd), BYTE(AuxOn(cmd) ? 0x01 : 0x00)};
    } else if (IsStop(cmd)) {
        const DWORD action = cmd - 100;
        const BYTE group = Between(action, PTZ_ZOOM_TELE, PTZ_IRIS_OPEN) ? 0x02
                           : action == PTZ_AUTO_SCAN                     ? 0x05
                                                                         : 0x01;
        *b = {group, 0x00, 0x00};
    } else {
        return false;
    }
    return true;
}

void PutFrame6(BYTE* f, BYTE address, const Body& b) {
    f[0] = 0x02;
    f[1] = address;
    f[2] = b.cmd;
    f[3] = b.data1;
    f[4] = b.data2;
    f[5] = SumOf(f, 0, 4);
}

void EncodeYaan1(const PTZArgs& a, PTZPlan& plan) {
    Body b{};
    if (!YaanBody(a.command, a.param, &b)) return;
    // The fixed frame is the same at every address.
    static const BYTE kFixed[6] = {0x02, 0x01, 0x0E, 0xB4, 0x00, 0xC5};
    BYTE f[6];
    PutFrame6(f, Lo(a.address), b);
    plan.Add(kFixed, sizeof kFixed);
    plan.Add(f, sizeof f, kAfterFixedFrameMs);
}

// The frames of "YAAN_1" without the fixed one. Pan and tilt write their frame and a speed
// frame (0E, 00, speed x 255 / 100; 0 on a stop) at once; presets are 5 bytes (02, address,
// 07 set or 08 call, number, sum). No frame for auxiliary offs, 3 and 4, the diagonals and
// the stops of lens and diagonals.
void EncodeYaanSd(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    const BYTE address = Lo(a.address);
    if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL) {
        BYTE f[5] = {0x02, address, BYTE(cmd == PTZ_PRESET_SET ? 0x07 : 0x08), Lo(a.param), 0};
        f[4] = SumOf(f, 0, 3);
        plan.Add(f, sizeof f);
        return;
    }
    const bool framed = cmd == PTZ_AUX1_ON || cmd == PTZ_AUX2_ON ||
                        Between(cmd, PTZ_UP, PTZ_AUTO_SCAN) || Between(cmd, 201, 204) ||
                        cmd == PTZ_AUTO_SCAN_STOP;
    Body b{};
    if (!framed || !YaanBody(cmd, a.param, &b)) return;
    BYTE f[12];
    PutFrame6(f, address, b);
    const bool move = Between(cmd, PTZ_UP, PTZ_RIGHT);
    if (!move && !Between(cmd, 201, 204)) {
        plan.Add(f, 6);
        return;
    }
    PutFrame6(f + 6, address, Body{0x0E, 0x00, move ? Scale(a.speed, 255) : BYTE{0}});
    plan.Add(f, 12);
}

// FA, code, 00, address, data, 00, (sum of bytes 0-5) AND 7F; auxiliary frames end in FF.
// Codes 01.. for 101..115, 10 and 11 for presets (data the number), 12.. for auxiliaries
// 1-4 on and off; moves and lens carry speed x 255 / 100; a stop is its action's code with
// data 00.
void EncodeYaan1Sd(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    const bool stop = IsStop(cmd);
    const DWORD action = stop ? cmd - 100 : cmd;
    BYTE code, data = 0;
    bool aux = false;
    if (Between(action, PTZ_UP, PTZ_DOWN_LEFT)) {
        code = BYTE(0x01 + (action - PTZ_UP));
        data = stop || action == PTZ_AUTO_SCAN ? BYTE{0} : Scale(a.speed, 255);
    } else if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL) {
        code = cmd == PTZ_PRESET_SET ? 0x10 : 0x11;
        data = Lo(a.param);
    } else if (IsAux(cmd)) {
        code = BYTE(0x12 + (cmd - PTZ_AUX1_ON));
        aux = true;
    } else {
        return;
    }
    BYTE f[7] = {0xFA, code, 0x00, Lo(a.address), data, 0x00, 0};
    f[6] = aux ? BYTE{0xFF} : static_cast<BYTE>(SumOf(f, 0, 5) & 0x7F);
    plan.Add(f, sizeof f);
}

}  // namespace

void EncodeYaan(const PTZArgs& a, PTZPlan& plan) {
    switch (a.protocol) {
        case PTZ_PROTOCOL_YAAN_1: EncodeYaan1(a, plan); break;
        case PTZ_PROTOCOL_YAANSD: EncodeYaanSd(a, plan); break;
        default: EncodeYaan1Sd(a, plan); break;
    }
}
