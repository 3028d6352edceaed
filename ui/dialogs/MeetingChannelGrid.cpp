/*
 * Translates between the little-endian records exchanged with the controlled side and the state of
 * one channel's grid, and answers questions about that state for painting and mouse hits.
 * ApplyChannelReply takes incoming data: it checks target and length, changes cells, encoder,
 * layout or speaker, and tells the caller through its result what to refresh. SetGridLayout
 * derives cellCount and the rectangles from gridRect, so gridRect has to be filled in first. The
 * lookups then take cellCount as their upper bound.
 */
#include "ui/dialogs/MeetingChannelGrid.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/layout/VideoLayout.h"
#include "cms/CMeetingRecords.h"
#include "platform/ByteOrder.h"

void WriteEncoder(const tag_MCM_ENCODER& e, BYTE out[MCM_ENCODER_SIZE]) {
    out[0] = e.AudioCodec;
    for (int i = 0; i < 3; ++i) {
        out[1 + i] = e.VideoCodec[i];
        out[4 + i] = e.Resolution[i];
        out[7 + i] = e.FrameRate[i];
        // Two bytes per stream: stream 1 has its bitrate in bytes 12 and 13, and stream 2 ends the
        // record at byte 15.
        PutU16LE(out + 10 + 2 * i, e.Bitrate[i]);
    }
}

tag_MCM_ENCODER ReadEncoder(const BYTE in[MCM_ENCODER_SIZE]) {
    tag_MCM_ENCODER e;
    e.AudioCodec = in[0];
    for (int i = 0; i < 3; ++i) {
        e.VideoCodec[i] = in[1 + i];
        e.Resolution[i] = in[4 + i];
        e.FrameRate[i] = in[7 + i];
        e.Bitrate[i] = GetU16LE(in + 10 + 2 * i);
    }
    return e;
}

void WriteLayout(const tag_VIDEO_WINDOWS_LAYOUT& l, BYTE out[MCM_LAYOUT_SIZE]) {
    PutU16LE(out, l.Type);
    PutU16LE(out + 2, l.Number);
    out[4] = l.PINP;
    out[5] = static_cast<BYTE>(l.Screen);
    PutU16LE(out + 6, l.Reserved);
}

void SetGridLayout(tag_MCM_GRID_STATE& s, WORD type, WORD number, BYTE pinp) {
    s.layout = tag_VIDEO_WINDOWS_LAYOUT{};
    s.layout.Type = type;
    s.layout.Number = number;
    s.layout.PINP = pinp;
    s.layout.Screen = 0;
    VideoLayout geometry;
    geometry.LayoutRecord() = s.layout;
    // Only width and height go in, so the resulting rectangles count from the grid's own corner,
    // not from the dialog's client area.
    geometry.CalcLayout(s.gridRect.right - s.gridRect.left, s.gridRect.bottom - s.gridRect.top);
    // A record without geometry computes nothing: then no cell is shown, whatever count
    // the record names.
    const int named = std::min(GetMaxVideoNumberFromVWL(&s.layout), MCM_MAX_CELLS);
    // The lowest of three limits wins: a record naming 100 cells with a geometry of 90 gives 81. A
    // negative count becomes 0.
    s.cellCount = std::max(0, std::min(named, geometry.GetCount()));
    // Runs over the whole array so that cells left over from a larger layout lose their old
    // rectangles.
    for (int i = 0; i < MCM_MAX_CELLS; ++i) {
        const RECT* r = i < s.cellCount ? geometry.GetRect(i) : nullptr;
        s.cells[i].rect = r != nullptr ? *r : RECT{};
    }
}

int CellAtPoint(const tag_MCM_GRID_STATE& s, POINT p) {
    for (int i = 0; i < s.cellCount; ++i) {
        const RECT& r = s.cells[i].rect;
        // Right and bottom edges are exclusive: with neighbours at 0..100 and 100..200, x = 100
        // belongs to the second cell alone.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
            return i;
        }
    }
    return -1;
}

int EnlargedCell(const tag_MCM_GRID_STATE& s) {
    // A new layout can lower cellCount while enlarged keeps its value: cell 8 in a grid of 4 then
    // counts as the normal view.
    return s.enlarged >= 0 && s.enlarged < s.cellCount ? s.enlarged : -1;
}

int SpeakerCell(const tag_MCM_GRID_STATE& s, const tag_MEETING_AV_CHANNEL* channel) {
    // Source id 0 is no speaker: it would match every empty cell.
    if (channel == nullptr || channel->SpeakerId == 0) {
        return -1;
    }
    for (int i = 0; i < s.cellCount; ++i) {
        const tag_MCM_CELL_CONTENT& c = s.cells[i].content;
        if (c.Kind == channel->SpeakerKind && c.SourceId == channel->SpeakerId &&
            c.Channel == channel->SpeakerChannel) {
            return i;
        }
    }
    return -1;
}

