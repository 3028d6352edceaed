// The meeting channel manager's plain logic: the controlled side's answers, written byte by
// byte, applied to a grid (what each changes and what it must leave alone), the requests a
// drop makes, and the combo mappings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cms/CMeetingRecords.h"
#include "ui/dialogs/IMeetingChannelHost.h"
#include "ui/dialogs/MeetingChannelGrid.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v with its low byte first, the byte order of the messages: 0x0A0B0C0D is stored as 0D 0C
// 0B 0A. There is no bounds check, so b must already hold at + 4 bytes.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// {target, code} and `extra` zero bytes.
Bytes Reply(uint8_t target, uint8_t code, size_t extra) {
    Bytes b(2 + extra, 0);
    b[0] = target;
    b[1] = code;
    return b;
}

// Reply 109 with n entries: entry i names source 1000 + i, channel i, kind 0, muted i & 1.
Bytes Contents(uint8_t target, uint32_t n, size_t entries) {
    // The count written (n) and the entries really present are separate arguments, so that a row
    // can make them disagree. Two header bytes and four count bytes come first, which puts entry i
    // at offset 6 + 16 * i.
    Bytes b = Reply(target, 109, 4 + 16 * entries);
    Put32(b, 2, n);
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = 6 + 16 * i;
        Put32(b, at, static_cast<uint32_t>(1000 + i));
        Put32(b, at + 4, static_cast<uint32_t>(i));
        Put32(b, at + 8, 0xA0 + static_cast<uint32_t>(i));
        b[at + 12] = 0;
        b[at + 13] = static_cast<uint8_t>(i & 1);
    }
    return b;
}

// A 4-cell grid (2 x 2) of channel 1 whose cells all show member 7's camera k, k the index.
tag_MCM_GRID_STATE FourCells() {
    // The rectangle is set before the layout, so that the cells are laid out with its 400 x 300
    // area known.
    tag_MCM_GRID_STATE s;
    s.gridRect = RECT{10, 20, 410, 320};
    SetGridLayout(s, 1, 2, 0);
    // This fills the whole array and not just the four cells in use. Rows that look past the
    // count, or grow the grid to nine cells, rely on cell k holding channel k there too.
    for (int i = 0; i < MCM_MAX_CELLS; ++i) {
        s.cells[i].content.SourceId = 7;
        s.cells[i].content.Channel = static_cast<DWORD>(i);
    }
    return s;
}

TEST(MeetingChannelGrid, GridOfATwoByTwoLayoutHasFourCellsInsideTheGrid) {
    const tag_MCM_GRID_STATE s = FourCells();
    ASSERT_EQ(s.cellCount, 4);
    EXPECT_EQ(s.layout.Type, 1);
    EXPECT_EQ(s.layout.Number, 2);
    EXPECT_EQ(s.layout.Screen, 0);
    for (int i = 0; i < 4; ++i) {
        const RECT& r = s.cells[i].rect;
        // Cell rectangles count from the grid's own corner, not from its (10, 20) position, so the
        // right edge is bounded by 410 - 10 = 400.
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 400) << "grid coordinates";
        EXPECT_GT(r.right - r.left, 100);
        EXPECT_EQ(CellAtPoint(s, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), i);
    }
    // With a grid 400 wide, x = 400 is already one past its last column, and a point in no cell
    // gives -1.
    EXPECT_EQ(CellAtPoint(s, POINT{400, 10}), -1);
}

// One row of the reply table: the raw message, whether ApplyChannelReply must report it as
// applied, and a check of the state afterwards. The check runs for refused messages too, which is
// how a partly applied message would show.
struct ReplyCase {
    const char* name;
    Bytes bytes;
    bool applied;
    std::function<void(const tag_MCM_GRID_STATE& before, const tag_MCM_GRID_STATE& after,
                       const tag_MEETING_AV_CHANNEL& channel)>
        check;
};

