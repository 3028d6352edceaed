#pragma once
// Picture conversions through libswscale: to the 32-bit pixels of a window's surface, to
// the B, G, R rows of a snapshot, and to packed planar YUV 4:2:0. One object keeps its
// conversion context between calls; it is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/mevik/video/VideoSurface.h"

struct AVFrame;
struct SwsContext;

class CVideoScaler {
public:
    CVideoScaler() = default;
    ~CVideoScaler();
    CVideoScaler(const CVideoScaler&) = delete;
    CVideoScaler& operator=(const CVideoScaler&) = delete;

    // The picture scaled to the target rectangle's size (its own size when the rectangle is
    // empty, then placed at 0, 0). Null for an empty frame or a failed conversion.
    std::shared_ptr<CVideoPicture> ToSurfacePicture(const AVFrame* frame, const RECT& target);
    // Writes the picture at its own size as a 24-bit BMP file.
    bool SaveAsBmp(const AVFrame* frame, const char* path);
    // Packed Y, then U, then V planes (width x height x 3 / 2 bytes for even sizes).
    bool ToI420(const AVFrame* frame, std::vector<uint8_t>* out);

private:
    bool Convert(const AVFrame* frame, int width, int height, int pixelFormat,
                 uint8_t* const planes[], const int strides[]);

    SwsContext* m_pSws = nullptr;  // owned
};
