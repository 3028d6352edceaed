#pragma once
// The two records of a ".con" recording: the 48-byte file header at offset 0 and the 24-byte
// header in front of every record. Both are little-endian and written field by field, so the
// file does not depend on how the compiler lays out the structs.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct tag_CON_FILE_HEADER {
    uint32_t Magic;           // 0x8001
    uint32_t Kind;            // as given to Open (the record layer passes 3)
    int64_t StartTime;        // seconds since 1970-01-01 UTC at Open
    uint8_t Reserved1[16];    // 0
    uint32_t FileSize;        // file length in bytes, filled at close
    uint32_t FirstTimestamp;  // Timestamp of the first record written, filled at close
    uint32_t LastTimestamp;   // Timestamp of the last record written, filled at close
    uint32_t Reserved2;       // 0
};

struct tag_CON_FRAME_HEADER {
    uint8_t StreamType;      // 1 video, 2 audio, 104 annotations; 0xFF start, 0xFE stop marker
    uint8_t KeyFrame;        // 1 key / 0; a marker carries the stream's type here
    uint8_t PayloadType;     // codec id, 100/101 annotation; 0 in a marker
    uint8_t Reserved;        // 0
    uint16_t Width;          // 0 in a marker
    uint16_t Height;         // 0 in a marker
    uint32_t OwnerID;
    uint32_t ChannelNumber;
    uint32_t Timestamp;      // ms tick at which the frame reached the recorder
    uint32_t Length;         // payload bytes that follow; 0 in a marker
};
#pragma pack(pop)
static_assert(sizeof(tag_CON_FILE_HEADER) == 48);
static_assert(sizeof(tag_CON_FRAME_HEADER) == 24);

constexpr uint32_t CON_FILE_MAGIC = 0x8001;
constexpr uint8_t CON_STREAM_START = 0xFF;
constexpr uint8_t CON_STREAM_STOP = 0xFE;
// Payload types of annotation records; they need no picture size.
constexpr uint8_t CON_PAYLOAD_ANNOTATION = 100;
constexpr uint8_t CON_PAYLOAD_ANNOTATION2 = 101;

constexpr size_t kConFileHeaderSize = sizeof(tag_CON_FILE_HEADER);
constexpr size_t kConFrameHeaderSize = sizeof(tag_CON_FRAME_HEADER);

// Any thread. Writes the header into out[0..48).
void WriteConFileHeader(uint8_t* out, const tag_CON_FILE_HEADER& header);
// Any thread. Writes the header into out[0..24).
void WriteConFrameHeader(uint8_t* out, const tag_CON_FRAME_HEADER& header);
