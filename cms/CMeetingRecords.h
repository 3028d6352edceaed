#pragma once
// The records of the meeting-control link: the room login request and reply, the room record
// of meeting lists and invitations, members with their channels, the meeting-wide state
// block, the MCU's two AV channels, groups, users and channel requests; the window messages
// and the time limits of the link. Packed, little-endian; IPv4 numbers are host-order values.

#include <cstddef>
#include <vector>

#include "cms/CMSRecords.h"
#include "cms/CVideoWindowsLayout.h"
#include "framework/runtime/ZRTimeUtil.h"
#include "platform/Messages.h"
#include "platform/Win32Types.h"

// Posted by the meeting link to its notify window (the main window's numbers).
constexpr UINT WM_MEETING_DATA = WM_USER + 4;   // (0, 0): frames wait in the receive queue
constexpr UINT WM_MEETING_STATE = WM_USER + 5;  // (1, state) a new state; (0, code) a failure

// wParam of WM_MEETING_STATE.
constexpr WPARAM MEETING_NOTIFY_CODE = 0;
constexpr WPARAM MEETING_NOTIFY_STATE = 1;

enum MEETING_LINK_STATE : int32_t {
    MEETING_STATE_IDLE = 0,
    MEETING_STATE_LOGGING_IN = 1,
    MEETING_STATE_IN_ROOM = 2,
};

// Codes posted as (0, code); any other non-zero code is the server's result byte.
enum MEETING_LOGIN_CODE : int32_t {
    MEETING_LOGIN_OK = 0,
    MEETING_LINK_LOST = 18,           // the link was lost while in the room
    MEETING_LOGIN_NO_CONNECT = 20,    // none of the addresses could be connected
    MEETING_LOGIN_NO_ADDRESS = 102,   // the first server address is 0
    MEETING_LOGIN_NO_PORT = 103,
    MEETING_LOGIN_BLOCK_SHORT = 105,  // the 264-byte login block was not sent whole
    MEETING_LOGIN_NO_RESULT = 106,    // the result byte was not received
    MEETING_LOGIN_NO_REPLY = 107,     // the 44-byte reply was not received
    MEETING_LOGIN_NO_NAME = 108,      // the room name was not received
    MEETING_LOGIN_STOPPED = 109,      // the link was stopped while connecting
    MEETING_LOGIN_PREFIX_SHORT = 110, // the 4-byte prefix was not sent whole
};

// The role byte of a member.
enum MEETING_USER_TYPE : BYTE {
    MEETING_USER_CONTROLLER = 3,
    MEETING_USER_HOST = 4,
    MEETING_USER_ATTENDEE = 5,
    MEETING_USER_AUDITOR = 6,
};

enum MEETING_SOURCE_KIND : BYTE {
    SOURCE_MEMBER = 0,          // id = MemberID, channel 0-7
    SOURCE_DEVICE_CHANNEL = 1,  // id = device channel id
    SOURCE_WHITEBOARD = 2,
    SOURCE_AV_CHANNEL = 3,      // channel = AV channel index 0-1
    SOURCE_H323_ENDPOINT = 4,   // id = endpoint id, channel 0-4
};

// Kind byte of the member-permission command; each sets one bit of the member's permissions.
enum MEETING_PERMISSION : BYTE {
    PERMIT_PTZ = 0,              // bit 0
    PERMIT_RECORD = 1,           // bit 4
    PERMIT_SNAPSHOT = 2,         // bit 3
    REMOTE_MUTE = 3,             // bit 5
    PERMIT_DESKTOP_CONTROL = 4,  // bit 6
};

enum MEETING_H323_OP : BYTE {
    H323_OP_ENDPOINT_INFO = 1,
    H323_OP_LIST = 2,
    H323_OP_ADD = 3,
    H323_OP_MODIFY = 4,
    H323_OP_DELETE = 5,
    H323_OP_CALL = 6,
    H323_OP_HANGUP = 7,
    H323_OP_USER_INPUT = 8,
    H323_OP_ENDPOINT_STATE = 9,
    H323_OP_DUAL_STREAM = 10,
};

// Op byte of the roll-call and vote commands.
enum MEETING_REGISTER_OP : BYTE { REGISTER_OP_STOP = 0, REGISTER_OP_START = 1, REGISTER_OP_REPLY = 2 };
enum MEETING_VOTE_OP : BYTE { VOTE_OP_STOP = 0, VOTE_OP_START = 1, VOTE_OP_ANSWER = 2 };

enum MEETING_INVITE_REPLY : BYTE {
    MEETING_INVITE_ACCEPT = 0,
    MEETING_INVITE_REJECT = 1,
    MEETING_INVITE_IN_MEETING = 2,  // the invited terminal is already in a room
    MEETING_INVITE_IN_CALL = 3,
};

