#pragma once
// The terminal's TCP link to the meeting-control server of one meeting room. It logs into the
// room with the fixed exchange (4-byte prefix, 264-byte request; result byte, 44-byte reply,
// room name), retries a failed login every 6 s, then exchanges framed messages with the
// keep-alive and silence limit of the management-server link (the shared CCMSFramedLink
// core). It keeps the room's tables (groups, meeting users, members, the two AV channels, the
// state block and, in its CEndPointManager base, the conference endpoints), applies every
// server message to them before calling its owner's event, and runs the attendee video
// rotation.
//
// Threads: three. The connect/receive thread (Run) and the sender thread (OnThreadRun) touch
// only the socket, the queues, the atomic state words and the hand-over block; they never
// touch the tables. Where they would empty the tables (each login attempt, a successful
// login, a loss) they bump an epoch, and the UI thread empties the tables, and takes the own
// member, the login reply and the room name of a successful login, the next time it handles
// the link's notices (ProcessReceived, ApplyWorkerResets). Every other operation is for the
// UI thread. A pointer into a table stays valid until the UI thread next calls
// ProcessReceived, ApplyWorkerResets, StartSession, StopSession or a change of that table.

#include <atomic>
#include <map>

#include "cms/CEndPointManager.h"
#include "cms/CMSFramedLink.h"
#include "cms/CMeetingRecords.h"
#include "framework/net/ZRSocksProxy.h"
#include "framework/runtime/ZRCritSec.h"
#include "framework/runtime/ZRThread.h"
#include "framework/runtime/ZRThreadManager.h"

class CCMSMeetingMgr;

