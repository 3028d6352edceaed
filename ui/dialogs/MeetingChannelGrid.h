#pragma once
// The meeting channel manager's logic as plain functions over plain state, tested without
// windows: the grid of one meeting AV channel (cells, enlarged cell, selection, layout), its
// encoder record, the answers of the controlled side applied to them, the requests the
// dialog sends (as bytes after the target and code bytes), and the combo mappings.
//
// Any thread; a state is used by one thread at a time (the dialog's UI thread).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cms/CVideoWindowsLayout.h"
#include "platform/Win32Types.h"
#include "ui/dialogs/LayoutSettingModel.h"

struct tag_MEETING_AV_CHANNEL;

constexpr int MCM_MAX_CELLS = 81;
constexpr BYTE MCM_ALL_CELLS = 100;  // code 9 and reply 108: every cell / the whole channel

// The codes of 82902 the dialog sends.
enum MCM_CODE : BYTE {
    MCM_QUERY = 1,          // none: answered by replies 100 to 111
    MCM_SET_ENCODER = 2,    // 16-byte encoder record
    MCM_SET_LAYOUT = 3,     // 8-byte layout
    MCM_MOVE_CELL = 4,      // u8 from, u8 to
    MCM_ENLARGE = 5,        // i32 cell, -1 back to the normal view
    MCM_OPEN_DEVICE = 6,    // u32 device channel id, u8 cell
    MCM_OPEN_SOURCE = 8,    // u8 kind, u32 id, u8 channel, u8 cell
    MCM_CLOSE_CELL = 9,     // u8 cell, 100 every cell
    MCM_OPEN_MODE = 14,     // u8 1 automatic, 0 manual
    MCM_ROTATION = 15,      // u8 on
    MCM_VOICE_SWITCH = 16,  // u8 on
};

// A cell's content kinds (byte 12).
enum MCM_CELL_KIND : BYTE {
    MCM_KIND_MEMBER = 0,
    MCM_KIND_DEVICE = 1,
    MCM_KIND_ENDPOINT = 4,
};

// A cell's content in its 16-byte wire form (an entry of reply 109).
#pragma pack(push, 1)
struct tag_MCM_CELL_CONTENT {
    DWORD SourceId;  // member, device channel or endpoint id; 0 = empty
    DWORD Channel;   // the source's camera or channel (shown plus one)
    DWORD Value8;    // carried along with the content
    BYTE Kind;       // MCM_CELL_KIND
    BYTE Muted;
    BYTE Reserved[2];
};
#pragma pack(pop)
static_assert(sizeof(tag_MCM_CELL_CONTENT) == 16);

struct tag_MCM_CELL {
    tag_MCM_CELL_CONTENT content{};
    RECT rect{};  // grid coordinates
};

// The channel's encoder record (code 2, reply 107): three streams, the dialog shows two.
struct tag_MCM_ENCODER {
    BYTE AudioCodec = 20;
    BYTE VideoCodec[3] = {6, 6, 6};
    BYTE Resolution[3] = {1, 2, 3};  // 1 1080p, 2 720p, 3 VGA, 4 CIF
    BYTE FrameRate[3] = {25, 25, 25};
    WORD Bitrate[3] = {2048, 1024, 512};  // kbps
};
constexpr size_t MCM_ENCODER_SIZE = 16;
// Field by field, little-endian.
void WriteEncoder(const tag_MCM_ENCODER& e, BYTE out[MCM_ENCODER_SIZE]);
tag_MCM_ENCODER ReadEncoder(const BYTE in[MCM_ENCODER_SIZE]);
constexpr size_t MCM_LAYOUT_SIZE = 8;
void WriteLayout(const tag_VIDEO_WINDOWS_LAYOUT& l, BYTE out[MCM_LAYOUT_SIZE]);

// The grid of the controlled channel.
struct tag_MCM_GRID_STATE {
    tag_MCM_CELL cells[MCM_MAX_CELLS];
    int cellCount = 0;  // at most MCM_MAX_CELLS; the cells past it are not shown
    int enlarged = -1;  // -1 = the normal view
    RECT gridRect{};    // in the dialog's client area
    tag_VIDEO_WINDOWS_LAYOUT layout{};
    tag_MCM_ENCODER encoder;
    BYTE selected = 0;
    int stream = 0;  // the stream the encoder combos show, 0 or 1
};

