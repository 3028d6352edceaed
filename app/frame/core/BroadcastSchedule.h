#pragma once
// The schedule of broadcast text messages: the server's table of 276-byte records and the
// rule that picks the message the banner shows. Plain functions over the table, so the
// frame's timers and the tests drive them with any clock. Any thread (the frame calls them
// on the UI thread).

#include <cstdint>
#include <memory>

#include "cms/CMSBroadcastRecords.h"

// The table as the server sends it: u32 count, then count records of 276 bytes.
constexpr int BROADCAST_MESSAGE_MAX_COUNT = 99;
constexpr size_t BROADCAST_MESSAGE_TEXT_OFFSET = 20;

// The result of reading a payload.
enum BROADCAST_PARSE_RESULT {
    BROADCAST_PARSE_IGNORED = 0,  // under 4 bytes: the old table stays
    BROADCAST_PARSE_CLEARED = 1,  // count 0 or above 99: the table is emptied
    BROADCAST_PARSE_LOADED = 2,   // `count` records taken (may be 0 when none lies whole)
};

// Reads a payload into a new table. Record i lies at 4 + 276 x i and is taken while it
// lies wholly inside the payload; its text (offset 20, at most 255 bytes, NUL-terminated or
// not) is converted from UTF-8 to the ANSI code page within its field and terminated there.
// `table` and `count` are replaced unless the result is BROADCAST_PARSE_IGNORED.
BROADCAST_PARSE_RESULT ParseBroadcastMessages(const BYTE* payload, int32_t len,
                                              std::unique_ptr<tag_CMS_BROADCAST_MESSAGE[]>* table,
                                              int* count);

// A time of a message is unset when its record converts to 0 (or cannot be converted).
// Due: enabled byte 1, start unset or not later than now, end unset or not earlier than
// now. The first due entry in table order, or null.
const tag_CMS_BROADCAST_MESSAGE* FindDueBroadcastMessage(const tag_CMS_BROADCAST_MESSAGE* table,
                                                         int count, int64_t now);
// The message stops being current: its end is set and now is later than the end.
bool IsBroadcastMessageExpired(const tag_CMS_BROADCAST_MESSAGE& message, int64_t now);
