#pragma once
// The meeting feature layer: the operator's meeting rights, the meeting dialogs, joining a
// room (from the meeting list, an invitation or the automatic rejoin of the last meeting kept
// in "data\lmp.dat"), the room-login progress and errors, invitations and their answers, and
// recording on entry when so configured. The dialogs of other features are made by
// NewMeetingDialog; those not built yet (the H.323 gateway) fail creation cleanly and nothing
// opens.
//
// An invitation keeps its room with its pop-up; the joined room changes only when the
// operator accepts, so an invitation during a room login never replaces the room that login
// uses. The room password reaches the file only through the protected store and is never
// logged or shown.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/layers/CNUVROMonitor.h"
#include "app/layers/IRemoteSettingsPages.h"
#include "media/settings/RemoteSettingBlocks.h"

class CDialog;
class CDialogAudioManager;
class CDialogMeetingList;
class CDialogMeetingRegister;
class CDialogMeetingRegisterManager;
class CDialogMeetingVoteRecv;
class CDialogMeetingVoteSend;
class CMeetingUserTreeCtrl;

// The layer's time limits and clock; tests pass their own.
struct tag_MEETING_LAYER_TIMING {
    DWORD rejoinMs = 6000;  // from the rejoin tick to the automatic rejoin
    std::function<DWORD()> now;  // empty: GetTickCount
    std::function<uint64_t()> wallSeconds;  // empty: seconds since 1970 (votes, roll-calls)
};

// The meeting dialogs, in the layer's field order. The remote settings window is held by the
// main window and is not one of them.
enum MEETING_DIALOG : int {
    MEETING_DLG_MANAGER = 0,
    MEETING_DLG_USER_CONTROL,
    MEETING_DLG_VOTE_SEND,
    MEETING_DLG_VOTE_RECV,
    MEETING_DLG_REGISTER_MANAGER,
    MEETING_DLG_REGISTER,
    MEETING_DLG_H323_MANAGER,
    MEETING_DLG_COUNT,
};

class CNUVROMeeting : public CNUVROMonitor {
public:
    CNUVROMeeting();
    ~CNUVROMeeting() override;

    void SetMeetingLayerTiming(const tag_MEETING_LAYER_TIMING& timing) { m_LayerTiming = timing; }

    // Rights and state.
    // True outside a meeting or with own role 3 or 4; else false, and with `tell` a pop-up.
    virtual bool CheckMeetingRight(bool tell);
    // In a meeting and that member (0: the terminal itself) is a controller or a host.
    bool IsMeetingManagerUser(DWORD memberId);
    bool IsMeetingManagerUser() override { return IsMeetingManagerUser(0); }
    bool IsMeetingListOpen() const { return m_pMeetingListDlg != nullptr; }
    CDialogMeetingList* GetMeetingListDialog() const { return m_pMeetingListDlg.get(); }
    bool IsMemberVideoRotationOn() const;
    bool IsMeetingDialogOpen(int which) const;
    // The open dialog of that kind, or null.
    CDialog* GetMeetingDialog(int which) const {
        return which >= 0 && which < MEETING_DLG_COUNT ? m_pDialogs[which].get() : nullptr;
    }

    // Dialogs (CNUVROMeeting_Dialogs.cpp).
    void ShowMeetingListDialog();
    void CloseMeetingListDialog();
    void ShowMeetingManagerDialog();
    // Outside a meeting, or as its controller or host (else refused with a pop-up).
    void ShowAudioManagerDialog();
    void CloseAudioManagerDialog();
    bool IsAudioManagerOpen() const { return m_pAudioManagerDlg != nullptr; }
    CDialogAudioManager* GetAudioManagerDialog() const { return m_pAudioManagerDlg.get(); }
    void ShowMeetingUserControlDialog(DWORD memberId);
    void ShowRegisterManagerDialog();
    void ShowVoteSendDialog();
    void AddH323Gateway();
    void EditH323Gateway(DWORD id);
    void CloseMeetingDialog(int which);
    void RemoveH323Gateway(DWORD id);
    void ConfirmRemoveMeetingUser(DWORD memberId);

