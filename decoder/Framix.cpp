// The plug-in's one export.
#include "decoder/include/IVideoDecoder.h"

#include <new>

#include "decoder/H264_VideoDecoder.h"

// Checks the type without keeping it; the caller gives it again to Open, which refuses 8.
// *ppDecoder is written only on success, and the object is freed through its Release.
extern "C" __attribute__((visibility("default"))) bool CreateIVideoDecoder(
    IVideoDecoder** ppDecoder, uint32_t type) {
    if (!ppDecoder) {
        return false;
    }
    switch (type) {
        case 0:
        case 1:
        case 6:
        case 8:
        case 9:
            break;
        default:
            return false;
    }
    IVideoDecoder* decoder = new (std::nothrow) H264_VideoDecoder();
    if (!decoder) {
        return false;
    }
    *ppDecoder = decoder;
    return true;
}
