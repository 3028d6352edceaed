#pragma once
// The event report's rules apart from its dialog, so that tests drive them directly: the
// server's list of event types, the picture path the report is saved and sent under, and the
// upload job built from what the operator entered.
//
// Any thread (no state).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/upload/JpgUploadRecords.h"

// One entry of the server's event-type list (80081).
struct tag_EVENT_TYPE {
    uint32_t id;
    std::string nameAnsi;
};

// The list's payload: u32 count, then count entries {u32 id, u8 n, n bytes of UTF-8 name}.
// Nothing unless the payload is longer than 4 bytes and the count is non-zero. Entries are
// read while a whole one fits in the payload; one with n above 127, or one that would run
// past the end, ends the list (the entries before it stay).
std::vector<tag_EVENT_TYPE> ParseEventTypes(const uint8_t* data, size_t length);

// The snapshot's path with the file name's extension replaced by "jpg": the text after the
// last '.' that follows the last '/'. A file name without one is used unchanged (a dot in a
// folder name, as in ".local", is not an extension).
std::string ChannelEventPicturePath(const std::string& snapshotPath);

// The longest the location and the description are read from their edits, in ANSI bytes.
constexpr size_t CHANNEL_EVENT_TEXT_MAX = 126;
// The event type a report carries when the list offered none.
constexpr uint32_t CHANNEL_EVENT_NO_TYPE = 0xFFFFFFFF;

// What the operator reported.
struct tag_CHANNEL_EVENT_INPUT {
    uint32_t userId = 0;
    uint32_t sourceId = 0;
    uint32_t eventType = CHANNEL_EVENT_NO_TYPE;
    int64_t eventTime = 0;   // seconds since 1970, when the snapshot was taken
    int64_t uploadTime = 0;  // seconds since 1970, now
    std::string locationAnsi;
    std::string descriptionAnsi;
    std::string picturePath;
};

// The zeroed job with every field filled: texts cut to CHANNEL_EVENT_TEXT_MAX ANSI bytes (on a
// whole character, MonitorCutAnsi),
// converted to UTF-8 and cut again on a whole character so that each 128-byte field ends
// with a NUL; the times as local dates. False (and the job zeroed) when the picture path is
// empty or does not fit its field with its terminator.
bool BuildChannelEventJob(const tag_CHANNEL_EVENT_INPUT& in, tag_JPG_UPLOAD_JOB* job);
