#pragma once
// One screen of the video wall: its layout, up to 81 cells, the choice of a cell for a new
// content (growing the grid when none is free), one cell maximised over the others (full
// screen or picture in picture), the selected cell with its keyboard pane, and the
// switching of the loudest meeting picture into the big cell. A screen is a child of the
// main window or a window of its own on another display, with a placeholder in the main
// window. UI thread only.

#include <memory>

#include "app/layout/VideoLayout.h"
#include "framework/window/core/HotkeyWindow.h"
#include "platform/window/CDialog.h"

class CVideoLayoutControl;
class IVideoWallHost;
class VideoLayoutWindow;
struct tag_DEVICE_CHANNEL_INFO;
struct tag_VTDU_INFO;

constexpr UINT IDD_VIDEO_SCREEN_CHILD = 144;
constexpr UINT IDD_VIDEO_SCREEN_OWN = 17073;
constexpr int VWL_CELL_SLOTS = 81;
// Timers of a screen window.
constexpr UINT_PTR SCREEN_TIMER_TICK = 1;   // every 1000 ms
constexpr UINT_PTR SCREEN_TIMER_VOICE = 2;  // voice switching, every 3000 ms

// [vwl_%d] of "data\nuvro.ini".
void LoadVideoWindowsLayout(int screen, int* type, int* number, int* pinp);
void SaveVideoWindowsLayout(int screen, int type, int number, int pinp);

class VideoLayoutManager : public CDialog, public VideoLayout, public CHotkeyWindow {
public:
    // The host is borrowed and outlives the screen.
    explicit VideoLayoutManager(IVideoWallHost* host);
    ~VideoLayoutManager() override;

    void SetScreenIndex(int screen) { m_nScreenIndex = screen; }
    int GetScreenIndex() const { return m_nScreenIndex; }
    COLORREF GetBackgroundColor() const { return m_crBackground; }
    IVideoWallHost* GetHost() const { return m_pHost; }

    // Creation and placement.
    using CDialog::Create;
    BOOL Create(CWnd* parent, BYTE child, COLORREF background);
    BOOL DestroyWindow() override;
    void SetPosition(int x, int y, int cx, int cy, UINT flags);
    void ShowScreen(bool show);
    void SetChildMode(bool child);
    // SetChildMode once the handler that asks has returned: the change destroys the cells,
    // and a cell's own menu asks for it.
    void PostChildMode(bool child);
    bool IsChild() const { return m_bChild != 0; }
    bool HasOwnDisplay() const;
    CVideoLayoutControl* GetPlaceholder() const { return m_pPlaceholder.get(); }

