// How a cell draws itself: the screen's background, the logo, the title bar with its level
// meter and stream figures, the frame and the cell number. UI thread only.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CCMSSessionMgr.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/video/VideoCodec.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/UxoraDraw.h"
#include "media/channels/api/IAVChannelBase.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/GdiObjects.h"

namespace {

constexpr int kTitleBarHeight = CELL_TITLE_HEIGHT + 1;  // the bar covers the rows above the surface
constexpr size_t kTitleCapacity = 255;                  // with the terminating zero
constexpr int kMeetingInRoom = 2;
constexpr COLORREF kTitleBarColor = RGB(52, 52, 52);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kCyan = RGB(0, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// The logo in the middle of every cell, read once from the program's folder.
const CBitmap& Logo() {
    static CBitmap logo;
    static bool loaded = false;
    // The flag is set before the attempt, so a missing or unreadable file costs one try and not
    // one at every paint. PaintCell tests IsNull and leaves the logo out.
    if (!loaded) {
        loaded = true;
        logo.LoadFromAsset("skin\\back.bmp");
    }
    return logo;
}

// The title's 14-point face, made once.
CFont& TitleFont() {
    static CFont font;
    // CreatePointFont counts in tenths of a point, so 140 is 14 points. A failed creation leaves
    // the font null and is tried again at the next call.
    if (font.IsNull()) font.CreatePointFont(140, AnsiLiteral("宋体"));
    return font;
}

// The station panel's 12-point face, made once.
CFont& PanelFont() {
    static CFont font;
    if (font.IsNull()) font.CreatePointFont(120, AnsiLiteral("宋体"));
    return font;
}

// Where the panel's fields sit in the station's status record. The registration byte, the
// call byte and the station's own address and port have no known place in the record: they
// read 0 (offset -1) until one is known.
struct StatusField {
    // Byte offset from the start of the record; a negative one marks a field whose place is
    // unknown. The size may be at most 4, because ReadField gathers the bytes in a DWORD.
    int offset;
    int size;
};
constexpr StatusField kLoginField{50, 1};
constexpr StatusField kGatewayWordField{8, 4};
constexpr StatusField kStationWordField{24, 4};
constexpr StatusField kGroupField{36, 4};  // u32 word 9
constexpr StatusField kPeerField{44, 4};   // u32 word 11
constexpr StatusField kRegistrationField{-1, 1};
constexpr StatusField kCallField{-1, 1};
constexpr StatusField kStationIpField{-1, 4};
constexpr StatusField kStationPortField{-1, 2};

// Reads a little-endian number byte by byte from the last to the first, which needs no alignment.
// With bytes 01 02 00 00 at offset 36, the group field gives 0x0201, that is 513. A null record,
// an unknown offset or a field reaching past the end gives 0.
DWORD ReadField(const BYTE* record, size_t size, StatusField f) {
    // The negative offset has to be ruled out before the cast: -1 as size_t plus a size of 4 wraps
    // round to 3 and would pass the length test.
    if (!record || f.offset < 0 || static_cast<size_t>(f.offset) + f.size > size) return 0;
    DWORD v = 0;
    for (int i = f.size - 1; i >= 0; --i) v = (v << 8) | record[f.offset + i];
    return v;
}

// The cell number's default face at 9 or 14 points, made once each.
CFont& NumberFont(bool big) {
    // Two separate objects, since a cell switches between the sizes as its screen gains or loses
    // the current pane, and neither font should be remade for it.
    static CFont small, large;
    CFont& f = big ? large : small;
    if (f.IsNull()) f.CreatePointFont(big ? 140 : 90, "");
    return f;
}

}  // namespace

// The results are right edges counted from 0, not widths, and greenEnd <= yellowEnd <= redEnd
// holds. At width 200, level 30 gives 60, 60, 60; level 70 gives 100, 140, 140; level 90 gives
// 100, 160, 180. Equal edges mean that the later colour has no run.
CellMeterRuns ComputeCellMeterRuns(int level, int width) {
    // Levels outside 0 to 100 are brought to the nearest end, so no run can pass the width of the
    // bar.
    const int l = std::clamp(level, 0, 100);
    const int w = std::max(width, 0);
    CellMeterRuns runs;
    if (l <= 50) {
        runs.greenEnd = runs.yellowEnd = runs.redEnd = w * l / 100;
    } else if (l <= 80) {
        runs.greenEnd = w / 2;
        runs.yellowEnd = runs.redEnd = w * l / 100;
    } else {
        runs.greenEnd = w / 2;
        runs.yellowEnd = w * 80 / 100;
        runs.redEnd = w * l / 100;
    }
    return runs;
}

// Video rate goes in square brackets, audio rate in round ones and the summary in angle brackets:
// name "A" with 512 and 32 gives "A[512](32)<summary>". A rate of 0 drops its bracket. Text beyond
// 254 characters is cut by snprintf.
std::string BuildCellTitle(const CellTitleInput& in) {
    char text[kTitleCapacity];
    text[0] = 0;
    const char* name = in.name.c_str();
    if (in.kind == VWK_RELAY_STATION) {
        // A station without a known codec, such as a cell with no channel yet, is titled with
        // G711U.
        const char* codec = in.audioCodec.empty() ? "G711U" : in.audioCodec.c_str();
        snprintf(text, sizeof(text), "%s(%s,%.0f)", name, codec, in.audioKbps);
        return text;
    }
    if (in.kind == VWK_NONE || in.kind == VWK_WHITEBOARD) return {};
    const char* s = in.summary.c_str();
    // The test is on the unrounded rate: 0.3 counts as running and is printed as "[0]".
    const bool v = in.videoKbps > 0;
    const bool a = in.audioKbps > 0;
    if (v && a) {
        snprintf(text, sizeof(text), "%s[%.0f](%.0f)<%s>", name, in.videoKbps, in.audioKbps, s);
    } else if (v) {
        snprintf(text, sizeof(text), "%s[%.0f]<%s>", name, in.videoKbps, s);
    } else if (a) {
        snprintf(text, sizeof(text), "%s(%.0f)<%s>", name, in.audioKbps, s);
    } else {
        snprintf(text, sizeof(text), "%s<%s>", name, s);
    }
    return text;
}

// hasStatus tells a missing record apart from one full of zeros, which the numbers alone cannot
// do, as ReadField returns 0 in both cases.
void ReadStationStatus(const BYTE* record, size_t size, StationPanelInput* out) {
    if (!out) return;
    out->hasStatus = record != nullptr;
    out->login = static_cast<BYTE>(ReadField(record, size, kLoginField));
    out->gatewayWord = ReadField(record, size, kGatewayWordField);
    out->stationWord = ReadField(record, size, kStationWordField);
    out->groupNumber = ReadField(record, size, kGroupField);
    out->peerNumber = ReadField(record, size, kPeerField);
    out->registration = static_cast<BYTE>(ReadField(record, size, kRegistrationField));
    out->call = static_cast<BYTE>(ReadField(record, size, kCallField));
    out->stationIp = ReadField(record, size, kStationIpField);
    out->stationPort = ReadField(record, size, kStationPortField);
}

// Returns texts with their positions and colours instead of drawing, so the layout needs no device
// context. Only the login line depends on the height, standing 20 pixels above the bottom; the
// other rows are fixed from the top.
std::vector<StationPanelText> BuildStationPanel(const StationPanelInput& in, int height) {
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    constexpr int kLabelX = 3;
    constexpr int kValueX = 70;
    std::vector<StationPanelText> texts;
    char value[kTitleCapacity];
    // The text is copied into the entry, which is what lets every row below reuse the same value
    // buffer.
    auto add = [&texts](int x, int y, COLORREF colour, const char* text) {
        texts.push_back({x, y, colour, text ? text : ""});
    };
    // The login byte indexes an array of three texts, so a value above 2 gives an empty line
    // instead of a read past its end.
    add(kLabelX, height - 20, kGreen, in.login <= 2 ? in.loginTexts[in.login].c_str() : "");

    add(kLabelX, 30, kYellow, AnsiLiteral("  网关:"));
    // The address is cut at 29 characters and the port reduced to its low 16 bits.
    snprintf(value, sizeof(value), "%.29s:%u(%u)", in.relayAddress.c_str(), in.relayPort & 0xFFFF, in.gatewayWord);
    add(kValueX, 30, kWhite, value);

    add(kLabelX, 50, kYellow, AnsiLiteral("中继台:"));
    snprintf(value, sizeof(value), "%u.%u.%u.%u:%u(%u)", (in.stationIp >> 24) & 0xFF, (in.stationIp >> 16) & 0xFF,
             (in.stationIp >> 8) & 0xFF, in.stationIp & 0xFF, in.stationPort & 0xFFFF, in.stationWord);
    add(kValueX, 50, kWhite, value);

    add(kLabelX, 70, kYellow, AnsiLiteral("  状态:"));
    const char* registration;
    switch (in.registration) {
    case 1: registration = "正在注册"; break;
    case 2: registration = "已注册"; break;
    case 3: registration = "注册失败"; break;
    case 4: registration = "注册超时"; break;
    default: registration = "未注册"; break;
    }
    add(kValueX, 70, kWhite, AnsiLiteral(registration));

    add(kLabelX, 90, kYellow, AnsiLiteral("  呼叫:"));
    // The buffer still holds the station row. It is emptied so that a branch which prints nothing
    // leaves an empty value instead of repeating that row.
    value[0] = 0;
    if (in.call == 1) {
        snprintf(value, sizeof(value), "%s", AnsiLiteral("正在呼叫..."));
    } else if (in.call == 2 && in.groupNumber != 0) {
        if (!in.groupName.empty()) {
            // The name is limited to 127 characters so that the number behind it always fits in
            // the buffer.
            snprintf(value, sizeof(value), "%s%.127s,%u", AnsiLiteral("组呼:"), in.groupName.c_str(), in.groupNumber);
        } else {
            snprintf(value, sizeof(value), "%s%u", AnsiLiteral("组呼:"), in.groupNumber);
        }
    } else if (in.call == 2 && in.peerNumber != 0) {
        if (!in.peerName.empty()) {
            snprintf(value, sizeof(value), "%s%.127s,%u", AnsiLiteral("个呼:"), in.peerName.c_str(), in.peerNumber);
        }
    } else {
        snprintf(value, sizeof(value), "%s", AnsiLiteral("空闲"));
    }
    add(kValueX, 90, kWhite, value);
    return texts;
}

// Joins the device's status record with the relay's address, the group and peer names and the
// login texts. It is used for painting and for the menu. A cell of another kind, a missing session
// or an unknown device returns the input with its defaults.
StationPanelInput VideoLayoutWindow::ReadStationPanel() const {
    StationPanelInput in;
    CCMSSessionMgr* session = Session();
    if (!session || m_nKind != VWK_RELAY_STATION) return in;
    const tag_CMS_DEVICE_INFO* device = session->FindDevice(m_dwFirstId);
    if (!device) return in;
    if (device->pStatus) ReadStationStatus(device->pStatus->data, sizeof(device->pStatus->data), &in);
    if (const tag_VTDU_ADDRESS* relay = session->FindDeviceServer(m_dwFirstId)) {
        // The address slots are fixed fields from the server: read to the slot's end at most.
        in.relayAddress.assign(relay->Address[0], strnlen(relay->Address[0], sizeof(relay->Address[0])));
        in.relayPort = relay->Port;
    }
    if (in.groupNumber != 0) {
        // The group number from the status record serves as a device id here; an unknown group
        // leaves the name empty and BuildStationPanel prints the number alone.
        if (const tag_CMS_DEVICE_INFO* group = session->FindDevice(in.groupNumber)) {
            in.groupName.assign(group->szName, strnlen(group->szName, sizeof(group->szName)));
        }
    }
    if (in.peerNumber != 0) {
        const tag_CMS_DEVICE_INFO* peer = session->FindDevice(in.peerNumber);
        if (peer && peer->pStatus) in.peerName.assign(peer->szName, strnlen(peer->szName, sizeof(peer->szName)));
    }
    // The order is fixed by the login byte, which picks the text by index: 0 failed, 1 in
    // progress, 2 succeeded.
    static const char* const kLoginKeys[3] = {"login_status_failed", "login_status_loging", "login_status_successed"};
    for (int i = 0; i < 3; ++i) {
        const char* text = GetLanguageString("NUVRO", kLoginKeys[i]);
        in.loginTexts[i] = text ? text : "";
    }
    return in;
}

void VideoLayoutWindow::PaintStationPanel(CDC* dc, const RECT& cr) {
    CCMSSessionMgr* session = Session();
    // If one of these is missing nothing is drawn, and the background and logo painted before stay
    // visible.
    if (!session || !m_pChannel || !session->FindDevice(m_dwFirstId) || !session->FindDeviceServer(m_dwFirstId)) return;
    const StationPanelInput in = ReadStationPanel();
    CMemDC2 mem(dc, cr);
    mem.FillSolidRect(cr, RGB(0, 0, 0));
    CFont* old = mem.SelectObject(&PanelFont());
    mem.SetBkMode(TRANSPARENT);
    for (const StationPanelText& t : BuildStationPanel(in, cr.bottom - cr.top)) {
        mem.SetTextColor(t.colour);
        mem.TextOut(t.x, t.y, t.text.c_str());
    }
    // The shared static font must not stay selected in a device context that is about to go.
    mem.SelectObject(old);
}

BOOL VideoLayoutWindow::OnEraseBkgnd(CDC* pDC) {
    PaintCell(pDC);
    // A nonzero result tells Windows that the background is done, so no default erasing runs over
    // the picture just drawn.
    return TRUE;
}

// Paints in layers from back to front: background, logo, station panel, title bar, frame with
// number. A later layer covers an earlier one, so the order is part of the result. A cell without
// a manager is plain black and gets no frame.
void VideoLayoutWindow::PaintCell(CDC* dc) {
    RECT cr;
    GetClientRect(&cr);
    if (!m_pManager) {
        dc->FillSolidRect(cr, RGB(0, 0, 0));
        return;
    }
    dc->FillSolidRect(cr, m_pManager->GetBackgroundColor());
    const CBitmap& logo = Logo();
    if (!logo.IsNull()) {
        // The client rectangle starts at 0, so right and bottom are the size. A logo larger than
        // the cell gets a negative origin and is cut on both sides.
        const int x = (cr.right - logo.Width()) / 2;
        const int y = (cr.bottom - logo.Height()) / 2;
        DrawTransBitmapToDC(dc, &logo, x, y, logo.Width(), logo.Height(), 0, 0, logo.Width(),
                            logo.Height(), kMagenta);
    }
    // The station panel first, the title bar over its top rows.
    if (m_nKind == VWK_RELAY_STATION) PaintStationPanel(dc, cr);
    if (m_bShowTitle && HasContent()) PaintTitleBar(dc, cr.right);
    PaintFrame(dc, cr);
}

// Relies on PaintCell having returned already for a cell without a manager: the unselected branch
// reads the screen index without testing the pointer.
void VideoLayoutWindow::PaintFrame(CDC* dc, const RECT& cr) {
    IVideoWallHost* host = Host();
    const bool paneCurrent = g_pHotkeyManager && m_pManager &&
                             g_pHotkeyManager->GetCurrentWindow() == static_cast<CHotkeyWindow*>(m_pManager);
    if (!m_bSelected) {
        CCMSSessionMgr* session = Session();
        // The yellow frame marks cells of the screen that holds the meeting, and only while the
        // session reports the state kMeetingInRoom.
        const bool meetingScreen = session && host && session->GetMeetingState() == kMeetingInRoom &&
                                   host->GetMeetingScreen() == m_pManager->GetScreenIndex();
        CBrush brush;
        brush.CreateSolidBrush(meetingScreen ? kYellow : kSilver);
        dc->FrameRect(cr, &brush);
    } else {
        DrawRect(dc, cr, kRed, 2);
        // In one-screen mode just the manager that the host names as its present one gets the
        // second frame, which is 4 thick if this screen is also the hotkey manager's current
        // window.
        const bool focused = !host || host->GetShowInOneScreen() == 0 ||
                             host->GetLayoutManager(-1, false) == m_pManager;
        if (focused) DrawRect(dc, cr, kRed, paneCurrent ? 4 : 2);
    }
    char number[16];
    // Cell indexes count from 0, the numbers shown to the user from 1.
    snprintf(number, sizeof(number), "%d", m_nIndex + 1);
    CFont& font = NumberFont(m_bSelected && paneCurrent);
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_bSelected ? kRed : kCyan);
    dc->TextOut(cr.right - 30, cr.bottom - 30, number);
    dc->SelectObject(old);
}

