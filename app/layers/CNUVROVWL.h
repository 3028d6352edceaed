#pragma once
// The video-wall layer, the lowest feature layer of the main window's chain: it owns the four
// screens (one VideoLayoutManager each), lays them into the main window's video area, finds
// cells by content over all screens and answers what the screens and cells ask of the layers
// above them (IVideoWallHost). It declares the chain's UI slots that the main window fills:
// the pop-up service, the video-area rectangle, relayout and full screen.
//
// UI thread only, as the whole chain.

#include <functional>
#include <memory>
#include <string>

#include "app/wall/IVideoWallHost.h"
#include "cms/CCMSSessionMgr.h"
#include "platform/window/CWnd.h"

class CDialog;
class CDialogMainTree;
class CDialogMessage;
class CWnd;
class VideoLayoutManager;
class VideoLayoutWindow;
struct tag_DEVICE_CHANNEL_INFO;
struct tag_VTDU_INFO;

constexpr int VWL_MAX_SCREENS = 4;
// The background of a screen inside the main window.
constexpr COLORREF VWL_SCREEN_BACKGROUND = RGB(10, 10, 10);

// The dialogs that work on a cell, each with its template.
enum VWL_CELL_DIALOG : int {
    VWL_DIALOG_PTZ_BAR = 0,          // template 17078
    VWL_DIALOG_CHANNEL_CONTROL = 1,  // template 17107
    VWL_DIALOG_MOVE_TO = 2,          // template 17108
    VWL_DIALOG_LAYOUT_SETTING = 3,   // template 17100
    VWL_DIALOG_COUNT = 4,
};
UINT VwlDialogTemplate(int which);

// The local time a snapshot's name carries.
struct SnapshotTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The snapshot file name for channel number n at that time.
std::string SnapshotFileName(int number, const SnapshotTime& t);

class CNUVROVWL : public CCMSSessionMgr, public IVideoWallHost {
public:
    CNUVROVWL();
    ~CNUVROVWL() override;

    // Chain slots the main window fills.
    virtual void ShowPopupMessage(int kind, const char* titleAnsi, const char* textAnsi,
                                  COLORREF colour, int timeoutSeconds, int extraWidth,
                                  DWORD context1, DWORD context2, DWORD context3,
                                  DWORD context4) = 0;
    virtual void ClosePopupMessage() = 0;
    virtual void CenterInVideoArea(CWnd* wnd) = 0;
    // The open pop-up's answer (1 OK or accept, 0 otherwise); its context words tell whose.
    virtual void OnPopupMessageResult(int result) = 0;
    virtual void RecalcMainLayout() = 0;
    virtual void EnterFullScreen(bool syncMeeting) = 0;
    virtual void LeaveFullScreen(bool syncMeeting) = 0;
    // The whiteboard at that cell of the meeting screen, in the room only.
    virtual void ShowWhiteboard(int cell, bool preferFree, bool syncMeeting) = 0;
    virtual void CloseWhiteboard(bool syncMeeting) = 0;
    // In the main window's client coordinates.
    virtual void GetVideoAreaRect(RECT* out) = 0;
    // The picture of the cell showing that content goes to a new file under "capture_bmp";
    // the number the name carries, with the file's path (0 and an empty path: no such cell,
    // or the cell saved nothing).
    virtual int SaveSnapshot(int kind, DWORD firstId, DWORD secondId, std::string* path);
    // The clock of the snapshot names (local time); tests set a fixed one, null restores.
    void SetSnapshotClock(std::function<SnapshotTime()> clock) { m_snapshotClock = std::move(clock); }