    // Keys.
    void ToggleMeetingFullScreen();        // F
    void OnRegisterHotkey();               // R
    void OnVoteHotkey(UINT key);           // E, A, B, D
    void OnMeetingTreeHotkey(UINT key);    // O, U, H
    bool StartMemberVideoRotation(int32_t ms);
    void StopMemberVideoRotation();

    // Joining (CNUVROMeeting_Join.cpp).
    // The list closed with result 1: join the room chosen in it.
    void JoinSelectedMeeting();
    void AcceptMeetingInvite(DWORD peer);
    void OnMeetingInvite(DWORD peer, const BYTE* data, int32_t len) override;
    void OnMeetingInviteReply(DWORD peer, const BYTE* data, int32_t len) override;
    void OnMeetingList(const BYTE* data, int32_t len) override;

    // The last meeting and its rejoin (CNUVROMeeting_Rejoin.cpp).
    // `readable` (may be null) tells that the file holds its password readable.
    bool ReadLastMeeting(tag_MEETING_ROOM_INFO* room, std::string* password, WORD* port,
                         bool* readable = nullptr);
    void WriteLastMeeting(const tag_MEETING_ROOM_INFO& room, const std::string& password, WORD port);
    void RejoinLastMeeting();
    void AutoRejoinStep();
    void LeaveMeetingForGood();
    bool IsAutoRejoinArmed() const { return m_bRejoinFlag != 0; }
    DWORD GetRejoinTick() const { return m_dwRejoinTick; }

    // The meeting link's WM_MEETING_DATA and WM_MEETING_STATE.
    virtual void OnMeetingData();
    virtual void OnMeetingLinkState(WPARAM kind, LPARAM value);
    void OnMeetingStateMessage(WPARAM kind, LPARAM value) { OnMeetingLinkState(kind, value); }
    // Timer 10's step of the automatic rejoin; timer 101's member-video rotation.
    virtual void OnRejoinTick();
    virtual void OnRotationTick();
    // The automatic rejoin stops (link lost, logout).
    virtual void StopAutoRejoin();

    // Overrides.
    void OnMeetingState(int32_t state) override;
    void OnServerReady() override;
    // Kind 6 (an invitation), kind 4 and kind 0 with context 1 (the room's pop-ups); the
    // layers above handle the other kinds after this one.
    void OnPopupMessageResult(int result) override;

