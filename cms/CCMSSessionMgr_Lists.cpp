// The directory list parsers of CCMSSessionMgr. Each entry is read from bytes that arrived
// and handed to its add operation; names are converted to ANSI within the field they are
// stored in.

#include <cstring>

#include "cms/CCMSSessionMgr.h"
#include "cms/CMSRecordCodec.h"
#include "platform/ByteOrder.h"

namespace {
// Name lengths of groups, departments and devices stay below this; of channels, at most it.
constexpr size_t kNameBelow = 90;
constexpr size_t kChannelNameMax = 90;

// Joins two little-endian 32-bit words, the low half first, into the bit pattern of a double.
// Bytes 00 00 00 00 00 00 F0 3F give a low word of 0 and a high word of 0x3FF00000, which is 1.0.
double GetF64LE(const BYTE* p) {
    const uint64_t bits = static_cast<uint64_t>(GetU32LE(p)) |
                          (static_cast<uint64_t>(GetU32LE(p + 4)) << 32);
    double d;
    // Copying the bits avoids reading a double through a pointer into the payload, which need not
    // be aligned for one.
    memcpy(&d, &bits, sizeof(d));
    return d;
}

// Widens one byte to the size_t the walker takes as a name length, so the result lies between 0
// and 255. The bytes next to it are not looked at.
size_t LowByteAt(const BYTE* head, size_t offset) { return head[offset]; }
}  // namespace

// The walker gets the size of the fixed head (12), the longest name (89), a function that finds
// the name length in the head, and the action for each entry. All the named lists here follow this
// pattern and differ in head layout and add operation.
void CCMSSessionMgr::OnGroupList(const BYTE* data, int32_t len) {
    CmsWalkNamedList(
        data, static_cast<size_t>(len), 12, kNameBelow - 1,
        [](const BYTE* h) { return LowByteAt(h, 8); },
        [this](const BYTE* h, const BYTE* name, size_t n) {
            // The buffer takes its size from the struct field, so a change to the field's size
            // carries over to the conversion.
            char ansi[sizeof(tag_CMS_GROUP_INFO::szName)];
            CmsConvertName(ansi, sizeof(ansi), name, n);
            AddUserGroup(GetU32LE(h), GetU32LE(h + 4), ansi, 0);
        });
}

// Same leading ids as the plain group list, but the head is 20 bytes: a count sits at offset 8 and
// the name length moves to offset 16. The plain form passes 0 for that count.
void CCMSSessionMgr::OnGroupCountList(const BYTE* data, int32_t len) {
    CmsWalkNamedList(
        data, static_cast<size_t>(len), 20, kNameBelow - 1,
        [](const BYTE* h) { return LowByteAt(h, 16); },
        [this](const BYTE* h, const BYTE* name, size_t n) {
            char ansi[sizeof(tag_CMS_GROUP_INFO::szName)];
            CmsConvertName(ansi, sizeof(ansi), name, n);
            AddUserGroup(GetU32LE(h), GetU32LE(h + 4), ansi, GetU32LE(h + 8));
        });
}

void CCMSSessionMgr::OnDepartmentList(const BYTE* data, int32_t len) {
    CmsWalkNamedList(
        data, static_cast<size_t>(len), 12, kNameBelow - 1,
        [](const BYTE* h) { return LowByteAt(h, 8); },
        [this](const BYTE* h, const BYTE* name, size_t n) {
            char ansi[sizeof(tag_CMS_DEPARTMENT_INFO::szName)];
            CmsConvertName(ansi, sizeof(ansi), name, n);
            AddDepartment(GetU32LE(h), GetU32LE(h + 4), ansi, 0, 0);
        });
}

// The longer head carries two more values, at offsets 8 and 12, where OnDepartmentList passes
// zeros. Bytes 17 to 19 are not read.
void CCMSSessionMgr::OnDepartmentCountList(const BYTE* data, int32_t len) {
    CmsWalkNamedList(
        data, static_cast<size_t>(len), 20, kNameBelow - 1,
        [](const BYTE* h) { return LowByteAt(h, 16); },
        [this](const BYTE* h, const BYTE* name, size_t n) {
            char ansi[sizeof(tag_CMS_DEPARTMENT_INFO::szName)];
            CmsConvertName(ansi, sizeof(ansi), name, n);
            AddDepartment(GetU32LE(h), GetU32LE(h + 4), ansi, GetU32LE(h + 8), GetU32LE(h + 12));
        });
}

// The 48-byte head mixes u32 values, two doubles at 16 and 24, and single bytes from 36 on. The
// name length is byte 42, between the flag at 41 and the byte at 43, so these offsets must move
// together if the layout changes.
void CCMSSessionMgr::OnDeviceList(const BYTE* data, int32_t len) {
    CmsWalkNamedList(
        data, static_cast<size_t>(len), 48, kNameBelow - 1,
        [](const BYTE* h) { return LowByteAt(h, 42); },
        [this](const BYTE* h, const BYTE* name, size_t n) {
            char ansi[sizeof(tag_CMS_DEVICE_INFO::szName)];
            CmsConvertName(ansi, sizeof(ansi), name, n);
            // The arguments follow AddDevice's order, not the order on the wire: bytes 40 and 43
            // come before the u32 at 12. Byte 41 is reduced to 0 or 1.
            AddDevice(GetU32LE(h), GetU32LE(h + 4), GetU32LE(h + 8), h[40], h[43],
                      GetU32LE(h + 12), GetF64LE(h + 16), GetF64LE(h + 24), GetU32LE(h + 32),
                      h[36], ansi, h[41] ? 1 : 0);
        });
}

