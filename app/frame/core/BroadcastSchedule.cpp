/*
 * Turns a server payload into a table of broadcast messages and answers two questions about it:
 * which message is due, and whether one has run out. The parser builds the new table aside and
 * hands it over at the end, so the caller owns it. The clock is passed in as `now`, and no state
 * is kept between calls.
 */
#include "app/frame/core/BroadcastSchedule.h"

#include <cstring>

#include "platform/CodePage.h"

BROADCAST_PARSE_RESULT ParseBroadcastMessages(const BYTE* payload, int32_t len,
                                              std::unique_ptr<tag_CMS_BROADCAST_MESSAGE[]>* table,
                                              int* count) {
    if (payload == nullptr || len < 4) {
        return BROADCAST_PARSE_IGNORED;
    }
    table->reset();
    *count = 0;
    // The count is assembled byte by byte as little-endian, whatever the host's order or the
    // payload's alignment.
    const uint32_t wanted = static_cast<uint32_t>(payload[0]) | (static_cast<uint32_t>(payload[1]) << 8) |
                            (static_cast<uint32_t>(payload[2]) << 16) |
                            (static_cast<uint32_t>(payload[3]) << 24);
    if (wanted < 1 || wanted > BROADCAST_MESSAGE_MAX_COUNT) {
        return BROADCAST_PARSE_CLEARED;
    }
    constexpr size_t kSize = sizeof(tag_CMS_BROADCAST_MESSAGE);
    auto entries = std::make_unique<tag_CMS_BROADCAST_MESSAGE[]>(wanted);
    int taken = 0;
    for (size_t i = 0; i < wanted; ++i) {
        // Record 1 starts at 4 + 276 = 280 and ends at 556, so a 500-byte payload that announces 2
        // records yields 1.
        const size_t offset = 4 + kSize * i;
        if (offset + kSize > static_cast<size_t>(len)) {
            break;
        }
        tag_CMS_BROADCAST_MESSAGE& m = entries[taken];
        memcpy(&m, payload + offset, kSize);
        // The text is UTF-8 on the wire and may fill its field without a terminator.
        char ansi[sizeof(m.Text)];
        // The capacity is one byte less than the field, so after the zero fill below the copied
        // text still ends in a NUL.
        const size_t n = Utf8ToAnsiBytes(reinterpret_cast<const char*>(payload + offset + BROADCAST_MESSAGE_TEXT_OFFSET),
                                         sizeof(m.Text), ansi, sizeof(ansi) - 1);
        memset(m.Text, 0, sizeof(m.Text));
        memcpy(m.Text, ansi, n);
        ++taken;
    }
    *table = std::move(entries);
    *count = taken;
    return BROADCAST_PARSE_LOADED;
}

const tag_CMS_BROADCAST_MESSAGE* FindDueBroadcastMessage(const tag_CMS_BROADCAST_MESSAGE* table,
                                                         int count, int64_t now) {
    if (table == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        const tag_CMS_BROADCAST_MESSAGE& m = table[i];
        if (m.Enabled != 1) {
            continue;
        }
        const int64_t start = DateTimeToTime64(&m.Start);
        const int64_t end = DateTimeToTime64(&m.End);
        // Both limits are inclusive: with start 100 and end 200 the message is due at 100 and at
        // 200, and expired from 201.
        if (start != 0 && start > now) {
            continue;
        }
        if (end != 0 && end < now) {
            continue;
        }
        // Points into the caller's table, so it dangles once a later parse replaces that table.
        return &m;
    }
    return nullptr;
}

bool IsBroadcastMessageExpired(const tag_CMS_BROADCAST_MESSAGE& message, int64_t now) {
    const int64_t end = DateTimeToTime64(&message.End);
    return end != 0 && now > end;
}