constexpr int MEETING_MEMBER_CHANNELS = 8;
constexpr int MEETING_AV_CHANNELS = 2;
constexpr DWORD MEETING_LOGIN_PREFIX = 0x00001020;
constexpr WORD MEETING_DEFAULT_MCU_PORT = 9915;
constexpr WORD MEETING_RELAY_PORT = 9906;
constexpr size_t MEETING_NAME_SIZE = 60;
constexpr size_t MEETING_TEXT_MAX_UTF8 = 250;  // vote titles and roll-call answers

// Time limits of the meeting link. The defaults are the system's; tests pass shorter ones.
struct tag_MEETING_LINK_TIMING {
    DWORD dwRetryMs = 6000;          // pause before the next login attempt
    DWORD dwConnectMs = 3000;        // direct connect of one address (whole seconds, at least 1)
    DWORD dwProxyConnectMs = 10000;  // connect through the proxy
    DWORD dwKeepAliveMs = 10000;
    DWORD dwSilenceMs = 60000;       // the link is lost after more than this without a frame
    DWORD dwReadWaitMs = 60000;      // one header or payload read in the room
};

#pragma pack(push, 1)

// The relay address of the login request and of a member record.
struct tag_MEETING_RELAY_ADDRESS {
    DWORD ID;
    char Address[4][30];
    WORD Port;
    BYTE Reserved[2];
};
static_assert(sizeof(tag_MEETING_RELAY_ADDRESS) == 128);

struct tag_MEETING_LOGIN_REQUEST {
    DWORD Version;  // always 1
    DWORD UserID;
    DWORD RoomID;
    DWORD LocalIP;
    tag_MEDIA_CHANNEL_KEY Keys[8];
    tag_MEETING_RELAY_ADDRESS Relay;
    WORD Param1;
    WORD Param2;
    char Password[16];  // at most 15 characters and the terminator
    BYTE ClientType;
    BYTE VideoChannelCount;
    BYTE Role;
    BYTE Reserved;
};
static_assert(sizeof(tag_MEETING_LOGIN_REQUEST) == 264);
static_assert(offsetof(tag_MEETING_LOGIN_REQUEST, Relay) == 112);
static_assert(offsetof(tag_MEETING_LOGIN_REQUEST, Password) == 244);

struct tag_MEETING_LOGIN_REPLY {
    DWORD MemberID;
    BYTE Unread1[8];
    DWORD Value12;      // copied into the own member record
    tag_VIDEO_WINDOWS_LAYOUT Layout;  // the meeting screen's layout; replaced by the layout command
    BYTE Unread2[10];
    WORD McuPort;
    BYTE Unread3[4];
    BYTE Value40;       // copied into the own member record
    BYTE Unread4;
    BYTE NameLength;    // at most 60 bytes of it are read
    BYTE Unread5;
};
static_assert(sizeof(tag_MEETING_LOGIN_REPLY) == 44);
static_assert(offsetof(tag_MEETING_LOGIN_REPLY, McuPort) == 34);

struct tag_MEETING_ROOM_INFO {
    DWORD RoomID;
    char RoomName[60];
    char McuName[60];
    char HostName[32];
    DWORD ServerIP[4];
    WORD Port;          // the meeting-control port
    WORD Value174;
    tag_DATE_TIME Created;
    WORD MaxUsers;
    WORD UserCount;
    WORD OwnUserType;   // its low byte is the role used for the login
    BYTE RoomType;
    BYTE HasPassword;
    BYTE Unread[8];
};
static_assert(sizeof(tag_MEETING_ROOM_INFO) == 200);
static_assert(offsetof(tag_MEETING_ROOM_INFO, OwnUserType) == 188);

// The older 188-byte room record some servers still send in meeting lists: the same as the
// 200-byte one up to the server addresses, then the later fields packed without the port.
struct tag_MEETING_ROOM_INFO_OLD {
    DWORD RoomID;
    char RoomName[60];
    char McuName[60];
    char HostName[32];
    DWORD ServerIP[4];
    tag_DATE_TIME Created;
    WORD MaxUsers;
    WORD UserCount;
    WORD OwnUserType;
    BYTE RoomType;
    BYTE HasPassword;
};
static_assert(sizeof(tag_MEETING_ROOM_INFO_OLD) == 188);
static_assert(offsetof(tag_MEETING_ROOM_INFO_OLD, Created) == 172);
static_assert(offsetof(tag_MEETING_ROOM_INFO_OLD, RoomType) == 186);

// The room type byte (tag_MEETING_ROOM_INFO::RoomType); any value not listed is an ordinary
// meeting.
enum MEETING_ROOM_TYPE : BYTE {
    MEETING_ROOM_ORDINARY = 0,
    MEETING_ROOM_CLASS = 1,
    MEETING_ROOM_HZ = 2,
    MEETING_ROOM_SX = 3,
};

struct tag_MEETING_MEMBER_CHANNEL {
    tag_MEDIA_CHANNEL_KEY Key;
    BYTE Value12;
    BYTE Screen;
    BYTE Window;
    BYTE VideoOn;
    BYTE AudioOn;  // speaking allowed
    BYTE Mode;
    BYTE Mode2;
    BYTE Value19;
    BYTE Focused;
    BYTE Reserved[3];
};
static_assert(sizeof(tag_MEETING_MEMBER_CHANNEL) == 24);

