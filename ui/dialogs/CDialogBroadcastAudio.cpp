/*
 * Runs one audio channel for a broadcast, either the terminal's own or another user's, and paints
 * its status text and level meter. The button, Enter and PressControl all end in
 * ToggleOwnBroadcast, which starts or stops the own channel and then informs the station.
 * ReceiveBroadcastAudio opens a listening channel instead and clears m_bSendMode, after which the
 * button does nothing. m_pChannel, m_bSendMode and m_bRunning together hold the state and belong
 * to the UI thread. Status texts from channel threads cross over through m_strPendingStatus, under
 * m_StatusLock, and a posted message.
 */
#include "ui/dialogs/CDialogBroadcastAudio.h"

#include <cstring>

#include "app/NuvroMessages.h"
#include "framework/runtime/ZRIdUtil.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "media/channels/api/CAVManager.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/GdiObjects.h"

namespace {

// A status text from a channel thread waits for the UI thread.
constexpr UINT WM_BROADCAST_STATUS = WM_USER + 121;

// A COLORREF is 0x00BBGGRR: 0xD9FFFF is red FF, green FF, blue D9, a pale yellow, and kRed has its
// FF in the lowest byte.
constexpr COLORREF kBackground = 0xD9FFFF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kYellow = 0x00FFFF;
constexpr COLORREF kRed = 0x0000FF;

// 179 x 101 dialog units; the one button in the middle, above the meter's band.
void BroadcastAudioTemplate(DialogTemplate& t) {
    t.width = 179;
    t.height = 101;
    t.dialogUnits = true;
    t.style = WS_POPUP;
    t.Control(IDC_BROADCAST_AUDIO_BUTTON, CONTROL_BUTTON, "开始广播语音", RECT{44, 24, 135, 44});
}
const DialogTemplateRegistrar kBroadcastAudioTemplate(IDD_BROADCAST_AUDIO, BroadcastAudioTemplate);

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

// The first comma of a caption (ASCII, or the GBK full-width one) becomes a line break.
std::string CaptionLines(std::string text) {
    // A byte search for the ASCII comma is enough: GBK trail bytes start at 0x40, so 0x2C is never
    // half of a character.
    const size_t ascii = text.find(',');
    const size_t wide = text.find("\xA3\xAC");
    // The earlier comma wins and only that one is replaced, so "a,b,c" becomes "a", a break and
    // "b,c". The full-width comma is two bytes, and both give way to the one break.
    if (wide != std::string::npos && (ascii == std::string::npos || wide < ascii)) {
        text.replace(wide, 2, "\n");
    } else if (ascii != std::string::npos) {
        text[ascii] = '\n';
    }
    return text;
}

}  // namespace

// The key drawn here names the own broadcast; with a key of 0 StartBroadcastAudio refuses.
// m_nBottomCorner is also the space DrawMeter leaves under the meter, so changing it moves the
// meter.
CDialogBroadcastAudio::CDialogBroadcastAudio(IBroadcastAudioHost* host, CWnd* parent)
    : CQZDialog(IDD_BROADCAST_AUDIO, parent), m_pHost(host), m_dwStreamKey(MakeRandomID()) {
    m_strTitle = Text("broadcast_audio");
    m_bkColor = kBackground;
    m_clrBackground = kBackground;
    m_textColor = 0xFFFFFF;
    m_nTopBand = 36;
    m_nBottomCorner = BROADCAST_BOTTOM_HEIGHT;
    m_nTabCount = 0;
    m_bKeepFocus = 1;
}

// Only the channel goes here: unlike StopBroadcastAudio, no stop record is sent and no caption is
// changed. The host is still called, so it must be alive at this point.
CDialogBroadcastAudio::~CDialogBroadcastAudio() {
    // A dialog destroyed without DestroyWindow (the owner's teardown) still ends its channel.
    ReleaseChannel();
}

// The button is the only entry in the control list, which is why PressControl can ignore its
// index. The hotkey slot is activated only if this window could be registered for it.
BOOL CDialogBroadcastAudio::OnInitDialog() {
    CQZDialog::OnInitDialog();
    SetButtonText(Text("start_broadcast_audio"));
    m_pControls[0] = GetDlgItem(IDC_BROADCAST_AUDIO_BUTTON);
    SetItemCount(1);
    SetItemIndex(0);
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_BROADCAST, this)) {
        g_pHotkeyManager->ActivateSlot(HOTKEY_SLOT_BROADCAST, 0);
    }
    return TRUE;
}

std::string CDialogBroadcastAudio::GetButtonText() { return GetDlgItemText(IDC_BROADCAST_AUDIO_BUTTON); }

