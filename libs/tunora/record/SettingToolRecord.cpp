/*
 * Packs four 32-bit fields into fixed 16-byte records and moves them over a stream socket. On the
 * receiving side, ReadFrom drains the socket into a byte buffer and the caller then takes records
 * with Next until it returns false, since one read can bring several records or only part of one.
 * The sending side encodes one record and loops until its last byte is out.
 */
#include "libs/tunora/record/SettingToolRecord.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ByteOrder.h"

void EncodeSettingToolRecord(const tag_SETTING_TOOL_RECORD& r, uint8_t out[kSettingToolRecordSize]) {
    PutU32LE(out + 0, r.dwWindow);
    PutU32LE(out + 4, r.dwMessage);
    PutU32LE(out + 8, r.dwWParam);
    PutU32LE(out + 12, r.dwLParam);
}

tag_SETTING_TOOL_RECORD DecodeSettingToolRecord(const uint8_t in[kSettingToolRecordSize]) {
    tag_SETTING_TOOL_RECORD r;
    r.dwWindow = GetU32LE(in + 0);
    r.dwMessage = GetU32LE(in + 4);
    r.dwWParam = GetU32LE(in + 8);
    r.dwLParam = GetU32LE(in + 12);
    return r;
}

bool CSettingToolRecordBuffer::ReadFrom(int fd) {
    // The array bounds one recv, not the whole read. A record split between two chunks is joined
    // again in m_bytes.
    uint8_t chunk[512];
    for (;;) {
        ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            Append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // closed by the peer, or failed
    }
}

void CSettingToolRecordBuffer::Append(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + length);
}

bool CSettingToolRecordBuffer::Next(tag_SETTING_TOOL_RECORD* record) {
    // With 20 bytes buffered, the first call returns a record and leaves 4; the next returns false
    // until 12 more arrive.
    if (m_bytes.size() < kSettingToolRecordSize) return false;
    *record = DecodeSettingToolRecord(m_bytes.data());
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + kSettingToolRecordSize);
    return true;
}

bool SendSettingToolRecord(int fd, const tag_SETTING_TOOL_RECORD& record, int timeoutMs) {
    if (fd < 0) return false;
    uint8_t bytes[kSettingToolRecordSize];
    EncodeSettingToolRecord(record, bytes);
    size_t sent = 0;
    while (sent < sizeof bytes) {
        ssize_t n = send(fd, bytes + sent, sizeof bytes - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // The timeout applies to each wait for room, and an interrupted wait starts again with
            // the full time.
            int rc = poll(&p, 1, timeoutMs);
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}