struct tag_MEETING_MEMBER_INFO {
    DWORD UserID;
    DWORD MemberID;
    DWORD IP;
    DWORD Value12;
    WORD Param1;
    WORD Param2;
    tag_MEETING_RELAY_ADDRESS Relay;
    tag_MEETING_MEMBER_CHANNEL Channels[MEETING_MEMBER_CHANNELS];
    int8_t ChannelCount;  // 0..8
    BYTE UserType;        // MEETING_USER_TYPE
    BYTE Value342;
    BYTE ClientType;
    BYTE Value344;
    BYTE Permissions;     // bit 0 PTZ, 3 snapshots, 4 recording, 5 remotely muted, 6 desktop
    BYTE Unread[2];
};
static_assert(sizeof(tag_MEETING_MEMBER_INFO) == 348);
static_assert(offsetof(tag_MEETING_MEMBER_INFO, ChannelCount) == 340);

struct tag_MEETING_STATE {
    tag_VIDEO_WINDOWS_LAYOUT Layout;
    BYTE AllHostsSpeak;
    BYTE AllAttendeesSpeak;
    BYTE MaxSpeakers;
    BYTE FullScreen;
    BYTE AllMuted;
    BYTE WhiteboardOpen;
    BYTE Value14;
    BYTE WhiteboardWindow;
    BYTE WhiteboardFocused;
    BYTE RegisterRunning;
    BYTE VoteRunning;
    BYTE Value19;
};
static_assert(sizeof(tag_MEETING_STATE) == 20);

struct tag_MEETING_AV_CHANNEL {
    DWORD Value0;
    DWORD Value4;
    char Name[44];  // the terminal keeps at most 31 characters
    BYTE Index;     // 0 or 1
    BYTE VideoOn;
    BYTE AudioOn;
    BYTE Mode;
    BYTE Mode2;
    BYTE Screen;
    BYTE Window;
    BYTE Focused;
    // The channel's speaker and its channel-wide mute, kept by the meeting channel manager
    // from the controlled side's answers.
    DWORD SpeakerId;     // member, device channel or endpoint id; 0 none
    BYTE SpeakerChannel;
    BYTE SpeakerKind;    // 0 member camera, 1 device channel, 4 H.323 endpoint
    BYTE Muted;
    BYTE Reserved67;
};
static_assert(sizeof(tag_MEETING_AV_CHANNEL) == 68);
static_assert(offsetof(tag_MEETING_AV_CHANNEL, Index) == 52);
static_assert(offsetof(tag_MEETING_AV_CHANNEL, SpeakerId) == 60);
static_assert(offsetof(tag_MEETING_AV_CHANNEL, SpeakerChannel) == 64);
static_assert(offsetof(tag_MEETING_AV_CHANNEL, SpeakerKind) == 65);
static_assert(offsetof(tag_MEETING_AV_CHANNEL, Muted) == 66);

struct tag_MEETING_GROUP_INFO {
    DWORD GroupID;
    DWORD ParentID;
    char Name[128];
};

struct tag_MEETING_USER_INFO {
    DWORD GroupID;
    DWORD UserID;
    char Name[32];  // ANSI, at most 31 characters
    DWORD ValueA;
    BYTE ValueB;
    BYTE Reserved[3];
};

struct tag_MEETING_CHANNEL_REQUEST {
    DWORD RequesterID;
    BYTE Kind;
    BYTE Channel;
    BYTE Reserved[2];
};
static_assert(sizeof(tag_MEETING_CHANNEL_REQUEST) == 8);

#pragma pack(pop)

// The language key naming a room type ("room_type_class", "room_type_hz", "room_type_sx",
// else "room_type_meeting").
const char* MeetingRoomTypeText(BYTE roomType);

// The port an old room record stands for: the meeting-control server's usual port.
constexpr WORD MEETING_OLD_ROOM_PORT = 9902;
constexpr size_t MEETING_ROOM_OLD_SIZE = 188;
constexpr size_t MEETING_ROOM_SIZE = 200;

// Widens an old 188-byte room record into the 200-byte form: bytes 0-171 as they are, port
// 9902 at 172, zero at 174, the creation time, the three counts, the room type and the
// password flag at their new places, zero at 192-199.
void WidenMeetingRoom(const BYTE* old188, BYTE* out200);

// A meeting list payload {u32 server, u32 n, n rooms} in the 200-byte form, whichever form the
// server sent: the old form when n > 0 and the rooms' bytes are an exact multiple of n x 188.
// Only whole records are kept (n is lowered to their number); a payload shorter than its two
// words comes back as it is.
std::vector<BYTE> NormalizeMeetingList(const BYTE* data, size_t len);

// The name of the room last logged into, ANSI; "meeting" until a room login fills it.
// UI thread only (the link's threads hand the name over through the UI thread).
extern char g_szMeetingName[MEETING_NAME_SIZE];
