#pragma once
// The root of the management-server client: one TCP link to the management server, opened
// with the raw 52-byte login packet and then carrying framed messages both ways; its
// connect/receive thread (Run) and sender thread (OnThreadRun); the link state and the
// notices to the owner's window; the terminal's own identity; and the directory maps.
//
// It is the bottom of the chain CCMSessionTCP < CCMSMessageMgr < CCMSMonitorMgr <
// CCMSUserCallMgr < CCMSDataCallMgr < CCMSMeetingMgr < CCMSSessionMgr. Every layer overrides
// Init, StartSession, StopSession, Uninit and SetState and calls its base first.
//
// Threads: every operation is for the UI thread (the thread that pumps the notify window),
// unless it says otherwise. The worker threads only touch the socket, the two queues, the
// atomic state words and the ticks; the directory maps belong to the UI thread.

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "cms/CMSFramedLink.h"
#include "cms/CMSRecords.h"
#include "cms/CMSRelayRecords.h"
#include "cms/CMSTypes.h"
#include "framework/net/ZRSocksProxy.h"
#include "framework/runtime/ZRCritSec.h"
#include "framework/runtime/ZRThread.h"
#include "framework/runtime/ZRThreadManager.h"

// A user record in the online or all-users map, with its in-call byte.
struct tag_CMS_USER_ENTRY {
    tag_CMS_USER_INFO info;
    BYTE byInCall;  // 1 while the user is a member of the terminal's current user call
};

struct CMSDeviceDeleter {
    void operator()(tag_CMS_DEVICE_INFO* device) const;  // frees the status block too
};

class CCMSessionTCP : public ZRThread, public ZRSocksProxy, public ZRThreadManagerEvent {
public:
    typedef std::map<DWORD, std::unique_ptr<tag_CMS_USER_ENTRY>> UserMap;
    typedef std::map<DWORD, std::unique_ptr<tag_CMS_GROUP_INFO>> GroupMap;
    typedef std::map<DWORD, std::unique_ptr<tag_CMS_DEPARTMENT_INFO>> DepartmentMap;
    typedef std::map<DWORD, std::unique_ptr<tag_CMS_DEVICE_INFO, CMSDeviceDeleter>> DeviceMap;
    typedef std::map<DWORD, std::unique_ptr<tag_CMS_CHANNEL_INFO>> ChannelMap;
    typedef std::map<DWORD, std::unique_ptr<tag_CMS_SERVER_INFO>> ServerMap;
    typedef std::map<DWORD, std::unique_ptr<tag_VTDU_ADDRESS>> VtduMap;

    CCMSessionTCP();
    // Owners call Uninit first; the destructor only stops what is still running.
    ~CCMSessionTCP() override;

    // Before Init: the window that receives WM_CMS_STATE / WM_CMS_DATA (their numbers are the
    // owner's choice) and the link's time limits.
    void SetNotifyWindow(HWND hWnd, UINT stateMsg, UINT dataMsg);
    void SetTiming(const tag_CMS_LINK_TIMING& timing) { m_Link.SetTiming(timing); }

    // Life cycle (the chain operations).
    virtual bool Init();
    virtual bool StartSession();
    virtual void StopSession();
    virtual void Uninit();
    // An account longer than 19 bytes or a password longer than 16 is cut to its field.
    virtual void SetLoginInfo(BYTE clientType, const char* host, WORD port, const char* account,
                              const char* password, WORD param1, WORD param2);
    virtual bool SetProxyServer(DWORD proxyType, const char* host, WORD port);
    virtual bool SetProxyAuth(BYTE useAuth, const char* user, const char* password);
    // Any thread.
    virtual bool IsLoggedIn();
    virtual int32_t GetState();

    // Request builders; each sends nothing while not logged in (CCMSessionTCP_Requests.cpp).
    virtual void SendCommand80018();
    virtual void RequestOpenChannel(DWORD channelId, BYTE stream, BYTE flag);
    virtual void NotifyChannelClosed(DWORD answerId, DWORD channelId, BYTE stream,
                                     DWORD deviceId, BYTE channelNo);
    virtual void NoOpSlot14(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) {}
    virtual void RequestDeviceUrl(DWORD b, DWORD kind, DWORD deviceId, BYTE a, BYTE c);
    virtual void RequestDeviceUrlEx(DWORD b, DWORD kind, DWORD deviceId, BYTE a, BYTE c,
                                    BYTE e1, BYTE e2, BYTE e3, WORD e4, WORD e5, BYTE e6,
                                    BYTE e7, WORD e8, BYTE e9);
    virtual void SendCommand81007(DWORD value);
    virtual void NoOpSlot18(DWORD) {}
    virtual void SendCommand80044(DWORD value);
    // Nothing is sent for n of 256 or more (or below 0).
    virtual void RequestNodeChildren(DWORD id, BYTE kind, const void* extra, int32_t n);
    virtual void RequestGroup(DWORD groupId, const void* extra, int32_t n);

