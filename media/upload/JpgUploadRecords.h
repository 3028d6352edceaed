#pragma once
// The picture upload's records: the report (tag_JPG_UPLOAD_JOB, of which the first 284 bytes
// travel), the two request words, and the reader of the query server's reply.
//
// Query exchange: the terminal sends JPG_SERVER_QUERY; the server answers {u8 n (1..19),
// n bytes of host text without a terminator, u16 port}. Upload: JPG_UPLOAD, the 284 job
// bytes, u32 file length, the file; the server answers one byte. All little-endian.

#include <cstddef>
#include <cstdint>

#include "framework/runtime/ZRTimeUtil.h"

#pragma pack(push, 1)
struct tag_JPG_UPLOAD_JOB {
    uint32_t UserID;          // the operator's own user id
    uint32_t SourceID;        // channel the picture was taken from; never 0
    uint32_t EventType;       // id from the server's list of event types
    tag_DATE_TIME EventTime;  // when the picture was taken
    tag_DATE_TIME UploadTime; // when the report was sent
    char Location[128];       // UTF-8, NUL-terminated
    char Description[128];    // UTF-8, NUL-terminated
    char FilePath[128];       // local picture file, at most 127 characters; not sent
    uint8_t Reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(tag_JPG_UPLOAD_JOB) == 416);

constexpr uint32_t JPG_SERVER_QUERY = 0xEDFC8805;
constexpr uint32_t JPG_UPLOAD = 0xEEFF0232;
constexpr size_t kJpgJobWireSize = 284;
constexpr size_t kJpgPathMax = sizeof(tag_JPG_UPLOAD_JOB::FilePath);

// Any thread. The 284 wire bytes of the job into out, field by field.
void WriteJpgJobWire(uint8_t* out, const tag_JPG_UPLOAD_JOB& job);
// Any thread. Length of the job's FilePath, kJpgPathMax when it has no terminator.
size_t JpgJobPathLength(const tag_JPG_UPLOAD_JOB& job);

// Reads the query reply from bytes as they arrive, in pieces of any size. It never asks for
// more than the reply still needs, so nothing after the reply is consumed.
class CJpgQueryReply {
public:
    enum State { NEED_MORE, DONE, BAD };

    // How many bytes the reader needs next (0 once DONE or BAD).
    size_t Wanted() const;
    // Takes up to `length` bytes, at most Wanted(); returns how many it took.
    size_t Feed(const uint8_t* data, size_t length);
    State GetState() const { return m_state; }
    // Once DONE: the host text, terminated (at most 19 bytes), and the port.
    const char* GetHost() const { return m_szHost; }
    uint16_t GetPort() const { return m_wPort; }

    static constexpr uint8_t kMaxHostBytes = 19;

private:
    State m_state = NEED_MORE;
    uint8_t m_byHostLength = 0;  // 0 until the length byte arrived
    size_t m_nHostGot = 0;
    uint8_t m_portBytes[2] = {0, 0};
    size_t m_nPortGot = 0;
    char m_szHost[kMaxHostBytes + 1] = {};
    uint16_t m_wPort = 0;
};