// Compares the whole record as bytes, so a field added to it later is covered without a change
// here.
bool SameContent(const tag_MCM_CELL_CONTENT& a, const tag_MCM_CELL_CONTENT& b) {
    return memcmp(&a, &b, sizeof(a)) == 0;
}
// Looks at the contents of all MCM_MAX_CELLS slots, including those past cellCount. Rectangles,
// Screen and the encoder are not compared, so a row that depends on them checks them itself.
bool SameGrid(const tag_MCM_GRID_STATE& a, const tag_MCM_GRID_STATE& b) {
    for (int i = 0; i < MCM_MAX_CELLS; ++i) {
        if (!SameContent(a.cells[i].content, b.cells[i].content)) return false;
    }
    return a.cellCount == b.cellCount && a.enlarged == b.enlarged && a.layout.Type == b.layout.Type &&
           a.layout.Number == b.layout.Number;
}

// Builds the rows for a receiver on channel 1 that starts from FourCells. Several rows reuse one
// buffer b: push_back copies it, so changing a byte afterwards affects only the rows added later.
std::vector<ReplyCase> ReplyCases() {
    std::vector<ReplyCase> v;
    // Also serves the row with count 0, which is applied and yet alters nothing. The channel
    // record starts zeroed, so Muted and SpeakerId must still be 0.
    const auto unchanged = [](const tag_MCM_GRID_STATE& b, const tag_MCM_GRID_STATE& a, const tag_MEETING_AV_CHANNEL& c) {
        EXPECT_TRUE(SameGrid(b, a));
        EXPECT_EQ(c.Muted, 0);
        EXPECT_EQ(c.SpeakerId, 0u);
    };
    // Another target: nothing, whatever the code.
    v.push_back({"other target", Contents(0, 3, 3), false, unchanged});
    {
        // With target 1 these same bytes would mute the channel (see the 108 rows below), so only
        // the target byte can be the reason for refusal.
        Bytes b = Reply(0, 108, 2);
        b[2] = 100;
        b[3] = 1;
        v.push_back({"other target mute", b, false, unchanged});
    }
    // Three entries meet four cells: cells 0 to 2 are overwritten and cell 3 keeps member 7's
    // camera 3.
    v.push_back({"109 three entries", Contents(1, 3, 3), true, [](auto& b, auto& a, auto&) {
                     for (int i = 0; i < 3; ++i) {
                         EXPECT_EQ(a.cells[i].content.SourceId, 1000u + i);
                         EXPECT_EQ(a.cells[i].content.Channel, static_cast<DWORD>(i));
                         EXPECT_EQ(a.cells[i].content.Value8, 0xA0u + i);
                         EXPECT_EQ(a.cells[i].content.Muted, i & 1);
                     }
                     EXPECT_TRUE(SameContent(a.cells[3].content, b.cells[3].content)) << "cell 3 as it was";
                 }});
    // Surplus entries do not make the message invalid. Entries 0 to 3 fill the four cells, and
    // entries 4 and 5 are dropped instead of being written to the unused slots.
    v.push_back({"109 more entries than cells", Contents(1, 6, 6), true, [](auto& b, auto& a, auto&) {
                     EXPECT_EQ(a.cells[3].content.SourceId, 1003u);
                     EXPECT_TRUE(SameContent(a.cells[4].content, b.cells[4].content)) << "past the count";
                 }});
    {
        // Three entries need 2 + 4 + 3 * 16 = 54 bytes. With 53 or 55 the message is refused as a
        // whole, and not even the complete entries are taken over.
        Bytes shortOne = Contents(1, 3, 3);
        shortOne.pop_back();
        v.push_back({"109 one byte short", shortOne, false, unchanged});
        Bytes longOne = Contents(1, 3, 3);
        longOne.push_back(0);
        v.push_back({"109 one byte over", longOne, false, unchanged});
    }
    // 4 + 16 * 0x10000000 wraps to 4 in 32 bits: the 4-byte message must not pass for it.
    v.push_back({"109 count that wraps", Contents(1, 0x10000000u, 0), false, unchanged});
    // A count of 0 with no entries has its exact length of 6 bytes, so it counts as applied
    // although no cell changes.
    v.push_back({"109 count 0", Contents(1, 0, 0), true, unchanged});
    {
        // Bytes 2 and 3 are the two cells to exchange. Only what they show moves: cell 0 gets
        // channel 2 and cell 2 gets channel 0, while both stay where they are on screen.
        Bytes b = Reply(1, 105, 2);
        b[2] = 0;
        b[3] = 2;
        v.push_back({"105 swaps contents, not rectangles", b, true, [](auto& b, auto& a, auto&) {
                         EXPECT_EQ(a.cells[0].content.Channel, 2u);
                         EXPECT_EQ(a.cells[2].content.Channel, 0u);
                         EXPECT_EQ(a.cells[0].rect.left, b.cells[0].rect.left);
                         EXPECT_EQ(a.cells[0].rect.top, b.cells[0].rect.top);
                         EXPECT_EQ(a.cells[2].rect.top, b.cells[2].rect.top);
                     }});
        // The first index is still the valid 0, so this also shows that one bad index leaves the
        // other cell untouched.
        b[3] = 81;
        v.push_back({"105 cell 81", b, false, unchanged});
    }
    {
        // Byte 2 is the cell and byte 3 the mute state. The value 100 is no cell index but means
        // the channel itself, so it must be handled before the range check that refuses 81.
        Bytes b = Reply(1, 108, 2);
        b[2] = 100;
        b[3] = 1;
        v.push_back({"108 cell 100 is the channel mute", b, true, [](auto& b, auto& a, auto& c) {
                         EXPECT_EQ(c.Muted, 1);
                         EXPECT_TRUE(SameGrid(b, a)) << "no cell muted";
                     }});
        b[2] = 3;
        v.push_back({"108 a cell", b, true, [](auto&, auto& a, auto& c) {
                         EXPECT_EQ(a.cells[3].content.Muted, 1);
                         EXPECT_EQ(c.Muted, 0);
                     }});
        b[2] = 81;
        v.push_back({"108 cell 81", b, false, unchanged});
    }
    // The cell is a signed 32-bit value here. -1 is accepted, as no cell enlarged, but -2 is not.
    // 4 is inside the array yet past the four cells in use, so the limit is cellCount and not the
    // array size.
    for (const auto& [cell, ok] : std::vector<std::pair<int32_t, bool>>{{3, true}, {-1, true}, {4, false}, {81, false}, {-2, false}}) {
        Bytes b = Reply(1, 106, 4);
        Put32(b, 2, static_cast<uint32_t>(cell));
        // The init captures copy cell and ok into the lambda. It runs long after this loop has
        // ended, when references to the loop's pair would dangle.
        v.push_back({"106", b, ok, [cell = cell, ok = ok](auto& b, auto& a, auto&) {
                         EXPECT_EQ(a.enlarged, ok ? cell : b.enlarged) << cell;
                     }});
    }
    {
        // Eight layout bytes follow the header, with Type starting at byte 2 and Number at byte 4.
        // A Number of 0 is applied all the same, and point lookups on the resulting empty grid
        // must give -1.
        Bytes b = Reply(1, 100, 8);
        b[2] = 1;  // type 1, Number 0: a layout without geometry
        v.push_back({"100 Number 0 gives an empty grid", b, true, [](auto&, auto& a, auto&) {
                         EXPECT_EQ(a.cellCount, 0);
                         EXPECT_EQ(CellAtPoint(a, POINT{100, 100}), -1);
                     }});
        // Type 1 is still in the buffer, so Number 3 makes 3 x 3 = 9 cells. Cells 4 to 8 come into
        // use with the contents they already had, which is why cell 8 shows channel 8.
        b[4] = 3;  // 3 x 3
        v.push_back({"100 three by three", b, true, [](auto&, auto& a, auto&) {
                         EXPECT_EQ(a.cellCount, 9);
                         EXPECT_EQ(a.cells[8].content.Channel, 8u) << "contents stay";
                     }});
        b.push_back(0);
        v.push_back({"100 nine bytes", b, false, unchanged});
    }
    {
        // Byte 2 is the cell and bytes 3 to 6 are the device channel's id. Channel must fall from
        // the 2 set by FourCells to 0, or the old camera number would stay with the new source.
        Bytes b = Reply(1, 101, 5);
        b[2] = 2;
        Put32(b, 3, 0x5566);
        v.push_back({"101 device channel", b, true, [](auto&, auto& a, auto&) {
                         EXPECT_EQ(a.cells[2].content.SourceId, 0x5566u);
                         EXPECT_EQ(a.cells[2].content.Kind, MCM_KIND_DEVICE);
                         EXPECT_EQ(a.cells[2].content.Channel, 0u);
                     }});
    }
    {
        // Emptying a cell sets its SourceId to 0 and leaves its neighbour alone.
        Bytes b = Reply(1, 104, 1);
        b[2] = 1;
        v.push_back({"104 empties", b, true, [](auto&, auto& a, auto&) {
                         EXPECT_EQ(a.cells[1].content.SourceId, 0u);
                         EXPECT_EQ(a.cells[0].content.SourceId, 7u);
                     }});
        // Here 100 does not stand for the whole channel as it does in 108, so it is refused like
        // any other index out of range.
        b[2] = 100;
        v.push_back({"104 cell 100", b, false, unchanged});
    }
    {
        // Byte 2 is the speaker's kind, bytes 3 to 6 the id and byte 7 the camera. They go into
        // the channel record and not into a cell; SpeakerCell later finds the cell that matches.
        Bytes b = Reply(1, 110, 6);
        b[2] = 4;
        Put32(b, 3, 0x0A0B0C0D);
        b[7] = 2;
        v.push_back({"110 speaker", b, true, [](auto&, auto&, auto& c) {
                         EXPECT_EQ(c.SpeakerKind, 4);
                         EXPECT_EQ(c.SpeakerId, 0x0A0B0C0Du);
                         EXPECT_EQ(c.SpeakerChannel, 2);
                     }});
    }
    {
        // Offsets are written as 2 + n so that n is the place in the 16-byte encoder record. Bit
        // rates take two bytes, low byte first: 0xE8, 0x03 is 0x03E8 = 1000. Values are kept as
        // received: 26 fps and 5000 kbps are stored unchanged, and only the combo mappings fit
        // them to an entry.
        Bytes b = Reply(1, 107, 16);
        // The record from offset 2: audio 0, resolutions 4-6, frame rates 7-9, bit rates 10.
        b[2] = 22;
        b[2 + 5] = 3;
        b[2 + 6] = 4;
        b[2 + 8] = 12;
        b[2 + 9] = 26;
        b[2 + 10] = 0xE8;  // stream 0 1000 kbps
        b[2 + 11] = 0x03;
        b[2 + 12] = 0x88;  // stream 1 5000 kbps
        b[2 + 13] = 0x13;
        v.push_back({"107 encoder", b, true, [](auto&, auto& a, auto&) {
                         EXPECT_EQ(a.encoder.AudioCodec, 22);
                         EXPECT_EQ(a.encoder.Resolution[1], 3);
                         EXPECT_EQ(a.encoder.Resolution[2], 4);
                         EXPECT_EQ(a.encoder.FrameRate[1], 12);
                         EXPECT_EQ(a.encoder.FrameRate[2], 26);
                         EXPECT_EQ(a.encoder.Bitrate[0], 1000);
                         EXPECT_EQ(a.encoder.Bitrate[1], 5000);
                     }});
    }
    v.push_back({"unknown code 102", Reply(1, 102, 1), false, unchanged});
    // Code 15 takes exactly one data byte, so a second one makes it invalid.
    v.push_back({"15 two bytes", Reply(1, 15, 2), false, unchanged});
    // The message ends after the target, so the length must be checked before the code is read.
    v.push_back({"no code byte", Bytes{1}, false, unchanged});
    return v;
}

