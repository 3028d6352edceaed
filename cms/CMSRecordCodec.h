#pragma once
// Readers of the management server's records from received payloads. Every read is checked
// against the bytes received; texts are converted from UTF-8 to ANSI with the destination
// field as the bound, never assuming a terminator. Any thread (no state).

#include <cstddef>

#include "cms/CMSRecords.h"
#include "cms/CMSRelayRecords.h"
#include "platform/ByteOrder.h"

// UTF-8 bytes (at most n, ending early at a terminator) into a zeroed ANSI field of outCap
// bytes, terminated and cut on a character boundary.
void CmsConvertName(char* out, size_t outCap, const void* utf8, size_t n);

// A user from an 84-byte brief or a 112-byte full record (len selects the form); its name is
// converted to ANSI in the 60-byte field. False for any other length.
bool CmsReadUserRecord(const BYTE* data, size_t len, tag_CMS_USER_INFO* out);

// An open-channel answer of 304 bytes, or the older 284-byte form widened. False for any
// other length.
bool CmsReadChannelReply(const BYTE* data, size_t len, tag_DEVICE_CHANNEL_INFO* out);

// A directory list: u32 count, then entries of a fixed head and a name. Calls
// visit(head, name, nameLen) for each entry that fits whole; stops at the count, at the
// payload end, or at the first entry whose name length is out of range (that entry and the
// rest are dropped). nameLength(head) gives the name's length from its head. Returns the
// entries visited.
template <typename NameLength, typename Visit>
size_t CmsWalkNamedList(const BYTE* data, size_t len, size_t headSize, size_t maxName,
                        NameLength nameLength, Visit visit) {
    if (len < 4) {
        return 0;
    }
    const DWORD count = GetU32LE(data);
    size_t offset = 4;
    size_t visited = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (headSize > len - offset) {
            break;
        }
        const BYTE* head = data + offset;
        const size_t n = nameLength(head);
        if (n > maxName || n > len - offset - headSize) {
            break;
        }
        visit(head, head + headSize, n);
        offset += headSize + n;
        ++visited;
    }
    return visited;
}

// A list of fixed-size records after a u32 count; visit(record) for each that fits whole.
template <typename Visit>
size_t CmsWalkFixedList(const BYTE* data, size_t len, size_t entrySize, Visit visit) {
    return CmsWalkNamedList(
        data, len, entrySize, 0, [](const BYTE*) { return size_t{0}; },
        [&](const BYTE* head, const BYTE*, size_t) { visit(head); });
}
