#pragma once
// The main window, which is at the same time the whole management-server client with its
// feature layers: the skinned frame (CDialogMainSkin) and the layer chain (CNUVRORecord down
// to CCMSessionTCP). It owns the login flow, the reconnect timer, the hand-over of server
// packets to the UI thread, the logged-in interface, logout and quit, full screen, the
// geometry of the window, the pop-up service and the teardown of everything at exit.
// Dialogs reach it through g_pMainDlg.
//
// Its concerns live in one source each: NUVRODlg.cpp (construction, start-up, teardown,
// message routing), NUVRODlg_Session.cpp (timers, session messages, login and logout),
// NUVRODlg_Geometry.cpp (video area, layout, full screen), NUVRODlg_Dialogs.cpp (child
// dialogs, the pop-up service), NUVRODlg_Notify.cpp (close notifications), NUVRODlg_Tray.cpp
// (the tray icon, show and hide) and NUVRODlg_Update.cpp (the update check). The navigation
// pane and the shortcut keys reach the layers through two members of their own
// (CNavigationHost, CHotkeyHost), so a dialog's operations for them are added there and in
// their interfaces, not here.
//
// UI thread only.

#include <memory>
#include <string>

#include "app/frame/CDialogMainSkin.h"
#include "app/layers/CNUVRORecord.h"
#include "app/layers/FirstPaintNotice.h"
#include "app/layers/HotkeyHost.h"
#include "app/layers/NavigationHost.h"
#include "app/layers/VideoManagerHost.h"
#include "framework/window/core/HotkeyInlet.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/CSystemTray.h"
#include "ui/dialogs/CDialogFullScreenButton.h"
#include "ui/login/ILoginFormHost.h"

class CDialogLoginServer;
class CDialogMainTree;
class CDialogManager;
class CDialogMeetingChannelManager;
class CDialogSendChannelEvent;
class CDialogSetting;
class CDialogVideoManager;
class CSendJPGManager;
struct tag_JPG_UPLOAD_JOB;

constexpr UINT IDD_NUVRO_MAIN = 101;
constexpr UINT IDI_NUVRO_MAIN = 128;
// Reconnect timer: restarts an idle session while no login form is open.
constexpr UINT_PTR MAIN_TIMER_RECONNECT = 8888;
// The meeting layer's member-video rotation.
constexpr UINT_PTR MAIN_TIMER_ROTATION = 101;
// The tray menu: show (the default item) and exit.
constexpr UINT IDR_MENU_TRAY = 145;
constexpr UINT ID_TRAY_SHOW = 32771;
constexpr UINT ID_TRAY_EXIT = 32772;
// The navigation tree's fixed width.
constexpr int MAIN_TREE_WIDTH = 260;
// The leave-full-screen button's size.
constexpr int FULLSCREEN_BUTTON_SIZE = 37;

// The main window's time limits; tests pass shorter ones.
struct tag_MAIN_WINDOW_TIMING {
    UINT reconnectMs = 3000;
};

