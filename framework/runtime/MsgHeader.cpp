/*
 * Builds and checks the 16-byte little-endian message header, and allocates complete messages
 * around it. DecodeMsgHeader and NewFramedMessage apply the same payload cap, while
 * EncodeMsgHeader checks nothing and relies on its caller.
 */
#include "framework/runtime/MsgHeader.h"

#include <cstring>
#include <new>

#include "platform/ByteOrder.h"

void EncodeMsgHeader(uint8_t* out, uint32_t cmd, uint32_t param, uint32_t len) {
    PutU32LE(out, MSG_HEADER_MAGIC);
    PutU32LE(out + 4, cmd);
    PutU32LE(out + 8, param);
    PutU32LE(out + 12, len);
}

MsgHeaderCheck DecodeMsgHeader(const uint8_t* in, size_t avail, tag_MSG_HEADER* out) {
    if (in == nullptr || avail < MSG_HEADER_SIZE) {
        return MsgHeaderCheck::Short;
    }
    out->magic = GetU32LE(in);
    out->cmd = GetU32LE(in + 4);
    out->param = GetU32LE(in + 8);
    out->len = GetU32LE(in + 12);
    // Magic is tested before len, as the length from a stream out of step means nothing; a payload
    // of exactly the cap passes.
    if (out->magic != MSG_HEADER_MAGIC) {
        return MsgHeaderCheck::BadMagic;
    }
    if (out->len > MSG_MAX_PAYLOAD) {
        return MsgHeaderCheck::TooLong;
    }
    return MsgHeaderCheck::Ok;
}

uint8_t* NewFramedMessage(uint32_t cmd, uint32_t param, const void* payload, uint32_t len,
                          bool withPrefix) {
    if (len > MSG_MAX_PAYLOAD || (len > 0 && payload == nullptr)) {
        return nullptr;
    }
    const size_t total = FramedMessageSize(len, withPrefix);
    uint8_t* block = new (std::nothrow) uint8_t[total];
    if (block == nullptr) {
        return nullptr;
    }
    uint8_t* p = block;
    if (withPrefix) {
        // Counts header and payload but not itself: 10 payload bytes give a prefix of 26 in a
        // 30-byte block.
        const uint32_t n = static_cast<uint32_t>(MSG_HEADER_SIZE + len);
        memcpy(p, &n, 4);
        p += QUEUED_BUFFER_PREFIX;
    }
    EncodeMsgHeader(p, cmd, param, len);
    if (len > 0) {
        memcpy(p + MSG_HEADER_SIZE, payload, len);
    }
    return block;
}
