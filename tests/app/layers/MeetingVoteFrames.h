#pragma once
// Vote (83027) and roll-call (83026) frames written by hand at their offsets, as a member or
// the room sends them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

namespace meetingtest {

// 83027 op 1: u8 1, i8 minutes, u32 start, u32 agree, oppose, abstain, u8 n, title.
inline std::vector<uint8_t> VoteStart(int8_t minutes, uint32_t start, const std::string& title, uint32_t agree = 0,
                                      uint32_t oppose = 0, uint32_t abstain = 0) {
    std::vector<uint8_t> p(19, 0);
    p[0] = 1;
    p[1] = static_cast<uint8_t>(minutes);
    PutU32LE(p.data() + 2, start);
    PutU32LE(p.data() + 6, agree);
    PutU32LE(p.data() + 10, oppose);
    PutU32LE(p.data() + 14, abstain);
    p[18] = static_cast<uint8_t>(title.size());
    p.insert(p.end(), title.begin(), title.end());
    return p;
}
// 83027 op 2: u8 2, u8 answer, u32 start, u32 answer time.
inline std::vector<uint8_t> VoteAnswer(uint8_t answer, uint32_t start) {
    std::vector<uint8_t> p(10, 0);
    p[0] = 2;
    p[1] = answer;
    PutU32LE(p.data() + 2, start);
    PutU32LE(p.data() + 6, start + 5);
    return p;
}

// 83026 op 1: u8 1, i8 minutes, u32 start.
inline std::vector<uint8_t> RegisterStart(int8_t minutes, uint32_t start) {
    std::vector<uint8_t> p(6, 0);
    p[0] = 1;
    p[1] = static_cast<uint8_t>(minutes);
    PutU32LE(p.data() + 2, start);
    return p;
}
// 83026 op 2: u8 2, u32 start, u32 answer time, u8 n at 9, text from 10.
inline std::vector<uint8_t> RegisterReply(uint32_t start, const std::string& text) {
    std::vector<uint8_t> p(9, 0);
    p[0] = 2;
    PutU32LE(p.data() + 1, start);
    PutU32LE(p.data() + 5, start + 60);
    p.push_back(static_cast<uint8_t>(text.size()));
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

}  // namespace meetingtest
