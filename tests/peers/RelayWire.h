#pragma once
// Byte writers and readers of the stream-relay wire, written from the record tables at
// explicit offsets and independent of the production structs: the 12-byte packet header,
// control commands in both forms, the publish and subscribe handshakes, the 136-byte stream
// request and the 244-byte relay entry.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace relaywire {

constexpr uint32_t kPublishWord = 0xFEFE0830;
constexpr uint32_t kSubscribeWord = 0xFEFE0831;
constexpr uint32_t kControlWord = 0xFEFE0832;
constexpr size_t kHeaderSize = 12;
constexpr size_t kRequestSize = 136;
constexpr size_t kRelayServerSize = 244;
constexpr uint8_t kControlType = 254;

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Writes text into a fixed slot of size bytes at `at` (cut to size, NUL-padded).
inline void PutText(std::vector<uint8_t>& b, size_t at, size_t size, const std::string& text) {
    if (b.size() < at + size) b.resize(at + size);
    memset(b.data() + at, 0, size);
    memcpy(b.data() + at, text.data(), text.size() < size ? text.size() : size);
}

struct Header {
    uint8_t type = 0;
    uint8_t flags = 0;
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    uint32_t length = 0;
    bool operator==(const Header&) const = default;
};

// One packet: header at 0..11 (type, flags, seq at 2, timestamp at 4, length at 8), then the
// payload; the length field is the payload's size.
inline std::vector<uint8_t> Packet(uint8_t type, uint8_t flags, uint16_t seq, uint32_t ts,
                                   const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b(kHeaderSize + payload.size());
    b[0] = type;
    b[1] = flags;
    Put16(b, 2, seq);
    Put32(b, 4, ts);
    Put32(b, 8, static_cast<uint32_t>(payload.size()));
    if (!payload.empty()) memcpy(b.data() + kHeaderSize, payload.data(), payload.size());
    return b;
}
// A header alone that announces length payload bytes.
inline std::vector<uint8_t> HeaderBytes(uint8_t type, uint8_t flags, uint16_t seq, uint32_t ts,
                                        uint32_t length) {
    std::vector<uint8_t> b(kHeaderSize);
    b[0] = type;
    b[1] = flags;
    Put16(b, 2, seq);
    Put32(b, 4, ts);
    Put32(b, 8, length);
    return b;
}
inline Header ReadHeader(const uint8_t* p) {
    return Header{p[0], p[1], Get16(p + 2), Get32(p + 4), Get32(p + 8)};
}
// A control command: type 254, flags 0, the code in the sequence field, the tick.
inline std::vector<uint8_t> Command(uint16_t code, uint32_t tick,
                                    const std::vector<uint8_t>& data = {}) {
    return Packet(kControlType, 0, code, tick, data);
}
inline std::vector<uint8_t> U32Payload(uint32_t v) {
    std::vector<uint8_t> b;
    Put32(b, 0, v);
    return b;
}

// The publish handshake: the word, then the stream id.
inline std::vector<uint8_t> PublishHandshake(uint32_t streamId) {
    std::vector<uint8_t> b;
    Put32(b, 0, kPublishWord);
    Put32(b, 4, streamId);
    return b;
}

struct Request {
    std::string address[4];
    uint16_t port = 0;
    uint32_t streamId = 0;
    uint32_t receiverId = 0;
    uint32_t flag = 0;
};
// 136 bytes: four 30-byte address slots at 0, 30, 60, 90; port at 120; two reserved bytes;
// stream id at 124, receiver id at 128, flag at 132.
inline std::vector<uint8_t> RequestBytes(const Request& r) {
    std::vector<uint8_t> b(kRequestSize, 0);
    for (int i = 0; i < 4; ++i) PutText(b, 30 * i, 30, r.address[i]);
    Put16(b, 120, r.port);
    Put32(b, 124, r.streamId);
    Put32(b, 128, r.receiverId);
    Put32(b, 132, r.flag);
    return b;
}
inline Request ReadRequest(const uint8_t* p) {
    Request r;
    for (int i = 0; i < 4; ++i) {
        const char* slot = reinterpret_cast<const char*>(p + 30 * i);
        r.address[i] = std::string(slot, strnlen(slot, 30));
    }
    r.port = Get16(p + 120);
    r.streamId = Get32(p + 124);
    r.receiverId = Get32(p + 128);
    r.flag = Get32(p + 132);
    return r;
}
// The subscribe handshake: the word, then the request.
inline std::vector<uint8_t> SubscribeHandshake(const Request& r) {
    std::vector<uint8_t> b;
    Put32(b, 0, kSubscribeWord);
    std::vector<uint8_t> req = RequestBytes(r);
    b.insert(b.end(), req.begin(), req.end());
    return b;
}
inline std::vector<uint8_t> Word(uint32_t w) {
    std::vector<uint8_t> b;
    Put32(b, 0, w);
    return b;
}

// 244 bytes: A's four slots at 0..119, B's at 120..239, port A at 240, port B at 242.
inline std::vector<uint8_t> RelayServerBytes(const std::vector<std::string>& a,
                                             const std::vector<std::string>& b, uint16_t portA,
                                             uint16_t portB) {
    std::vector<uint8_t> out(kRelayServerSize, 0);
    for (size_t i = 0; i < a.size() && i < 4; ++i) PutText(out, 30 * i, 30, a[i]);
    for (size_t i = 0; i < b.size() && i < 4; ++i) PutText(out, 120 + 30 * i, 30, b[i]);
    Put16(out, 240, portA);
    Put16(out, 242, portB);
    return out;
}

}  // namespace relaywire