    // False (nothing stored) when the window has no size.
    bool SetLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout);
    const tag_VIDEO_WINDOWS_LAYOUT& GetLayout() const { return m_Layout; }
    void Relayout();
    // Creates, hides and indexes the cells for the computed layout; moves contents out of
    // cells that the layout no longer shows.
    void ApplyCells();
    // Moves the cells to their rectangles, or places the maximised one by PINP.
    void PlaceCells();

    // Lookups over cells 0..count-1.
    VideoLayoutWindow* FindWindow(int kind, DWORD firstId, DWORD secondId) const;
    VideoLayoutWindow* FindWindowByChannel(int kind, DWORD channelId) const;
    VideoLayoutWindow* GetFreeWindow() const;
    int GetFreeIndex() const;
    VideoLayoutWindow* GetBigWindow() const;
    VideoLayoutWindow* GetSelectedWindow() const;
    // -1 the selected cell, 100 the first free cell, 0..count-1 that cell, else null.
    VideoLayoutWindow* GetWindowAt(int index) const;
    bool HasContent() const;
    bool HasMaximized() const;
    bool HasWhiteboard() const;
    int CountAvailable() const;
    void CloseAttendeeWindows();
    // Any of the 81 slots, for the owner of the cells; null when that cell does not exist.
    VideoLayoutWindow* GetCell(int index) const;
    // The target of a new content (see the choice of a cell); null when none.
    VideoLayoutWindow* GetTargetWindow(int index, bool grow);

    // Open family: false when the screen shows the content already (whiteboard: true),
    // when no target cell exists or the cell's open fails.
    bool OpenDevice(DWORD firstId, DWORD secondId, DWORD channelId, DWORD stream, int index, bool grow);
    bool OnDeviceChannelAnswer(const tag_DEVICE_CHANNEL_INFO* info);
    bool OpenLocal(DWORD camera, int index, bool grow);
    bool OpenUser(DWORD userId, DWORD camera, DWORD streamKey, const tag_VTDU_INFO* relayAddress,
                  const tag_VTDU_INFO* relayInfo, int index, bool grow);
    bool OpenWhiteboard(int index, bool grow);
    bool OpenMeetingChannel(DWORD channel, int index, bool grow);
    bool OpenGateway(DWORD gatewayId, DWORD channel, DWORD streamKey, const tag_VTDU_INFO* relayAddress,
                     const tag_VTDU_INFO* relayInfo, int index, bool grow);
    bool OpenRelayStation(DWORD stationId, int index, bool grow);

    // Close family; nothing when no cell matches.
    void CloseAll();
    void CloseDevice(DWORD channelId);
    void CloseGateway(DWORD gatewayId, DWORD channel);
    void CloseMeetingChannel(DWORD channel);
    void CloseLocal(DWORD camera);
    void CloseUser(DWORD userId, DWORD camera);
    void CloseWhiteboard();
    void CloseRelayStation(DWORD stationId);

    // Screen-wide.
    void SetAllMute(bool on);
    void SetAllAttendeeMute(bool on);
    void SetAllHostMute(bool on);
    void SetAllMonitorMute(bool on);
    void ShowTitles(bool show);
    void RestartVideoCapture();
    void RestartAudioCapture();

    // Maximise and select.
    void MaximizeWindow(VideoLayoutWindow* cell, bool on);
    void MaximizeContent(int kind, DWORD firstId, DWORD secondId, bool on);
    void ClearMaximized();
    void SelectWindow(VideoLayoutWindow* cell, bool select);
    bool SelectContent(int kind, DWORD firstId, DWORD secondId, bool select);
    void SelectNext();
    void SelectPrevious();
    void SetVoiceSwitching(bool on);
    bool IsVoiceSwitching() const { return m_bVoiceSwitching; }
    // One evaluation of voice switching (timer 2).
    void SwitchToLoudest();

    // CDialog.
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;

    // CHotkeyWindow.
    bool CanActivate(int slot) override;
    void OnActivate(int slot, UINT direction) override;
    void OnDeactivate(int slot) override;
    void OnHotkey(int slot, UINT key) override;

private:
    void PlaceMaximized(VideoLayoutWindow* maximized);
    void PlacePictureInPicture(VideoLayoutWindow* maximized);
    VideoLayoutWindow* FirstFree() const;
    bool CreatePlaceholder();
    void DestroyPlaceholder();
    void DestroyCells();
    bool CreateScreenWindow(CWnd* parent);
    template <typename Fn> void ForEachCell(Fn fn) const;

    COLORREF m_crBackground = RGB(43, 68, 148);
    int m_nScreenIndex = 0;
    std::unique_ptr<CVideoLayoutControl> m_pPlaceholder;
    CWnd* m_pParent = nullptr;  // the main window; borrowed
    BYTE m_bChild = 1;
    bool m_bVoiceSwitching = false;  // timer 2 runs
    // Cells are owned here; a cell whose own handler runs when the screen goes is deleted
    // once that handler has returned (CWnd::DeleteLater).
    std::unique_ptr<VideoLayoutWindow> m_pCells[VWL_CELL_SLOTS];
    IVideoWallHost* m_pHost;
};
