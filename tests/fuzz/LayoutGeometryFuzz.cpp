// An 8-byte layout record as a meeting peer or the settings file gives it, then a client
// size: counting, computing before and after normalising, and reading every rectangle must
// stay in bounds, and a computed layout must hold exactly its counted cells.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/layout/VideoLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    tag_VIDEO_WINDOWS_LAYOUT record;
    memcpy(&record, data, sizeof(record));
    int32_t size2[2] = {1200, 900};
    if (size >= 16) memcpy(size2, data + 8, sizeof(size2));

    (void)GetMaxVideoNumberFromVWL(&record);
    VideoLayout raw;
    raw.LayoutRecord() = record;
    raw.CalcLayout(size2[0], size2[1]);
    volatile LONG sink = 0;
    for (int i = -1; i <= raw.GetCount(); ++i) {
        if (const RECT* r = raw.GetRect(i)) sink = r->left ^ r->top ^ r->right ^ r->bottom;
    }
    (void)sink;

    NormalVideoWindowsLayout(&record);
    VideoLayout normal;
    normal.LayoutRecord() = record;
    normal.CalcLayout(size2[0], size2[1]);
    const int counted = GetMaxVideoNumberFromVWL(&normal.LayoutRecord());
    if (normal.GetRect(0) && normal.GetCount() != counted) abort();
    return 0;
}
