#pragma once
// Records of the management-server link: the login packet, the login reply's channel keys
// and the directory records. Wire records are packed and little-endian; their sizes are
// asserted. Texts from the wire are UTF-8 and are stored in ANSI within their fields.

#include <cstdint>

#include "platform/Win32Types.h"

#pragma pack(push, 1)

// Sent raw (no frame header) as the first 52 bytes after the TCP connect.
struct tag_CMS_LOGIN_REQUEST {
    DWORD dwVersion;    // always 1
    DWORD dwLocalIP;    // host-order IPv4 of this host
    WORD wParam1;
    WORD wParam2;
    char szAccount[20];   // ANSI with its terminator
    char szPassword[16];  // as handed in, no terminator
    BYTE byClientType;    // 9 from the login dialog
    BYTE byReserved[3];
};
static_assert(sizeof(tag_CMS_LOGIN_REQUEST) == 52);

// One local media channel's keys (0-6 cameras, 7 the screen).
struct tag_MEDIA_CHANNEL_KEY {
    DWORD dwStreamKey;  // key / 10 is the stream number on the MCU link
    DWORD dwWord1;
    DWORD dwWord2;
};
static_assert(sizeof(tag_MEDIA_CHANNEL_KEY) == 12);

// A user; the 112-byte form of 80001, 80002 and 82003 entries and the stored record.
struct tag_CMS_USER_INFO {
    DWORD dwTerminalID;  // the peer of user-to-user messages; key of the online map
    DWORD dwUserID;      // the account id; key of the all-users map
    DWORD dwGroupID;
    DWORD dwRights;      // bit 0 auto-answer, bit 26 broadcast
    char szAccount[20];
    char szName[60];     // UTF-8 on the wire, ANSI once stored
    DWORD dwIP;          // host-order IPv4
    DWORD dwValue;
    BYTE byUserType;
    BYTE byClientType;
    BYTE byFlag;         // 0/1 in the own record
    BYTE byExtra[2];
    BYTE byPadding[3];
};
static_assert(sizeof(tag_CMS_USER_INFO) == 112);

// The compact 84-byte wire form of a user.
struct tag_CMS_USER_BRIEF {
    DWORD dwTerminalID;
    DWORD dwUserID;
    DWORD dwGroupID;
    DWORD dwRights;
    char szAccount[20];
    char szName[32];  // UTF-8
    DWORD dwIP;
    DWORD dwValue;
    BYTE byUserType;
    BYTE byClientType;
    BYTE byExtra[3];  // the flag and the two bytes after it in the full record
    BYTE byPadding[3];
};
static_assert(sizeof(tag_CMS_USER_BRIEF) == 84);

// One server entry of 80070; wire and store.
struct tag_CMS_SERVER_INFO {
    DWORD dwID;
    char szAddress[4][30];
    char szName[30];  // UTF-8 on the wire, ANSI once stored
    BYTE byReserved[6];
};
static_assert(sizeof(tag_CMS_SERVER_INFO) == 160);

// A talk-group channel of a relay station and a radio terminal in that group.
struct tag_CMS_DEVICE_LINK {
    DWORD dwParentID;
    DWORD dwDeviceID;
};
static_assert(sizeof(tag_CMS_DEVICE_LINK) == 8);

// The status block of a device, opaque here except for two bytes.
constexpr size_t CMS_DEVICE_STATUS_SIZE = 56;
struct tag_CMS_DEVICE_STATUS {
    BYTE data[CMS_DEVICE_STATUS_SIZE];  // byte 48: 1 when created; byte 50: the terminal's
};
static_assert(sizeof(tag_CMS_DEVICE_STATUS) == 56);

#pragma pack(pop)

// Stored records (not on the wire).

struct tag_CMS_GROUP_INFO {
    DWORD dwID;
    DWORD dwParentID;
    DWORD dwCount;  // members
    char szName[128];
};

struct tag_CMS_DEPARTMENT_INFO {
    DWORD dwID;
    DWORD dwParentID;
    DWORD dwCount1;
    DWORD dwCount2;
    char szName[128];
};

// Kinds of device: 2..5 single-channel, 16 and 17 relay stations, 18 a radio terminal.
constexpr BYTE DEVICE_KIND_SINGLE_FIRST = 2;
constexpr BYTE DEVICE_KIND_SINGLE_LAST = 5;

struct tag_CMS_DEVICE_INFO {
    DWORD dwVtduID;  // the relay server that serves the device
    DWORD dwID;
    DWORD dwDepartmentID;
    BYTE byValue1;
    BYTE byKind;
    DWORD dwValue2;
    double dValue1;
    double dValue2;
    DWORD dwValue3;
    BYTE byValue4;
    char szName[128];
    BYTE byOnline;
    BYTE byMeetingMonitor;  // shared into the current meeting
    // Owned by the record; null until the first status answer.
    tag_CMS_DEVICE_STATUS* pStatus;
};

// Kinds of channel: 2 an ordinary channel (also device talk), 11 the meeting monitor stream.
constexpr BYTE CHANNEL_KIND_NORMAL = 2;
constexpr BYTE CHANNEL_KIND_MEETING_MONITOR = 11;

struct tag_CMS_CHANNEL_INFO {
    DWORD dwReserved;  // 0
    DWORD dwID;
    DWORD dwDeviceID;
    DWORD dwChannelNo;
    BYTE byKind;
    BYTE byType;  // 16 a radio talk group
    DWORD dwValue1;
    double dValue1;
    double dValue2;
    DWORD dwValue2;
    BYTE byValue3;
    char szName[60];
    WORD wWindow;    // 0xFFFF at creation; kept by the monitoring layer
    DWORD dwWindowState;
    BYTE byReserved2;  // 0
    BYTE byCallShared;  // shared into the current user call
};
