// Three single-byte writes 10 ms apart: the address, the group, the code.
#include "media/ptz/PTZEncoders.h"

using namespace ptz;

namespace {

constexpr DWORD kPauseMs = 10;
constexpr BYTE kMoves = 0xC0;
constexpr BYTE kLensAux = 0x80;

struct Step {
    BYTE group, code;
};

// Pan, tilt and scan codes in group C0 start at `moveBase` (up, down, left, right, then the
// four diagonals, each two apart) with the scan at `scan`; lens codes in group 80 start at
// `lensBase`, auxiliaries at `auxBase`. A stop is its group with code 00.
struct CodeSet {
    BYTE moveBase, scan, lensBase, auxBase;
    BYTE presetSetGroup, presetCallGroup;
};
constexpr CodeSet kV1200 = {0x70, 0x60, 0x10, 0x20, kLensAux, kLensAux};
constexpr CodeSet kV1200Sd = {0x20, 0x30, 0x40, 0x50, 0xA0, 0xE0};

bool StepOf(const CodeSet& c, bool sd, DWORD cmd, DWORD param, Step* st) {
    if (Between(cmd, PTZ_UP, PTZ_RIGHT)) {
        *st = {kMoves, BYTE(c.moveBase + (cmd - PTZ_UP) * 2)};
    } else if (Between(cmd, PTZ_UP_RIGHT, PTZ_DOWN_LEFT)) {
        *st = {kMoves, BYTE(c.moveBase + 8 + (cmd - PTZ_UP_RIGHT) * 2)};
    } else if (cmd == PTZ_AUTO_SCAN) {
        *st = {kMoves, c.scan};
    } else if (Between(cmd, PTZ_ZOOM_TELE, PTZ_IRIS_OPEN)) {
        *st = {kLensAux, BYTE(c.lensBase + (cmd - PTZ_ZOOM_TELE) * 2)};
    } else if (IsAux(cmd)) {
        *st = {kLensAux, BYTE(c.auxBase + (cmd - PTZ_AUX1_ON))};
    } else if (cmd == PTZ_PRESET_SET || cmd == PTZ_PRESET_CALL) {
        const bool set = cmd == PTZ_PRESET_SET;
        if (sd) {
            // The speed dome's own preset groups carry the number in seven bits.
            *st = {set ? c.presetSetGroup : c.presetCallGroup, BYTE(param & 0x7F)};
        } else {
            *st = {kLensAux, BYTE((set ? 0x40 : 0x60) | (param & 0x1F))};
        }
    } else if (IsStop(cmd)) {
        const DWORD action = cmd - 100;
        const bool lens = Between(action, PTZ_ZOOM_TELE, PTZ_IRIS_OPEN);
        *st = {lens ? kLensAux : kMoves, 0x00};
    } else {
        return false;
    }
    return true;
}

}  // namespace

void EncodeV1200(const PTZArgs& a, PTZPlan& plan) {
    const bool sd = a.protocol == PTZ_PROTOCOL_V1200_SD;
    Step st{};
    if (!StepOf(sd ? kV1200Sd : kV1200, sd, a.command, a.param, &st)) return;
    const BYTE address = Lo(a.address);
    plan.Add(&address, 1);
    plan.Add(&st.group, 1, kPauseMs);
    plan.Add(&st.code, 1, kPauseMs);
}