namespace {
// Bytes 0-38 of both channel list forms.
template <typename Add>
void AddChannelHead(const BYTE* h, const BYTE* name, size_t n, Add add) {
    char ansi[sizeof(tag_CMS_CHANNEL_INFO::szName)];
    CmsConvertName(ansi, sizeof(ansi), name, n);
    // Byte 36 is a single byte on the wire but a DWORD argument, hence the cast. Byte 39 is left
    // out because only the 40-byte form uses it, as its name length.
    add(GetU32LE(h), GetU32LE(h + 4), static_cast<DWORD>(h[36]), h[37], h[38], GetU32LE(h + 24),
        GetF64LE(h + 8), GetF64LE(h + 16), GetU32LE(h + 28), h[32], ansi);
}
}  // namespace

void CCMSSessionMgr::OnChannelList(const BYTE* data, int32_t len) {
    auto add = [this](DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type,
                      DWORD v1, double d1, double d2, DWORD v2, BYTE v3, const char* name) {
        AddChannel(id, deviceId, channelNo, kind, type, v1, d1, d2, v2, v3, name);
    };
    CmsWalkNamedList(
        data, static_cast<size_t>(len), 40, kChannelNameMax,
        [](const BYTE* h) { return LowByteAt(h, 39); },
        [&](const BYTE* h, const BYTE* name, size_t n) { AddChannelHead(h, name, n, add); });
}

// Shares the field reading with OnChannelList through AddChannelHead; only the head size and the
// place of the name length differ.
void CCMSSessionMgr::OnChannelList2(const BYTE* data, int32_t len) {
    auto add = [this](DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type,
                      DWORD v1, double d1, double d2, DWORD v2, BYTE v3, const char* name) {
        AddChannel(id, deviceId, channelNo, kind, type, v1, d1, d2, v2, v3, name);
    };
    CmsWalkNamedList(
        data, static_cast<size_t>(len), 48, kChannelNameMax,
        [](const BYTE* h) { return static_cast<size_t>(GetU32LE(h + 40)); },
        [&](const BYTE* h, const BYTE* name, size_t n) { AddChannelHead(h, name, n, add); });
}

void CCMSSessionMgr::OnUserList(const BYTE* data, int32_t len) {
    // The count needs four bytes. This also turns away a negative length before the cast to size_t
    // would make it huge.
    if (len < 4) {
        return;
    }
    // Held in 64 bits so that a very large count cannot wrap in the multiplication and match a
    // short payload by accident. A count of 0 with 4 bytes picks the brief size, which makes no
    // difference without records.
    const uint64_t count = GetU32LE(data);
    // The brief form only when the payload is exactly count brief records.
    const size_t entry = count * sizeof(tag_CMS_USER_BRIEF) + 4 == static_cast<uint64_t>(len)
                             ? sizeof(tag_CMS_USER_BRIEF)
                             : sizeof(tag_CMS_USER_INFO);
    CmsWalkFixedList(data, static_cast<size_t>(len), entry, [&](const BYTE* record) {
        tag_CMS_USER_INFO user;
        // The entry size tells the reader which of the two forms it has. A record it refuses is
        // skipped and the walk goes on.
        if (CmsReadUserRecord(record, entry, &user)) {
            AddUserInfo(&user);
        }
    });
}

void CCMSSessionMgr::OnVtduServerList(const BYTE* data, int32_t len) {
    CmsWalkFixedList(data, static_cast<size_t>(len), sizeof(tag_VTDU_ADDRESS),
                     [this](const BYTE* record) {
                         tag_VTDU_ADDRESS server;
                         // The record lies inside the payload and need not be aligned for the
                         // struct, so it is copied out before use.
                         memcpy(&server, record, sizeof(server));
                         AddVtduServer(&server);
                     });
}

void CCMSSessionMgr::OnServerInfoList(const BYTE* data, int32_t len) {
    CmsWalkFixedList(data, static_cast<size_t>(len), sizeof(tag_CMS_SERVER_INFO),
                     [this](const BYTE* record) {
                         tag_CMS_SERVER_INFO server;
                         memcpy(&server, record, sizeof(server));
                         // Converts from the received record, not from the copy, so that source
                         // and destination never overlap. The source length is the whole field, as
                         // the wire gives no separate name length.
                         CmsConvertName(server.szName, sizeof(server.szName),
                                        record + offsetof(tag_CMS_SERVER_INFO, szName),
                                        sizeof(server.szName));
                         AddServerInfo(&server);
                     });
}

void CCMSSessionMgr::OnDeviceLinkList(const BYTE* data, int32_t len) {
    CmsWalkFixedList(data, static_cast<size_t>(len), sizeof(tag_CMS_DEVICE_LINK),
                     [this](const BYTE* record) {
                         AddDeviceLink(GetU32LE(record), GetU32LE(record + 4));
                     });
}

void CCMSSessionMgr::OnVtduInfo(const BYTE* data, int32_t len) {
    // Only an exact size is taken; after a frame of another length the previous addresses stay in
    // place.
    if (len != static_cast<int32_t>(sizeof(m_VtduInfo))) {
        return;
    }
    memset(m_VtduInfo, 0, sizeof(m_VtduInfo));
    memcpy(m_VtduInfo, data, sizeof(m_VtduInfo));
    // Must follow the copy, which would otherwise overwrite what is adjusted here.
    PreferServerHost(m_VtduInfo[0].Address);
    PreferServerHost(m_VtduInfo[1].Address);
}
