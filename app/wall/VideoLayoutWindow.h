#pragma once
// One cell of a video-wall screen. It holds at most one content (a kind and two ids), owns
// the channel that shows it, created through the channel manager with the cell's surface as
// the player window and the cell as the channel's event sink (a whiteboard content is a child
// window instead, WBWindowSource.h), and owns the per-cell volume, the level meter, drag and
// drop between cells and the forwarding of input to a peer's screen. UI thread only, except the IAVChannelBaseEvent operations, which channels call
// from their own threads.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cms/CMSRelayRecords.h"
#include "libs/uxora/CVideoDropTarget.h"
#include "libs/uxora/UxoraControls.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "platform/window/CDialog.h"
#include "platform/window/Controls.h"

class CCMSSessionMgr;
class CDialogFullscreenJoin;
class CDialogVideoInfo;
class IAVChannelBase;
class IVideoWallHost;
class VideoLayoutManager;
class WBWindowSource;
class CDialogScreenCaptureSetting;

constexpr UINT IDD_VIDEO_WINDOW = 17109;
constexpr UINT IDC_VIDEO_VOLUME = 1151;
constexpr UINT IDC_VIDEO_SURFACE = 1014;
constexpr UINT_PTR CELL_TIMER_TICK = 1;  // every 1000 ms
constexpr int CELL_TITLE_HEIGHT = 20;

// The per-cell volume under the login key's section; 50 before login or when never set.
int LoadWindowVolume(CCMSSessionMgr* session, int kind, DWORD firstId, DWORD secondId);
void SaveWindowVolume(CCMSSessionMgr* session, int kind, DWORD firstId, DWORD secondId, int value);

// The stream key of an own camera: the login reply's key; camera 7 (the screen) without a
// key of its own publishes under camera 0's key plus 3, and only when camera 0 has one.
// 0: the camera has no channel.
DWORD GetLocalStreamKey(CCMSSessionMgr* session, DWORD camera);

// The coloured runs of the level meter along a title bar `width` pixels wide: green from 0 to
// greenEnd, yellow from greenEnd to yellowEnd, red from yellowEnd to redEnd (empty runs have
// equal ends). Level 0..100; values outside are clamped.
struct CellMeterRuns {
    int greenEnd = 0;
    int yellowEnd = 0;
    int redEnd = 0;
};
CellMeterRuns ComputeCellMeterRuns(int level, int width);

// What the title text of a cell is built from.
struct CellTitleInput {
    int kind = 0;
    std::string name;        // the name part: channel label, "user#camera", station name
    double videoKbps = 0;
    double audioKbps = 0;
    std::string summary;     // the stream summary (kind 7: unused)
    std::string audioCodec;  // kind 7: the channel's audio codec name, may be empty
};
// The title text, at most 254 characters; empty for kinds without a title.
std::string BuildCellTitle(const CellTitleInput& in);

// What the status panel of a relay-station cell shows: the station's status record read
// through one table of offsets, the relay that serves it and the directory names of its call.
struct StationPanelInput {
    bool hasStatus = false;    // the station's device record has a status record
    BYTE login = 0;            // 0 failed, 1 logging in, 2 logged in
    DWORD gatewayWord = 0;
    DWORD stationWord = 0;
    DWORD stationIp = 0;       // host order
    DWORD stationPort = 0;
    BYTE registration = 0;
    BYTE call = 0;             // 0 idle, 1 calling, 2 in a call
    DWORD groupNumber = 0;
    DWORD peerNumber = 0;
    std::string relayAddress;  // the relay's first address text (ANSI)
    DWORD relayPort = 0;
    std::string groupName;     // the talk group's name; empty when the directory lacks it
    std::string peerName;      // the peer device's name; empty when it or its status is unknown
    // The three login texts ("login_status_failed", "_loging", "_successed"), ANSI.
    std::string loginTexts[3];
};
// Fills the status fields from a status record of `size` bytes; fields beyond it read 0.
void ReadStationStatus(const BYTE* record, size_t size, StationPanelInput* out);
// One text of the panel at (x, y) in the cell.
struct StationPanelText {
    int x = 0;
    int y = 0;
    COLORREF colour = 0;
    std::string text;  // ANSI
};
// The panel's texts for a cell `height` pixels high, each at most 254 characters.
std::vector<StationPanelText> BuildStationPanel(const StationPanelInput& in, int height);

struct CellMenuState;

class VideoLayoutWindow : public CDialog, public IAVChannelBaseEvent {
public:
    VideoLayoutWindow();
    ~VideoLayoutWindow() override;

    // Set by the manager right after creation.
    void SetManager(VideoLayoutManager* manager);
    VideoLayoutManager* GetManager() const { return m_pManager; }
    void SetIndex(int index);
    int GetIndex() const { return m_nIndex; }

