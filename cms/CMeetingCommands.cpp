/*
 * Holds the meeting link's table of received commands and answers two questions about it: which
 * entry an id has, and whether a payload length suits that entry. A receiver looks the id up first
 * and then passes the entry it found, with the length, to the length check. The table is constant,
 * so lookups share no changing state and need no lock. Lengths count the payload alone, without
 * the frame header.
 */
#include "cms/CMeetingCommands.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr CMS_LENGTH_RULE ANY = CMS_LEN_ANY;
constexpr CMS_LENGTH_RULE EXACT = CMS_LEN_EXACT;
constexpr CMS_LENGTH_RULE MIN = CMS_LEN_AT_LEAST;

// Entries must stay in ascending id order, because the lookup is a binary search; one out of place
// could make itself or others unfindable. An id that is only sent, such as 83029, has no entry.
const tag_MEETING_COMMAND kCommands[] = {
    {CMS_MSG_MEETING_AV_CHANNEL, "CMS_MSG_MEETING_AV_CHANNEL", EXACT, {68, -1}},
    {CMS_MSG_MEETING_CHANNEL_CONTROL, "CMS_MSG_MEETING_CHANNEL_CONTROL", ANY, {-1, -1}},
    {CMS_MSG_MEETING_H323, "CMS_MSG_MEETING_H323", EXACT, {345, -1}},
    {CMS_MSG_MEETING_STATE, "CMS_MSG_MEETING_STATE", EXACT, {20, -1}},
    {CMS_MSG_MEETING_GROUPS, "CMS_MSG_MEETING_GROUPS", MIN, {4, -1}},
    {CMS_MSG_MEETING_USERS, "CMS_MSG_MEETING_USERS", MIN, {4, -1}},
    {CMS_MSG_MEMBER_JOIN, "CMS_MSG_MEMBER_JOIN", EXACT, {348, -1}},
    {CMS_MSG_MEMBER_LEAVE, "CMS_MSG_MEMBER_LEAVE", ANY, {-1, -1}},
    {CMS_MSG_MEMBER_CHANNELS, "CMS_MSG_MEMBER_CHANNELS", EXACT, {1, -1}},
    {CMS_MSG_MEETING_LAYOUT, "CMS_MSG_MEETING_LAYOUT", EXACT, {8, -1}},
    {CMS_MSG_MAX_SPEAKERS, "CMS_MSG_MAX_SPEAKERS", EXACT, {1, -1}},
    {CMS_MSG_HOSTS_SPEAK, "CMS_MSG_HOSTS_SPEAK", EXACT, {1, -1}},
    {CMS_MSG_ATTENDEES_SPEAK, "CMS_MSG_ATTENDEES_SPEAK", EXACT, {1, -1}},
    {CMS_MSG_MEMBER_SPEAK, "CMS_MSG_MEMBER_SPEAK", EXACT, {6, -1}},
    {CMS_MSG_SOURCE_OPEN, "CMS_MSG_SOURCE_OPEN", EXACT, {9, -1}},
    {CMS_MSG_SOURCE_CLOSE, "CMS_MSG_SOURCE_CLOSE", EXACT, {7, -1}},
    {CMS_MSG_SOURCE_MOVE, "CMS_MSG_SOURCE_MOVE", EXACT, {8, -1}},
    {CMS_MSG_SOURCE_FOCUS, "CMS_MSG_SOURCE_FOCUS", EXACT, {7, -1}},
    {CMS_MSG_FULL_SCREEN, "CMS_MSG_FULL_SCREEN", EXACT, {1, -1}},
    {CMS_MSG_SOURCES_CLEAR, "CMS_MSG_SOURCES_CLEAR", EXACT, {0, -1}},
    {CMS_MSG_REMOTE_SETTINGS_QUERY, "CMS_MSG_REMOTE_SETTINGS_QUERY", EXACT, {2, -1}},
    {CMS_MSG_REMOTE_SETTINGS, "CMS_MSG_REMOTE_SETTINGS", MIN, {3, -1}},
    {CMS_MSG_REMOTE_SETTINGS_SET, "CMS_MSG_REMOTE_SETTINGS_SET", MIN, {3, -1}},
    {CMS_MSG_MEMBER_PERMISSION, "CMS_MSG_MEMBER_PERMISSION", EXACT, {6, -1}},
    {CMS_MSG_MEMBER_KICK, "CMS_MSG_MEMBER_KICK", EXACT, {0, -1}},
    {CMS_MSG_WHITEBOARD_STATE, "CMS_MSG_WHITEBOARD_STATE", EXACT, {2, -1}},
    {CMS_MSG_WHITEBOARD_DATA, "CMS_MSG_WHITEBOARD_DATA", MIN, {1, -1}},
    // op 0: exactly 5, op 1: exactly 6, op 2: at least 10
    {CMS_MSG_REGISTER, "CMS_MSG_REGISTER", MIN, {5, -1}},
    // op 0: exactly 5, op 1: at least 19, op 2: exactly 10
    {CMS_MSG_VOTE, "CMS_MSG_VOTE", MIN, {5, -1}},
    {CMS_MSG_CHANNEL_REQUEST, "CMS_MSG_CHANNEL_REQUEST", EXACT, {9, -1}},
    {CMS_MSG_83030, "CMS_MSG_83030", EXACT, {1, -1}},
};
}  // namespace

// The count pointer may be null when the caller wants only the table. The array is static and must
// not be freed.
const tag_MEETING_COMMAND* GetMeetingCommandTable(size_t* count) {
    if (count) {
        *count = std::size(kCommands);
    }
    return kCommands;
}

const tag_MEETING_COMMAND* FindMeetingCommand(DWORD id) {
    const auto* end = std::end(kCommands);
    // Finds the first entry whose id is not below the one asked for, which may be a later command.
    // For 83001 it lands on 83003, so the equality test below turns that into null.
    const auto* it = std::lower_bound(std::begin(kCommands), end, id,
                                      [](const tag_MEETING_COMMAND& c, DWORD v) { return c.dwId < v; });
    return (it != end && it->dwId == id) ? it : nullptr;
}

bool MeetingLengthAllowed(const tag_MEETING_COMMAND& command, int32_t len) {
    // Must come before the rules: a length of -1 would otherwise match the unused slot of an exact
    // rule.
    if (len < 0) {
        return false;
    }
    switch (command.rule) {
        case CMS_LEN_ANY:
            return true;
        case CMS_LEN_EXACT:
            return len == command.lengths[0] || len == command.lengths[1];
        case CMS_LEN_AT_LEAST:
            // Only a lower bound; the second slot is not read here. Commands with an op byte still
            // need their own check per op after passing this.
            return len >= command.lengths[0];
        default:
            return false;
    }
}
