#pragma once
// The commands of the meeting-control link (82901-83030) and the length rule of each one the
// link receives. These ids travel only on the meeting link; the management-server link's
// table (CMSCommands.h) has its own dispatcher and never sees them. The link's dispatcher,
// the fake meeting server and the tests read this one table.

#include <cstddef>

#include "cms/CMSCommands.h"

enum MEETING_MSG : DWORD {
    CMS_MSG_MEETING_AV_CHANNEL = 82901,
    CMS_MSG_MEETING_CHANNEL_CONTROL = 82902,
    CMS_MSG_MEETING_H323 = 82903,
    CMS_MSG_MEETING_STATE = 83000,
    CMS_MSG_MEETING_GROUPS = 83003,
    CMS_MSG_MEETING_USERS = 83004,
    CMS_MSG_MEMBER_JOIN = 83005,
    CMS_MSG_MEMBER_LEAVE = 83006,
    CMS_MSG_MEMBER_CHANNELS = 83007,
    CMS_MSG_MEETING_LAYOUT = 83008,
    CMS_MSG_MAX_SPEAKERS = 83009,
    CMS_MSG_HOSTS_SPEAK = 83010,
    CMS_MSG_ATTENDEES_SPEAK = 83011,
    CMS_MSG_MEMBER_SPEAK = 83012,
    CMS_MSG_SOURCE_OPEN = 83013,
    CMS_MSG_SOURCE_CLOSE = 83014,
    CMS_MSG_SOURCE_MOVE = 83015,
    CMS_MSG_SOURCE_FOCUS = 83016,
    CMS_MSG_FULL_SCREEN = 83017,
    CMS_MSG_SOURCES_CLEAR = 83018,
    CMS_MSG_REMOTE_SETTINGS_QUERY = 83019,
    CMS_MSG_REMOTE_SETTINGS = 83020,
    CMS_MSG_REMOTE_SETTINGS_SET = 83021,
    CMS_MSG_MEMBER_PERMISSION = 83022,
    CMS_MSG_MEMBER_KICK = 83023,
    CMS_MSG_WHITEBOARD_STATE = 83024,
    CMS_MSG_WHITEBOARD_DATA = 83025,
    CMS_MSG_REGISTER = 83026,
    CMS_MSG_VOTE = 83027,
    CMS_MSG_CHANNEL_REQUEST = 83028,
    CMS_MSG_REMOTE_RECORD = 83029,  // sent only
    CMS_MSG_83030 = 83030,
};

// One received command: its id, name and length rule (the rules of CMSCommands.h). The
// roll-call and vote commands have a rule per op byte; the table gives the shortest frame.
struct tag_MEETING_COMMAND {
    DWORD dwId;
    const char* pszName;
    CMS_LENGTH_RULE rule;
    int32_t lengths[2];  // for CMS_LEN_EXACT: unused slot -1
};

// Any thread. The received commands in id order, and their number.
const tag_MEETING_COMMAND* GetMeetingCommandTable(size_t* count);
// Any thread. The entry of a received command, or null (sent-only and unknown ids).
const tag_MEETING_COMMAND* FindMeetingCommand(DWORD id);
// Any thread. Whether a payload of len bytes passes the command's rule.
bool MeetingLengthAllowed(const tag_MEETING_COMMAND& command, int32_t len);
