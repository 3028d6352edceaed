/*
 * Turns received payloads into fixed in-memory records. The payload length alone selects the full
 * or the shorter layout, and the shorter one is spread over the full record. The output is zeroed
 * first, so fields absent from the wire read as zero, and so does the whole record when the length
 * is refused.
 */
#include "cms/CMSRecordCodec.h"

#include <cstring>

#include "framework/runtime/ZRCodePage.h"

void CmsConvertName(char* out, size_t outCap, const void* utf8, size_t n) {
    memset(out, 0, outCap);
    // A zero outCap must leave here, since outCap - 1 below would wrap around.
    if (n == 0 || outCap == 0) {
        return;
    }
    Utf8ToAnsi(out, outCap, static_cast<const char*>(utf8), static_cast<uint32_t>(n));
    out[outCap - 1] = 0;
}

bool CmsReadUserRecord(const BYTE* data, size_t len, tag_CMS_USER_INFO* out) {
    memset(out, 0, sizeof(*out));
    const char* name = nullptr;
    size_t nameSize = 0;
    if (len == sizeof(tag_CMS_USER_INFO)) {
        memcpy(out, data, sizeof(*out));
        name = reinterpret_cast<const char*>(data) + offsetof(tag_CMS_USER_INFO, szName);
        nameSize = sizeof(out->szName);
    } else if (len == sizeof(tag_CMS_USER_BRIEF)) {
        tag_CMS_USER_BRIEF brief;
        memcpy(&brief, data, sizeof(brief));
        out->dwTerminalID = brief.dwTerminalID;
        out->dwUserID = brief.dwUserID;
        out->dwGroupID = brief.dwGroupID;
        out->dwRights = brief.dwRights;
        // Only the text before the NUL is copied; the rest of the account keeps its zeros.
        memcpy(out->szAccount, brief.szAccount, strnlen(brief.szAccount, sizeof(brief.szAccount)));
        out->dwIP = brief.dwIP;
        out->dwValue = brief.dwValue;
        out->byUserType = brief.byUserType;
        out->byClientType = brief.byClientType;
        // Fills byFlag and the two bytes behind it, so this relies on their order in the record.
        memcpy(&out->byFlag, brief.byExtra, 3);
        name = reinterpret_cast<const char*>(data) + offsetof(tag_CMS_USER_BRIEF, szName);
        nameSize = sizeof(brief.szName);
    } else {
        return false;
    }
    // The source is the raw payload, not out->szName, because CmsConvertName clears its output
    // before reading the input.
    CmsConvertName(out->szName, sizeof(out->szName), name, nameSize);
    return true;
}

bool CmsReadChannelReply(const BYTE* data, size_t len, tag_DEVICE_CHANNEL_INFO* out) {
    memset(out, 0, sizeof(*out));
    BYTE* p = reinterpret_cast<BYTE*>(out);
    if (len == sizeof(tag_DEVICE_CHANNEL_INFO)) {
        memcpy(p, data, sizeof(*out));
        return true;
    }
    if (len != DEVICE_CHANNEL_INFO_OLD_SIZE) {
        return false;
    }
    // The old form has no device addresses and a u16 channel number.
    memcpy(p, data, 10);
    // Bytes 10 and 11 stay zero. From old offset 20 onward everything moves up by 20, so 148 lands
    // at 168 and 276 at 296, leaving 20 to 39 zero.
    memcpy(p + 12, data + 12, 8);
    memcpy(p + 40, data + 20, 128);
    memcpy(p + 168, data + 148, 128);
    memcpy(p + 296, data + 276, 4);
    memcpy(p + 300, data + 280, 4);
    return true;
}
