#pragma once
// Broadcast message tables written byte by byte at the record's explicit offsets: u32 count,
// then 276-byte records {u32 value, 8-byte start, 8-byte end, 255-byte text, u8 enabled}.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace broadcastfixture {

constexpr size_t kRecord = 276;

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The 8-byte date record of a local time at `at`; nothing for time 0 (unset).
inline void PutTime(std::vector<uint8_t>& b, size_t at, int64_t t) {
    if (t == 0) {
        return;
    }
    const time_t tt = static_cast<time_t>(t);
    struct tm lt;
    localtime_r(&tt, &lt);
    const int year = lt.tm_year + 1900;
    b[at + 0] = static_cast<uint8_t>(year & 0xFF);
    b[at + 1] = static_cast<uint8_t>(year >> 8);
    b[at + 2] = static_cast<uint8_t>(lt.tm_mon + 1);
    b[at + 3] = static_cast<uint8_t>(lt.tm_mday);
    b[at + 4] = static_cast<uint8_t>(lt.tm_hour);
    b[at + 5] = static_cast<uint8_t>(lt.tm_min);
    b[at + 6] = static_cast<uint8_t>(lt.tm_sec);
    b[at + 7] = static_cast<uint8_t>(lt.tm_wday);
}

struct Rec {
    std::string text;
    uint8_t enabled = 1;
    int64_t start = 0;
    int64_t end = 0;
};

// A payload with `count` in its head, the records after it and `extra` zero bytes.
inline std::vector<uint8_t> Table(uint32_t count, const std::vector<Rec>& recs, size_t extra = 0) {
    std::vector<uint8_t> b(4 + kRecord * recs.size() + extra, 0);
    PutU32(b, 0, count);
    for (size_t i = 0; i < recs.size(); ++i) {
        const size_t o = 4 + kRecord * i;
        PutU32(b, o, static_cast<uint32_t>(i + 1));
        PutTime(b, o + 4, recs[i].start);
        PutTime(b, o + 12, recs[i].end);
        memcpy(&b[o + 20], recs[i].text.data(), std::min<size_t>(recs[i].text.size(), 255));
        b[o + 275] = recs[i].enabled;
    }
    return b;
}

}  // namespace broadcastfixture
