/*
 * Turns a call's stream key and two relay records into a fixed byte block and back. Put32 and
 * Get32 fix the byte order, WriteRelay and ReadRelay handle one relay at matching offsets, and the
 * two public functions place the relays behind the key. An offset changed on one side must change
 * on the other.
 */
#include "app/layers/CallMediaBlock.h"

#include <cstring>

namespace {

void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would reach
// the sign bit.
DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void WriteRelay(const tag_VTDU_INFO& r, BYTE* p) {
    Put32(p, r.ID);
    // The texts start at 4, 34, 64 and 94 and end at 124, where the reserved bytes begin.
    for (int i = 0; i < 4; ++i) memcpy(p + 4 + 30 * i, r.Address[i], 30);
    memcpy(p + 124, r.Reserved1, 30);
    p[154] = static_cast<BYTE>(r.Port & 0xFF);
    p[155] = static_cast<BYTE>(r.Port >> 8);
    memcpy(p + 156, r.Reserved2, 16);
}

void ReadRelay(const BYTE* p, tag_VTDU_INFO* r) {
    r->ID = Get32(p);
    for (int i = 0; i < 4; ++i) {
        memcpy(r->Address[i], p + 4 + 30 * i, 30);
        // A 30-byte text may fill its slot: the reader keeps at most 29 characters.
        r->Address[i][29] = '\0';
    }
    memcpy(r->Reserved1, p + 124, 30);
    r->Port = static_cast<WORD>(p[154] | (p[155] << 8));
    memcpy(r->Reserved2, p + 156, 16);
}

}  // namespace

void WriteCallMediaBlock(DWORD streamKey, const tag_VTDU_INFO& relay1, const tag_VTDU_INFO& relay2, BYTE* out) {
    Put32(out, streamKey);
    WriteRelay(relay1, out + 4);
    WriteRelay(relay2, out + 4 + CALL_RELAY_BLOCK_SIZE);
}

bool ReadCallMediaBlock(const BYTE* data, size_t len, bool takeShort, tag_MEDIA_ADDRESS_INFO* out) {
    const bool full = len == CALL_MEDIA_BLOCK_SIZE;
    if (data == nullptr || out == nullptr || !(full || (takeShort && len == CALL_MEDIA_SHORT_SIZE))) {
        return false;
    }
    // Clearing first is what leaves the second relay zero after a short block.
    memset(out, 0, sizeof(*out));
    out->StreamID = Get32(data);
    ReadRelay(data + 4, &out->VTDU[0]);
    if (full) {
        ReadRelay(data + 4 + CALL_RELAY_BLOCK_SIZE, &out->VTDU[1]);
    }
    return true;
}
