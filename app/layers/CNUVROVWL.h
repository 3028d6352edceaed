#pragma once
// The video-wall layer, the lowest feature layer of the main window's chain: it owns the four
// screens (one VideoLayoutManager each), lays them into the main window's video area, finds
// cells by content over all screens and answers what the screens and cells ask of the layers
// above them (IVideoWallHost). It declares the chain's UI slots that the main window fills:
// the pop-up service, the video-area rectangle, relayout and full screen.
//
// UI thread only, as the whole chain.

#include <memory>
#include <string>

#include "app/wall/IVideoWallHost.h"
#include "cms/CCMSSessionMgr.h"

class CDialogMessage;
class CWnd;
class VideoLayoutManager;
class VideoLayoutWindow;

constexpr int VWL_MAX_SCREENS = 4;
// The background of a screen inside the main window.
constexpr COLORREF VWL_SCREEN_BACKGROUND = RGB(10, 10, 10);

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
    virtual void ShowWhiteboard(VideoLayoutWindow* cell, bool syncMeeting) = 0;
    virtual void CloseWhiteboard(bool syncMeeting) = 0;
    // In the main window's client coordinates.
    virtual void GetVideoAreaRect(RECT* out) = 0;
    // The picture of the cell showing that content goes to a new file under "capture_bmp";
    // the number the name carries (0: no such cell).
    virtual int SaveSnapshot(int kind, DWORD firstId, DWORD secondId, std::string* path);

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
    bool IsFullScreen() const { return m_bFullScreen != 0; }
    // Every cell of every screen closed and every channel gone; with syncMeeting the meeting
    // hears that the sources are cleared.
    void CloseAllVideoWindows(bool syncMeeting);
    bool CanUseOtherScreen(int screen);
    // The cell shows or hides its title strip on every screen.
    void ShowVideoTitles(bool show);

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
    bool IsPTZBarOpen() override { return false; }
    void ShowChannelControlDialog(VideoLayoutWindow* cell) override;
    void CloseChannelControlDialog() override {}
    bool IsChannelControlOpen() override { return false; }
    void CloseLocalChannel(DWORD camera) override;
    void CloseUserChannel(DWORD userId, DWORD camera) override;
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
    void LayoutCellFullScreen();
    // The meeting announcement rules: only in the room.
    bool InMeetingRoom() { return GetMeetingState() == 2; }

    // The one pop-up, owned; null when none is open. Its serial names it in its answer.
    std::unique_ptr<CDialogMessage> m_pPopup;
    WORD m_wPopupSerial = 0;

    BYTE m_bFullScreen = 0;
    BYTE m_bCellFullScreen = 0;

private:
    std::unique_ptr<VideoLayoutManager> m_pScreens[VWL_MAX_SCREENS];
    int m_nShowInOneScreen = 0;
    int m_nScreenType = 0;
    int m_nScreenCount = VWL_MAX_SCREENS;
    int m_nFocusedScreen = 0;
    int m_nMeetingScreen = 0;
};
