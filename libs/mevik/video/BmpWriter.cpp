/*
 * Builds the complete BMP image in memory, then writes it in one go to a temporary file that is
 * renamed once complete.
 */
#include "libs/mevik/video/BmpWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

bool WriteBmp24(const char* path, const uint8_t* bgr, int width, int height, int stride) {
    if (path == nullptr || *path == '\0' || bgr == nullptr) return false;
    // The 16384 limit keeps the sizes within the header's 32-bit fields: the largest picture takes
    // 805306422 bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || stride < width * 3)
        return false;
    // Rounds up to a multiple of 4: width 5 needs 15 bytes and gets 16.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t imageBytes = rowBytes * static_cast<size_t>(height);
    const size_t fileBytes = 54 + imageBytes;

    // The zero fill also supplies the row padding and the header fields not set below.
    std::vector<uint8_t> file(fileBytes, 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutU32LE(h + 2, static_cast<uint32_t>(fileBytes));
    PutU32LE(h + 10, 54);  // offset of the pixels
    PutU32LE(h + 14, 40);  // BITMAPINFOHEADER size
    PutU32LE(h + 18, static_cast<uint32_t>(width));
    PutU32LE(h + 22, static_cast<uint32_t>(height));  // positive: rows bottom-up
    PutU16LE(h + 26, 1);                              // planes
    PutU16LE(h + 28, 24);                             // bits per pixel
    PutU32LE(h + 30, 0);                              // BI_RGB
    PutU32LE(h + 34, static_cast<uint32_t>(imageBytes));
    PutU32LE(h + 38, 2835);  // 72 dpi
    PutU32LE(h + 42, 2835);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = bgr + static_cast<size_t>(y) * static_cast<size_t>(stride);
        // Rows are reversed: with height 3, source row 0 goes to file row 2.
        uint8_t* dst = file.data() + 54 + rowBytes * static_cast<size_t>(height - 1 - y);
        std::memcpy(dst, src, static_cast<size_t>(width) * 3);
    }

    std::string tmp = std::string(path) + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose flushes buffered data, so its failure is a write failure too; it is called first so
    // that the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = std::rename(tmp.c_str(), path) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}