COLORREF CellLabelColour(const tag_MCM_GRID_STATE& s, int cell, int speakerCell) {
    constexpr COLORREF kGreen = RGB(0, 255, 0), kRed = RGB(255, 0, 0);
    // A visible speaker decides alone, so an unmuted cell is still red when another one speaks.
    if (speakerCell >= 0) {
        return cell == speakerCell ? kGreen : kRed;
    }
    return cell >= 0 && cell < MCM_MAX_CELLS && s.cells[cell].content.Muted == 0 ? kGreen : kRed;
}

tag_MCM_REPLY ApplyChannelReply(tag_MCM_GRID_STATE& s, BYTE target, tag_MEETING_AV_CHANNEL* channel,
                                const BYTE* data, size_t len) {
    tag_MCM_REPLY r;
    // Both header bytes must exist before they are read. Each early return leaves applied false,
    // even where code is already set.
    if (data == nullptr || len < 2 || data[0] != target) {
        return r;
    }
    const BYTE code = data[1];
    const BYTE* d = data + 2;
    const size_t n = len - 2;
    // Each case settles its length before it reads d, since nothing else bounds those reads.
    const auto exact = [&](size_t want) { return n == want; };
    const auto cellOk = [](int cell) { return cell >= 0 && cell < MCM_MAX_CELLS; };
    r.code = code;
    switch (code) {
    case 15:
    case 16:
    case 111:
        if (!exact(1)) return r;
        r.check = d[0] != 0 ? 1 : 0;
        break;
    case 100:
        if (!exact(MCM_LAYOUT_SIZE)) return r;
        SetGridLayout(s, GetU16LE(d), GetU16LE(d + 2), d[4]);
        r.repaint = true;
        break;
    case 101:
        if (!exact(5) || !cellOk(d[0])) return r;
        // Clearing first keeps the previous source's channel, mute flag and Value8 from surviving
        // under the new id.
        s.cells[d[0]].content = tag_MCM_CELL_CONTENT{};
        s.cells[d[0]].content.SourceId = GetU32LE(d + 1);
        s.cells[d[0]].content.Kind = MCM_KIND_DEVICE;
        r.repaint = true;
        break;
    case 104:
        if (!exact(1) || !cellOk(d[0])) return r;
        s.cells[d[0]].content = tag_MCM_CELL_CONTENT{};
        r.repaint = true;
        break;
    case 105:
        if (!exact(2) || !cellOk(d[0]) || !cellOk(d[1])) return r;
        // Only contents change places; the rectangles belong to the positions.
        std::swap(s.cells[d[0]].content, s.cells[d[1]].content);
        r.repaint = true;
        break;
    case 106: {
        if (!exact(4)) return r;
        // The signed cast turns the bytes FF FF FF FF into -1, the normal view.
        const int cell = static_cast<int32_t>(GetU32LE(d));
        // Painting indexes the cells with it: only none or one of the grid's cells.
        if (cell < -1 || cell >= s.cellCount) return r;
        s.enlarged = cell;
        r.repaint = true;
        break;
    }
    case 107:
        if (!exact(MCM_ENCODER_SIZE)) return r;
        s.encoder = ReadEncoder(d);
        r.combos = true;
        break;
    case 108:
        if (!exact(2)) return r;
        if (d[0] == MCM_ALL_CELLS) {
            if (channel != nullptr) channel->Muted = d[1];
        } else if (cellOk(d[0])) {
            s.cells[d[0]].content.Muted = d[1];
        } else {
            return r;
        }
        r.repaint = true;
        break;
    case 109: {
        if (n < 4) return r;
        // A count of 3, for example, needs exactly 4 + 48 = 52 bytes.
        const uint64_t count = GetU32LE(d);
        // In 64 bits: a count near 2^28 must not wrap the expected length.
        if (uint64_t{4} + 16 * count != n) return r;
        // Entries beyond the shown cells are dropped. A shorter list leaves the remaining cells as
        // they were.
        const int take = static_cast<int>(std::min<uint64_t>(count, static_cast<uint64_t>(s.cellCount)));
        for (int i = 0; i < take; ++i) {
            const BYTE* e = d + 4 + 16 * static_cast<size_t>(i);
            tag_MCM_CELL_CONTENT& c = s.cells[i].content;
            c.SourceId = GetU32LE(e);
            c.Channel = GetU32LE(e + 4);
            c.Value8 = GetU32LE(e + 8);
            c.Kind = e[12];
            c.Muted = e[13];
            c.Reserved[0] = e[14];
            c.Reserved[1] = e[15];
        }
        r.repaint = true;
        break;
    }
    case 110:
        if (!exact(6)) return r;
        if (channel != nullptr) {
            channel->SpeakerKind = d[0];
            channel->SpeakerId = GetU32LE(d + 1);
            channel->SpeakerChannel = d[5];
        }
        r.repaint = true;
        break;
    default:
        return r;
    }
    r.applied = true;
    return r;
}