void CDialogBroadcastAudio::SetButtonText(const std::string& ansi) {
    if (CWnd* button = GetDlgItem(IDC_BROADCAST_AUDIO_BUTTON)) {
        button->SetWindowText(CaptionLines(ansi).c_str());
    }
}

// In send mode an open channel is always the own one, because a successful ReceiveBroadcastAudio
// leaves send mode. So m_pChannel alone decides between stop and start. The station may be null;
// the broadcast then runs without it being told.
void CDialogBroadcastAudio::ToggleOwnBroadcast() {
    ZR_ASSERT_UI_THREAD();
    if (m_bSendMode == 0) {
        return;
    }
    IAVChannelBase* station = m_pHost->GetBroadcastStation();
    if (m_pChannel != nullptr) {
        StopBroadcastAudio();
        if (station != nullptr) {
            station->SendCommand(BROADCAST_STATION_STOP, nullptr, 0);
        }
        return;
    }
    // The station enters broadcast state only for a broadcast that runs: after a failed
    // start no stop would ever follow.
    if (StartBroadcastAudio() && station != nullptr) {
        station->SendCommand(BROADCAST_STATION_START, nullptr, 0);
    }
}

// Every refusal happens before any member changes, and the channel must exist before anybody hears
// of it. m_bRunning is set before the announcement, so a later stop knows that it has to send the
// stop record.
bool CDialogBroadcastAudio::StartBroadcastAudio() {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel != nullptr || m_dwStreamKey == 0 || !m_pHost->HasOwnBroadcastRight()) {
        return false;
    }
    CAVManager* manager = m_pHost->GetBroadcastManager();
    const tag_VTDU_INFO* own1 = m_pHost->GetBroadcastOwnRelay(0);
    const tag_VTDU_INFO* own2 = m_pHost->GetBroadcastOwnRelay(1);
    if (manager == nullptr || own1 == nullptr || own2 == nullptr) {
        return false;
    }
    m_szStatus[0] = 0;
    // SendBroadcastInfo reads this copy, also when it is called later for a single user, so it
    // must be filled before the announcement below. Only the first relay is announced; the channel
    // itself gets both.
    m_AnnouncedRelay = *own1;
    tag_MEDIA_ADDRESS_INFO record{};
    record.StreamID = m_dwStreamKey;
    record.VTDU[0] = *own1;
    record.VTDU[1] = *own2;
    const HWND self = GetSafeHwnd();
    m_pChannel = manager->CreateChannel(AV_CHANNEL_MY, 1, 0, BROADCAST_CHANNEL_NUMBER, self, self,
                                        &record, sizeof(record), this);
    if (m_pChannel == nullptr) {
        return false;
    }
    m_bRunning = 1;
    SendBroadcastInfo(0);
    SetButtonText(Text("stop_broadcast_audio"));
    Invalidate();
    return true;
}

// The first group of refusals leaves the caption and all state as they were; only a failed channel
// creation shows the error caption. The relay pair is the sender's relay first and the own second
// relay after it.
bool CDialogBroadcastAudio::ReceiveBroadcastAudio(DWORD sender, DWORD key, const tag_VTDU_INFO* relay) {
    ZR_ASSERT_UI_THREAD();
    CAVManager* manager = m_pHost->GetBroadcastManager();
    const tag_VTDU_INFO* own2 = m_pHost->GetBroadcastOwnRelay(1);
    const char* name = m_pHost->GetBroadcastUserName(sender);
    if (m_pChannel != nullptr || manager == nullptr || own2 == nullptr || name == nullptr || relay == nullptr) {
        return false;
    }
    // Copied because the name is needed again for the error caption, after further calls into the
    // host's objects.
    const std::string who = name;
    m_szStatus[0] = 0;
    SetButtonText(FormatLanguageString("NUVRO", "you_recv_broadcasting_audio", "s", who.c_str()));
    tag_MEDIA_ADDRESS_INFO record{};
    record.StreamID = key;
    record.VTDU[0] = *relay;
    record.VTDU[1] = *own2;
    const HWND self = GetSafeHwnd();
    m_pChannel = manager->CreateChannel(AV_CHANNEL_USER, 1, sender, BROADCAST_CHANNEL_NUMBER, self, self,
                                        &record, sizeof(record), this);
    if (m_pChannel == nullptr) {
        // The own key and relay stay: the button may still start an own broadcast, under the
        // own right, never under the sender's key.
        SetButtonText(FormatLanguageString("NUVRO", "you_recv_broadcasting_audio_is_error", "s", who.c_str()));
        return false;
    }
    m_dwStreamKey = key;
    m_AnnouncedRelay = *relay;
    m_bSendMode = 0;
    m_bRunning = 1;
    Invalidate();
    return true;
}

