#pragma once
// Byte writers for the meeting-control link's records, written from the record tables at
// explicit offsets and independent of the terminal's own structs.

#include <cstdint>
#include <string>
#include <vector>

#include "peers/CmsWire.h"

namespace meetingwire {

using cmswire::Buf;
using cmswire::Frame;
using cmswire::Get32;

// A 348-byte member record. Channel k gets stream key keyBase + k; the flags of every
// channel (Screen 13, Window 14, VideoOn 15, AudioOn 16, Mode 17, Mode2 18 of the 24-byte
// entry) are set to `flags`.
inline std::vector<uint8_t> Member(uint32_t userId, uint32_t memberId, int8_t channelCount,
                                   uint8_t userType, uint8_t permissions = 0,
                                   uint8_t flags = 0, uint32_t keyBase = 0) {
    Buf b;
    b.U32(userId).U32(memberId).U32(0x7F000001).U32(0xAABBCCDD).U16(1).U16(2);
    b.U32(77).Field("10.0.0.1", 30).Field("", 30).Field("", 30).Field("", 30).U16(9000).Zeros(2);
    for (int k = 0; k < 8; ++k) {
        b.U32(keyBase ? keyBase + k : 0).U32(0).U32(0).U8(0);
        b.U8(flags).U8(flags).U8(flags).U8(flags).U8(flags).U8(flags).U8(0).U8(flags).Zeros(3);
    }
    b.U8(static_cast<uint8_t>(channelCount)).U8(userType).U8(0).U8(8).U8(0).U8(permissions).Zeros(2);
    return b.b;
}

// A 68-byte AV channel record.
inline std::vector<uint8_t> AVChannel(uint8_t index, const std::string& nameUtf8, uint8_t videoOn,
                                      uint8_t mode) {
    Buf b;
    b.U32(11).U32(22).Field(nameUtf8, 44).U8(index);
    b.U8(videoOn).U8(1).U8(mode).U8(mode).U8(3).U8(4).U8(0).Zeros(8);
    return b.b;
}

// The 344-byte endpoint record (after the op byte): id 0, address 4, port 68, protocol 70,
// vendor 71, name 72, channel count 104, the u32 stream ids of channels 0..7 at 108 (the
// first ones given, the rest 0), window entries 140, connected 338.
inline std::vector<uint8_t> Endpoint(uint32_t id, const std::string& address,
                                     const std::string& nameUtf8, uint8_t connected,
                                     const std::vector<uint32_t>& streamIds = {}) {
    Buf b;
    b.U32(id).Field(address, 64).U16(1720).U8(1).U8(0).Field(nameUtf8, 32).U32(2);
    for (size_t k = 0; k < 8; ++k) {
        b.U32(k < streamIds.size() ? streamIds[k] : 0);  // stream ids
    }
    b.Zeros(5 * 24);   // window entries
    b.Zeros(77).U8(0).U8(connected).U8(0).Zeros(4);
    return b.b;
}

// The 20-byte meeting state block.
inline std::vector<uint8_t> State(uint8_t allMuted, uint8_t whiteboardOpen) {
    Buf b;
    b.Zeros(8).U8(1).U8(1).U8(4).U8(0).U8(allMuted).U8(whiteboardOpen).U8(0).U8(2).U8(0).U8(0).U8(0).U8(0);
    return b.b;
}

// A meeting room as the meeting list carries it.
struct Room {
    uint32_t id = 0;
    std::string name, mcu, host;  // UTF-8
    uint32_t ip[4] = {};
    uint16_t port = 0, value174 = 0;  // 200-byte form only
    uint8_t created[8] = {};         // tag_DATE_TIME bytes
    uint16_t maxUsers = 0, userCount = 0, ownUserType = 0;
    uint8_t roomType = 0, hasPassword = 0;
};

// The 200-byte room record.
inline std::vector<uint8_t> RoomRecord(const Room& r) {
    Buf b;
    b.U32(r.id).Field(r.name, 60).Field(r.mcu, 60).Field(r.host, 32);
    for (uint32_t ip : r.ip) b.U32(ip);
    b.U16(r.port).U16(r.value174).Bytes(r.created, 8);  // 172, 174, 176
    b.U16(r.maxUsers).U16(r.userCount).U16(r.ownUserType);  // 184, 186, 188
    b.U8(r.roomType).U8(r.hasPassword).Zeros(8);            // 190, 191, 192
    return b.b;
}

// The older 188-byte room record: no port, the later fields moved up.
inline std::vector<uint8_t> OldRoomRecord(const Room& r) {
    Buf b;
    b.U32(r.id).Field(r.name, 60).Field(r.mcu, 60).Field(r.host, 32);
    for (uint32_t ip : r.ip) b.U32(ip);
    b.Bytes(r.created, 8);                                  // 172
    b.U16(r.maxUsers).U16(r.userCount).U16(r.ownUserType);  // 180, 182, 184
    b.U8(r.roomType).U8(r.hasPassword);                     // 186, 187
    return b.b;
}

// The meeting list payload {u32 server, u32 n, the room records as given}.
inline std::vector<uint8_t> MeetingList(uint32_t server, uint32_t n,
                                        const std::vector<std::vector<uint8_t>>& records) {
    Buf b;
    b.U32(server).U32(n);
    for (const auto& r : records) b.Bytes(r.data(), r.size());
    return b.b;
}

}  // namespace meetingwire
