/*
 * Draws the main window's frame and turns mouse, keyboard and timer events into calls on hooks
 * that a derived class implements. Painting also produces state: DrawStatus and DrawBottomBar
 * store the rectangles that the partial repaint and the bar's hit test read later, so a bar entry
 * cannot be pressed before it has been painted. A one-second timer refreshes the load figures and
 * picks a due broadcast message; a faster one then watches for that message's end and takes the
 * banner down. Clicks and the Enter key reach the same hooks, and the title and bar panes share
 * one item index. A hook may destroy the window, so code that continues after one checks the
 * handle or the manager first.
 */
#include "app/frame/CDialogMainSkin.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/NuvroMessages.h"
#include "cms/CMSTypes.h"
#include "cms/CMeetingRecords.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/GdiObjects.h"
#include "platform/window/QtConvert.h"
#include "ui/dialogs/CDialogBroadcastMessage.h"

namespace {

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGreen = 0x00FF00;
// COLORREF keeps red in its low byte, so 255 is pure red.
constexpr COLORREF kFocusRed = 255;
constexpr int kBarPane = HOTKEY_SLOT_COMMAND_BAR;
constexpr int kTitlePane = HOTKEY_SLOT_TITLE_BUTTONS;

// Ties a command id to its language key and icon file. The label is a key for Text(), not text to
// display.
struct BarCommand {
    int id;
    const char* label;
    const char* icon;
};

// Looked up by id, so the order here does not affect the order on the bar, which comes from
// m_nBarCommands. The exit label in this table is the one for the idle state.
const BarCommand kBarCommands[] = {
    {MAIN_BAR_CALL, "main_bottom_btn_call", "skin\\kwo\\main_bottom_call.bmp"},
    {MAIN_BAR_MEETING_LIST, "main_bottom_btn_meeting_list", "skin\\kwo\\tab_btn_meeting.bmp"},
    {MAIN_BAR_CLASS, "main_bottom_btn_class", "skin\\kwo\\tab_btn_class.bmp"},
    {MAIN_BAR_MEETING_MANAGER, "main_bottom_btn_meeting_manager", "skin\\kwo\\tab_btn_meeting.bmp"},
    {MAIN_BAR_VIDEO_MANAGER, "main_bottom_btn_video_manager", "skin\\kwo\\tab_btn_video.bmp"},
    {MAIN_BAR_AUDIO_MANAGER, "main_bottom_btn_audio_manager", "skin\\kwo\\tab_btn_audio.bmp"},
    {MAIN_BAR_VWL_SETTING, "main_bottom_btn_vwl_setting", "skin\\kwo\\main_bottom_vwl_setting.bmp"},
    {MAIN_BAR_PLAYBACK, "main_bottom_btn_playback", "skin\\kwo\\main_bottom_play.bmp"},
    {MAIN_BAR_VIEW_PICTURE, "main_bottom_btn_view_picture", "skin\\kwo\\main_bottom_view_picture.bmp"},
    {MAIN_BAR_LOG, "main_bottom_btn_log", "skin\\kwo\\main_bottom_log.bmp"},
    {MAIN_BAR_NET_TEST, "main_bottom_btn_net_test", "skin\\kwo\\main_bottom_net_test.bmp"},
    {MAIN_BAR_SETTING, "main_bottom_btn_setting", "skin\\kwo\\main_bottom_setting.bmp"},
    {MAIN_BAR_EXIT, "main_bottom_btn_exit", "skin\\kwo\\main_bottom_exit.bmp"},
    {MAIN_BAR_BROADCAST, "main_bottom_btn_broadcast", "skin\\kwo\\broadcast.bmp"},
    {MAIN_BAR_SCREEN, "main_bottom_btn_screen", "skin\\kwo\\setting_screen.bmp"},
    {MAIN_BAR_LOGIN2, "main_bottom_btn_login2", "skin\\kwo\\main_bottom_login.bmp"},
};

// The result points into the static table and stays valid for the whole run. Null means an unknown
// id, such as the 0 that fills the unused tail of m_nBarCommands.
const BarCommand* FindCommand(int id) {
    for (const BarCommand& c : kBarCommands) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// The right and bottom edges are excluded, so an all-zero rectangle contains no point and a bar
// entry that has not been painted cannot be pressed.
bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

tag_MAIN_TITLE_TEXTS TitleTexts() {
    tag_MAIN_TITLE_TEXTS t;
    t.talking = Text("nuvro_status_talking");
    t.screenMain = Text("meeting_screen_main");
    t.screenIndex = Text("meeting_screen_index");
    t.mute = Text("main_user_mute");
    t.offline = Text("offline");
    t.loging = Text("loging");
    return t;
}

}  // namespace

// Exit is the one command whose label depends on the state: busyState 1 gives the session key and
// 2 the meeting key, while other values fall through to the table.
const char* MainBarCommandLabel(int command, int busyState) {
    if (command == MAIN_BAR_EXIT && busyState == 1) {
        return "main_bottom_btn_exit_session";
    }
    if (command == MAIN_BAR_EXIT && busyState == 2) {
        return "main_bottom_btn_exit_meeting";
    }
    const BarCommand* c = FindCommand(command);
    return c != nullptr ? c->label : nullptr;
}

const char* MainBarCommandIcon(int command) {
    const BarCommand* c = FindCommand(command);
    return c != nullptr ? c->icon : nullptr;
}

CDialogMainSkin::CDialogMainSkin(UINT templateId, CWnd* parent) : CZRSkinDialog(templateId, parent) {
    m_strTitle.clear();
    m_strSkinFile = "skin\\kwo\\black\\main.bmp";
    m_nTopBand = MAIN_TITLE_HEIGHT;
    m_nBottomCorner = MAIN_BOTTOM_HEIGHT;
    m_nTopRightWidth = 50;
    m_nLeftEdgeWidth = MAIN_LEFT_BORDER;
    m_nRightEdgeWidth = MAIN_RIGHT_BORDER;
    m_clrTitle = kWhite;
    m_textColor = kWhite;
    m_clrBackground = 0;
    m_bkColor = 0;
    m_btnClose.SetButtonBitmapFile1("skin\\kwo\\black\\main_title1.bmp");
    m_btnClose.SetButtonBitmapFile2("skin\\kwo\\black\\main_title2.bmp");
    m_btnClose.SetButtonBitmapFile3("skin\\kwo\\black\\main_title3.bmp");
    m_btnClose.SetButtonBitmapFile4("skin\\kwo\\black\\main_title1.bmp");
    // Magenta is the colour key: bitmap pixels of this colour are left undrawn.
    m_btnClose.SetTransColor(0xFF00FF);
    m_btnClose.SetNotifyID(WM_SKIN_CLOSE_BUTTON);
    // Widths of the hide, full screen and exit parts, 92 pixels together. Their order gives the
    // index 0 to 2 that WindowProc passes to OnTitleButton.
    static const int kWidths[3] = {25, 26, 41};
    m_btnClose.SetButtonWidths(kWidths, 3);
    // Both buttons send the same message, so WindowProc tells them apart by the button address in
    // wParam.
    for (CZRButtonBitmap7* b : {&m_btnSetting, &m_btnHangUp}) {
        b->SetNotifyID(WM_SKIN_TOOL_BUTTON);
        b->SetBackBitmapFile1("skin\\kwo\\black\\button2_1.bmp");
        b->SetBackBitmapFile2("skin\\kwo\\black\\button2_2.bmp");
        b->SetColor(0x383838);
        b->SetTransColor(0xFF00FF);
    }
    m_btnSetting.SetButtonBitmapFile("skin\\kwo\\black\\setting.bmp");
    m_btnHangUp.SetButtonBitmapFile("skin\\kwo\\handup.bmp");
    // Default time source of the broadcast schedule only; DrawStatus reads the system time itself.
    m_clock = [] { return static_cast<int64_t>(time(nullptr)); };
}

CDialogMainSkin::~CDialogMainSkin() = default;

BOOL CDialogMainSkin::OnInitDialog() {
    CZRSkinDialog::OnInitDialog();
    m_btnSetting.SetButtonParent(this);
    m_btnHangUp.SetButtonParent(this);
    // The first tick comes a second after creation, so until then the status area shows both loads
    // as 0%.
    SetTimer(MAIN_TIMER_STATUS, 1000);
    return TRUE;
}

// The banner goes first, while the table holding the text it was given and its parent window both
// still exist.
BOOL CDialogMainSkin::DestroyWindow() {
    DestroyBanner();
    ClearMessages();
    return CZRSkinDialog::DestroyWindow();
}

void CDialogMainSkin::PlaceToolButtons(POINT settings, POINT hangUp) {
    m_btnSetting.SetButtonDrawPoint(settings);
    m_btnHangUp.SetButtonDrawPoint(hangUp);
}

// Only entries 1 and 2 change. The array's initial values already match the state outside a
// meeting, so the bar is right before the first call.
void CDialogMainSkin::UpdateBottomBar() {
    if (IsFrameInMeeting()) {
        m_nBarCommands[1] = MAIN_BAR_SCREEN;
        m_nBarCommands[2] = MAIN_BAR_MEETING_MANAGER;
    } else {
        m_nBarCommands[1] = MAIN_BAR_MEETING_LIST;
        m_nBarCommands[2] = MAIN_BAR_VIDEO_MANAGER;
    }
    Redraw();
}

// ---- broadcast messages ----

void CDialogMainSkin::SetBroadcastMessages(const BYTE* payload, int32_t len) {
    // The current message points into the old table, which the parse replaces.
    const BROADCAST_PARSE_RESULT r = ParseBroadcastMessages(payload, len, &m_pMessages, &m_nMessageCount);
    // An ignored payload leaves the current message and its banner alone.
    if (r == BROADCAST_PARSE_IGNORED) {
        return;
    }
    // This also ends a banner on display: the next banner tick finds no current message, stops its
    // timer and destroys the window.
    m_pCurrentMessage = nullptr;
    if (r == BROADCAST_PARSE_CLEARED) {
        Redraw();
    }
}

void CDialogMainSkin::ClearMessages() {
    m_pCurrentMessage = nullptr;
    m_pMessages.reset();
    m_nMessageCount = 0;
}

// Reads m_pCurrentMessage, so the caller sets that first. A message with empty text gets no banner
// but stays current until it expires.
void CDialogMainSkin::ShowBanner() {
    if (m_pCurrentMessage == nullptr || m_pCurrentMessage->Text[0] == 0) {
        return;
    }
    DestroyBanner();
    auto banner = std::make_unique<CDialogBroadcastMessage>();
    // If showing fails, the window is destroyed here and m_pBanner stays null, so DestroyBanner
    // has nothing to do later.
    if (!banner->ShowMessage(m_pCurrentMessage->Text, this)) {
        banner->DestroyWindow();
        return;
    }
    m_pBanner = std::move(banner);
}

// May be called when there is no banner. The window is destroyed before the object that owns it.
void CDialogMainSkin::DestroyBanner() {
    if (!m_pBanner) {
        return;
    }
    m_pBanner->DestroyWindow();
    m_pBanner.reset();
}

void CDialogMainSkin::OnTimer(UINT_PTR id) {
    CZRSkinDialog::OnTimer(id);
    if (id == MAIN_TIMER_STATUS) {
        OnStatusTimer();
    } else if (id == MAIN_TIMER_BANNER) {
        OnBannerTimer();
    }
}

// Handles one message at a time: while one is current no other is looked up, so a second due
// message waits for a tick after the first has ended.
void CDialogMainSkin::OnStatusTimer() {
    m_nMemoryLoad = m_memorySource ? m_memorySource() : ReadMemoryLoad();
    m_nCpuLoad = static_cast<int>(m_CPUUsage.GetUsage());
    RepaintStatus();
    if (m_pCurrentMessage != nullptr) {
        return;
    }
    const tag_CMS_BROADCAST_MESSAGE* due = FindDueBroadcastMessage(m_pMessages.get(), m_nMessageCount, m_clock());
    if (due != nullptr) {
        m_pCurrentMessage = due;
        ShowBanner();
        // Started even if no banner appeared, because this timer is what clears an expired message
        // and lets the next one in.
        SetTimer(MAIN_TIMER_BANNER, 10);
    }
}

// Clean-up hangs on the null pointer rather than on expiry, so it also runs when
// SetBroadcastMessages or ClearMessages has dropped the message.
void CDialogMainSkin::OnBannerTimer() {
    if (m_pCurrentMessage != nullptr && IsBroadcastMessageExpired(*m_pCurrentMessage, m_clock())) {
        m_pCurrentMessage = nullptr;
    }
    if (m_pCurrentMessage == nullptr) {
        KillTimer(MAIN_TIMER_BANNER);
        DestroyBanner();
    }
}

// ---- painting ----

void CDialogMainSkin::RepaintStatus() {
    QWidget* w = GetWidget();
    if (w == nullptr) {
        return;
    }
    // The rectangle is empty until DrawStatus has run once, so the first request repaints the
    // whole frame, which fills it in.
    if (m_rcStatus.right <= m_rcStatus.left || m_rcStatus.bottom <= m_rcStatus.top) {
        Redraw();
        return;
    }
    // repaint() paints before it returns, so the flag is set for just that paint. With a deferred
    // update() it would be cleared again before OnEraseBkgnd could see it.
    m_bStatusPaint = true;
    w->repaint(RectToQRect(m_rcStatus));
    m_bStatusPaint = false;
}

BOOL CDialogMainSkin::OnEraseBkgnd(CDC* pDC) {
    // The status timer's own paint: only the status rectangle is drawn, over its part of the
    // background. Any other paint that comes with it (the region is larger) paints it all.
    QPainter* painter = pDC != nullptr ? pDC->GetPainter() : nullptr;
    if (m_bStatusPaint && painter != nullptr && painter->paintEngine() != nullptr && IsFrameReady() &&
        !IsFrameFullScreen()) {
        const QRegion clip = painter->paintEngine()->systemClip();
        const QRect status = RectToQRect(m_rcStatus);
        // The short path is taken only if the whole paint region lies inside the status rectangle.
        // Other dirty areas merged into the same paint would otherwise keep their old pixels.
        if (!clip.isEmpty() && status.contains(clip.boundingRect())) {
            RECT client;
            GetClientRect(&client);
            CMemDC2 mem(pDC, m_rcStatus);
            const int w = m_rcStatus.right - m_rcStatus.left;
            const int h = m_rcStatus.bottom - m_rcStatus.top;
            // The face colour goes down first, so the area is still covered when no background
            // bitmap is loaded.
            mem.FillSolidRect(m_rcStatus, FaceColor());
            if (!m_bmpBackground.IsNull()) {
                // Source and target offsets are equal, so this piece lines up with the background
                // around it.
                DrawBitmapToDC(&mem, &m_bmpBackground, m_rcStatus.left, m_rcStatus.top, w, h, m_rcStatus.left,
                               m_rcStatus.top);
            }
            // The buttons of the title band that reach into the rectangle (the settings
            // button does), as the full paint draws them under the status.
            m_btnClose.Draw(&mem);
            m_btnSetting.Draw(&mem);
            m_btnHangUp.Draw(&mem);
            DrawStatus(&mem, client);
            return TRUE;
        }
    }
    return CZRSkinDialog::OnEraseBkgnd(pDC);
}

// Order sets the layering: the skin first, then buttons and texts, and the focus frame last so
// that nothing covers it. In full screen only the base class draws.
void CDialogMainSkin::OnDraw(CDC* pDC) {
    if (!IsFrameReady()) {
        return;
    }
    CZRSkinDialog::OnDraw(pDC);
    if (IsFrameFullScreen()) {
        return;
    }
    RECT client;
    GetClientRect(&client);
    m_btnSetting.Draw(pDC);
    m_btnHangUp.Draw(pDC);
    DrawTitleLines(pDC, client);
    DrawStatus(pDC, client);
    if (m_bShowBottomBar != 0) {
        DrawBottomBar(pDC, client);
    }
    DrawTitleFocus(pDC);
}

void CDialogMainSkin::DrawTitleLines(CDC* pDC, const RECT& client) {
    pDC->SetBkMode(TRANSPARENT);
    CFont userFont;
    // The size is in tenths of a point, so 120 is 12 points.
    if (userFont.CreatePointFont(120, "system")) {
        CFont* old = pDC->SelectObject(&userFont);
        // Outside a meeting there is no role key, and the line is built from the user name alone.
        const char* roleKey = IsFrameInMeeting() ? MeetingRoleTextKey(GetFrameMeetingRole()) : nullptr;
        const std::string user = BuildMainUserLine(g_szUserName, roleKey != nullptr ? Text(roleKey) : nullptr);
        pDC->SetTextColor(kWhite);
        pDC->TextOut(MAIN_LEFT_BORDER, MAIN_TITLE_HEIGHT - 20, user.c_str());
        pDC->SelectObject(old);
    }

    tag_MAIN_TITLE_STATE state;
    state.systemName = g_szSystemName;
    state.meetingName = g_szMeetingName;
    GetFrameTitleState(&state);
    const tag_MAIN_TITLE_LINE line = BuildMainTitle(state, TitleTexts());
    CFont titleFont;
    if (titleFont.CreatePointFont(250, AnsiLiteral("宋体"))) {
        CFont* old = pDC->SelectObject(&titleFont);
        pDC->SetTextColor(line.colour);
        RECT rc{MAIN_LEFT_BORDER, 0, client.right, MAIN_TITLE_HEIGHT};
        // DT_NOPREFIX keeps an ampersand in a system or meeting name visible instead of turning it
        // into an underline.
        pDC->DrawText(line.text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        pDC->SelectObject(old);
    }
}

// Lays out two rows against the right edge and the bottom of the title band, in columns: loads,
// rates, then clock over date. The layout is measured anew at each paint, so it follows a resize.
void CDialogMainSkin::DrawStatus(CDC* pDC, const RECT& client) {
    CFont font;
    if (!font.CreatePointFont(100, "system")) {
        return;
    }
    CFont* old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    const time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    char date[32], clock[32];
    snprintf(date, sizeof(date), "%04d-%02d-%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    snprintf(clock, sizeof(clock), "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    const CSize dateSize = pDC->GetTextExtent(date);
    const CSize timeSize = pDC->GetTextExtent(clock);
    const CSize memSize = pDC->GetTextExtent("MEM:");
    const CSize sSize = pDC->GetTextExtent("S:");
    pDC->GetTextExtent("1024%");

    const int height = 2 * dateSize.cy + 8;
    // With a text height of 16 the block is 40 high and starts at 70 - 40 = 30, and the second row
    // starts at 30 + 16 + 2 = 48.
    const int top = MAIN_TITLE_HEIGHT - (2 * timeSize.cy + 8);
    // The 110 covers the fixed steps of x below (1 + 44 + 1 + 50 = 96) and leaves 14 pixels to the
    // right of the date. Changing a step means changing this sum.
    const int width = dateSize.cx + memSize.cx + sSize.cx + 110;
    const int left = client.right - width;
    // Stored for RepaintStatus and OnEraseBkgnd, which limit the one-second repaint to this area.
    m_rcStatus = RECT{left, top, left + width, top + height};
    const int second = top + timeSize.cy + 2;

    int x = left;
    pDC->SetTextColor(kWhite);
    pDC->TextOut(x, top, "CPU:");
    pDC->TextOut(x, second, "MEM:");
    // Both rows use the width of "MEM:", so the two percentages start in the same column.
    x += memSize.cx + 1;
    char text[32];
    snprintf(text, sizeof(text), "%d%%", m_nCpuLoad);
    pDC->SetTextColor(StatusLoadColour(m_nCpuLoad));
    pDC->TextOut(x, top, text);
    snprintf(text, sizeof(text), "%d%%", m_nMemoryLoad);
    pDC->SetTextColor(StatusLoadColour(m_nMemoryLoad));
    pDC->TextOut(x, second, text);
    // A fixed step rather than the measured text, so the columns do not shift as the figures
    // change length.
    x += 44;
    pDC->SetTextColor(kWhite);
    pDC->TextOut(x, top, "S:");
    pDC->TextOut(x, second, "R:");
    x += sSize.cx + 1;
    int sendKbps = 0, recvKbps = 0;
    GetFrameBitrates(&sendKbps, &recvKbps);
    pDC->SetTextColor(kGreen);
    snprintf(text, sizeof(text), "%dk/s", sendKbps);
    pDC->TextOut(x, top, text);
    snprintf(text, sizeof(text), "%dk/s", recvKbps);
    pDC->TextOut(x, second, text);
    x += 50;
    pDC->SetTextColor(kWhite);
    RECT timeRect{x, top, x + dateSize.cx, top + timeSize.cy};
    pDC->DrawText(clock, &timeRect, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    pDC->TextOut(x, second, date);
    pDC->SelectObject(old);
}

void CDialogMainSkin::DrawBottomBar(CDC* pDC, const RECT& client) {
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (m_nBarCount <= 0 || width <= 0) {
        return;
    }
    // Whole-number division: 1920 pixels over 7 entries gives cells of 274 and leaves 2 pixels
    // unused at the right.
    const int cell = width / m_nBarCount;
    const int barTop = height - MAIN_BOTTOM_HEIGHT;
    if (m_nPressedEntry >= 0) {
        CBitmap selected;
        if (selected.LoadFromAsset("skin\\kwo\\tab_btn_sel.bmp")) {
            // This is the rectangle from the previous paint. It must be drawn before the loop,
            // since the icon and label go on top of it.
            const RECT& r = m_rcBar[m_nPressedEntry];
            pDC->DrawBitmap(r.left, r.top, r.right - r.left, r.bottom - r.top, selected, 0, 0, selected.Width(),
                            selected.Height());
        }
    }
    CFont font;
    // Without the font the icons are still drawn and stay clickable; only the labels are left out.
    const bool haveFont = font.CreatePointFont(120, AnsiLiteral("宋体")) != FALSE;
    CFont* old = haveFont ? pDC->SelectObject(&font) : nullptr;
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(kWhite);
    tag_MAIN_TITLE_STATE state;
    GetFrameTitleState(&state);
    const bool barFocused = CurrentSlot() == kBarPane;
    for (int i = 0; i < m_nBarCount; ++i) {
        const BarCommand* command = FindCommand(m_nBarCommands[i]);
        if (command == nullptr) {
            continue;
        }
        // A pressed entry moves 3 pixels right and down, icon and label alike.
        const int shift = (i == m_nPressedEntry) ? 3 : 0;
        CBitmap icon;
        if (icon.LoadFromAsset(command->icon)) {
            const int x = i * cell + (cell - icon.Width()) / 2;
            pDC->DrawTransBitmap(x + shift, i == m_nPressedEntry ? barTop + 5 : barTop + 2, icon.Width(),
                                 icon.Height(), icon, 0, 0, icon.Width(), icon.Height(), 0xFF00FF);
            // The clickable area is the icon plus 15 pixels on each side over the full bar height,
            // not the whole cell. For cell 274 and a 40-pixel icon, entry 1 has x = 274 + 117 =
            // 391 and reaches from 376 to 446. It uses the unshifted x, so pressing does not move
            // it.
            const int left = std::max(0, x - 15);
            m_rcBar[i] = RECT{left, barTop, left + icon.Width() + 30, height};
        }
        if (haveFont) {
            RECT label{i * cell + shift, barTop + 2 + shift, (i + 1) * cell + shift, height - 2 + shift};
            pDC->DrawText(Text(MainBarCommandLabel(command->id, state.busyState)), &label,
                          DT_CENTER | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
        }
        if (barFocused && GetItemIndex() == i) {
            DrawRect(pDC, m_rcBar[i], kFocusRed, 2);
        }
    }
    if (old != nullptr) {
        pDC->SelectObject(old);
    }
}

// Items 2 to 4 are the title buttons 0 to 2, so item 3 frames button 1, full screen.
void CDialogMainSkin::DrawTitleFocus(CDC* pDC) {
    if (CurrentSlot() != kTitlePane) {
        return;
    }
    const int item = GetItemIndex();
    if (item == 1) {
        DrawRect(pDC, m_btnSetting.GetRect(), kFocusRed, 2);
    } else if (item >= 2 && item <= 4) {
        DrawRect(pDC, m_btnClose.GetButtonRect(item - 2), kFocusRed, 2);
    }
}

// Returns -1 without a manager or while inactive. That matches neither pane, so no focus frame is
// drawn.
int CDialogMainSkin::CurrentSlot() const {
    const CHotkeyManager* m = Manager();
    return (m != nullptr && m_bActive != 0) ? m->GetCurrentSlot() : -1;
}

// ---- messages, mouse, buttons ----

LRESULT CDialogMainSkin::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SKIN_CLOSE_BUTTON && wParam == reinterpret_cast<WPARAM>(&m_btnClose)) {
        const int index = static_cast<int>(lParam);
        if (index < 0 || index > 2) {
            return 0;
        }
        OnTitleButton(index);
        // The action may have destroyed the window, hence the new check of the handle. The item is
        // set after the activation because OnActivate limits it to 0..3, while a click on exit
        // (index 2) selects item 4.
        if (GetSafeHwnd() != 0 && Manager() != nullptr) {
            Manager()->ActivateSlot(kTitlePane, 0);
            SetItemIndex(2 + index);
            Redraw();
        }
        return 0;
    }
    // The sender's address is checked too, so the same message from another button goes on to the
    // base class.
    if (msg == WM_SKIN_TOOL_BUTTON && lParam == 1 &&
        (wParam == reinterpret_cast<WPARAM>(&m_btnSetting) || wParam == reinterpret_cast<WPARAM>(&m_btnHangUp))) {
        const bool settings = wParam == reinterpret_cast<WPARAM>(&m_btnSetting);
        if (settings) {
            OnSettingsButton();
        } else {
            OnHangUpButton();
        }
        if (GetSafeHwnd() != 0 && Manager() != nullptr) {
            Manager()->ActivateSlot(kTitlePane, 0);
            SetItemIndex(settings ? 1 : 0);
            Redraw();
        }
        return 0;
    }
    if (msg == WM_HOTKEY) {
        // The home key brings the window to the front before the manager handles the key like the
        // others.
        if (wParam == HK_HOME) {
            SetForegroundWindow();
        }
        if (g_pHotkeyManager != nullptr) {
            return g_pHotkeyManager->OnHotKey(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
        }
        return 0;
    }
    return CZRSkinDialog::WindowProc(msg, wParam, lParam);
}

BOOL CDialogMainSkin::PreTranslateMessage(MSG* pMsg) {
    const BOOL handled = CZRSkinDialog::PreTranslateMessage(pMsg);
    // Mouse coordinates are relative to the window the message is for, so those of child windows
    // would not fit the buttons' positions.
    if (pMsg->hwnd == GetSafeHwnd()) {
        // The two tool buttons track hover and press from the frame's own mouse messages.
        m_btnSetting.RelayEvent(pMsg->message, pMsg->wParam, pMsg->lParam);
        m_btnHangUp.RelayEvent(pMsg->message, pMsg->wParam, pMsg->lParam);
    }
    return handled;
}

// PtInRect returns an index here, not a truth value: 0 or more is a hit on one of the three title
// buttons, and exactly 0 is a hit on a tool button.
bool CDialogMainSkin::HitsTitleButton(POINT p) const {
    return m_btnClose.PtInRect(p) >= 0 || m_btnSetting.PtInRect(p) == 0 || m_btnHangUp.PtInRect(p) == 0;
}

void CDialogMainSkin::OnLButtonDown(UINT flags, CPoint point) {
    // The drag band is 60 pixels high while the title band is 70, so a press in the lowest 10 rows
    // goes on to the base class.
    if (point.y < MAIN_CAPTION_HEIGHT) {
        // A press on a button belongs to the button (its release clicks it); elsewhere in the
        // band it drags the window by its caption.
        if (!HitsTitleButton(point)) {
            // Posing as a caption press hands the move to the window's own drag handling. It is
            // posted, so this handler returns first.
            PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, 0);
        }
        return;
    }
    if (m_bShowBottomBar != 0) {
        for (int i = 0; i < m_nBarCount; ++i) {
            if (Contains(m_rcBar[i], point)) {
                if (i != m_nPressedEntry) {
                    m_nPressedEntry = i;
                    Redraw();
                    // Capture brings the release here even if the pointer has left the window;
                    // without it the entry could stay pressed.
                    SetCapture();
                }
                return;
            }
        }
    }
    CZRSkinDialog::OnLButtonDown(flags, point);
}

void CDialogMainSkin::OnLButtonUp(UINT flags, CPoint point) {
    CZRSkinDialog::OnLButtonUp(flags, point);
    if (m_bShowBottomBar != 0) {
        ReleaseCapture();
    }
    if (m_nPressedEntry < 0) {
        return;
    }
    const int entry = m_nPressedEntry;
    // Cleared before the command runs, so that repaints during it, for instance under a dialog it
    // opens, no longer show the entry pressed. The command is read at release: if UpdateBottomBar
    // changed entry 1 or 2 since the press, the new command runs.
    m_nPressedEntry = -1;
    if (Manager() != nullptr) {
        Manager()->ActivateSlot(kBarPane, 0);
    }
    // The command runs on release wherever the pointer is.
    OnBarCommand(m_nBarCommands[entry]);
    // The command, exit for example, may have closed the window.
    if (GetSafeHwnd() != 0) {
        SetItemIndex(entry);
        Redraw();
    }
}

// ---- keyboard pane ----

bool CDialogMainSkin::CanActivate(int slot) {
    if (GetSafeHwnd() == 0 || !IsWindowVisible()) {
        return false;
    }
    // A hidden bar cannot take the keyboard; the title pane needs only a visible window.
    return slot != kBarPane || m_bShowBottomBar != 0;
}

void CDialogMainSkin::OnActivate(int slot, UINT direction) {
    CHotkeyWindow::OnActivate(slot, direction);
    FocusFrameScreen();
    // Direction 0 is a direct activation and keeps the item index, subject to the limits below.
    if (direction != 0) {
        // Reached backwards: the last item of the pane (full screen of the title items).
        if (slot == kTitlePane) {
            m_nItemIndex = 3;
        } else if (slot == kBarPane) {
            m_nItemIndex = MAIN_BAR_ENTRIES - 1;
        }
    }
    if (slot == kTitlePane) {
        // The index is shared by both panes, so one left by the bar may be too large here: 6
        // becomes 3.
        m_nItemIndex = std::clamp(m_nItemIndex, 0, 3);
    } else if (slot == kBarPane) {
        m_nItemIndex = std::clamp(m_nItemIndex, 0, MAIN_BAR_ENTRIES - 1);
    }
    Redraw();
}

void CDialogMainSkin::RunTitleItem(int item) {
    switch (item) {
    case 1:
        OnSettingsButton();
        break;
    case 2:
    case 3:
    case 4:
        OnTitleButton(item - 2);
        break;
    // Item 0, the hang-up button, lands here, as would an index outside 1 to 4.
    default:
        OnHangUpButton();
        break;
    }
}

void CDialogMainSkin::OnHotkey(int slot, UINT key) {
    if (m_bActive == 0 || m_pManager == nullptr) {
        return;
    }
    const int count = slot == kTitlePane ? MAIN_TITLE_ITEMS : MAIN_BAR_ENTRIES;
    switch (key) {
    case HK_RETURN:
        if (slot == kTitlePane) {
            RunTitleItem(m_nItemIndex);
            // The action may have detached the window from its manager, so the check at the top no
            // longer holds.
            if (m_pManager != nullptr) {
                m_pManager->ActivateSlot(kTitlePane, 0);
            }
        } else if (slot == kBarPane && m_nItemIndex >= 0 && m_nItemIndex < m_nBarCount) {
            OnBarCommand(m_nBarCommands[m_nItemIndex]);
        }
        break;
    case HK_ESCAPE:
        OnCancel();
        break;
    case HK_LEFT:
        // Both arrows wrap around. In the title pane, left from item 0 goes to 4, the exit button,
        // which OnActivate itself never selects.
        m_nItemIndex = m_nItemIndex - 1 < 0 ? count - 1 : m_nItemIndex - 1;
        Redraw();
        break;
    case HK_RIGHT:
        m_nItemIndex = m_nItemIndex + 1 >= count ? 0 : m_nItemIndex + 1;
        Redraw();
        break;
    case HK_UP:
        // Up and down leave this pane for the manager's previous or next one; left and right stay
        // inside it.
        m_pManager->ActivatePrev();
        break;
    case HK_DOWN:
        m_pManager->ActivateNext();
        break;
    default:
        break;
    }
}
