// The simple request builders of CCMSessionTCP. Each builds its payload little-endian and
// sends it through SendPacket, so each is dropped while the link is not logged in.

#include "cms/CCMSessionTCP.h"
#include "cms/CMSCommands.h"
#include "platform/ByteOrder.h"

namespace {
// Extra bytes of a node or group request stay below this.
constexpr int32_t kMaxExtra = 256;
}  // namespace

// The command carries no payload, so a null pointer with length 0 goes to SendPacket.
void CCMSessionTCP::SendCommand80018() { SendPacket(0, CMS_MSG_80018, nullptr, 0); }

// The wire order differs from the parameter order: stream comes first, then channelId, then flag.
// The sizes 1 + 4 + 1 fill the 6-byte buffer exactly, so a new field needs a larger buffer.
void CCMSessionTCP::RequestOpenChannel(DWORD channelId, BYTE stream, BYTE flag) {
    uint8_t buf[6];
    ByteWriter w(buf, sizeof(buf));
    w.U8(stream);
    w.U32(channelId);
    w.U8(flag);
    SendPacket(0, CMS_MSG_OPEN_CHANNEL, buf, w.Position());
}

void CCMSessionTCP::NotifyChannelClosed(DWORD answerId, DWORD channelId, BYTE stream,
                                        DWORD deviceId, BYTE channelNo) {
    uint8_t buf[16];
    ByteWriter w(buf, sizeof(buf));
    w.U32(answerId);
    w.U32(deviceId);
    w.U32(channelId);
    w.U8(channelNo);
    w.U8(stream);
    // Two zero bytes bring the 14 bytes written so far to the 16 of the record.
    w.Zeros(2);
    // Unlike the other requests here, which pass peer 0, this one puts the device id in the first
    // argument as well as in the payload.
    SendPacket(deviceId, CMS_MSG_CLOSE_CHANNEL, buf, w.Position());
}

// The four-byte fields are not aligned on the wire: b starts at offset 9, right after the single
// byte a. Writing field by field avoids the padding a plain struct would add.
void CCMSessionTCP::RequestDeviceUrl(DWORD b, DWORD kind, DWORD deviceId, BYTE a, BYTE c) {
    uint8_t buf[14];
    ByteWriter w(buf, sizeof(buf));
    w.U32(kind);
    w.U32(deviceId);
    w.U8(a);
    w.U32(b);
    w.U8(c);
    SendPacket(0, CMS_MSG_DEVICE_URL_REQUEST, buf, w.Position());
}

// The first 14 bytes match the RequestDeviceUrl payload; e1 to e9 add 12 more, which gives 26.
void CCMSessionTCP::RequestDeviceUrlEx(DWORD b, DWORD kind, DWORD deviceId, BYTE a, BYTE c,
                                       BYTE e1, BYTE e2, BYTE e3, WORD e4, WORD e5, BYTE e6,
                                       BYTE e7, WORD e8, BYTE e9) {
    uint8_t buf[26];
    ByteWriter w(buf, sizeof(buf));
    w.U32(kind);
    w.U32(deviceId);
    w.U8(a);
    w.U32(b);
    w.U8(c);
    w.U8(e1);
    w.U8(e2);
    w.U8(e3);
    w.U16(e4);
    w.U16(e5);
    w.U8(e6);
    w.U8(e7);
    w.U16(e8);
    w.U8(e9);
    SendPacket(0, CMS_MSG_DEVICE_URL_REQUEST_EX, buf, w.Position());
}

void CCMSessionTCP::SendCommand81007(DWORD value) {
    uint8_t buf[4];
    PutU32LE(buf, value);
    SendPacket(0, CMS_MSG_81007, buf, sizeof(buf));
}

void CCMSessionTCP::SendCommand80044(DWORD value) {
    uint8_t buf[4];
    PutU32LE(buf, value);
    SendPacket(0, CMS_MSG_80044, buf, sizeof(buf));
}

void CCMSessionTCP::RequestNodeChildren(DWORD id, BYTE kind, const void* extra, int32_t n) {
    // A null extra is accepted only with n = 0. A negative n must be refused before the cast to
    // size_t below, where it would become a huge length.
    if (n < 0 || n >= kMaxExtra || (n > 0 && !extra)) {
        return;
    }
    // The largest accepted n is 255, so at most 260 of these 261 bytes are used.
    uint8_t buf[5 + kMaxExtra];
    ByteWriter w(buf, sizeof(buf));
    w.U8(kind);
    w.U32(id);
    w.Bytes(extra, static_cast<size_t>(n));
    SendPacket(0, CMS_MSG_NODE_REQUEST, buf, w.Position());
}

void CCMSessionTCP::RequestGroup(DWORD groupId, const void* extra, int32_t n) {
    if (n < 0 || n >= kMaxExtra || (n > 0 && !extra)) {
        return;
    }
    // The same limits apply as in RequestNodeChildren, but the fixed part is only the four-byte
    // id, so the longest payload is 259 bytes.
    uint8_t buf[4 + kMaxExtra];
    ByteWriter w(buf, sizeof(buf));
    w.U32(groupId);
    w.Bytes(extra, static_cast<size_t>(n));
    SendPacket(0, CMS_MSG_GROUP_REQUEST, buf, w.Position());
}