// Layout: byte 0 is 1, bytes 1 to 4 the key in little-endian order, bytes 5 to 176 the relay
// block, so 5 + 172 = 177. The assertion stops the build if the relay structure changes size,
// which would otherwise shift or cut the record.
void CDialogBroadcastAudio::SendBroadcastInfo(DWORD peer) {
    BYTE start[BROADCAST_START_BYTES];
    start[0] = 1;
    PutU32LE(start + 1, m_dwStreamKey);
    static_assert(sizeof(m_AnnouncedRelay) == BROADCAST_START_BYTES - 5);
    memcpy(start + 5, &m_AnnouncedRelay, sizeof(m_AnnouncedRelay));
    m_pHost->SendBroadcastRecord(peer, start, sizeof(start));
}

void CDialogBroadcastAudio::ReleaseChannel() {
    // The member is cleared before the release, so a second call, such as the destructor's after
    // DestroyWindow, finds nothing to do.
    IAVChannelBase* channel = m_pChannel;
    m_pChannel = nullptr;
    if (channel == nullptr) {
        return;
    }
    // Without its manager the channel is gone already: Uninit closed every channel.
    if (CAVManager* manager = m_pHost->GetBroadcastManager()) {
        manager->ReleaseChannel(channel);
    }
}

void CDialogBroadcastAudio::StopBroadcastAudio() {
    ZR_ASSERT_UI_THREAD();
    ReleaseChannel();
    // The other users are told only of the end of an own broadcast that was announced. A listener
    // sends nothing, and a second stop sends nothing because m_bRunning is 0 by then.
    if (m_bSendMode != 0 && m_bRunning != 0) {
        const BYTE stop = 0;
        m_pHost->SendBroadcastRecord(0, &stop, 1);
    }
    m_bRunning = 0;
    m_szStatus[0] = 0;
    SetButtonText(Text("start_broadcast_audio"));
    Invalidate();
}

BOOL CDialogBroadcastAudio::DestroyWindow() {
    if (m_pChannel != nullptr) {
        if (IAVChannelBase* station = m_pHost->GetBroadcastStation()) {
            station->SendCommand(BROADCAST_STATION_STOP, nullptr, 0);
        }
    }
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->UnregisterWindow(this);
    }
    // The stop has to come before the base class destroys the window, since it still sets the
    // button's caption and invalidates. Without a channel there is nothing to announce, so it is
    // skipped.
    if (m_pChannel != nullptr) {
        StopBroadcastAudio();
    }
    return CQZDialog::DestroyWindow();
}

// The close is posted, not carried out: the calling handler returns before the main window acts on
// the message, so the dialog is not destroyed under its own code. While listening the request is
// dropped.
void CDialogBroadcastAudio::RequestClose() {
    if (m_bSendMode != 0 && m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0) {
        ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, DLGCODE_BROADCAST, 0);
    }
}

void CDialogBroadcastAudio::OnCancel() { RequestClose(); }

void CDialogBroadcastAudio::OnCloseButton() { RequestClose(); }

// Enter toggles the broadcast; the base class's OnOK is deliberately not called, so it does not
// close the dialog.
void CDialogBroadcastAudio::OnOK() { ToggleOwnBroadcast(); }

void CDialogBroadcastAudio::PressControl(int) { ToggleOwnBroadcast(); }

// Key codes 37 to 40 are left, up, right and down. Other keys get the base class's handling.
void CDialogBroadcastAudio::OnHotkey(int slot, UINT key) {
    // The keyboard stays inside the dialog: arrows do not walk out of it.
    if (key >= 37 && key <= 40) {
        return;
    }
    CQZDialog::OnHotkey(slot, key);
}

BOOL CDialogBroadcastAudio::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED &&
        LOWORD(static_cast<DWORD>(wParam)) == IDC_BROADCAST_AUDIO_BUTTON) {
        ToggleOwnBroadcast();
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

LRESULT CDialogBroadcastAudio::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_AUDIO_LEVEL) {
        OnAudioLevel(lParam);
        return 0;
    }
    if (msg == WM_BROADCAST_STATUS) {
        TakePendingStatus();
        return 0;
    }
    return CQZDialog::WindowProc(msg, wParam, lParam);
}

