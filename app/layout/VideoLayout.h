#pragma once
// The geometry of one video-wall screen: a layout record and a client size give the
// rectangles of the cells, in index order, and the indices of the big cells. Any thread;
// an object is used by one thread at a time (the screen's UI thread, or a temporary on the
// stack).

#include <cstdint>
#include <memory>

#include "cms/CVideoWindowsLayout.h"
#include "platform/Win32Types.h"

// Values of tag_VIDEO_WINDOWS_LAYOUT::Type. Only the ones the program names are listed; the
// others are the numbers 2..34, 38 and 43.
enum VWL_TYPE : WORD {
    VWL_TYPE_GRID = 1,
    VWL_TYPE_TWO_4_3 = 35,
    VWL_TYPE_TWO_16_9 = 36,
    VWL_TYPE_INSET = 37,
    VWL_TYPE_INSET_16_9 = 38,
    VWL_TYPE_2X3 = 39,
    VWL_TYPE_NXN_NXN = 40,
    VWL_TYPE_1_NXN = 41,
    VWL_TYPE_NXN_1 = 42,
    VWL_TYPE_LAST = 43,  // accepted by normalisation; no geometry
    VWL_TYPE_PINP_GRID = 100,
};

// A screen holds at most this many cells; a record asking for more has no geometry.
constexpr int VWL_MAX_CELLS = 81;

class VideoLayout {
public:
    VideoLayout();
    virtual ~VideoLayout();
    VideoLayout(const VideoLayout&) = delete;
    VideoLayout& operator=(const VideoLayout&) = delete;

    // Computes count, big indices and rectangles from the stored Type and Number for a
    // client area of width x height. A record without geometry (type 43 or unknown, a
    // Number below 1, more than VWL_MAX_CELLS cells) leaves everything as it was. Types
    // 28..34 store Number 4.
    void CalcLayout(int width, int height);
    // The rectangle of cell index, or null without a computed array or outside 0..count-1.
    const RECT* GetRect(int index) const;

    int GetCount() const { return m_nCount; }
    int GetBigIndex1() const { return m_nBigIndex1; }
    int GetBigIndex2() const { return m_nBigIndex2; }
    // The stored record; a temporary sets Type and Number through it before computing.
    tag_VIDEO_WINDOWS_LAYOUT& LayoutRecord() { return m_Layout; }
    const tag_VIDEO_WINDOWS_LAYOUT& LayoutRecord() const { return m_Layout; }

protected:
    tag_VIDEO_WINDOWS_LAYOUT m_Layout;
    int32_t m_nCount = 0;
    int32_t m_nBigIndex1 = 0;  // -1: none
    int32_t m_nBigIndex2 = 0;  // -1: none
    std::unique_ptr<RECT[]> m_pRects;  // m_nCount rectangles, client coordinates
};

// Exported from the program by name for other modules (ordinals 1 and 2 where the platform
// has them).
extern "C" {
// Cell count of the record as stored, without normalising it; 0 for a type without cells and
// for a count that is negative or does not fit an int.
__attribute__((visibility("default"))) int GetMaxVideoNumberFromVWL(
    const tag_VIDEO_WINDOWS_LAYOUT* layout);
// Clamps the record in place: Screen, then Type, then Number, then Number per type.
__attribute__((visibility("default"))) void NormalVideoWindowsLayout(
    tag_VIDEO_WINDOWS_LAYOUT* layout);
}