// Each row gets a fresh grid and a zeroed channel record, so no row depends on the order of the
// table.
TEST(MeetingChannelGrid, RepliesApplyOnlyForTheirChannelWithTheirExactLength) {
    for (const ReplyCase& c : ReplyCases()) {
        tag_MCM_GRID_STATE s = FourCells();
        const tag_MCM_GRID_STATE before = s;
        tag_MEETING_AV_CHANNEL channel{};
        const tag_MCM_REPLY r = ApplyChannelReply(s, 1, &channel, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.applied, c.applied) << c.name;
        // The checks contain expectations of their own, which would not say which row failed
        // without this trace.
        SCOPED_TRACE(c.name);
        c.check(before, s, channel);
    }
}

// These codes report their result in r.check, and no channel record is needed, hence the nullptr.
// A value of 5 gives 1, so the byte is turned into 0 or 1 and not passed on. Channel 0 is a valid
// target.
TEST(MeetingChannelGrid, ChecksOfRotationVoiceAndModeFollowTheirByte) {
    const struct {
        uint8_t code, value;
        int check;
    } cases[] = {{15, 1, 1}, {15, 0, 0}, {16, 5, 1}, {111, 1, 1}, {111, 0, 0}};
    for (const auto& c : cases) {
        tag_MCM_GRID_STATE s = FourCells();
        Bytes b = Reply(0, c.code, 1);
        b[2] = c.value;
        const tag_MCM_REPLY r = ApplyChannelReply(s, 0, nullptr, b.data(), b.size());
        EXPECT_TRUE(r.applied) << int(c.code);
        EXPECT_EQ(r.check, c.check) << int(c.code);
    }
}