class CMeetingSessionTCP : public ZRThread, public ZRSocksProxy, public ZRThreadManagerEvent,
                           public CEndPointManager {
public:
    // A member and its shown-in-rotation flag.
    struct MemberEntry {
        tag_MEETING_MEMBER_INFO info;
        BYTE byShown;
    };
    typedef std::map<DWORD, tag_MEETING_GROUP_INFO> GroupMap;
    typedef std::map<DWORD, tag_MEETING_USER_INFO> UserMap;
    typedef std::map<DWORD, MemberEntry> MemberMap;

    // owner is borrowed; it creates and deletes the link.
    explicit CMeetingSessionTCP(CCMSMeetingMgr* owner);
    // Owners call Uninit first; the destructor only stops what still runs.
    ~CMeetingSessionTCP() override;

    // Before Init.
    void SetTiming(const tag_MEETING_LINK_TIMING& timing);

    virtual bool Init(HWND wnd, UINT stateMsg, UINT dataMsg);
    virtual bool StartSession();
    // Returns promptly in every state: closing the socket ends a connect or a blocked read.
    virtual void StopSession();
    virtual void Uninit();
    // Before StartSession. The password keeps at most 15 characters; the channel count is
    // kept as given on the wire, the own member's count is clamped to 0..8.
    virtual void SetLoginInfo(BYTE clientType, BYTE role, const DWORD serverIp[4], WORD port,
                              DWORD userId, DWORD roomId, const char* password, WORD param1,
                              WORD param2, const BYTE relayAddress[128], BYTE videoChannelCount,
                              const tag_MEDIA_CHANNEL_KEY keys[8]);
    virtual bool SetProxyServer(DWORD proxyType, const char* host, WORD port);
    virtual bool SetProxyAuth(BYTE useAuth, const char* user, const char* password);
    // Any thread. Queues one frame in state 2; dropped in any other state.
    virtual void SendPacket(DWORD peer, DWORD cmd, const void* data, DWORD len);

    // Any thread.
    int32_t GetState() const { return m_iState.load(); }

    // UI thread: the data message. Applies the threads' resets, then dispatches every queued
    // frame. The owner may leave the meeting from an event: the loop ends when the queue was
    // emptied by StopSession.
    void ProcessReceived();
    // UI thread: the state message. Applies what the link's threads handed over.
    void ApplyWorkerResets();
    // UI thread. One received frame (the receive table).
    void DispatchPacket(DWORD cmd, DWORD peer, const BYTE* data, int32_t len);

    // Queries (UI thread).
    MemberEntry* FindMemberEntry(DWORD memberId);
    tag_MEETING_MEMBER_INFO* FindMember(DWORD memberId);  // 0 = the own member
    tag_MEETING_USER_INFO* FindMeetingUser(DWORD userId);
    tag_MEETING_MEMBER_INFO* FindMemberByUser(DWORD userId);
    tag_MEETING_AV_CHANNEL* GetAVChannel(int32_t index);  // 0 or 1, else null
    tag_MEETING_LOGIN_REPLY* GetLoginReply() { return &m_LoginReply; }
    const DWORD* GetServerAddrs() const { return m_dwServerIP; }
    tag_MEETING_STATE* GetMeetingStateBlock() { return &m_MeetingState; }
    int32_t GetUserCount() const { return static_cast<int32_t>(m_Users.size()); }
    // The meeting user name of the member's UserID in the link's text buffer; "" if absent.
    const char* GetMemberName(DWORD memberId);
    DWORD GetOwnMemberId() const { return m_LoginReply.MemberID; }
    bool IsOwnMemberId(DWORD id) const { return id == 0 || id == m_LoginReply.MemberID; }
    int32_t CountMembersOfType(BYTE role) const;
    const MemberMap& GetMembers() const { return m_Members; }
    const GroupMap& GetGroups() const { return m_Groups; }
    const UserMap& GetUsers() const { return m_Users; }
    const tag_MEETING_LOGIN_REQUEST& GetLoginRequest() const { return m_LoginRequest; }

    // Setters (UI thread).
    void SetSpeakByUserType(BYTE role, BYTE on);
    void SetMemberChannelSpeak(DWORD memberId, DWORD channel, BYTE on);
    // The table changes of the source commands; fromServer selects the received form (the
    // request builders make the same change before sending, with a few differences).
    void ApplySourceOpen(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE window, BYTE mode);
    void ApplySourceMove(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE window,
                         bool fromServer);
    void ApplySourceFocus(BYTE kind, DWORD id, BYTE channel, BYTE on, bool fromServer);

    // Attendee video rotation (UI thread).
    void StartMemberVideoRotation(int32_t ms);
    void StopMemberVideoRotation();
    bool IsMemberVideoRotationOn() const { return m_byRotation != 0; }
    DWORD GetRotationInterval() const { return m_dwRotationMs; }
    // Every second from the main window's timer; RotateMemberVideoAt takes the tick.
    void RotateMemberVideo();
    void RotateMemberVideoAt(DWORD now);

protected:
    void Run() override;
    void OnThreadRun(DWORD param) override;

private:
    int32_t RoomLogin();
    // Any thread. Posts to the notify window.
    void PostState(WPARAM wParam, LPARAM lParam);
    // Link threads: ask the UI thread to empty the tables.
    void BumpEpoch();
    // UI thread, m_HandOverLock held. Clears the reply and the room name when an attempt
    // asked for it.
    void ApplyLoginClearLocked();
    void ClearTables();
    void AddMember(const tag_MEETING_MEMBER_INFO& member);

    void OnGroups(const BYTE* data, int32_t len);
    void OnUsers(const BYTE* data, int32_t len);
    void OnH323(const BYTE* data, int32_t len);
    void OnSourceClose(BYTE kind, DWORD id, BYTE channel, BYTE flag);
    void OnPermission(BYTE kind, BYTE on, DWORD memberId);
    void OnRegister(DWORD peer, const BYTE* data, int32_t len);
    void OnVote(DWORD peer, const BYTE* data, int32_t len);

    CCMSMeetingMgr* m_pOwner;
    char m_szText[255] = {};
    HWND m_hNotifyWnd = 0;
    UINT m_uStateMsg = 0;
    UINT m_uDataMsg = 0;
    std::atomic<int32_t> m_iState{MEETING_STATE_IDLE};
    std::atomic<uint8_t> m_bStop{1};
    tag_MEETING_LINK_TIMING m_Timing;
    // Written on the UI thread only while the connect thread is stopped.
    tag_MEETING_LOGIN_REQUEST m_LoginRequest{};
    DWORD m_dwServerIP[4] = {};
    WORD m_wServerPort = 0;
    // UI thread.
    tag_MEETING_LOGIN_REPLY m_LoginReply{};
    tag_MEETING_STATE m_MeetingState{};
    CCMSFramedLink m_Link;
    ZRThreadManager m_SenderThread;
    // Held while deciding to post a failure code and while StopSession raises the stop flag.
    ZRCritSec m_NotifyLock;

    // The hand-over from the link's threads to the UI thread.
    ZRCritSec m_HandOverLock;
    DWORD m_dwEpoch = 0;          // bumped by the link's threads
    DWORD m_dwAppliedEpoch = 0;   // the epoch the UI thread's tables reflect
    bool m_bLoginPending = false;
    // An attempt got past the result byte: the UI thread clears the login reply and the room
    // name before anything else it applies, so that a reply or name that then fails to
    // arrive leaves no earlier room behind.
    bool m_bClearLoginPending = false;
    DWORD m_dwLoginEpoch = 0;
    tag_MEETING_MEMBER_INFO m_PendingOwn{};
    tag_MEETING_LOGIN_REPLY m_PendingReply{};
    char m_szPendingName[MEETING_NAME_SIZE] = {};

    // UI thread.
    GroupMap m_Groups;
    UserMap m_Users;
    MemberMap m_Members;
    tag_MEETING_AV_CHANNEL m_AVChannels[MEETING_AV_CHANNELS] = {};
    BYTE m_byRotation = 0;
    DWORD m_dwRotationMs = 10000;
    DWORD m_dwLastRotationTick = 0;
};
