#pragma once
// Byte writers for the management server's wire records, written from the record tables at
// explicit offsets and independent of the terminal's own structs, so that a layout mistake
// cannot hide on both sides.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cmswire {

// Appends little-endian fields to a byte vector.
class Buf {
public:
    Buf& U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Buf& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Buf& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Buf& F64(double d) {
        uint64_t bits;
        memcpy(&bits, &d, 8);
        return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
    }
    Buf& Bytes(const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    Buf& Str(const std::string& s) { return Bytes(s.data(), s.size()); }
    // s in a zero-filled field of fieldSize bytes (cut when longer; no terminator then).
    Buf& Field(const std::string& s, size_t fieldSize) {
        const size_t n = s.size() < fieldSize ? s.size() : fieldSize;
        Bytes(s.data(), n);
        return Zeros(fieldSize - n);
    }
    Buf& Zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    size_t Size() const { return b.size(); }
    std::vector<uint8_t> b;
};

inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// 16-byte header {BB 01 61 64, cmd, peer, len} and the payload.
inline std::vector<uint8_t> Frame(uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload) {
    Buf f;
    f.U32(0x646101BB).U32(cmd).U32(peer).U32(static_cast<uint32_t>(payload.size()));
    f.Bytes(payload.data(), payload.size());
    return f.b;
}

struct LoginReply {
    uint32_t userId = 0;
    uint32_t terminalId = 0;
    uint32_t rights = 0;
    uint32_t valueAt16 = 0;
    uint32_t keys[8][3] = {};
    uint8_t flag = 0;       // byte 116
    uint8_t userType = 0;   // byte 120
    uint8_t videoChannels = 0;  // byte 122
    std::string name;        // UTF-8
    std::string systemName;  // UTF-8
    size_t padTo = 125;      // servers pad the reply to at least 125 bytes
};

// The payload of the login-success message: fixed part of 124 bytes, then the two names.
inline std::vector<uint8_t> BuildLoginReply(const LoginReply& r) {
    Buf p;
    p.U32(0).U32(r.userId).U32(r.terminalId).U32(r.rights).U32(r.valueAt16);
    for (const auto& key : r.keys) {
        p.U32(key[0]).U32(key[1]).U32(key[2]);
    }
    p.U8(r.flag).U8(0);
    p.U8(static_cast<uint8_t>(r.name.size())).U8(static_cast<uint8_t>(r.systemName.size()));
    p.U8(r.userType).U8(0).U8(r.videoChannels).U8(0);
    p.Str(r.name).Str(r.systemName);
    if (p.Size() < r.padTo) {
        p.Zeros(r.padTo - p.Size());
    }
    return p.b;
}

struct User {
    uint32_t terminalId = 0;
    uint32_t userId = 0;
    uint32_t groupId = 0;
    uint32_t rights = 0;
    std::string account;
    std::string name;  // UTF-8
    uint32_t ip = 0;
    uint32_t value = 0;
    uint8_t userType = 0;
    uint8_t clientType = 0;
    uint8_t tail[3] = {};  // flag and two bytes
};

// The 112-byte full user record.
inline std::vector<uint8_t> UserFull(const User& u) {
    Buf p;
    p.U32(u.terminalId).U32(u.userId).U32(u.groupId).U32(u.rights);
    p.Field(u.account, 20).Field(u.name, 60).U32(u.ip).U32(u.value);
    p.U8(u.userType).U8(u.clientType).Bytes(u.tail, 3).Zeros(3);
    return p.b;
}

// The 84-byte brief user record.
inline std::vector<uint8_t> UserBrief(const User& u) {
    Buf p;
    p.U32(u.terminalId).U32(u.userId).U32(u.groupId).U32(u.rights);
    p.Field(u.account, 20).Field(u.name, 32).U32(u.ip).U32(u.value);
    p.U8(u.userType).U8(u.clientType).Bytes(u.tail, 3).Zeros(3);
    return p.b;
}

// A 172-byte relay block of the terminal's own (CMS_MSG_VTDU_INFO carries two): id, four
// 30-byte address texts (the second is the server host; both first ones name `host`), a
// 30-byte text left empty, the port (u16 at 154), 16 bytes of zeros.
inline std::vector<uint8_t> VtduBlock(uint32_t id, const std::string& host, uint16_t port) {
    Buf b;
    b.U32(id).Field(host, 30).Field(host, 30).Zeros(60).Zeros(30).U16(port).Zeros(16);
    return b.b;
}

// A group list (82005): a u32 count, then per group {id, parent, 0, 0, name length, name}.
struct Group {
    uint32_t id = 0;
    uint32_t parent = 0;
    std::string name;  // UTF-8
};
inline std::vector<uint8_t> GroupList(const std::vector<Group>& groups) {
    Buf b;
    b.U32(static_cast<uint32_t>(groups.size()));
    for (const Group& g : groups) {
        b.U32(g.id).U32(g.parent).U32(0).U32(0).U32(static_cast<uint32_t>(g.name.size())).Str(g.name);
    }
    return b.b;
}

// A user list (82003): a u32 count, then the 112-byte full records.
inline std::vector<uint8_t> UserList(const std::vector<User>& users) {
    Buf b;
    b.U32(static_cast<uint32_t>(users.size()));
    for (const User& u : users) {
        const std::vector<uint8_t> record = UserFull(u);
        b.Bytes(record.data(), record.size());
    }
    return b.b;
}

}  // namespace cmswire