// Index 3 is valid while there are four cells, but type 1 with Number 1 leaves only cell 0.
// EnlargedCell compares with the current count and gives -1.
TEST(MeetingChannelGrid, EnlargedCellPastARebuiltGridIsNone) {
    tag_MCM_GRID_STATE s = FourCells();
    s.enlarged = 3;
    SetGridLayout(s, 1, 1, 0);
    EXPECT_EQ(s.cellCount, 1);
    EXPECT_EQ(EnlargedCell(s), -1) << "painting must not index past the count";
}

// With a speaker cell given, that cell is green and the others red, muted or not. With -1 the mute
// decides: red if muted, green if not.
TEST(MeetingChannelGrid, LabelColoursFollowTheSpeakerElseTheMute) {
    tag_MCM_GRID_STATE s = FourCells();
    s.cells[1].content.Muted = 1;
    tag_MEETING_AV_CHANNEL channel{};
    channel.SpeakerId = 7;
    channel.SpeakerChannel = 2;
    channel.SpeakerKind = 0;
    const COLORREF green = RGB(0, 255, 0), red = RGB(255, 0, 0);
    // All cells show member 7, so the id alone would match cell 0 first. SpeakerChannel 2 singles
    // out cell 2.
    const int speaker = SpeakerCell(s, &channel);
    ASSERT_EQ(speaker, 2);
    EXPECT_EQ(CellLabelColour(s, 2, speaker), green);
    EXPECT_EQ(CellLabelColour(s, 0, speaker), red) << "not the speaker";
    tag_MEETING_AV_CHANNEL none{};
    // An empty cell and a record without a speaker both hold zeros, so a plain field comparison
    // would match cell 3. SpeakerCell must treat id 0 as no speaker.
    s.cells[3].content = tag_MCM_CELL_CONTENT{};
    EXPECT_EQ(SpeakerCell(s, &none), -1) << "no speaker is not the empty cell's";
    channel.SpeakerChannel = 9;  // shown in no cell
    EXPECT_EQ(SpeakerCell(s, &channel), -1);
    EXPECT_EQ(CellLabelColour(s, 0, -1), green);
    EXPECT_EQ(CellLabelColour(s, 1, -1), red) << "muted";
}

