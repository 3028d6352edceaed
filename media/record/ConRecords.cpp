/*
 * Serialises both headers in file order: the sequence of writer calls is the on-disk layout, so it
 * must follow the struct fields exactly.
 */
#include "media/record/ConRecords.h"

#include "platform/ByteOrder.h"

void WriteConFileHeader(uint8_t* out, const tag_CON_FILE_HEADER& h) {
    ByteWriter w(out, kConFileHeaderSize);
    w.U32(h.Magic);
    w.U32(h.Kind);
    // Written as two halves, low one first, which yields the same eight bytes as one little-endian
    // 64-bit value.
    const uint64_t start = static_cast<uint64_t>(h.StartTime);
    w.U32(static_cast<uint32_t>(start));
    w.U32(static_cast<uint32_t>(start >> 32));
    w.Bytes(h.Reserved1, sizeof(h.Reserved1));
    w.U32(h.FileSize);
    w.U32(h.FirstTimestamp);
    w.U32(h.LastTimestamp);
    w.U32(h.Reserved2);
}

void WriteConFrameHeader(uint8_t* out, const tag_CON_FRAME_HEADER& h) {
    ByteWriter w(out, kConFrameHeaderSize);
    w.U8(h.StreamType);
    w.U8(h.KeyFrame);
    w.U8(h.PayloadType);
    w.U8(h.Reserved);
    w.U16(h.Width);
    w.U16(h.Height);
    w.U32(h.OwnerID);
    w.U32(h.ChannelNumber);
    w.U32(h.Timestamp);
    w.U32(h.Length);
}
