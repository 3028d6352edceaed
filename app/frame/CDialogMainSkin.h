#pragma once
// The frame half of the main window: the black skin with its 70-px title band, 65-px
// command bar and 8/9-px borders, the three title buttons (hide, full screen, exit), the
// settings and hang-up buttons, the user and title lines, the status area (CPU, memory,
// rates, clock), the bottom command bar, the keyboard pane of the title items (slot 1) and
// of the bar (slot 10), the schedule of broadcast text messages with its banner, and the
// entry of hot keys. The main window's logic is reached through the virtual hooks below,
// which CNUVRODlg implements.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "app/frame/core/BroadcastSchedule.h"
#include "app/frame/core/MainTitle.h"
#include "framework/window/CZRSkinDialog.h"
#include "libs/uxora/CMultiButtonBitmap.h"
#include "media/relay/CPUUsage.h"

class CDialogBroadcastMessage;

// Status timer of the frame, every 1000 ms.
constexpr UINT_PTR MAIN_TIMER_STATUS = 10;
// Banner timer, every 10 ms while a broadcast message is current.
constexpr UINT_PTR MAIN_TIMER_BANNER = 20;
// The frame's metrics.
constexpr int MAIN_TITLE_HEIGHT = 70;
constexpr int MAIN_BOTTOM_HEIGHT = 65;
constexpr int MAIN_LEFT_BORDER = 8;
constexpr int MAIN_RIGHT_BORDER = 9;
constexpr int MAIN_BAR_ENTRIES = 7;
// Presses in the top band drag the window (outside its buttons).
constexpr int MAIN_CAPTION_HEIGHT = 60;
// Item counts of the two panes.
constexpr int MAIN_TITLE_ITEMS = 5;

// The commands of the bottom bar.
enum MAIN_BAR_COMMAND : int {
    MAIN_BAR_CALL = 1,
    MAIN_BAR_MEETING_LIST = 2,
    MAIN_BAR_CLASS = 3,
    MAIN_BAR_MEETING_MANAGER = 4,
    MAIN_BAR_VIDEO_MANAGER = 5,
    MAIN_BAR_AUDIO_MANAGER = 6,
    MAIN_BAR_VWL_SETTING = 7,
    MAIN_BAR_PLAYBACK = 8,
    MAIN_BAR_VIEW_PICTURE = 9,
    MAIN_BAR_LOG = 10,
    MAIN_BAR_NET_TEST = 11,
    MAIN_BAR_SETTING = 12,
    MAIN_BAR_EXIT = 13,
    MAIN_BAR_BROADCAST = 14,
    MAIN_BAR_SCREEN = 15,
    MAIN_BAR_LOGIN2 = 100,
};

// The label key and icon file of a bar command; null for an unknown id. For the exit
// command the label follows the busy state (0 none, 1 call, 2 meeting).
const char* MainBarCommandLabel(int command, int busyState);
const char* MainBarCommandIcon(int command);

class CDialogMainSkin : public CZRSkinDialog {
public:
    CDialogMainSkin(UINT templateId, CWnd* parent);
    ~CDialogMainSkin() override;

    // The command bar is shown (members of a meeting who do not manage it lose it).
    bool IsBottomBarShown() const { return m_bShowBottomBar != 0; }
    void SetBottomBarShown(bool shown) { m_bShowBottomBar = shown ? 1 : 0; }
    // Bar entries 1 and 2 become (screen, meeting manager) in a meeting and (meeting list,
    // video manager) otherwise; then repaints.
    void UpdateBottomBar();
    const int* GetBarCommands() const { return m_nBarCommands; }
    int GetBarCount() const { return m_nBarCount; }
    const RECT& GetBarRect(int entry) const { return m_rcBar[entry]; }
    int GetPressedEntry() const { return m_nPressedEntry; }
    // Places the settings and hang-up buttons (the main window's layout).
    void PlaceToolButtons(POINT settings, POINT hangUp);
    const CZRButtonBitmap7& GetSettingsButton() const { return m_btnSetting; }
    const CZRButtonBitmap7& GetHangUpButton() const { return m_btnHangUp; }