// The first buffer byte is the kind of the dragged source and decides both the request code and
// the layout of its data. In each request the target cell is the last byte.
TEST(MeetingChannelGrid, DropsBuildTheirRequestsByKind) {
    struct Case {
        Bytes buffer;
        int cell;
        bool built;
        uint8_t code;
        Bytes data;
    };
    // BuildDropRequest gets a pointer and no length, so the buffers are made longer than the
    // fields of any kind used here.
    Bytes device(100, 0), camera(100, 0), gateway(100, 0), window(100, 0);
    device[0] = 2;
    Put32(device, 1, 0x11223344);
    // A camera drop holds its camera number at byte 1 and the member id from byte 2. The request
    // puts them in another order: kind 0, id, camera, cell. 502 is 0x01F6, so the id goes out as
    // F6 01 00 00. The gateway drop has the same form but is sent with kind 4.
    camera[0] = 3;
    camera[1] = 2;
    Put32(camera, 2, 502);
    gateway[0] = 5;
    gateway[1] = 1;
    Put32(gateway, 2, 0x0708);
    window[0] = 1;
    const Case cases[] = {
        {device, 4, true, 6, {0x44, 0x33, 0x22, 0x11, 4}},
        {camera, 5, true, 8, {0, 0xF6, 0x01, 0, 0, 2, 5}},
        {gateway, 0, true, 8, {4, 0x08, 0x07, 0, 0, 1, 0}},
        {window, 0, false, 0, {}},
        {camera, -1, false, 0, {}},
    };
    for (const Case& c : cases) {
        // Both outputs are reset for each row, so the refused rows also show that code and data
        // were left as they were.
        uint8_t code = 0;
        std::vector<uint8_t> data;
        EXPECT_EQ(BuildDropRequest(c.buffer.data(), c.cell, &code, &data), c.built) << int(c.buffer[0]);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(data, c.data);
    }
}

