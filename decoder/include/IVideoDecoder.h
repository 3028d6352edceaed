#pragma once
// Framix, the video decoder plug-in: what a host sees of libframix.so.
//
// A host loads libframix.so, finds CreateIVideoDecoder with dlsym, creates a decoder, opens it
// for a codec and a picture size, feeds it one access unit at a time and ends it with
// Release. The host never deletes a decoder itself: Release frees it.
//
// Threads: creating, opening and releasing may happen on any thread at the same time
// (Framix serialises them on one lock of its own). One decoder object is used by one thread
// at a time; Decode takes no lock.

#include <cstdint>

// Kept by a decoder for its host; Framix never calls it.
class IVideoDecoderEvent;

// Output layouts of IVideoDecoder::Decode.
enum FRAMIX_OUTPUT_MODE {
    FRAMIX_OUTPUT_RGB24 = 0,   // packed R, G, B bytes, W * H * 3
    FRAMIX_OUTPUT_YVU420 = 1,  // planar 4:2:0: Y, then V, then U
    FRAMIX_OUTPUT_YUV420 = 4,  // planar 4:2:0: Y, then U, then V
};

// Codec types accepted by CreateIVideoDecoder and IVideoDecoder::Open.
enum FRAMIX_CODEC_TYPE {
    FRAMIX_CODEC_MPEG4 = 0,  // 0 and 1 both decode MPEG-4 Part 2
    FRAMIX_CODEC_MPEG4_ALT = 1,
    FRAMIX_CODEC_H264 = 6,     // every type without a decoder of its own decodes H.264
    FRAMIX_CODEC_REFUSED = 8,  // created, but Open refuses it
    FRAMIX_CODEC_MJPEG = 9,
};

// The slot order of these virtual operations is the plug-in's binary interface: never
// reorder, insert or remove one.
class IVideoDecoder {
public:
    // Binds FFmpeg (once per process; a failed binding is tried again at the next Open) and
    // opens the decoder for `type` (see FRAMIX_CODEC_TYPE) and the expected picture size.
    // False when FFmpeg cannot be bound, when this decoder is already open, for type 8, or
    // when FFmpeg refuses. `nUnused1` and `nUnused2` are not read; `pEvent` is kept, never
    // called, and may be null.
    virtual bool Open(int type, int width, int height, int nUnused1, int nUnused2,
                      IVideoDecoderEvent* pEvent) = 0;
    // Closes the decoder and deletes this object, opened or not. The pointer is dead after.
    virtual void Release() = 0;
    // Stores a value that the decoder does not read (1 by default).
    virtual void SetOption(int nOption) = 0;
    virtual bool Reserved3() = 0;  // returns false
    virtual void Reserved4(intptr_t) = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6(intptr_t, intptr_t, intptr_t, intptr_t) = 0;
    virtual void Reserved7(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) = 0;
    virtual void Reserved8(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) = 0;
    virtual void Reserved9(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) = 0;
    virtual void Reserved10(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) = 0;
    virtual void Reserved11(intptr_t) = 0;
    // Codec extra data is not used: every access unit must carry its own headers. False.
    virtual bool SetExtraData(const uint8_t* pData, int nLength) = 0;
    // Decodes one access unit of `nLength` bytes at `pData`.
    //
    // When it yields a picture of W x H that can be laid out in `nMode`, the picture size in
    // bytes goes to *pOutLength, W and H to *pWidth and *pHeight, and the picture is written
    // to `pOut` only if the caller's *pWidth and *pHeight already were W and H (a host that
    // does not know the size learns it from the first picture and calls again). `pOut` must
    // hold the size reported for the caller's width, height and mode.
    //
    // Layouts: H.264 and MPEG-4 give 8-bit 4:2:0 pictures in FRAMIX_OUTPUT_YVU420,
    // FRAMIX_OUTPUT_YUV420 or FRAMIX_OUTPUT_RGB24 (BT.601) and nothing in other modes. MJPEG
    // gives planar 4:2:0 in every mode: a 4:2:0 picture as Y, V, U; a 4:2:2 picture with
    // every second chroma row, as Y, U, V in mode 4 and Y, V, U otherwise.
    //
    // Without a complete picture (one FFmpeg reports as damaged, e.g. from an access unit cut
    // short, counts as none), for a picture that cannot be laid out as asked, or for a null
    // pointer or a non-positive length, nothing is written. Returns *pOutLength after the
    // call (0 when pOutLength is null). `nUnused` is not read.
    virtual int Decode(const uint8_t* pData, int nLength, uint8_t* pOut, int* pOutLength, int nMode,
                       int* pWidth, int* pHeight, int nUnused) = 0;

protected:
    // Hosts end a decoder with Release, never with delete.
    virtual ~IVideoDecoder() = default;
};

extern "C" {
// Creates a decoder for a codec type 0, 1, 6, 8 or 9 and stores it in *ppDecoder. False for a
// null pointer or another type; the type only filters, Open chooses the codec.
bool CreateIVideoDecoder(IVideoDecoder** ppDecoder, uint32_t type);
typedef bool (*PFN_CreateIVideoDecoder)(IVideoDecoder** ppDecoder, uint32_t type);
}