    // Any thread. Frames the payload for peer (0 = the server) and queues it for the sender
    // while logged in; drops it without notice otherwise.
    virtual void SendPacket(DWORD peer, DWORD cmd, const void* data, DWORD len);
    virtual double GetSendBitrate();
    virtual double GetRecvBitrate();

    // Answered by the layers above.
    virtual bool GetMeetingVtduInfo(tag_VTDU_INFO* out) = 0;
    virtual int32_t GetCallType() = 0;
    virtual DWORD GetCallPeer() = 0;
    virtual DWORD GetMeetingId() = 0;

    // Directory (CCMSessionTCP_Directory.cpp). The add operations are chained by the layers
    // above, which update the trees after the base stored the record.
    virtual const char* GetUserName(DWORD terminalId);
    virtual void AddUser(const tag_CMS_USER_INFO* user, int32_t online);
    virtual void RemoveUser(DWORD terminalId);
    virtual void SetDeviceOnline(DWORD deviceId);
    virtual void SetDeviceOffline(DWORD deviceId);
    virtual void AddServerInfo(const tag_CMS_SERVER_INFO* server);
    virtual void AddDepartment(DWORD id, DWORD parentId, const char* name, DWORD count1,
                               DWORD count2);
    virtual void AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1, BYTE kind,
                           DWORD value2, double d1, double d2, DWORD value3, BYTE value4,
                           const char* name, BYTE online);
    virtual void AddChannel(DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type,
                            DWORD value1, double d1, double d2, DWORD value2, BYTE value3,
                            const char* name);
    virtual void AddUserGroup(DWORD id, DWORD parentId, const char* name, DWORD count);
    virtual void AddUserInfo(tag_CMS_USER_INFO* user);
    virtual void OnUserListEnd(const BYTE* data, int32_t len);
    virtual void AddDeviceLink(DWORD parentId, DWORD deviceId);
    virtual void AddVtduServer(const tag_VTDU_ADDRESS* server);

    virtual int32_t SetState(int32_t state);
    virtual void SetBusyState(int32_t busyState);
    virtual void OnUserInCallChanged(DWORD terminalId);

    bool IsIdle() const { return m_iBusyState.load() == BUSY_NONE; }
    bool IsInCall() const { return m_iBusyState.load() == BUSY_CALL; }
    bool IsInMeeting() const { return m_iBusyState.load() == BUSY_MEETING; }
    int32_t GetBusyState() const { return m_iBusyState.load(); }

    // Own identity, filled by the login reply.
    DWORD GetUserID() const { return m_dwOwnUserID; }
    DWORD GetOwnTerminalID() const { return m_dwOwnTerminalID; }
    DWORD GetOwnRights() const { return m_dwOwnRights; }
    bool IsSelf(DWORD terminalId) const { return terminalId == m_dwOwnTerminalID; }
    // 0 outside channel 0..7 and word 0..2.
    DWORD GetMediaChannelKey(int32_t channel, int32_t word) const;
    // The granted count raised to (and stored as) 1 when smaller.
    int32_t GetVideoChannelNumber();
    const tag_VTDU_INFO* GetVtduAddress1() const { return &m_VtduInfo[0]; }
    const tag_VTDU_INFO* GetVtduInfo2() const { return &m_VtduInfo[1]; }
    // "host_port_account" into out (at least 200 bytes) while logged in.
    bool GetLoginKey(char* out);
    // Rights of an online user; terminalId 0 means the terminal itself (own rights word).
    bool HasBroadcastRight(DWORD terminalId) const;
    bool HasAutoAnswerRight(DWORD terminalId) const;
    DWORD GetPrivilegeBits(DWORD terminalId) const;

    // Lookups: pointers into the maps (valid until the record is removed), or null / 0.
    tag_CMS_USER_ENTRY* FindUser(DWORD terminalId);
    tag_CMS_USER_ENTRY* FindUserById(DWORD userId);
    tag_CMS_DEVICE_INFO* FindDevice(DWORD deviceId);
    tag_CMS_CHANNEL_INFO* FindChannel(DWORD channelId);
    tag_VTDU_ADDRESS* FindVtduServer(DWORD serverId);
    tag_VTDU_ADDRESS* FindDeviceServer(DWORD deviceId);
    tag_CMS_CHANNEL_INFO* FindDeviceChannel(DWORD deviceId, DWORD channelNo, BYTE kind);
    DWORD GetDeviceChannelId(DWORD deviceId, DWORD channelNo);
    DWORD FindDeviceFirstChannel(DWORD deviceId);
    bool IsSingleChannelDevice(DWORD deviceId);
    DWORD GetMeetingMonitorStreamKey(DWORD deviceId);
    bool IsUserInCall(DWORD terminalId);
    int32_t GetCallMemberCount();
    // "channel<device>" in the text buffer that GetUserName shares: copy before the next call.
    const char* GetChannelLabel(DWORD channelId);
    void SetDeviceShared(DWORD deviceId, BYTE on);
    bool IsDeviceInMeetingMonitor(DWORD deviceId);
    void SetUserInCall(DWORD terminalId, BYTE flag);

    // The server's address lists put the management server's own address first, so a relay
    // that shares it is tried first. PreferServerIP uses the address resolved for the current
    // link and never resolves on the calling thread.
    void PreferServerHost(char hosts[4][30]);
    void PreferServerIP(DWORD ips[4]);
    // Any thread. Host-order IPv4 of the server as resolved at the last connect, 0 if none.
    DWORD GetServerIP() const { return m_dwServerIP.load(); }

    const UserMap& GetOnlineUsers() const { return m_OnlineUsers; }
    const UserMap& GetAllUsers() const { return m_AllUsers; }
    const GroupMap& GetUserGroups() const { return m_Groups; }
    const DepartmentMap& GetDepartments() const { return m_Departments; }
    const DeviceMap& GetDevices() const { return m_Devices; }
    const ChannelMap& GetChannels() const { return m_Channels; }
    const ServerMap& GetServers() const { return m_Servers; }
    const VtduMap& GetVtduServers() const { return m_VtduServers; }
    const std::vector<tag_CMS_DEVICE_LINK>& GetDeviceLinks() const { return m_DeviceLinks; }

    // The frames the receive thread queued; the owner's WM_CMS_DATA handler pops them.
    ZRDataPool2& GetRecvQueue() { return m_Link.RecvQueue(); }
    const tag_CMS_LOGIN_REQUEST& GetLoginRequest() const { return m_LoginRequest; }

