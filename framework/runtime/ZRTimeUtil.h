#pragma once
// Local date and time in the 8-byte record that travels in meeting records, broadcast
// messages and picture uploads, and its text form. SleepMs (platform/Tick.h) is the sleep
// of every polling loop.

#include <cstddef>
#include <cstdint>

#include "platform/Tick.h"

#pragma pack(push, 1)
struct tag_DATE_TIME {
    uint16_t year;    // full year (2019)
    uint8_t month;    // 1..12
    uint8_t day;      // 1..31
    uint8_t hour;     // 0..23
    uint8_t minute;   // 0..59
    uint8_t second;   // 0..59
    uint8_t weekday;  // 0 = Sunday
};
#pragma pack(pop)
static_assert(sizeof(tag_DATE_TIME) == 8);

// All three use the local time zone (TZ) and may be called from any thread.

// "%d-%02d-%02d %02d:%02d:%02d" of the local time of `time` (seconds since 1970; 0 means
// now) into out (cut to outSize - 1 bytes, terminated). False when the time cannot be
// converted (out then holds "").
bool FormatDateTime(char* out, size_t outSize, int64_t time);
// The local time of `time` (0 means now) into the record. False when it cannot be
// converted (the record is then zeroed).
bool Time64ToDateTime(tag_DATE_TIME* out, int64_t time);
// Seconds since 1970 of the local time in the record; the weekday is ignored and daylight
// saving is decided by the C library. 0 for a null record or one whose fields are out of
// range (month 0 or 13, hour 24 ...), so an unset all-zero record gives 0.
int64_t DateTimeToTime64(const tag_DATE_TIME* dt);