    bool IsMaximizedFlag() const { return m_bMaximized != 0; }
    void SetMaximizedFlag(bool on) { m_bMaximized = on ? 1 : 0; }
    bool IsSelected() const { return m_bSelected != 0; }
    // Sets the flag and repaints when it changed; true when it changed.
    bool SetSelectedFlag(bool on);
    bool IsBigCell() const { return m_bBigCell != 0; }
    void SetBigCell(bool on) { m_bBigCell = on ? 1 : 0; }

    // Content.
    int GetKind() const { return m_nKind; }
    DWORD GetFirstId() const { return m_dwFirstId; }
    DWORD GetSecondId() const { return m_dwSecondId; }
    DWORD GetChannelId() const { return m_dwChannelId; }
    DWORD GetStream() const { return m_dwStream; }
    DWORD GetStreamKey() const { return m_dwStreamKey; }
    DWORD GetOpenTick() const { return m_dwOpenTick; }
    // Written by the manager before it calls an open routine.
    void SetContent(int kind, DWORD firstId, DWORD secondId, DWORD channelId = 0, DWORD stream = 0,
                    DWORD streamKey = 0, DWORD openTick = 0);
    bool HasContent() const;
    bool Is(int kind, DWORD firstId, DWORD secondId) const {
        return m_nKind == kind && m_dwFirstId == firstId && m_dwSecondId == secondId;
    }
    IAVChannelBase* GetChannel() const { return m_pChannel; }
    CStatic* GetSurface() { return &m_surface; }
    CMacSliderCtrl* GetVolumeSlider() { return &m_slider; }

    // Open routines; false leaves the cell without a channel (see the failure rules).
    bool OpenDeviceContent(const tag_DEVICE_CHANNEL_INFO* info);
    bool OpenLocalContent(DWORD camera);
    bool OpenUserContent(DWORD firstId, DWORD secondId, DWORD streamKey,
                         const tag_VTDU_INFO* relayAddress, const tag_VTDU_INFO* relayInfo);
    bool OpenMeetingContent(DWORD channel);
    bool OpenWhiteboardContent();
    bool OpenRelayStationContent(DWORD stationId);
    void CloseContent();
    void SwapContent(VideoLayoutWindow* other);
    // Whiteboard data from the meeting: to the whiteboard child when the cell has one.
    void OnWhiteboardData(const void* data, int length);
    // The whiteboard child; null unless the cell holds the whiteboard.
    WBWindowSource* GetWhiteboard() const { return m_pWhiteboard.get(); }
    // The own screen's settings popup; null unless the cell shows own camera 7.
    CDialogScreenCaptureSetting* GetScreenPopup() const { return m_pScreenPopup.get(); }

    void Select();
    // A press that a child window takes for itself (the whiteboard's pointer): selects the
    // cell and arms the drag as a press on the cell does; the drag starts when the pointer
    // moves past the drag distance before the button is released, wherever the moves go.
    void OnChildPress();
    void ToggleMaximize(CPoint point);
    void SetMaximized(bool on);
    void ReportPosition();

    void SetMute(bool on);
    bool IsMuted() const;
    void SetAttendeeMute(bool on);
    void SetHostMute(bool on);
    void SetMonitorMute(bool on);

    // Forwarders; nothing (0, false) without a channel.
    void PTZControl(DWORD command, DWORD param);
    void SetPTZSpeed(BYTE speed);
    void SetReceiveDelay(int ms);
    int GetReceiveDelay() const;
    int GetVideoWidth() const;
    int GetVideoHeight() const;
    void RestartVideoCapture();
    void RestartAudioCapture();
    bool SaveSnapshot(const char* path);

    void ShowTitle(bool on);
    bool IsTitleShown() const { return m_bShowTitle != 0; }
    void SendRemoteScreenCommand(int type, const void* data, int length);
    bool IsRemoteControl() const { return m_bRemoteControl != 0; }
    void SetRemoteControl(bool on) { m_bRemoteControl = on ? 1 : 0; }
    // One picture over all displays: a black filler on every display whose screen exists, the
    // channel drawing its parts into them. Needs two displays and a channel.
    void ToggleFullScreenJoin();
    void LeaveFullScreenJoin();
    bool IsFullScreenJoin() const { return m_bFullScreenJoin != 0; }

    // The meter level 0..100 (the painter clears it after drawing it).
    DWORD GetAudioLevel() const { return m_dwAudioLevel; }
    void ClearAudioLevel() { m_dwAudioLevel = 0; }
    // The highest level since the last call, for voice switching; reset by the call.
    DWORD TakePeakLevel();
    double GetVideoKbps() const { return m_dVideoKbps; }
    double GetAudioKbps() const { return m_dAudioKbps; }
    // Status texts the channels reported, oldest first, since the last call; the stream
    // information log takes them once it exists.
    std::string TakeStatusText();
    // The stream information log of the cell: created for the network-information command
    // (fed the status lines waiting so far), shown again when it exists; null until then.
    void ShowStreamLog();
    CDialogVideoInfo* GetStreamLog() const { return m_pStreamLog.get(); }
    void CloseStreamLog();
    // The display name as channels read it, refreshed on the UI thread.
    void RefreshTitle();

