#pragma once
// The command set of the management-server link and the one table that describes it: each
// command's id, name, direction, the payload-length rule of a received frame and the
// dispatcher's handler. The dispatcher, the fake server of the tests and the fuzz target all
// read this table, so they agree on every id and length.

#include <cstddef>
#include <cstdint>

#include "platform/Win32Types.h"

enum CMS_MSG : DWORD {
    CMS_MSG_KEEPALIVE = 1,
    CMS_MSG_USER_ONLINE = 80001,
    CMS_MSG_USER_INFO = 80002,
    CMS_MSG_USER_OFFLINE = 80003,
    CMS_MSG_LOGIN_ELSEWHERE = 80004,
    CMS_MSG_LOGIN_OK = 80005,
    CMS_MSG_LOGIN_FAILED = 80006,
    CMS_MSG_RIGHTS = 80008,
    CMS_MSG_SERVER_READY = 80009,
    CMS_MSG_VERSION_INFO = 80010,
    CMS_MSG_RELAY = 80011,
    CMS_MSG_VTDU_INFO = 80013,
    CMS_MSG_OPEN_CHANNEL = 80014,
    CMS_MSG_OPEN_CHANNEL_REPLY = 80015,
    CMS_MSG_OPEN_CHANNEL_FAILED = 80016,
    CMS_MSG_CLOSE_CHANNEL = 80017,
    CMS_MSG_80018 = 80018,
    CMS_MSG_SERVER_ADDRESS = 80019,
    CMS_MSG_DEVICE_TALK = 80020,
    CMS_MSG_TALK_REPLY = 80024,
    CMS_MSG_STREAM_ROUTE = 80025,
    CMS_MSG_80029 = 80029,
    CMS_MSG_80030 = 80030,
    CMS_MSG_DEVICE_URL_REQUEST = 80031,
    CMS_MSG_DEVICE_URL_REQUEST_EX = 80032,
    CMS_MSG_DEVICE_URL = 80033,
    CMS_MSG_80035 = 80035,
    CMS_MSG_80044 = 80044,
    CMS_MSG_NODE_REQUEST = 80045,
    CMS_MSG_DEPARTMENT_LIST = 80046,
    CMS_MSG_DEVICE_LIST = 80047,
    CMS_MSG_CHANNEL_LIST = 80048,
    CMS_MSG_80049 = 80049,
    CMS_MSG_DEVICE_LINK_LIST = 80065,
    CMS_MSG_DEVICE_CONTROL = 80066,
    CMS_MSG_VTDU_LIST = 80069,
    CMS_MSG_SERVER_LIST = 80070,
    CMS_MSG_CHAT = 80071,
    CMS_MSG_DEPARTMENT_COUNT_LIST = 80074,
    CMS_MSG_CHANNEL_LIST2 = 80080,
    CMS_MSG_EVENT_TYPES = 80081,
    CMS_MSG_GROUP_COMMAND = 80101,
    CMS_MSG_DEVICE_ONLINE = 81004,
    CMS_MSG_DEVICE_OFFLINE = 81005,
    CMS_MSG_81007 = 81007,
    CMS_MSG_BROADCAST_MESSAGES = 81036,
    CMS_MSG_GROUP_REQUEST = 82001,
    CMS_MSG_GROUP_LIST = 82002,
    CMS_MSG_USER_LIST = 82003,
    CMS_MSG_USER_LIST_END = 82004,
    CMS_MSG_GROUP_COUNT_LIST = 82005,
    CMS_MSG_MEETING_LIST_REQUEST = 83001,
    CMS_MSG_MEETING_LIST = 83002,
};

// Who sends a command.
enum CMS_DIRECTION : uint8_t {
    CMS_DIR_IN = 1,    // server to terminal: dispatched
    CMS_DIR_OUT = 2,   // terminal to server: never dispatched
    CMS_DIR_BOTH = 3,
};

// How the payload length of a received frame is checked. A frame that breaks its rule is
// dropped without notice.
enum CMS_LENGTH_RULE : uint8_t {
    CMS_LEN_ANY = 0,      // any length, 0 included
    CMS_LEN_EXACT,        // one of the lengths given (up to four)
    CMS_LEN_AT_LEAST,     // at least lengths[0]
    CMS_LEN_EXCEPT,       // any length but those given
};

class CCMSSessionMgr;
// A dispatcher handler: (peer of the header, payload, payload length).
typedef void (CCMSSessionMgr::*CMSCommandHandler)(DWORD peer, const BYTE* data, int32_t len);

struct tag_CMS_COMMAND {
    DWORD dwId;
    const char* pszName;
    CMS_DIRECTION direction;
    CMS_LENGTH_RULE rule;
    int32_t lengths[4];  // for CMS_LEN_EXACT / CMS_LEN_EXCEPT: unused slots are -1
    CMSCommandHandler handler;  // null for commands the terminal only sends
};

// Any thread. The whole table in id order, and its number of entries.
const tag_CMS_COMMAND* GetCmsCommandTable(size_t* count);
// Any thread. The entry of a command id, or null.
const tag_CMS_COMMAND* FindCmsCommand(DWORD id);
// Any thread. Whether a received payload of len bytes passes the command's rule.
bool CmsLengthAllowed(const tag_CMS_COMMAND& command, int32_t len);
