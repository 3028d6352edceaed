// The controlled side's answers to the meeting channel manager, as a peer sends them: a grid
// size and a layout from the first bytes, then a run of 82902 payloads (u16 length each)
// applied in turn. Every answer must stay inside the message and the 81 cells, and the grid
// must never count more cells than it holds or enlarge one it does not have.

#include <cstdint>
#include <cstdlib>

#include "cms/CMeetingRecords.h"
#include "ui/dialogs/MeetingChannelGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    tag_MCM_GRID_STATE s;
    s.gridRect = RECT{0, 0, 40 + data[0] * 4, 30 + data[1] * 3};
    SetGridLayout(s, static_cast<WORD>(data[2] % 50), static_cast<WORD>(data[3] % 12), data[4] & 1);
    tag_MEETING_AV_CHANNEL channel{};
    const uint8_t target = data[5] & 1;
    size_t at = 6;
    while (at + 2 <= size) {
        const size_t len = static_cast<size_t>(data[at] | data[at + 1] << 8);
        at += 2;
        if (len > size - at) break;
        (void)ApplyChannelReply(s, target, &channel, data + at, len);
        at += len;
        if (s.cellCount < 0 || s.cellCount > MCM_MAX_CELLS) abort();
        if (s.enlarged < -1 || s.enlarged >= MCM_MAX_CELLS) abort();
        const int enlarged = EnlargedCell(s);
        const int speaker = SpeakerCell(s, &channel);
        if (enlarged >= s.cellCount || speaker >= s.cellCount) abort();
        for (int i = 0; i < s.cellCount; ++i) (void)CellLabelColour(s, i, speaker);
        (void)CellAtPoint(s, POINT{data[0], data[1]});
    }
    return 0;
}