    // Screens. The parent is the main window.
    bool CreateScreen(int screen, CWnd* parent);
    // -1 destroys all four.
    void DestroyScreen(int screen);
    int GetScreenCount() const { return m_nScreenCount; }
    void SetScreenCount(int count);
    int GetFocusedScreen() const { return m_nFocusedScreen; }
    void SetFocusedScreen(int screen);
    int GetScreenType() const { return m_nScreenType; }
    void SetMeetingScreen(int screen);
    void SetScreenType(int type);
    bool IsFullScreen() const { return m_bFullScreen != 0; }
    void SaveShowInOneScreen(int mode);
    void SetShowInOneScreen(int mode);
    // True lays the screens out; false hides every child screen.
    void ShowScreens(bool show);
    // The layout record is normalised first (its Screen into 0..count-1), then saved,
    // applied and, with syncMeeting on the meeting screen, sent to the meeting.
    void ApplyLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout, bool syncMeeting);
    // The first screen other than the meeting screen with a free cell, or -1.
    int FindScreenWithFreeCell();
    // Every cell of every screen closed and every channel gone; with syncMeeting the meeting
    // hears that the sources are cleared.
    void CloseAllVideoWindows(bool syncMeeting);
    void ClearScreen(int screen, bool syncMeeting);
    bool CanUseOtherScreen(int screen);
    // The cell shows or hides its title strip on every screen.
    void ShowVideoTitles(bool show);

    // Lookups over the four screens.
    int FindVideoWindowScreen(int kind, DWORD firstId, DWORD secondId);
    bool IsLocalChannelOpen(DWORD camera);
    bool IsUserChannelOpen(DWORD userId, DWORD camera);
    bool IsLocalChannelMuted(DWORD camera);
    bool IsUserChannelMuted(DWORD userId, DWORD camera);
    bool IsMeetingChannelMuted(DWORD channel);
    void SelectVideoWindow(int kind, DWORD firstId, DWORD secondId);

    // Opens; false when nothing could be opened.
    bool OpenUserChannel(DWORD userId, DWORD camera, DWORD streamKey, const tag_VTDU_INFO* relayAddress,
                         const tag_VTDU_INFO* relayInfo, int screen, int cell, BYTE preferFree, BYTE syncMeeting);
    bool OpenMeetingWindow(DWORD channel, int screen, int cell, BYTE preferFree, BYTE syncMeeting);
    bool OpenGatewayWindow(DWORD gatewayId, DWORD channel, DWORD streamKey, const tag_VTDU_INFO* relayAddress,
                           const tag_VTDU_INFO* relayInfo, int screen, int cell, BYTE preferFree,
                           BYTE syncMeeting);
    // The server's answer to a device open: the first screen whose cell waits for it.
    bool OnDeviceChannelAnswer(const tag_DEVICE_CHANNEL_INFO* info);
    // Closes (the meeting report when asked and in the room).
    void CloseLocalChannel(DWORD camera, bool syncMeeting);
    void CloseUserChannel(DWORD userId, DWORD camera, bool syncMeeting);

    // Mutes, capture, voice switching on every screen.
    void SetAllAttendeeMute(bool on);
    void SetAllHostMute(bool on);
    void SetAllMonitorMute(bool on);
    void SetAllVideoMute(bool on);
    void SetLocalChannelMute(DWORD camera, bool on);
    void SetUserChannelMute(DWORD userId, DWORD camera, bool on);
    void RestartAudioCapture();
    void RestartVideoCapture();
    void SetVoiceSwitching(bool on);

    // The dialogs that work on a cell. A creation that fails leaves nothing open.
    bool ShowPTZBarDialog();
    void ClosePTZBarDialog();
    void CloseLayoutSettingDialog();
    bool CreateLayoutSettingDialog();
    bool IsLayoutSettingOpen() const { return m_pDialogs[VWL_DIALOG_LAYOUT_SETTING] != nullptr; }
    // The shortcuts M and L on the selected cell of the focused screen.
    void ToggleMoveToDialog();
    void ToggleChannelControlDialog();
    // The channel control panel for the cell of a tree item (1 user, 3 device channel, 5 user
    // camera): closed when it is visible, else opened for that cell.
    void ShowChannelControlFor(int itemKind, DWORD id, DWORD camera);
    // The selected cell of the focused screen, or null.
    VideoLayoutWindow* GetFocusedSelectedWindow() const;
    // The open dialog `which`, or null; for the main window and tests.
    CDialog* GetCellDialog(int which) const;

    // IVideoWallHost.
    CCMSSessionMgr* GetSession() override { return this; }
    void LayoutScreens() override;
    int GetShowInOneScreen() override;
    void OnScreenSelected(VideoLayoutManager* screen) override;
    void OnWindowSelected(VideoLayoutWindow* cell, int kind, DWORD firstId, DWORD secondId) override;
    VideoLayoutManager* GetLayoutManager(int screen, bool preferFree) override;
    int GetMeetingScreen() override { return m_nMeetingScreen; }
    VideoLayoutWindow* FindVideoWindow(int kind, DWORD firstId, DWORD secondId) override;
    void MoveWindowTo(VideoLayoutWindow* source, int screen, int cell) override;
    void AnnounceSource(int kind, DWORD firstId, DWORD secondId, int screen, int cell) override;
    bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE flag1, BYTE flag2) override;
    void CloseMeetingChannel(DWORD channel, bool meetingSync) override;
    void CloseGatewayChannel(DWORD gatewayId, DWORD channel, bool meetingSync) override;
    bool IsMeetingChannelOpen(DWORD channel) override;
    bool IsGatewayChannelOpen(DWORD gatewayId, DWORD channel) override;
    void SetCellFullScreen(bool on) override;
    bool IsCellFullScreen() override { return m_bCellFullScreen != 0; }
    void ShowPTZBar(bool on) override;
    bool IsPTZBarOpen() override { return m_pDialogs[VWL_DIALOG_PTZ_BAR] != nullptr; }
    void ShowChannelControlDialog(VideoLayoutWindow* cell) override;
    void CloseChannelControlDialog() override;
    bool IsChannelControlOpen() override { return m_pDialogs[VWL_DIALOG_CHANNEL_CONTROL] != nullptr; }
    void ShowMoveToDialog(VideoLayoutWindow* cell) override;
    void CloseMoveToDialog() override;
    bool IsMoveToOpen() override { return m_pDialogs[VWL_DIALOG_MOVE_TO] != nullptr; }
    void ToggleShowInOneScreen(int screen) override;
    void ShowRemoteSettingDialog(int which, DWORD firstId, DWORD secondId) override;
    void ShowMeetingChannelManager(DWORD channel) override;
    bool IsMeetingChannelManagerOpen() override { return false; }
    void CloseLocalChannel(DWORD camera) override { CloseLocalChannel(camera, true); }
    void CloseUserChannel(DWORD userId, DWORD camera) override { CloseUserChannel(userId, camera, true); }
    bool IsOwnMember(DWORD memberId) override { return CCMSMeetingMgr::IsOwnMember(memberId); }
    bool IsAttendee(DWORD memberId) override { return CCMSMeetingMgr::IsAttendee(memberId); }
    void FocusSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE on) override;
    void MoveSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE screen, BYTE cell) override;

    // The screen manager of an index, or null; for the main window and tests.
    VideoLayoutManager* GetScreen(int screen) const;

