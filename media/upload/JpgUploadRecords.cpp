/*
 * Writes an upload job in its fixed wire form and parses the query server's reply: a host length
 * byte, the host, then the port. The reply object holds its progress, so bytes may arrive in any
 * split; a reader asks Wanted for a count, passes what came to Feed and repeats until the state
 * leaves NEED_MORE.
 */
#include "media/upload/JpgUploadRecords.h"

#include <cstring>

#include "platform/ByteOrder.h"

namespace {
void PutDateTime(ByteWriter& w, const tag_DATE_TIME& t) {
    w.U16(t.year);
    w.U8(t.month);
    w.U8(t.day);
    w.U8(t.hour);
    w.U8(t.minute);
    w.U8(t.second);
    w.U8(t.weekday);
}
}  // namespace

// The caller provides kJpgJobWireSize bytes. FilePath is not written, so the local path stays out
// of the message.
void WriteJpgJobWire(uint8_t* out, const tag_JPG_UPLOAD_JOB& job) {
    ByteWriter w(out, kJpgJobWireSize);
    w.U32(job.UserID);
    w.U32(job.SourceID);
    w.U32(job.EventType);
    PutDateTime(w, job.EventTime);
    PutDateTime(w, job.UploadTime);
    w.Bytes(job.Location, sizeof(job.Location));
    w.Bytes(job.Description, sizeof(job.Description));
}

// Returns the full array size when there is no terminator, which callers take as too long.
size_t JpgJobPathLength(const tag_JPG_UPLOAD_JOB& job) {
    return strnlen(job.FilePath, sizeof(job.FilePath));
}

size_t CJpgQueryReply::Wanted() const {
    if (m_state != NEED_MORE) {
        return 0;
    }
    // Zero can stand for "length not read yet" because Feed rejects a received length of 0.
    if (m_byHostLength == 0) {
        return 1;
    }
    if (m_nHostGot < m_byHostLength) {
        return m_byHostLength - m_nHostGot;
    }
    return sizeof(m_portBytes) - m_nPortGot;
}

size_t CJpgQueryReply::Feed(const uint8_t* data, size_t length) {
    size_t used = 0;
    while (used < length && m_state == NEED_MORE) {
        if (m_byHostLength == 0) {
            const uint8_t n = data[used++];
            if (n < 1 || n > kMaxHostBytes) {
                m_state = BAD;
                break;
            }
            m_byHostLength = n;
            continue;
        }
        if (m_nHostGot < m_byHostLength) {
            // With a host length of 9, chunks of 4 and 7 bytes give 4 host bytes, then 5, and the
            // last 2 go to the port.
            size_t take = m_byHostLength - m_nHostGot;
            if (take > length - used) {
                take = length - used;
            }
            memcpy(m_szHost + m_nHostGot, data + used, take);
            m_nHostGot += take;
            used += take;
            continue;
        }
        m_portBytes[m_nPortGot++] = data[used++];
        if (m_nPortGot == sizeof(m_portBytes)) {
            // The host is terminated and the port set only here, so both are valid only once the
            // state is DONE.
            m_szHost[m_byHostLength] = '\0';
            m_wPort = GetU16LE(m_portBytes);
            m_state = DONE;
        }
    }
    return used;
}
