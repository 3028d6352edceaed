// libFuzzer target over the 8-byte record in front of encoded video frames: a prefix that
// parses writes back to the same bytes, and any nonzero size written parses back.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzSeeds.h"
#include "libs/mevik/video/VideoFramePrefix.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    WriteFuzzSeeds(argc, argv,
                   {FuzzLe16(352) + FuzzLe16(288) + FuzzLe32(0) + std::string("\0\0\0\x01\x67", 5),
                    std::string("\0\0\0\x01\x67\x42\0\x1e", 8), std::string("\xFF\xD8\xFF\xE0", 4)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint16_t w = 0, h = 0;
    if (ParseVideoFramePrefix(data, size, &w, &h)) {
        if (size < kVideoFramePrefixSize || w == 0 || h == 0) abort();
        uint8_t again[kVideoFramePrefixSize];
        WriteVideoFramePrefix(again, w, h);
        if (memcmp(again, data, kVideoFramePrefixSize) != 0) abort();
    }
    (void)ParseVideoFramePrefix(data, size, nullptr, nullptr);
    if (size >= 4) {
        const uint16_t ww = data[0] | data[1] << 8, hh = data[2] | data[3] << 8;
        uint8_t out[kVideoFramePrefixSize];
        WriteVideoFramePrefix(out, ww, hh);
        uint16_t rw = 0, rh = 0;
        const bool ok = ParseVideoFramePrefix(out, sizeof out, &rw, &rh);
        if (ok != (ww != 0 && hh != 0) || (ok && (rw != ww || rh != hh))) abort();
    }
    return 0;
}