// Gives stream key, video codec, picture size, frame rate and audio codec in one line, for the
// title bar and for the stream log. Without a channel it is "...".
std::string VideoLayoutWindow::BuildSummary() const {
    if (!m_pChannel) return "...";
    char video[64] = "";
    char audio[64] = "";
    GetStringFromVideoCodec(static_cast<int>(m_pChannel->GetVideoCodec()), video, sizeof(video));
    GetStringFromAudioCodec(static_cast<int>(m_pChannel->GetAudioCodec()), audio, sizeof(audio));
    char text[kTitleCapacity];
    snprintf(text, sizeof(text), "%u:%s,%dx%d,%dfps,%s", m_dwStreamKey, video, GetVideoWidth(),
             GetVideoHeight(), m_pChannel->GetFrameRate(), audio);
    return text;
}

void VideoLayoutWindow::PaintTitleBar(CDC* dc, int width) {
    const RECT bar{0, 0, width, kTitleBarHeight};
    CMemDC2 mem(dc, bar);
    mem.FillSolidRect(bar, kTitleBarColor);
    const CellMeterRuns runs = ComputeCellMeterRuns(static_cast<int>(m_dwAudioLevel), width);
    // Each run starts where the one before it ended. For a low level the yellow and red widths
    // come out as 0.
    mem.FillSolidRect(0, 0, runs.greenEnd, kTitleBarHeight, kGreen);
    mem.FillSolidRect(runs.greenEnd, 0, runs.yellowEnd - runs.greenEnd, kTitleBarHeight, kYellow);
    mem.FillSolidRect(runs.yellowEnd, 0, runs.redEnd - runs.yellowEnd, kTitleBarHeight, kRed);
    // The level is used up by drawing it: unless a new one is stored before the next paint, the
    // meter falls back to empty.
    m_dwAudioLevel = 0;

    CellTitleInput in;
    in.kind = m_nKind;
    {
        // The title is shared under m_eventLock. The block ends the lock right after the copy, so
        // it is not held while the channel is asked for its figures or while text is drawn.
        std::lock_guard<std::mutex> lock(m_eventLock);
        in.name = m_channelTitle;
    }
    in.videoKbps = m_dVideoKbps;
    in.audioKbps = m_dAudioKbps;
    // A station's title has room for the codec and audio rate only, so the summary is built just
    // for the other kinds.
    if (m_nKind == VWK_RELAY_STATION) {
        if (m_pChannel) {
            char audio[64] = "";
            GetStringFromAudioCodec(static_cast<int>(m_pChannel->GetAudioCodec()), audio, sizeof(audio));
            in.audioCodec = audio;
        }
    } else {
        in.summary = BuildSummary();
    }
    m_titleText = BuildCellTitle(in);

    CFont* old = mem.SelectObject(&TitleFont());
    mem.SetBkMode(TRANSPARENT);
    mem.SetTextColor(IsMuted() ? kYellow : RGB(255, 255, 255));
    RECT textRect{1, 1, width - 1, kTitleBarHeight - 1};
    mem.DrawText(m_titleText, &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    mem.SelectObject(old);
}