    // The room's events on the wall and the meeting tree. Nothing here is announced back to
    // the room; tree calls are skipped while the navigation pane does not exist.
    // Members (CNUVROMeeting_Members.cpp).
    int32_t GetRotationCapacity() override;
    int32_t GetFreeWindow() override;
    void CloseAttendeeVideos() override;
    bool OpenMemberVideo(DWORD memberId, int32_t channel, int32_t screen, int32_t cell, int32_t preferFree,
                         int32_t syncMeeting) override;
    void OnMemberSpeakUpdated(BYTE role, DWORD memberId, DWORD channel, BYTE on) override;
    void OnMeetingGroup(DWORD groupId, DWORD parentId, const char* name) override;
    void OnMeetingUser(DWORD value, DWORD userId, DWORD groupId, const char* name) override;
    // After the tree and the own view: a running own vote or roll-call goes to the newcomer.
    void OnMemberJoined(const tag_MEETING_MEMBER_INFO* member) override;
    void OnMemberLeft(DWORD memberId) override;
    void OnMemberChannelCount(DWORD, int32_t) override {}
    void OnMemberSpeak(DWORD memberId, BYTE channel, BYTE on) override;
    void OnMemberPermission(DWORD memberId, BYTE kind, BYTE on) override;
    // Acts only on the server (peer 0) or a controller or host of the room.
    void OnKicked(DWORD peer) override;
    void OnChannelRequest(bool on, const tag_MEETING_CHANNEL_REQUEST* request) override;
    // Sources (CNUVROMeeting_Sources.cpp).
    void OnMeetingAVChannel(const tag_MEETING_AV_CHANNEL* channel) override;
    void OnSourceOpen(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE cell, BYTE mode) override;
    void OnSourceClose(BYTE kind, DWORD id, BYTE channel, BYTE flag) override;
    void OnSourceMove(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE cell) override;
    void OnSourceFocus(BYTE kind, DWORD id, BYTE channel, BYTE on) override;
    void OnSourcesCleared() override;
    void OnWhiteboardData(const BYTE* data, int32_t len) override;
    // Votes and roll-calls (CNUVROMeeting_Votes.cpp). A start from another member opens its
    // dialog only when he is a controller or a host; the own member's (or the server's) start
    // gives the own dialog its id.
    void OnVoteStart(DWORD peer, DWORD startLow, DWORD startHigh, DWORD endLow, DWORD endHigh, const char* title,
                     DWORD agree, DWORD oppose, DWORD abstain) override;
    void OnVoteStop(DWORD peer, DWORD startLow, DWORD startHigh) override;
    void OnVoteAnswer(DWORD peer, DWORD timeLow, DWORD timeHigh, BYTE answer) override;
    void OnRegisterStart(DWORD peer, DWORD startLow, DWORD startHigh, DWORD endLow, DWORD endHigh) override;
    void OnRegisterStop(DWORD peer, DWORD startLow, DWORD startHigh) override;
    void OnRegisterReply(DWORD peer, DWORD timeLow, DWORD timeHigh, const char* text) override;
    CDialogMeetingRegisterManager* GetRegisterManagerDialog() const;
    CDialogMeetingRegister* GetRegisterDialog() const;
    CDialogMeetingVoteSend* GetVoteSendDialog() const;
    CDialogMeetingVoteRecv* GetVoteRecvDialog() const;
    void OnH323EndpointInfo(const tag_H323_ENDPOINT_INFO* info) override;
    void OnH323EndpointState(const tag_H323_ENDPOINT_INFO* info) override;
    // Room state (CNUVROMeeting_State.cpp).
    void OnMeetingLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout) override;
    void OnMeetingStateChanged(const tag_MEETING_STATE* state) override;
    void OnFullScreen(BYTE on) override;
    void OnMeetingFlag83030(bool) override {}
    // Remote capture settings (CNUVROMeeting_RemoteSettings.cpp). A query or set counts only
    // from a controller or host of the room; a set is checked whole before anything is
    // written (RemoteSettingBlocks.h), then the capture restarts. An answer goes to the open
    // remote-settings window when it is from the member and for the channel it shows.
    void OnRemoteSettingsQuery(DWORD peer, BYTE channel, BYTE kind) override;
    void OnRemoteSettings(DWORD peer, const BYTE* data, int32_t len) override;
    void OnRemoteSettingsSet(DWORD peer, const BYTE* data, int32_t len) override;
    // In the room only: the board at that cell of the meeting screen (swapped there when the
    // screen shows it already); with syncMeeting its cell is reported to the room.
    void ShowWhiteboard(int cell, bool preferFree, bool syncMeeting) override;
    void CloseWhiteboard(bool syncMeeting) override;
    // In a meeting, the meeting tree repaints at once.
    void RedrawMeetingTree();

    // IVideoWallHost, the meeting part. Cell -1 of a meeting channel is the first big cell of
    // screen 0's layout.
    void OpenMeetingChannel(DWORD channel, BYTE flag, int screen, int cell, BYTE preferFree,
                            BYTE syncMeeting) override;
    // False for endpoint 0, a channel above 4, or a record it needs that is missing.
    bool OpenGatewayChannel(DWORD gatewayId, DWORD channel, int screen, int cell, BYTE preferFree,
                            BYTE syncMeeting) override;
    void OpenMemberVideo(DWORD memberId, DWORD camera, int screen, int cell, BYTE preferFree,
                         BYTE syncMeeting) override;
    void RefreshMuteMarks() override { RedrawMeetingTree(); }

    // Filled by the record layer above.
    virtual bool StartRecord() { return false; }
    virtual void StopRecord() {}
    virtual bool IsRecording() { return false; }