class CNUVRODlg : public CDialogMainSkin, public CNUVRORecord, public ILoginFormHost,
                  public IFullScreenOwner {
public:
    explicit CNUVRODlg(CWnd* parent);
    ~CNUVRODlg() override;

    // Before Create.
    void SetMainTiming(const tag_MAIN_WINDOW_TIMING& timing) { m_MainTiming = timing; }

    // Start-up and teardown.
    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;

    // The login form; false when it is open already or cannot be made.
    bool ShowLoginDialog();
    CDialogLoginServer* GetLoginDialog() const { return m_pLoginDlg.get(); }
    // The logged-in interface: screens, layout, the form closed, the window shown.
    void BuildMainUI();
    void Logout();
    void QuitApplication() override;
    // The exit action (exit button, Esc outside full screen, the bar's exit entry).
    void OnCloseButton() override;
    void OnCancel() override;
    void SetShowMainTree(BYTE show);
    bool IsMainTreeShown() const { return m_bShowMainTree != 0; }
    // The main window with every screen on a display of its own.
    void ShowMainWindows(BYTE show);
    // A minimised main window counts as hidden: the next show restores it.
    bool IsMainWindowVisible();
    // The tray's and F4's show and hide.
    void ShowMainWindow(bool show);
    // Hides them (the tray brings them back), or minimises the main window where there is no
    // tray.
    void HideMainWindows();
    // WM_TRAY_NOTIFY: code 1 the menu opens, 2 a menu command (its id in arg), 3 the icon.
    void OnTrayNotify(WPARAM arg, LPARAM code);
    // The tray icon (tip "XELT", menu 145 with "show" as its default item).
    void CreateTrayIcon();
    CSystemTray& GetTray() { return m_Tray; }
    void SendJPG(const tag_JPG_UPLOAD_JOB* job);

    // Geometry.
    void LayoutControls() override;
    void LayoutSkin() override;

    // Session messages and timers.
    void OnCmsData();
    void OnCmsState(WPARAM kind, LPARAM value);
    void OnRecordNotify();
    void OnChildDialogNotify(int code, LPARAM result);
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The pop-up; null when none is open.
    CDialogMessage* GetPopup() const { return m_pPopup.get(); }
    WORD GetPopupSerial() const { return m_wPopupSerial; }
    CDialogFullScreenButton* GetFullScreenButton() const { return m_pFullScreenBtn.get(); }
    bool CreateFullScreenButton();
    CHotkeyManager& GetHotkeyManager() { return m_HotkeyManager; }
    // The settings window (template 17091): its parent is the login form while one is open,
    // else this window. Create refuses a second one; Show creates it, names and centres it
    // and gives it the focus; Close destroys it (its general page saves) and hands the
    // keyboard to the login form while one is open, else to the command bar.
    bool CreateSettingDialog();
    void ShowSettingDialog() override;
    void CloseSettingDialog();
    bool IsSettingDialogOpen() override { return m_pSettingDlg != nullptr; }
    CDialogSetting* GetSettingDialog() const { return m_pSettingDlg.get(); }
    // The remote-settings host (template 17115) for mode 0 video or 1 audio of a channel of
    // user (0 or the own member id: this terminal). The open host with the same request is
    // only shown; another request replaces it (the keyboard goes to the command bar). For a
    // meeting member the member is asked for his current settings, which fill the page.
    // Also the video wall's request from a cell's menu.
    void ShowRemoteSettingDialog(int mode, DWORD userId, DWORD channel) override;
    // Destroys the host; the keyboard goes to the command bar.
    void CloseRemoteSettingDialog();
    CDialogManager* GetRemoteSettingDialog() const { return m_pRemoteSettingDlg.get(); }
    // The meeting channel manager (template 17116) of AV channel `channel`: only for a
    // controller or host of the room, and only while none is open. Close destroys it (the
    // keyboard stays where it is); it also goes at logout, when the room is left and at
    // teardown. Also the video wall's request from a meeting cell's menu.
    void ShowMeetingChannelManagerDialog(DWORD channel);
    void CloseMeetingChannelManagerDialog();
    bool IsMeetingChannelManagerOpen() override { return m_pMeetingChannelDlg != nullptr; }
    void ShowMeetingChannelManager(DWORD channel) override { ShowMeetingChannelManagerDialog(channel); }
    CDialogMeetingChannelManager* GetMeetingChannelManager() const { return m_pMeetingChannelDlg.get(); }

    // The chain's slots this window fills.
    int32_t SetState(int32_t state) override;
    void OnLoginFailed(int8_t reason) override;
    void OnLoggedInElsewhere() override;
    void OnServerReady() override;
    void OnVersionInfo(const BYTE* data, int32_t len) override;
    void OnEventTypeList(const BYTE* data, int32_t len) override;
    void OnPacket80049(const BYTE* data, int32_t len) override;
    void OnMeetingState(int32_t state) override;
    // The controlled side's answers go to the open meeting channel manager.
    void OnMeetingChannelControl(DWORD peer, const BYTE* data, int32_t len) override;
    // In the room: the tree and the bottom bar for a controller or host only; the tree's
    // value from before the room comes back when the room is left.
    void ShowRoomControls(bool shown) override;
    void ShowPopupMessage(int kind, const char* titleAnsi, const char* textAnsi, COLORREF colour,
                          int timeoutSeconds, int extraWidth, DWORD context1, DWORD context2,
                          DWORD context3, DWORD context4) override;
    void ClosePopupMessage() override;
    void CenterInVideoArea(CWnd* wnd) override;
    void OnPopupMessageResult(int result) override;
    void RecalcMainLayout() override;
    void EnterFullScreen(bool syncMeeting) override;
    void LeaveFullScreen(bool syncMeeting) override;
    void GetVideoAreaRect(RECT* out) override;
    // The video wall's requests of the main window.
    void OnMainCancel() override { OnCancel(); }
    // The event report for the cell showing that content: a snapshot of the cell handed to
    // the send-channel-event dialog (template 17123, made when none is open); the bitmap is
    // deleted once handed over.
    void ShowSendChannelEventDialog(int kind, DWORD firstId, DWORD secondId) override;
    void CloseSendChannelEventDialog();
    CDialogSendChannelEvent* GetSendChannelEventDialog() const { return m_pSendEventDlg.get(); }
    // The video manager (template 17101): Create refuses a second one; Show does nothing in a
    // meeting and needs the meeting right, then creates and centres it; Close destroys it
    // and hands the keyboard to the command bar.
    bool CreateVideoManagerDialog();
    void ShowVideoManagerDialog();
    void CloseVideoManagerDialog();
    bool IsVideoManagerOpen() const { return m_pVideoManagerDlg != nullptr; }
    CDialogVideoManager* GetVideoManagerDialog() const { return m_pVideoManagerDlg.get(); }
    void ShowLayoutSettingDialog() override { CreateLayoutSettingDialog(); }

    // The pane's and the shortcut keys' ways into the main window and its layers.
    INavigationHost& GetNavigationHost() { return m_NavigationHost; }
    IHotkeySink& GetHotkeySink() { return m_HotkeyHost; }

    // The navigation pane; null before the first login.
    CDialogMainTree* GetMainTreeDialog() const { return m_pMainTreeDlg.get(); }
    CDialogMainTree* GetNavigationPane() override { return m_pMainTreeDlg.get(); }
    // Creates the pane (template 17099) when it does not exist; true when it exists.
    bool CreateMainTreeDialog();

    // The directory slots: the layer below first, then the trees while the pane exists.
    void AddUser(const tag_CMS_USER_INFO* user, int32_t online) override;
    void RemoveUser(DWORD terminalId) override;
    void SetDeviceOnline(DWORD deviceId) override;
    void SetDeviceOffline(DWORD deviceId) override;
    void AddDepartment(DWORD id, DWORD parentId, const char* name, DWORD count1,
                       DWORD count2) override;
    void AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1, BYTE kind,
                   DWORD value2, double d1, double d2, DWORD value3, BYTE value4,
                   const char* name, BYTE online) override;
    void AddChannel(DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type,
                    DWORD value1, double d1, double d2, DWORD value2, BYTE value3,
                    const char* name) override;
    void AddServerInfo(const tag_CMS_SERVER_INFO* server) override;
    void AddUserGroup(DWORD id, DWORD parentId, const char* name, DWORD count) override;
    void AddUserInfo(tag_CMS_USER_INFO* user) override;
    void OnUserListEnd(const BYTE* data, int32_t len) override;
    void AddDeviceLink(DWORD parentId, DWORD deviceId) override;
    // The device tree repaints the state of a channel or device.
    void UpdateDeviceTreeStatus(DWORD id) override;

    // ILoginFormHost: the chain's own operations, and the exit question.
    void SetLoginInfo(BYTE clientType, const char* host, WORD port, const char* account,
                      const char* password, WORD param1, WORD param2) override;
    bool StartSession() override;
    void StopSession() override;
    bool ConfirmMessageBox(const char* titleAnsi, const char* textAnsi, int seconds) override;

