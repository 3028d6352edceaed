/*
 * Turns one PTZ command into the serial writes that carry it. PTZEncodeCommand looks the protocol
 * id up in a constant table, settles line settings and speed range, and hands the plan to that
 * row's encoder, which appends its frames through PTZPlan::Add. The checksum helpers and the
 * shared Pelco rows serve those encoders. Nothing here keeps state between calls.
 */
#include "media/ptz/PTZFrame.h"

#include <cstring>

#include "media/ptz/PTZEncoders.h"

namespace {

typedef void (*Encoder)(const PTZArgs&, PTZPlan&);

struct Member {
    const char* name;  // null: not offered by the settings page
    Encoder encode;    // null: nothing is sent
};

// Indexed by PTZ_PROTOCOL id. 5 and 13 share their encoder, and so do 6, 20, 24 and 25.
const Member kMembers[PTZ_PROTOCOL_COUNT] = {
    {"USB", nullptr},
    {"PELCO_PSD", EncodePelcoP},
    {"PELCO_DSD", EncodePelcoD},
    {nullptr, EncodeVisca},
    {"SAMSUNG", EncodeSamsung},
    {"V1200", EncodeV1200},
    {"NEOCAM", EncodeNeocam},
    {"ADR8060", EncodeAdr8060},
    {"PELCO_P", EncodePelcoP},
    {"PELCO_D0", EncodePelcoD},
    {"VICON", EncodeVicon},
    {"YAAN", EncodeNeocam},
    {"SANTE", EncodeSamsung},
    {"V1200_H", EncodeV1200},
    {"PELCO_P_H", EncodePelcoP},
    {"KDT_312", EncodeKdt312},
    {"PELFU", EncodeNeocam},
    {"PELCO_D1", EncodePelcoD},
    {"PELCO_D2", EncodePelcoD},
    {"PELCO_D3", EncodePelcoD},
    {"YX", EncodeNeocam},
    {"PELCO_P_YX", EncodePelcoP},
    {"PELCO_D_JJ", EncodePelcoD},
    {"PELCO_P_JJ", EncodePelcoP},
    {"YX_V1116", EncodeNeocam},
    {"SYYT", EncodeNeocam},
    {"TC8560_700", EncodeTc8560},
    {"PELCO_D_E", EncodePelcoD},
    {"B01SD ", EncodePelcoP},
    {"PELCO_P_E", EncodePelcoP},
    {"VIDEOTREC", EncodeVideotrec},
    {"YAAN_1", EncodeYaan},
    {"PELCO_D", EncodePelcoD},
    {"ABKSD", EncodeAbk},
    {"DSCPSD", EncodeDscp},
    {"KDT_312SD", EncodeKdt312},
    {"SAMSUNGSD", EncodeSamsung},
    {"V1200_SD", EncodeV1200},
    {"YAAN_1SD", EncodeYaan},
    {"YAANSD", EncodeYaan},
    {"TC615P", EncodePelcoP},
    {"PTC_150S", EncodeVisca},
    {"VISCA", EncodeVisca},
    {"VISCA1", EncodeVisca},
};

}  // namespace

// Copies the bytes, so an encoder may pass a local buffer. A fifth write or a 17-byte frame is
// refused before count moves, which keeps count equal to the number of complete writes.
bool PTZPlan::Add(const BYTE* data, size_t length, DWORD pauseBeforeMs) {
    if (count >= kMaxWrites || length > PTZWrite::kMaxBytes) return false;
    PTZWrite& w = writes[count++];
    std::memcpy(w.data, data, length);
    w.length = length;
    w.dwPauseBeforeMs = pauseBeforeMs;
    return true;
}

// A null name does not mean that nothing is sent: id 3 has an encoder but no name, while id 0 has
// a name but no encoder.
const char* PTZProtocolName(DWORD protocol) {
    return protocol < PTZ_PROTOCOL_COUNT ? kMembers[protocol].name : nullptr;
}

PTZPlan PTZEncodeCommand(DWORD protocol, DWORD baud, DWORD address, BYTE speed, DWORD command,
                         DWORD param) {
    PTZPlan plan;
    plan.line.dwBaudRate = baud;
    // The range test has to come first because it guards the table index. The plan returned here
    // already holds the baud rate, so callers must test count.
    if (protocol >= PTZ_PROTOCOL_COUNT || !kMembers[protocol].encode) return plan;
    // Every member passes 8 data bits, one stop bit and no parity; 4 and 36 pass 0 for the
    // stop code and the parity, which give the same line. 3 keeps the port's parity.
    if (protocol == PTZ_PROTOCOL_SAMSUNG || protocol == PTZ_PROTOCOL_SAMSUNGSD) {
        plan.line.byStopCode = 0;
        plan.line.cParity = 0;
    }
    plan.line.bKeepParity = protocol == PTZ_PROTOCOL_VISCA_PORT;
    // A subscriber's speed byte can be anything up to 255; the scalings assume 0..100.
    PTZArgs args{protocol, address, speed > 100 ? BYTE{100} : speed, command, param};
    // Several ids share one encoder, which tells its members apart by args.protocol.
    kMembers[protocol].encode(args, plan);
    return plan;
}

namespace ptz {

// For the Pelco-D frame FF 01 00 08 00 3F, bytes 1 to 5 give 01 + 08 + 3F = 48.
BYTE SumOf(const BYTE* b, size_t first, size_t last) {
    unsigned s = 0;
    for (size_t i = first; i <= last; ++i) s += b[i];
    return static_cast<BYTE>(s & 0xFF);
}

BYTE XorOf(const BYTE* b, size_t first, size_t last) {
    BYTE x = 0;
    for (size_t i = first; i <= last; ++i) x ^= b[i];
    return x;
}

// Writes *b only when it returns true, so a caller can go on to its own table after false. The
// speed goes into data1 for left and right, data2 for up and down; preset 300 is sent as 44.
bool PelcoSharedBody(DWORD cmd, DWORD param, BYTE s, PelcoBody* b) {
    const BYTE n = Lo(param);
    switch (cmd) {
        case PTZ_PRESET_SET: *b = {0x00, 0x03, 0x00, n}; return true;
        case PTZ_PRESET_CALL: *b = {0x00, 0x07, 0x00, n}; return true;
        case PTZ_UP: *b = {0x00, 0x08, 0x00, s}; return true;
        case PTZ_DOWN: *b = {0x00, 0x10, 0x00, s}; return true;
        case PTZ_LEFT: *b = {0x00, 0x04, s, 0x00}; return true;
        case PTZ_RIGHT: *b = {0x00, 0x02, s, 0x00}; return true;
        default: break;
    }
    // Command 8, for example, is auxiliary 2 switched off: (8 - 5) / 2 + 1 = 2 and the remainder
    // is odd, giving 00 0B 00 02.
    if (!IsAux(cmd)) return false;
    *b = {0x00, BYTE(AuxOn(cmd) ? 0x09 : 0x0B), 0x00, AuxNumber(cmd)};
    return true;
}

}  // namespace ptz
