#pragma once
// Instance ids and the meeting layer's stream ids.

#include <cstdint>

// The millisecond tick count plus a rand() value: the instance id of dialogs, channels and
// requests. Any thread.
uint32_t MakeRandomID();

// channelId * 10 + streamIndex + 1, in 32-bit arithmetic: MakeStreamID(12, 0) is 121.
constexpr uint32_t MakeStreamID(uint32_t channelId, uint32_t streamIndex) {
    return channelId * 10u + streamIndex + 1u;
}