// Values between two entries take the next higher one: 12 fps selects the 15 fps entry, 129 kbps
// the one after 128. Above the last entry the combos differ: more than 30 fps falls back to 25 fps
// at index 5, while more than 4096 kbps stays on the last index, 9. Unknown audio codes select
// entry 0, and unknown resolutions entry 3.
TEST(MeetingChannelCombos, ReceivedValuesSelectTheirEntries) {
    const struct {
        int value, index;
    } rates[] = {{0, 0}, {1, 0}, {2, 1}, {12, 3}, {20, 4}, {21, 5}, {25, 5}, {26, 6}, {30, 6}, {31, 5}, {200, 5}};
    for (const auto& c : rates) EXPECT_EQ(FrameRateIndex(c.value), c.index) << c.value << " fps";
    const struct {
        int value, index;
    } bitrates[] = {{0, 0}, {128, 0}, {129, 1}, {1000, 5}, {1024, 5}, {1025, 6}, {4096, 9}, {4097, 9}, {60000, 9}};
    for (const auto& c : bitrates) EXPECT_EQ(BitrateIndex(c.value), c.index) << c.value << " kbps";
    const struct {
        int value, index;
    } audio[] = {{2, 0}, {20, 1}, {21, 2}, {22, 3}, {0, 0}, {23, 0}};
    for (const auto& c : audio) EXPECT_EQ(AudioCodecIndex(static_cast<BYTE>(c.value)), c.index) << c.value;
    const struct {
        int value, index;
    } resolutions[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 3}, {9, 3}};
    for (const auto& c : resolutions) EXPECT_EQ(ResolutionIndex(static_cast<BYTE>(c.value)), c.index) << c.value;
}

// Starts from the encoder's defaults and changes stream 1. The audio codec is a single value for
// the record, while resolution, frame rate and bit rate are kept per stream.
TEST(MeetingChannelCombos, CombosStoreIntoTheirStreamAndLeaveTheVideoCodecs) {
    tag_MCM_ENCODER e;
    tag_MCM_ENCODER_COMBOS c;
    c.audio = 3;
    c.resolution = 3;
    c.frameRate = 6;
    c.bitrate = 4;
    ReadEncoderCombos(e, 1, c);
    EXPECT_EQ(e.AudioCodec, 22);
    EXPECT_EQ(e.Resolution[1], 4);
    EXPECT_EQ(e.FrameRate[1], 30);
    EXPECT_EQ(e.Bitrate[1], 756);
    EXPECT_EQ(e.Resolution[0], 1) << "stream 0 untouched";
    EXPECT_EQ(e.Bitrate[0], 2048);
    EXPECT_EQ(e.VideoCodec[1], 6);
    BYTE wire[MCM_ENCODER_SIZE];
    WriteEncoder(e, wire);
    // The 16 bytes are the audio codec, then three video codecs, three resolutions, three frame
    // rates and three 16-bit bit rates. The last six bytes read 0x0800 = 2048, 0x02F4 = 756 and
    // 0x0200 = 512.
    const Bytes expected = {22, 6, 6, 6, 1, 4, 3, 25, 30, 25, 0x00, 0x08, 0xF4, 0x02, 0x00, 0x02};
    EXPECT_EQ(Bytes(wire, wire + sizeof(wire)), expected);
    // Mapping the stored values back must select the same entries, or the combos would jump when
    // the stream is shown again.
    const tag_MCM_ENCODER_COMBOS shown = EncoderCombos(e, 1);
    EXPECT_EQ(shown.audio, 3);
    EXPECT_EQ(shown.resolution, 3);
    EXPECT_EQ(shown.frameRate, 6);
    EXPECT_EQ(shown.bitrate, 4);
}

