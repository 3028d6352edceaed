#pragma once
// The user-call layer: point-to-point and small group calls between users outside meetings,
// all carried as call relays through the management server. It sends and answers
// invitations, rings, shows the call pop-ups, trades media address blocks with the members,
// opens their camera-0 cells and the own camera, takes channels shared into the call and
// ends the call.
//
// The call's phase lives in one plain record (UserCallState.h) that the relay rules read;
// every transition goes through ApplyCallState, which mirrors it into the session's call
// peer, call type and busy state. Its sources: CNUVROUserCall.cpp (operations),
// CNUVROUserCall_Relay.cpp (the relay events), CNUVROUserCall_Popups.cpp (pop-ups, sounds,
// the call dialog and the two confirmations).
//
// UI thread only.

#include <memory>
#include <string>

#include "app/layers/CNUVROMeeting.h"
#include "app/layers/UserCallState.h"

class CDialog;

constexpr UINT IDD_DIALOG_CALL = 17069;
constexpr COLORREF CALL_POPUP_COLOUR = 0x323232;
constexpr int CALL_POPUP_EXTRA_WIDTH = 20;

class CNUVROUserCall : public CNUVROMeeting {
public:
    CNUVROUserCall();
    ~CNUVROUserCall() override;

    // Before the first call; tests pass shorter countdowns.
    void SetCallTiming(const tag_USER_CALL_TIMING& timing) { m_CallTiming = timing; }
    const tag_USER_CALL_STATE& GetUserCallState() const { return m_Call; }

    // Starts an outgoing call to an online user, only while idle and outside a meeting.
    virtual void CallUser(DWORD peer, int type);
    // Accepts the ringing invitation of `peer`.
    virtual void AcceptCall(int type, DWORD peer);
    // Sends the reject (outside a meeting) and ends the ringing.
    virtual void RejectCall(int type, DWORD peer);
    // Ends the own call: closeAll closes every member's cell and the shared channels,
    // sendBye tells the peer. Without closeAll the call goes on while members remain.
    virtual void HangUpCall(bool closeAll, bool sendBye);
    // Removes one member from the own call.
    virtual void HangUpUser(DWORD user);
    // Ends what runs outside a meeting: our invitation as its cancel does, or the call with
    // the bye to the peer. Nothing while idle or ringing.
    void EndOwnCall();
    // Close an own camera's cell / a user's camera cell; camera 0 in a call asks first and
    // then ends the call / removes that user.
    void CloseLocalCamera(DWORD camera);
    void CloseRemoteCamera(DWORD user, DWORD camera);
    // Mode 1 when asked or in a meeting. False when the dialog cannot be made.
    bool ShowCallDialog(bool mode);
    bool IsCallDialogOpen() const { return m_pCallDlg != nullptr; }
    virtual void CloseCallDialog();

    // Overrides.
    void SetBusyState(int32_t busyState) override;
    void OnUserInCallChanged(DWORD terminalId) override;
    void OnCallRequest(BYTE type, DWORD peer) override;
    void OnCallAccepted(BYTE type, DWORD peer, const BYTE* data, int32_t len) override;
    void OnCallRejected(BYTE type, DWORD peer) override;
    void OnCallBusy(BYTE type, DWORD peer) override;
    void OnCallConnect(BYTE type, DWORD peer, const BYTE* data, int32_t len) override;
    void OnCallHangup(BYTE type, DWORD peer, DWORD leavingTerminalId) override;
    void OnCallMemberList(const BYTE* ids, int32_t len, DWORD peer) override;
    void OnCallChannelsShared(const BYTE* ids, int32_t len, DWORD peer) override;
    void OnCallChannelsUnshared(const BYTE* ids, int32_t len, DWORD peer) override;
    void OnPopupMessageResult(int result) override;
    // Before the base removes him: a caller who goes while he rings or while we call him
    // ends that invitation.
    void RemoveUser(DWORD terminalId) override;
    // After the base: the call of a lost session is over.
    void StopSession() override;
    // The wall's and the pane's closes of camera cells go through the call's questions.
    void CloseLocalChannel(DWORD camera) override { CloseLocalCamera(camera); }
    void CloseUserChannel(DWORD userId, DWORD camera) override { CloseRemoteCamera(userId, camera); }
    using CNUVROMeeting::CloseLocalChannel;
    using CNUVROMeeting::CloseUserChannel;

    // The main window's modal OK/cancel box (filled by it); true on OK.
    virtual bool ConfirmMessageBox(const char* titleAnsi, const char* textAnsi, int seconds) = 0;

protected:
    // Plays a program-relative sound, looped or once; an empty name stops what plays.
    virtual void PlayCallSound(const char* name, bool loop);
    // The call dialog's object (the dial pad) in the given mode.
    virtual std::unique_ptr<CDialog> NewCallDialog(bool mode);

private:
    void ApplyCallState(const tag_USER_CALL_STATE& s);
    tag_CALL_SENDER Sender(DWORD id);
    bool Admits(DWORD relayType, int type, DWORD from);
    // The own 348-byte block: camera 0's stream key and the two own relay blocks.
    void OwnMediaBlock(BYTE* out);
    bool OpenOwnCamera();
    void OpenPeerCamera(DWORD user, const tag_MEDIA_ADDRESS_INFO& info);
    void EndCallCells(DWORD user);
    // The call pop-ups: title by call type, text formatted with one or two names.
    void ShowCallPopup(int kind, int type, const std::string& text, int seconds, DWORD c1, DWORD c2, DWORD c3);
    std::string CallText(const char* key, DWORD user);
    std::string CallText2(const char* key, DWORD first, DWORD second);
    // True when the box answered OK and the window still stands (the box ran a nested loop).
    bool AskCallQuestion(const char* titleKey, const char* textKey);

    tag_USER_CALL_STATE m_Call;
    tag_USER_CALL_TIMING m_CallTiming;
    std::unique_ptr<CDialog> m_pCallDlg;
};
