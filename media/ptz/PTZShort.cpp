// Short frames with an additive check: "ADR8060", "KDT_312" and "KDT_312SD", "VIDEOTREC",
// "ABKSD", "DSCPSD".
#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

// 101..111 in order, 0 for none; the members number their codes in this order.
int ActionIndex(DWORD cmd) {
    return Between(cmd, PTZ_UP, PTZ_AUTO_SCAN) ? static_cast<int>(cmd - PTZ_UP) : -1;
}

}  // namespace

// 40 43, address, code, sum of bytes 0-3. Codes 01.. for 101..111, 0C.. for aux 1-2 on/off,
// 70 for every stop.
void EncodeAdr8060(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    BYTE code;
    if (ActionIndex(cmd) >= 0) {
        code = BYTE(0x01 + ActionIndex(cmd));
    } else if (Between(cmd, PTZ_AUX1_ON, PTZ_AUX2_OFF)) {
        code = BYTE(0x0C + (cmd - PTZ_AUX1_ON));
    } else if (Between(cmd, 201, 211)) {
        code = 0x70;
    } else {
        return;
    }
    BYTE f[5] = {0x40, 0x43, Lo(a.address), code, 0};
    f[4] = SumOf(f, 0, 3);
    plan.Add(f, sizeof f);
}

// 31 35, code, then "KDT_312": 30, 30 + address; "KDT_312SD": 30, 3F, E8 + address; then the
// sum of bytes 1-5. The codes are letters (U D L R T W F N C O A), lower case on the speed
// dome; every stop sends 55, as the up move of "KDT_312" does.
void EncodeKdt312(const PTZArgs& a, PTZPlan& plan) {
    static const char kLetters[] = "UDLRTWFNCOA";  // 101..111
    const DWORD cmd = a.command;
    const bool sd = a.protocol == PTZ_PROTOCOL_KDT_312SD;
    BYTE code;
    if (ActionIndex(cmd) >= 0) {
        code = static_cast<BYTE>(kLetters[ActionIndex(cmd)]);
        if (sd) code = static_cast<BYTE>(code | 0x20);
    } else if (IsStop(cmd)) {
        code = 0x55;
    } else {
        return;
    }
    BYTE f[7] = {0x31, 0x35, code, 0x30, 0, 0, 0};
    if (sd) {
        f[4] = 0x3F;
        f[5] = static_cast<BYTE>(0xE8 + a.address);
    } else {
        f[4] = 0x30;
        f[5] = static_cast<BYTE>(0x30 + a.address);
    }
    f[6] = SumOf(f, 1, 5);
    plan.Add(f, sizeof f);
}

// A0, code, 00, address, data, 0A, sum of bytes 0-5. Moves and lens carry data 01, presets
// the preset number; a stop is code 00 with data 00.
void EncodeVideotrec(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    BYTE code, data = 0x01;
    if (ActionIndex(cmd) >= 0) {
        code = BYTE(0x01 + ActionIndex(cmd));
    } else if (Between(cmd, PTZ_UP_RIGHT, PTZ_DOWN_LEFT)) {
        code = BYTE(0x0C + (cmd - PTZ_UP_RIGHT));
    } else if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL) {
        code = cmd == PTZ_PRESET_SET ? 0x10 : 0x11;
        data = Lo(a.param);
    } else if (Between(cmd, PTZ_AUX1_ON, PTZ_AUX2_OFF)) {
        code = BYTE(0x12 + (cmd - PTZ_AUX1_ON));
    } else if (IsStop(cmd)) {
        code = 0x00;
        data = 0x00;
    } else {
        return;
    }
    BYTE f[7] = {0xA0, code, 0x00, Lo(a.address), data, 0x0A, 0};
    f[6] = SumOf(f, 0, 5);
    plan.Add(f, sizeof f);
}

// AB, address, code, data1, data2, sum of bytes 1-4. Moves carry speed x 255 / 100; a stop is
// its action's code with bit 7 set and no data.
void EncodeAbk(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    const bool stop = IsStop(cmd);
    const DWORD action = stop ? cmd - 100 : cmd;
    const BYTE s = Scale(a.speed, 255);
    BYTE code, d1 = 0, d2 = 0;
    if (Between(action, PTZ_UP, PTZ_RIGHT)) {
        code = BYTE(0x21 + (action - PTZ_UP));
        d1 = s;
    } else if (Between(action, PTZ_UP_RIGHT, PTZ_DOWN_LEFT)) {
        code = BYTE(0x25 + (action - PTZ_UP_RIGHT));
        d1 = d2 = s;
    } else if (Between(action, PTZ_ZOOM_TELE, PTZ_IRIS_OPEN)) {
        code = BYTE(0x31 + (action - PTZ_ZOOM_TELE));
    } else if (action == PTZ_AUTO_SCAN) {
        code = 0x41;
    } else if (!stop && (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL)) {
        code = cmd == PTZ_PRESET_SET ? 0x51 : 0x52;
        d1 = Lo(a.param);
    } else if (!stop && Between(cmd, PTZ_AUX1_ON, PTZ_AUX2_OFF)) {
        code = BYTE(0x61 + (AuxNumber(cmd) - 1));
        if (!AuxOn(cmd)) code |= 0x80;
    } else {
        return;
    }
    if (stop) {
        code |= 0x80;
        d1 = d2 = 0;
    }
    BYTE f[6] = {0xAB, Lo(a.address), code, d1, d2, 0};
    f[5] = SumOf(f, 1, 4);
    plan.Add(f, sizeof f);
}

// E0, address, code, data1, data2, sum of bytes 1-4. Code 18 moves (data1 the direction,
// data2 speed x 255 / 100), 19 zoom, 1A focus, 1B scan, 1C and 1D presets, 1E auxiliaries;
// every stop is 14 with no data.
void EncodeDscp(const PTZArgs& a, PTZPlan& plan) {
    const DWORD cmd = a.command;
    BYTE code, d1 = 0, d2 = 0;
    if (Between(cmd, PTZ_UP, PTZ_RIGHT)) {
        code = 0x18;
        d1 = BYTE(0x02 + (cmd - PTZ_UP));
        d2 = Scale(a.speed, 255);
    } else if (Between(cmd, PTZ_ZOOM_TELE, PTZ_ZOOM_WIDE)) {
        code = 0x19;
        d1 = BYTE(0x01 + (cmd - PTZ_ZOOM_TELE));
    } else if (Between(cmd, PTZ_FOCUS_FAR, PTZ_FOCUS_NEAR)) {
        code = 0x1A;
        d1 = BYTE(0x01 + (cmd - PTZ_FOCUS_FAR));
    } else if (cmd == PTZ_AUTO_SCAN) {
        code = 0x1B;
        d1 = 0x01;
    } else if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL) {
        code = cmd == PTZ_PRESET_SET ? 0x1C : 0x1D;
        d1 = Lo(a.param);
    } else if (Between(cmd, PTZ_AUX1_ON, PTZ_AUX2_OFF)) {
        code = 0x1E;
        d1 = AuxNumber(cmd);
        d2 = AuxOn(cmd) ? 1 : 0;
    } else if (Between(cmd, 201, 208) || cmd == PTZ_AUTO_SCAN_STOP) {
        code = 0x14;
    } else {
        return;
    }
    BYTE f[6] = {0xE0, Lo(a.address), code, d1, d2, 0};
    f[5] = SumOf(f, 1, 4);
    plan.Add(f, sizeof f);
}