    // Replaces the broadcast message table from a server payload ({u32 count, records}).
    void SetBroadcastMessages(const BYTE* payload, int32_t len);
    int GetMessageCount() const { return m_nMessageCount; }
    const tag_CMS_BROADCAST_MESSAGE* GetCurrentMessage() const { return m_pCurrentMessage; }
    CDialogBroadcastMessage* GetBanner() const { return m_pBanner.get(); }

    // The status area as last painted, and the loads it shows.
    const RECT& GetStatusRect() const { return m_rcStatus; }
    int GetCpuLoad() const { return m_nCpuLoad; }
    int GetMemoryLoad() const { return m_nMemoryLoad; }
    // Repaints only the status area (the whole frame before its first paint).
    void RepaintStatus();

    // Where the readings come from; tests pass fixtures. Before the first status tick.
    void SetCpuSource(SystemTimesSource source) { m_CPUUsage = CPUUsage(std::move(source)); }
    void SetMemorySource(std::function<int()> source) { m_memorySource = std::move(source); }
    // "Now" of the broadcast schedule, seconds since 1970 (the wall clock by default).
    void SetBroadcastClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

    // The keyboard pane of slots 1 (title items) and 10 (command bar).
    bool CanActivate(int slot) override;
    void OnActivate(int slot, UINT direction) override;
    void OnHotkey(int slot, UINT key) override;

protected:
    // Hooks of the main window.
    // Title button 0 hides the windows, 1 enters full screen, 2 is the exit action.
    virtual void OnTitleButton(int index) = 0;
    // A command of the bar (MAIN_BAR_COMMAND).
    virtual void OnBarCommand(int command) = 0;
    // The settings button: the settings dialog.
    virtual void OnSettingsButton() = 0;
    // The hang-up button's click, and Enter on its title item.
    virtual void OnHangUpButton() = 0;
    virtual bool IsFrameInMeeting() = 0;
    virtual bool IsFrameFullScreen() = 0;
    // The state of the title line; the names are filled in by the frame beforehand.
    virtual void GetFrameTitleState(tag_MAIN_TITLE_STATE* state) = 0;
    // The own meeting role (MEETING_USER_TYPE) while in a meeting, else 0.
    virtual int GetFrameMeetingRole() = 0;
    // Media plus signalling rates in kbit/s.
    virtual void GetFrameBitrates(int* sendKbps, int* recvKbps) = 0;
    // The focused screen's layout manager takes the window focus.
    virtual void FocusFrameScreen() = 0;
    // Whether the main window's logic exists yet (painting waits for it).
    virtual bool IsFrameReady() = 0;

private:
    void DrawTitleLines(CDC* pDC, const RECT& client);
    void DrawStatus(CDC* pDC, const RECT& client);
    void DrawBottomBar(CDC* pDC, const RECT& client);
    void DrawTitleFocus(CDC* pDC);
    // Runs the title item of the keyboard (0 hang-up .. 4 exit).
    void RunTitleItem(int item);
    void OnStatusTimer();
    void OnBannerTimer();
    void ShowBanner();
    void DestroyBanner();
    void ClearMessages();
    int CurrentSlot() const;
    bool HitsTitleButton(POINT p) const;

    BYTE m_bShowBottomBar = 1;
    CZRButtonBitmap7 m_btnSetting;
    CZRButtonBitmap7 m_btnHangUp;
    RECT m_rcStatus{0, 0, 0, 0};
    std::unique_ptr<tag_CMS_BROADCAST_MESSAGE[]> m_pMessages;
    int m_nMessageCount = 0;
    // Points into m_pMessages; null when none is current.
    const tag_CMS_BROADCAST_MESSAGE* m_pCurrentMessage = nullptr;
    std::unique_ptr<CDialogBroadcastMessage> m_pBanner;
    int m_nBarCommands[9] = {14, 2, 5, 6, 7, 12, 13, 0, 0};
    RECT m_rcBar[9] = {};
    int m_nBarCount = MAIN_BAR_ENTRIES;
    int m_nPressedEntry = -1;
    CPUUsage m_CPUUsage;
    int m_nMemoryLoad = 0;
    int m_nCpuLoad = 0;

    std::function<int()> m_memorySource;
    std::function<int64_t()> m_clock;
    // Set while the status timer repaints its own rectangle.
    bool m_bStatusPaint = false;
};