// Clears the layout to (type, number, pinp) on screen 0 and lays the cells out in the grid's
// size. A layout without geometry gives no cell. Contents stay.
void SetGridLayout(tag_MCM_GRID_STATE& s, WORD type, WORD number, BYTE pinp);
// The cell whose rectangle holds the point (grid coordinates), or -1.
int CellAtPoint(const tag_MCM_GRID_STATE& s, POINT gridPoint);
// The enlarged cell when it is one of the grid's, else -1.
int EnlargedCell(const tag_MCM_GRID_STATE& s);
// The cell showing the channel's speaker, or -1.
int SpeakerCell(const tag_MCM_GRID_STATE& s, const tag_MEETING_AV_CHANNEL* channel);
// A non-empty cell's label colour: green for the speaker's cell, or, when no cell shows the
// speaker, for a cell that is not muted; red otherwise.
COLORREF CellLabelColour(const tag_MCM_GRID_STATE& s, int cell, int speakerCell);

// What an answer of the controlled side changed.
struct tag_MCM_REPLY {
    bool applied = false;  // a reply of this channel with a known code and its exact length
    BYTE code = 0;
    bool repaint = false;  // the grid's picture changed
    bool combos = false;   // the encoder combos must show the record again
    int check = -1;        // 15, 16 and 111: the check's new state (0 or 1)
};
// `data` = {u8 target, u8 code, code data}. Replies for another target, unknown codes and
// lengths other than the code's are ignored. Reply 108 for the whole channel and reply 110
// write into `channel` (the meeting layer's record; null leaves them out).
tag_MCM_REPLY ApplyChannelReply(tag_MCM_GRID_STATE& s, BYTE target, tag_MEETING_AV_CHANNEL* channel,
                                const BYTE* data, size_t len);

// The request a drop of the share buffer onto `cell` makes (code and data); false for no
// cell or a kind that is not a device channel (2), user camera (3) or gateway channel (5).
bool BuildDropRequest(const BYTE* shareBuffer, int cell, BYTE* code, std::vector<BYTE>* data);

// The combos' item indexes of one stream, and their values.
struct tag_MCM_ENCODER_COMBOS {
    int audio = 0;
    int resolution = 0;
    int frameRate = 0;
    int bitrate = 0;
};
tag_MCM_ENCODER_COMBOS EncoderCombos(const tag_MCM_ENCODER& e, int stream);
// Stores the indexes into the record for that stream; the video codecs stay. An index
// outside its combo leaves that field.
void ReadEncoderCombos(tag_MCM_ENCODER& e, int stream, const tag_MCM_ENCODER_COMBOS& c);
// A received value's entry.
int AudioCodecIndex(BYTE codec);
int ResolutionIndex(BYTE resolution);
int FrameRateIndex(int fps);
int BitrateIndex(int kbps);  // above 4096: the last entry
// The entry's value, or -1 outside the combo.
int AudioCodecAt(int index);
int FrameRateAt(int index);
int BitrateAt(int index);

// The cell-count combo of a layout type: the values from its minimum to its maximum, and the
// parameter it opens on (raised to the minimum, never lowered).
std::vector<int> CellCountItems(int type);
int RaisedCellCount(int type, int number);

// The dialog's quick layout buttons (their table differs from the layout settings' in "1_4").
constexpr int MCM_QUICK_LAYOUT_COUNT = 18;
extern const tag_QUICK_LAYOUT kChannelQuickLayouts[MCM_QUICK_LAYOUT_COUNT];

class IMeetingChannelHost;
// A non-empty cell's label (ANSI): a member camera "%s(%d)" with his name (empty when not
// found) and channel + 1; an endpoint "%s(%d)" with its name, or "End point id(%u)"; a device
// channel its directory name, or "Camera id(%u)". In the enlarged view a source that is not
// found has no label; other kinds none.
std::string CellLabel(const tag_MCM_CELL_CONTENT& c, bool enlargedView, IMeetingChannelHost& host);