// RaisedCellCount only applies the lower limit: 2 becomes 5 for type 25, but 6 stays 6 for type 28
// although its combo offers just 4. LayoutNumberFor in the layout settings differs here, as it
// brings that 6 down to 4.
TEST(MeetingChannelCombos, CellCountsRaiseToTheTypesMinimumAndNeverLower) {
    const struct {
        int type, number, raised, first, last;
    } cases[] = {
        {1, 2, 2, 1, 6}, {2, 1, 3, 3, 6}, {25, 2, 5, 5, 6}, {19, 1, 2, 2, 6}, {23, 3, 4, 4, 6},
        {28, 2, 4, 4, 4}, {28, 6, 6, 4, 4}, {41, 2, 2, 1, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RaisedCellCount(c.type, c.number), c.raised) << c.type;
        const std::vector<int> items = CellCountItems(c.type);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front(), c.first) << c.type;
        EXPECT_EQ(items.back(), c.last) << c.type;
    }
}

// Names as a recording host knows them.
class NamesHost : public IMeetingChannelHost {
public:
    void SendChannelControl(BYTE, BYTE, const void*, int32_t) override {}
    tag_MEETING_AV_CHANNEL* GetAVChannel(int) override { return nullptr; }
    bool GetMemberName(DWORD id, std::string* name) override {
        *name = id == 502 ? "bob" : "";
        return id == 502;
    }
    // The name is written even when the id is unknown and false is returned. A label that used it
    // without looking at the result would show "polycom" for endpoint 10. GetDeviceChannelName
    // does the same.
    bool GetEndpointName(DWORD id, std::string* name) override {
        *name = "polycom";
        return id == 9;
    }
    bool GetDeviceChannelName(DWORD id, std::string* name) override {
        *name = "gate";
        return id == 33;
    }
};

// Camera numbers are shown from 1, so channel 2 reads "(3)". An unknown member keeps only its
// number in both views, while an unknown endpoint or device shows its id in the normal view and
// nothing when enlarged. Kind 2 has no label even though 502 is a known member.
TEST(MeetingChannelGrid, LabelsNameTheSourceOrItsIdInTheNormalViewOnly) {
    NamesHost host;
    const struct {
        uint8_t kind;
        uint32_t id, channel;
        const char* normal;
        const char* enlarged;
    } cases[] = {
        {0, 502, 2, "bob(3)", "bob(3)"},   {0, 77, 0, "(1)", "(1)"},
        {4, 9, 1, "polycom(2)", "polycom(2)"}, {4, 10, 1, "End point id(10)", ""},
        {1, 33, 0, "gate", "gate"},        {1, 34, 0, "Camera id(34)", ""},
        {2, 502, 0, "", ""},
    };
    for (const auto& c : cases) {
        tag_MCM_CELL_CONTENT content{};
        content.Kind = c.kind;
        content.SourceId = c.id;
        content.Channel = c.channel;
        EXPECT_EQ(CellLabel(content, false, host), c.normal);
        EXPECT_EQ(CellLabel(content, true, host), c.enlarged);
    }
}

}  // namespace
