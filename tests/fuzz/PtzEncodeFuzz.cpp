// libFuzzer target over the PTZ encoders: any protocol id, address, speed, command and
// parameter (the first byte picks a protocol 0..47 unless it is 0xFF, then four bytes give
// any id; commands near the command set are likelier than others). The writes of each plan
// are copied into an in-memory line in blocks of exactly their length, so a write past a
// frame is caught, and each length is held against the layout of its member.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "media/ptz/PTZFrame.h"

namespace {

uint32_t Take32(const uint8_t*& p, size_t& n) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && n; ++i, ++p, --n) v |= static_cast<uint32_t>(*p) << (8 * i);
    return v;
}

// The lengths a write of each member may have, from the protocols' layouts (0 ends a list).
const uint8_t kLengths[44][4] = {
    {0},        {8},     {7},     {9},     {9},     {1},     {16},    {5},  {8},  {7},  {16},
    {16},       {10},    {1},     {8},     {7},     {16},    {7},     {7},  {7},  {16}, {8},
    {7},        {8},     {16},    {16},    {16},    {7},     {8},     {8},  {7},  {6},  {7},
    {6},        {6},     {7},     {9},     {1},     {7},     {5, 6, 12}, {8}, {12}, {6, 7, 9},
    {6, 7, 9},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* p = data + 1;
    size_t n = size - 1;
    const uint32_t protocol = data[0] == 0xFF ? Take32(p, n) : data[0] % 48;
    const uint32_t address = Take32(p, n);
    const uint8_t speed = n ? (--n, *p++) : 0;
    uint32_t command = Take32(p, n);
    // Mostly commands of the set or next to it, sometimes any value.
    if ((command >> 24) != 0xFF) command = (command % 240);
    const uint32_t param = Take32(p, n);

    const PTZPlan plan = PTZEncodeCommand(protocol, 9600, address, speed, command, param);
    if (plan.count > PTZPlan::kMaxWrites) abort();
    if (plan.count && protocol >= 44) abort();
    std::vector<std::unique_ptr<uint8_t[]>> line;
    for (size_t i = 0; i < plan.count; ++i) {
        const PTZWrite& w = plan.writes[i];
        if (w.length == 0 || w.length > PTZWrite::kMaxBytes) abort();
        bool allowed = false;
        for (uint8_t len : kLengths[protocol]) allowed = allowed || (len && len == w.length);
        if (!allowed) abort();
        line.emplace_back(new uint8_t[w.length]);
        std::memcpy(line.back().get(), w.data, w.length);
    }
    return 0;
}
