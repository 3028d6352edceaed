#pragma once
// Surface pictures that go round: a picture handed out comes back to the pool when the last
// holder (the surface, once it painted or replaced it) lets it go, and the next picture of
// the same size reuses its pixels, so a steady stream of frames neither allocates nor clears
// a picture's worth of memory per frame. At most kKeep spare pictures are kept; a picture
// that comes back after the pool is gone is freed.
//
// Threads: Take from the owner's picture thread; pictures come back on any thread.

#include <memory>

#include "libs/mevik/video/VideoSurface.h"

class CVideoPicturePool {
public:
    // One spare: the surface holds the picture it painted and at most one waiting, and each
    // new picture sends one of those back.
    static constexpr size_t kKeep = 1;

    CVideoPicturePool();
    ~CVideoPicturePool();
    CVideoPicturePool(const CVideoPicturePool&) = delete;
    CVideoPicturePool& operator=(const CVideoPicturePool&) = delete;

    // A picture of width x height 32-bit pixels (stride width x 4), its other fields reset;
    // the pixels' contents are whatever the picture held before. Null when a size is not
    // positive or memory is short.
    std::shared_ptr<CVideoPicture> Take(int width, int height);
    // Spare pictures kept now.
    size_t GetSpareCount() const;

private:
    struct Shared;
    struct GiveBack;
    const std::shared_ptr<Shared> m_shared;
};
