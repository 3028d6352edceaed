#pragma once
// The PTZ commands a capture channel passes on and the serial protocols that carry them.

#include "platform/Win32Types.h"

// A command travels as a u32 with a u32 parameter (a preset number for 1 and 2, else 0).
enum PTZ_COMMAND : DWORD {
    PTZ_PRESET_SET = 1,
    PTZ_PRESET_CALL = 2,
    PTZ_AUX1_ON = 5,  // the PTZ bar's wiper
    PTZ_AUX1_OFF = 6,
    PTZ_AUX2_ON = 7,  // the PTZ bar's light
    PTZ_AUX2_OFF = 8,
    PTZ_AUX3_ON = 9,
    PTZ_AUX3_OFF = 10,
    PTZ_AUX4_ON = 11,
    PTZ_AUX4_OFF = 12,
    PTZ_UP = 101,
    PTZ_DOWN = 102,
    PTZ_LEFT = 103,
    PTZ_RIGHT = 104,
    PTZ_ZOOM_TELE = 105,
    PTZ_ZOOM_WIDE = 106,
    PTZ_FOCUS_FAR = 107,
    PTZ_FOCUS_NEAR = 108,
    PTZ_IRIS_CLOSE = 109,
    PTZ_IRIS_OPEN = 110,
    PTZ_AUTO_SCAN = 111,
    PTZ_UP_RIGHT = 112,
    PTZ_DOWN_RIGHT = 113,
    PTZ_UP_LEFT = 114,
    PTZ_DOWN_LEFT = 115,
    // 201..215 stop the action of 101..115; 211 ends the auto scan.
    PTZ_STOP_BASE = 200,
    PTZ_UP_STOP = 201,
    PTZ_AUTO_SCAN_STOP = 211,
    PTZ_DOWN_LEFT_STOP = 215,
};

// [video_N] ptz_type. The settings page offers 0-2 and 4-43; 3 is never offered but encoded.
enum PTZ_PROTOCOL : DWORD {
    PTZ_PROTOCOL_USB = 0,  // no serial camera: nothing is sent
    PTZ_PROTOCOL_PELCO_PSD = 1,
    PTZ_PROTOCOL_PELCO_DSD = 2,
    PTZ_PROTOCOL_VISCA_PORT = 3,
    PTZ_PROTOCOL_SAMSUNG = 4,
    PTZ_PROTOCOL_V1200 = 5,
    PTZ_PROTOCOL_NEOCAM = 6,
    PTZ_PROTOCOL_ADR8060 = 7,
    PTZ_PROTOCOL_PELCO_P = 8,
    PTZ_PROTOCOL_PELCO_D0 = 9,
    PTZ_PROTOCOL_VICON = 10,
    PTZ_PROTOCOL_YAAN = 11,
    PTZ_PROTOCOL_SANTE = 12,
    PTZ_PROTOCOL_V1200_H = 13,
    PTZ_PROTOCOL_PELCO_P_H = 14,
    PTZ_PROTOCOL_KDT_312 = 15,
    PTZ_PROTOCOL_PELFU = 16,
    PTZ_PROTOCOL_PELCO_D1 = 17,
    PTZ_PROTOCOL_PELCO_D2 = 18,
    PTZ_PROTOCOL_PELCO_D3 = 19,
    PTZ_PROTOCOL_YX = 20,
    PTZ_PROTOCOL_PELCO_P_YX = 21,
    PTZ_PROTOCOL_PELCO_D_JJ = 22,
    PTZ_PROTOCOL_PELCO_P_JJ = 23,
    PTZ_PROTOCOL_YX_V1116 = 24,
    PTZ_PROTOCOL_SYYT = 25,
    PTZ_PROTOCOL_TC8560_700 = 26,
    PTZ_PROTOCOL_PELCO_D_E = 27,
    PTZ_PROTOCOL_B01SD = 28,
    PTZ_PROTOCOL_PELCO_P_E = 29,
    PTZ_PROTOCOL_VIDEOTREC = 30,
    PTZ_PROTOCOL_YAAN_1 = 31,
    PTZ_PROTOCOL_PELCO_D = 32,
    PTZ_PROTOCOL_ABKSD = 33,
    PTZ_PROTOCOL_DSCPSD = 34,
    PTZ_PROTOCOL_KDT_312SD = 35,
    PTZ_PROTOCOL_SAMSUNGSD = 36,
    PTZ_PROTOCOL_V1200_SD = 37,
    PTZ_PROTOCOL_YAAN_1SD = 38,
    PTZ_PROTOCOL_YAANSD = 39,
    PTZ_PROTOCOL_TC615P = 40,
    PTZ_PROTOCOL_PTC_150S = 41,
    PTZ_PROTOCOL_VISCA = 42,
    PTZ_PROTOCOL_VISCA1 = 43,
    PTZ_PROTOCOL_COUNT = 44,
};

// The name the settings page shows for an id ("B01SD " keeps its trailing blank); null for 3
// and for ids outside 0..43.
const char* PTZProtocolName(DWORD protocol);