    void LayoutChildren();
    // The title text the last paint of the title bar built.
    const std::string& GetTitleText() const { return m_titleText; }

    // CDialog.
    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnContextMenu(CWnd* wnd, CPoint screenPoint) override;
    void OnHScroll(UINT code, UINT pos, CWnd* control) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

    // IAVChannelBaseEvent: any thread.
    void OnChannelStatus(const char* text) override;
    int GetScreenIndex() override;
    int GetWindowIndex() override;
    void GetChannelTitle(char* out) override;

private:
    IVideoWallHost* Host() const;
    CCMSSessionMgr* Session() const;
    // Creates the channel of the cell's kind; null on refusal.
    IAVChannelBase* CreateCellChannel(DWORD type, DWORD mode, const void* info, int size);
    // The [AudioManager] switches after a channel of kind 1, 3, 5 or 6 was created.
    void ApplyAudioSwitches();
    // The own screen's settings popup (camera 7), once.
    void OpenScreenPopup();
    // Volume, tick, level (and the remote-control flag) after every open of a channel.
    void FinishOpen();
    void ShowLoading();
    bool FailOpen();
    void OnAudioLevel(LPARAM level);
    void OnWindowCommand(WPARAM wParam, LPARAM lParam);
    void OnMenuCommand(LPARAM code);
    // The right-click menu: what its rules read, and one chosen command.
    CellMenuState DescribeForMenu() const;
    void RunMenuCommand(UINT command);
    void ToggleChannelControl();
    // The station panel's inputs from the directory (kind 7).
    StationPanelInput ReadStationPanel() const;
    void PaintStationPanel(CDC* dc, const RECT& client);
    void OnDrop();
    // The waiting status lines to the log, when it exists.
    void FeedStreamLog();
    void StartDrag();
    bool ForwardRemoteInput(const MSG* pMsg);
    void DestroyJoinWindows();
    bool MayManageMeeting() const;
    // Painting: background, logo, title bar, frame and cell number.
    void PaintCell(CDC* dc);
    void PaintTitleBar(CDC* dc, int width);
    void PaintFrame(CDC* dc, const RECT& client);
    std::string BuildSummary() const;

    CMacSliderCtrl m_slider;
    CStatic m_surface;
    VideoLayoutManager* m_pManager = nullptr;
    int m_nIndex = 0;
    BYTE m_bMaximized = 0;
    BYTE m_bSelected = 0;
    BYTE m_bBigCell = 0;
    int32_t m_nKind = 0;
    DWORD m_dwFirstId = 0;
    DWORD m_dwSecondId = 0;
    DWORD m_dwChannelId = 0;
    DWORD m_dwStream = 0;
    DWORD m_dwStreamKey = 0;
    DWORD m_dwOpenTick = 0;
    DWORD m_dwAudioLevel = 0;
    DWORD m_dwPeakLevel = 0;
    BYTE m_bRemoteControl = 0;
    BYTE m_bRemoteScale = 1;
    BYTE m_bFullScreenJoin = 0;
    CVideoDropTarget m_dropTarget;
    // Owned by the channel manager; released through it when the content closes.
    IAVChannelBase* m_pChannel = nullptr;
    // The whiteboard child (kind 4), moved with the content by SwapContent.
    std::unique_ptr<WBWindowSource> m_pWhiteboard;
    // Deleted later: its own Apply may lead to the cell's content closing.
    std::unique_ptr<CDialogScreenCaptureSetting> m_pScreenPopup;
    tag_DEVICE_CHANNEL_INFO m_DeviceInfo{};
    tag_VTDU_INFO m_RelayAddress{};
    BYTE m_bShowTitle = 1;
    double m_dVideoKbps = 0;
    double m_dAudioKbps = 0;
    std::string m_surfaceText;  // the surface's text, moved with the content
    std::string m_titleText;    // built by the title-bar painter
    // The fillers of the full-screen join, at most 32.
    std::vector<std::unique_ptr<CDialogFullscreenJoin>> m_joinWindows;
    // A press that may become a drag: it starts once the mouse moved past the drag distance.
    bool m_bDragArmed = false;
    CPoint m_dragStart{0, 0};
    // Watches the application's mouse events after a child's press (OnChildPress); it
    // deletes itself at the release or once the drag started.
    class ChildDragWatch;
    ChildDragWatch* m_pChildDragWatch = nullptr;
    void EndChildDragWatch();

    // What the channel threads read or hand over; the UI thread writes the first two and
    // reads the last.
    std::atomic<int> m_nScreenCache{0};
    std::atomic<int> m_nIndexCache{0};
    std::mutex m_eventLock;
    std::string m_channelTitle;   // guarded by m_eventLock
    std::string m_pendingStatus;  // guarded by m_eventLock; lines the UI thread has not taken
    std::string m_statusLog;      // UI thread: lines waiting for the stream information log
    // UI thread only: the one holder of the log; channel threads reach it through the queue.
    std::unique_ptr<CDialogVideoInfo> m_pStreamLog;
};