protected:
    // CDialogMainSkin hooks.
    void OnTitleButton(int index) override;
    void OnBarCommand(int command) override;
    void OnSettingsButton() override { ShowSettingDialog(); }
    // Ends our invitation or the running user call.
    void OnHangUpButton() override;
    bool IsFrameInMeeting() override { return IsInMeeting(); }
    bool IsFrameFullScreen() override { return m_bFullScreen != 0; }
    void GetFrameTitleState(tag_MAIN_TITLE_STATE* state) override;
    int GetFrameMeetingRole() override;
    // The remote-settings host's pages, while it is open.
    std::unique_ptr<IRemoteSettingsPages> OpenRemoteSettingsPages() override;
    void GetFrameBitrates(int* sendKbps, int* recvKbps) override;
    void FocusFrameScreen() override;
    bool IsFrameReady() override;
    // The updater beside the program; tests name one of theirs.
    virtual std::string GetUpdaterPath();

private:
    void DestroyLoginDialog();
    // Destroys the settings window without moving the keyboard.
    void DestroySettingDialog();
    // Both trees emptied through their own types (their id indexes go with the items).
    void ClearMainTrees();
    void DestroyMainTreeDialog();
    void DestroyFullScreenButton();
    // A modal message box with the main window as parent; its DoModal result and, for the
    // exit box, the first context word.
    INT_PTR RunMessageBox(int kind, const char* titleAnsi, const char* textAnsi, int seconds,
                          int extraWidth, DWORD* context0);

    CNavigationHost m_NavigationHost{*this};
    CHotkeyHost m_HotkeyHost{*this};
    CHotkeyManager m_HotkeyManager;
    CSystemTray m_Tray;
    // Whether CreateTrayIcon ran; the tray waits for the login form's first paint.
    bool m_bTrayCreated = false;
    FirstPaintNotice m_FirstPaint;
    // Keys of the control keyboard and of other programs of this user, as WM_HOTKEY.
    CHotkeyInlet m_HotkeyInlet;
    std::unique_ptr<CDialogLoginServer> m_pLoginDlg;
    std::unique_ptr<CDialogMainTree> m_pMainTreeDlg;
    // Deleted through the window layer's deferred delete: it may close from inside a handler
    // of its own (Esc, a page's cancel).
    std::unique_ptr<CDialogSetting> m_pSettingDlg;
    // Deleted later for the same reason.
    std::unique_ptr<CDialogManager> m_pRemoteSettingDlg;
    // Deleted later for the same reason: its close can arrive inside its own drag.
    std::unique_ptr<CDialogMeetingChannelManager> m_pMeetingChannelDlg;
    // Deleted through the window layer's deferred delete: it goes from inside its own click.
    std::unique_ptr<CDialogFullScreenButton> m_pFullScreenBtn;
    std::unique_ptr<CSendJPGManager> m_pSendJPG;
    CVideoManagerHost m_VideoManagerHost{*this};
    CChannelEventHost m_ChannelEventHost{*this};
    // Both deleted later: each closes from inside a handler of its own (Esc, cancel).
    std::unique_ptr<CDialogVideoManager> m_pVideoManagerDlg;
    std::unique_ptr<CDialogSendChannelEvent> m_pSendEventDlg;
    BYTE m_bShowMainTree = 1;
    int m_iTreeBeforeRoom = -1;  // the ShowMainTree value before the room; -1 outside it
    tag_MAIN_WINDOW_TIMING m_MainTiming;
    std::string m_strServerHost;
    bool m_bInitDone = false;
    // A login elsewhere is on its way to the form (its notice is posted): the reconnect timer
    // must not take the login back meanwhile.
    bool m_bElsewherePending = false;
};

// The main window while it exists; set in OnInitDialog, cleared in DestroyWindow.
extern CNUVRODlg* g_pMainDlg;