protected:
    // The cut of the video area by the focused screen: it covers the area, the others are
    // placed there hidden.
    void LayoutFocused(const RECT& area);
    // Four tiles of the area with 1-pixel gaps.
    void LayoutTiled(const RECT& area);
    // The main screen over the area with the meeting screen set into its inset cell.
    void LayoutInset(const RECT& area);
    int GetInsetMainScreen() const;
    void LayoutCellFullScreen();
    // The main window's navigation pane, or null while it does not exist.
    virtual CDialogMainTree* GetNavigationPane() { return nullptr; }
    // The object of a cell dialog, not created yet; null while that dialog does not exist
    // in this program (its creation then fails).
    virtual std::unique_ptr<CDialog> NewCellDialog(int which);
    // Creates dialog `which` with the main window as parent; false leaves it closed.
    bool CreateCellDialog(int which);
    void CloseCellDialog(int which);
    // Tells dialog `which` its cell (null: none); a cell that is gone counts as none.
    void SetDialogCell(int which, VideoLayoutWindow* cell);
    bool IsManagerRole();
    // The stream key of an own camera, 0 when the login reply gave none; camera 7 without its
    // own key derives one from a non-zero camera-0 key.
    DWORD GetLocalStreamKey(DWORD camera);
    void ShowNoUserChannel();
    // The screen an open goes to, and whether its grid may grow there; null when none.
    VideoLayoutManager* ChooseOpenScreen(int screen, BYTE preferFree, bool* grow);
    // The meeting announcement rules: only in the room.
    bool InMeetingRoom() { return GetMeetingState() == 2; }

    // The one pop-up, owned; null when none is open. Its serial names it in its answer.
    std::unique_ptr<CDialogMessage> m_pPopup;
    WORD m_wPopupSerial = 0;

    BYTE m_bFullScreen = 0;
    BYTE m_bCellFullScreen = 0;

private:
    std::unique_ptr<VideoLayoutManager> m_pScreens[VWL_MAX_SCREENS];
    CWnd* m_pMainWnd = nullptr;  // the screens' parent; borrowed
    std::unique_ptr<CDialog> m_pDialogs[VWL_DIALOG_COUNT];
    // The cell each one works on; screens destroy cells while the dialogs are open.
    CWndRef m_DialogCells[VWL_DIALOG_COUNT];
    std::function<SnapshotTime()> m_snapshotClock;
    int m_nShowInOneScreen = 0;
    int m_nScreenType = 0;
    int m_nScreenCount = VWL_MAX_SCREENS;
    int m_nFocusedScreen = 0;
    int m_nMeetingScreen = 0;
};