protected:
    // The main window shows or hides its navigation tree and bottom command bar for the own
    // role in the room (true: controller or host) and lays its controls out again.
    virtual void ShowRoomControls(bool /*shown*/) {}
    // The main window (this object is its chain) is repainted; nothing while it is destroyed.
    void RepaintMainWindow();
    // The meeting tree of the navigation pane, or null while the pane does not exist.
    CMeetingUserTreeCtrl* GetMeetingTree();
    // The dialog of that kind, not created; null for the dialogs not built yet.
    virtual std::unique_ptr<CDialog> NewMeetingDialog(int which);
    // The room password prompt (masked); false when cancelled. Tests answer it themselves.
    virtual bool AskRoomPassword(std::string* password);
    // The modal confirmation of a member's removal; true on OK.
    virtual bool ConfirmMemberRemoval();
    // The open remote-settings window's pages, or null while none is open; the caller drops
    // it before returning to the event loop.
    virtual std::unique_ptr<IRemoteSettingsPages> OpenRemoteSettingsPages() { return nullptr; }
    // This terminal's device lists, from the media library.
    virtual tag_LOCAL_DEVICE_LISTS GetLocalDeviceLists();
    DWORD Now() const;
    // The keyboard focus back to the command bar (navigation slot 10), after a dialog opened
    // or closed.
    void FocusCommandBar();

private:
    // The own member's view of the room: focused and meeting screens, tree and bottom bar.
    void ApplyOwnMemberView(const tag_MEETING_MEMBER_INFO& own);
    // A room layout goes to the local meeting screen, whatever screen the sender had.
    void ApplyRoomLayout(const tag_VIDEO_WINDOWS_LAYOUT& layout);
    // The window kind and ids of a source; false for an unknown kind.
    bool SourceWindow(BYTE kind, DWORD id, BYTE channel, int* windowKind, DWORD* first, DWORD* second);
    bool IsSourceOpen(BYTE kind, DWORD id, BYTE channel);
    // The first big cell of screen 0's layout, or -1.
    int FirstBigCellOfScreen0();

    const tag_MEETING_LAYER_TIMING& LayerTiming() const { return m_LayerTiming; }
    bool IsOwnOrServer(DWORD peer);
    // The server, or a member who is a controller or a host.
    bool MayStartForRoom(DWORD peer);
    void SendRunningVoteTo(DWORD memberId);
    void SendRunningRegisterTo(DWORD memberId);
    // A single dialog is not made again while it exists; a recreated one replaces it.
    bool CreateMeetingDialog(int which, bool recreate);
    // Joins the joined room at that port and arms the rejoin; writes the file when asked.
    bool JoinRoom(const std::string& password, WORD port, bool writeFile);

    std::unique_ptr<CDialogMeetingList> m_pMeetingListDlg;
    std::unique_ptr<CDialogAudioManager> m_pAudioManagerDlg;
    std::unique_ptr<CDialog> m_pDialogs[MEETING_DLG_COUNT];
    DWORD m_dwRejoinTick = 0;
    BYTE m_bRejoinFlag = 0;
    // The invitation whose pop-up is open: its room stays here until the operator accepts.
    struct PendingInvite {
        WORD serial = 0;  // the pop-up's serial; 0: none
        DWORD peer = 0;
        BYTE type = 0;
        tag_MEETING_ROOM_INFO room{};
    } m_Invite;
    tag_MEETING_LAYER_TIMING m_LayerTiming;
};