// Runs on a channel thread, so it touches no window state and only stores the text. If three texts
// arrive before the UI thread gets to them, one message is posted and only the third is shown.
void CDialogBroadcastAudio::OnChannelStatus(const char* text) {
    if (text == nullptr) {
        return;
    }
    bool post;
    {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        // At most 254 bytes are taken, so the text and its terminator fit m_szStatus.
        m_strPendingStatus.assign(text, strnlen(text, sizeof(m_szStatus) - 1));
        post = !m_bStatusPosted;
        m_bStatusPosted = true;
    }
    if (post) {
        PostMessage(WM_BROADCAST_STATUS);
    }
}

void CDialogBroadcastAudio::TakePendingStatus() {
    ZR_ASSERT_UI_THREAD();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_StatusLock);
        // Text and flag change under the same lock: a text stored after this point finds the flag
        // cleared and posts its own message, so none is left waiting.
        text.swap(m_strPendingStatus);
        m_bStatusPosted = false;
    }
    snprintf(m_szStatus, sizeof(m_szStatus), "%s", text.c_str());
    Invalidate();
}

// The caller's buffer must hold 255 bytes, terminator included.
void CDialogBroadcastAudio::GetChannelTitle(char* out) {
    if (out != nullptr) {
        snprintf(out, 255, "%s", Text("broadcast_audio"));
    }
}

void CDialogBroadcastAudio::OnAudioLevel(LPARAM level) {
    ZR_ASSERT_UI_THREAD();
    // A level message can still be queued when its channel has been released, so the pointer is
    // checked for each one.
    if (m_pChannel == nullptr || m_pChannel->GetAudioMute()) {
        return;
    }
    long long value = static_cast<long long>(level);
    // Clamped first, then scaled to percent: 16384 gives 50, and anything above 32768 gives 100. A
    // result of 1 is shown as 0, so inputs below 656 leave the meter empty.
    value = value < 0 ? 0 : (value > 32768 ? 32768 : value);
    m_nLevel = static_cast<int>(value * 100 / 32768);
    if (m_nLevel == 1) {
        m_nLevel = 0;
    }
    DrawMeter(m_nLevel);
    // Each level is shown once.
    m_nLevel = 0;
}

// Clears the band, then paints up to three segments side by side. With a width of 200, level 70
// gives 100 px green and 40 px yellow; level 90 gives 100 green, 60 yellow and 20 red. Each
// segment width is cut down to whole pixels from the same total, so the segments meet without
// gaps.
void CDialogBroadcastAudio::DrawMeter(int level) {
    RECT client;
    GetClientRect(&client);
    const int left = m_nLeftEdgeWidth + 1;
    const int right = client.right - m_nRightEdgeWidth - 1;
    const int bottom = client.bottom - m_nBottomCorner;
    const int top = bottom - BROADCAST_METER_HEIGHT;
    const int width = right - left;
    if (width <= 0) {
        return;
    }
    CClientDC dc(this);
    dc.FillSolidRect(left, top, width, BROADCAST_METER_HEIGHT, m_clrBackground);
    const int length = width * level / 100;
    const int half = width * 50 / 100;
    const int eighty = width * 80 / 100;
    if (level <= 50) {
        dc.FillSolidRect(left, top, length, BROADCAST_METER_HEIGHT, kGreen);
    } else if (level <= 80) {
        dc.FillSolidRect(left, top, half, BROADCAST_METER_HEIGHT, kGreen);
        dc.FillSolidRect(left + half, top, length - half, BROADCAST_METER_HEIGHT, kYellow);
    } else {
        dc.FillSolidRect(left, top, half, BROADCAST_METER_HEIGHT, kGreen);
        dc.FillSolidRect(left + half, top, eighty - half, BROADCAST_METER_HEIGHT, kYellow);
        dc.FillSolidRect(left + eighty, top, length - eighty, BROADCAST_METER_HEIGHT, kRed);
    }
    // The status text's rectangle starts 40 px above the bottom, 10 px inside the meter's band, so
    // the fill above can cover part of it and it is drawn again.
    DrawContent(&dc);
}

// Draws the status only while a broadcast or a listening channel runs. It serves both the base
// class's painting and DrawMeter, so it must leave the DC's font as it found it.
void CDialogBroadcastAudio::DrawContent(CDC* pDC) {
    if (m_bRunning == 0) {
        return;
    }
    RECT client;
    GetClientRect(&client);
    RECT text{3, client.bottom - 40, client.right - 3, client.bottom};
    CFont font;
    font.CreatePointFont(120, AnsiLiteral("宋体"));
    CFont* old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(0xFFFFFF);
    pDC->DrawText(m_szStatus, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back before the local CFont is destroyed, so the DC never keeps a font
    // that is gone.
    pDC->SelectObject(old);
}