protected:
    // The connect/receive loop and the send loop.
    void Run() override;
    void OnThreadRun(DWORD param) override;

    // One connect attempt: a CMS_CONNECT_RESULT.
    int32_t Connect();
    // Any thread. Posts to the notify window.
    void PostState(WPARAM wParam, LPARAM lParam);
    // Any thread. Posts the data message, so that the owner drains what waits.
    void PostDataNotice();
    // Any thread. Posts the error code unless StopSession has begun.
    void PostErrorUnlessStopped(int32_t code);
    void IndexUserById(const tag_CMS_USER_INFO* user);
    void ReAddUserSessions(DWORD userId);
    void ClearDirectory();

    HWND m_hNotifyWnd = 0;
    UINT m_uStateMsg = 0;
    UINT m_uDataMsg = 0;
    std::atomic<int32_t> m_iState{CMS_STATE_IDLE};
    DWORD m_dwOwnUserID = 0;
    DWORD m_dwOwnTerminalID = 0;
    DWORD m_dwOwnRights = 0;
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<int32_t> m_iBusyState{BUSY_NONE};
    // Written by SetLoginInfo on the UI thread (which reads them freely); the receive thread
    // copies them under the lock at the start of each attempt, so a new login form set while
    // an earlier session still retries is never read half-written.
    ZRCritSec m_LoginLock;
    tag_CMS_LOGIN_REQUEST m_LoginRequest{};
    char m_szServerHost[128] = {};
    DWORD m_dwServerPort = 0;
    std::atomic<DWORD> m_dwServerIP{0};
    CCMSFramedLink m_Link;
    ZRThreadManager m_SenderThread;
    // Held while deciding whether to post an error and while raising the stop flag, so that
    // no error of an aborted attempt follows StopSession.
    ZRCritSec m_NotifyLock;

    tag_MEDIA_CHANNEL_KEY m_ChannelKeys[8] = {};
    int32_t m_iVideoChannels = 0;
    tag_VTDU_INFO m_VtduInfo[2] = {};

    UserMap m_OnlineUsers;
    UserMap m_AllUsers;
    GroupMap m_Groups;
    DepartmentMap m_Departments;
    DeviceMap m_Devices;
    ChannelMap m_Channels;
    ServerMap m_Servers;
    VtduMap m_VtduServers;
    std::vector<tag_CMS_DEVICE_LINK> m_DeviceLinks;
    char m_szText[255] = {};  // shared result of GetUserName and GetChannelLabel
};
