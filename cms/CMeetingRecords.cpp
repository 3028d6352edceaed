/*
 * Turns room data into the single form the rest of the program handles: a room type byte becomes a
 * language key, and meeting lists in the older record size are rewritten in the newer one. The
 * list conversion picks the form from the byte count and widens the records one by one.
 */
#include "cms/CMeetingRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

const char* MeetingRoomTypeText(BYTE roomType) {
    switch (roomType) {
        case MEETING_ROOM_CLASS:
            return "room_type_class";
        case MEETING_ROOM_HZ:
            return "room_type_hz";
        case MEETING_ROOM_SX:
            return "room_type_sx";
        default:
            return "room_type_meeting";
    }
}

void WidenMeetingRoom(const BYTE* old188, BYTE* out200) {
    memcpy(out200, old188, 172);
    PutU16LE(out200 + 172, MEETING_OLD_ROOM_PORT);
    PutU16LE(out200 + 174, 0);
    memcpy(out200 + 176, old188 + 172, 16);  // creation time, three counts, type, password
    memset(out200 + 192, 0, 8);
}

std::vector<BYTE> NormalizeMeetingList(const BYTE* data, size_t len) {
    if (len < 8) {
        return std::vector<BYTE>(data, data + len);
    }
    const size_t n = GetU32LE(data + 4);
    const size_t body = len - 8;
    // size_t holds n x 188 for every u32 n.
    const bool old = n > 0 && body % (n * MEETING_ROOM_OLD_SIZE) == 0;
    const size_t in = old ? MEETING_ROOM_OLD_SIZE : MEETING_ROOM_SIZE;
    // Limits the count to records really received, so a large n cannot inflate the allocation.
    const size_t whole = std::min(n, body / in);
    std::vector<BYTE> out(8 + whole * MEETING_ROOM_SIZE);
    memcpy(out.data(), data, 4);
    PutU32LE(out.data() + 4, static_cast<uint32_t>(whole));
    for (size_t i = 0; i < whole; ++i) {
        const BYTE* room = data + 8 + i * in;
        BYTE* dst = out.data() + 8 + i * MEETING_ROOM_SIZE;
        if (old) {
            WidenMeetingRoom(room, dst);
        } else {
            memcpy(dst, room, MEETING_ROOM_SIZE);
        }
    }
    return out;
}
