#pragma once
// The protocol encoders behind PTZEncodeCommand, and the byte helpers they share. Internal
// to media/ptz.

#include <cstddef>

#include "media/ptz/PTZFrame.h"
#include "media/ptz/PTZTypes.h"

struct PTZArgs {
    DWORD protocol;
    DWORD address;
    BYTE speed;  // 0..100: higher speeds are taken as 100 before any encoder sees them
    DWORD command;
    DWORD param;
};

// Pelco-D framing: ids 2, 9, 17, 18, 19, 22, 27, 32.
void EncodePelcoD(const PTZArgs& a, PTZPlan& plan);
// Pelco-P framing: ids 1, 8, 14, 21, 23, 28, 29, 40.
void EncodePelcoP(const PTZArgs& a, PTZPlan& plan);
// VISCA packets: ids 3, 41, 42, 43.
void EncodeVisca(const PTZArgs& a, PTZPlan& plan);
// The A0 01 address frames with a complement sum: ids 4, 12, 36.
void EncodeSamsung(const PTZArgs& a, PTZPlan& plan);
// Three single-byte writes: ids 5 and 13 (one encoder), 37.
void EncodeV1200(const PTZArgs& a, PTZPlan& plan);
// The 16-byte FF FF FF FF frames: ids 6, 20, 24, 25 (one encoder), 11, 16.
void EncodeNeocam(const PTZArgs& a, PTZPlan& plan);
// The 16-byte frames of 10 and 26.
void EncodeVicon(const PTZArgs& a, PTZPlan& plan);
void EncodeTc8560(const PTZArgs& a, PTZPlan& plan);
// Short frames with an additive check: 7, 15, 30, 33, 34, 35.
void EncodeAdr8060(const PTZArgs& a, PTZPlan& plan);
void EncodeKdt312(const PTZArgs& a, PTZPlan& plan);
void EncodeVideotrec(const PTZArgs& a, PTZPlan& plan);
void EncodeAbk(const PTZArgs& a, PTZPlan& plan);
void EncodeDscp(const PTZArgs& a, PTZPlan& plan);
// The 02-framed family: 31, 38, 39.
void EncodeYaan(const PTZArgs& a, PTZPlan& plan);

namespace ptz {

inline BYTE Lo(DWORD v) { return static_cast<BYTE>(v & 0xFF); }
// speed x num / 100 in integers (speed is at most 100).
inline BYTE Scale(BYTE speed, unsigned num) { return static_cast<BYTE>(speed * num / 100u); }
// Sum mod 256 of bytes first..last, both included.
BYTE SumOf(const BYTE* b, size_t first, size_t last);
// XOR of bytes first..last, both included.
BYTE XorOf(const BYTE* b, size_t first, size_t last);
inline bool Between(DWORD v, DWORD lo, DWORD hi) { return v >= lo && v <= hi; }
// 201..215: the stop of 101..115.
inline bool IsStop(DWORD cmd) { return cmd >= PTZ_UP_STOP && cmd <= PTZ_DOWN_LEFT_STOP; }
inline bool IsAux(DWORD cmd) { return cmd >= PTZ_AUX1_ON && cmd <= PTZ_AUX4_OFF; }
// Aux number 1..4 of 5..12, and whether it switches on.
inline BYTE AuxNumber(DWORD cmd) { return static_cast<BYTE>((cmd - PTZ_AUX1_ON) / 2 + 1); }
inline bool AuxOn(DWORD cmd) { return (cmd - PTZ_AUX1_ON) % 2 == 0; }

// cmd1 cmd2 data1 data2 of the Pelco-D and Pelco-P frames.
struct PelcoBody {
    BYTE cmd1, cmd2, data1, data2;
};
// The rows both Pelco sets share: presets (n mod 256), the four moves at speed s, the
// auxiliaries. False for the other commands.
bool PelcoSharedBody(DWORD cmd, DWORD param, BYTE s, PelcoBody* b);

}  // namespace ptz
