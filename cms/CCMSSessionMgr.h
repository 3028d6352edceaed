#pragma once
// The top layer of the management-server client: the dispatcher that turns each queued
// frame into one call of a virtual event method, after checking the command's length rule
// (CMSCommands.h). It handles the two login answers itself, parses the directory lists into
// the maps, and keeps the pending channel opens that expire.
//
// Threads: UI thread only (the thread that pumps the notify window).

#include <list>

#include "cms/CCMSMeetingMgr.h"
#include "cms/CMSCommands.h"

class CCMSSessionMgr : public CCMSMeetingMgr {
public:
    CCMSSessionMgr();
    ~CCMSSessionMgr() override;

    // One received frame: the header's command and peer, the payload and its length.
    // Commands outside the table, commands the terminal only sends, and frames that break
    // their command's length rule are dropped without notice.
    void DispatchPacket(DWORD cmd, DWORD peer, const BYTE* data, int32_t len);
    // Pops every frame the receive thread queued and dispatches it; the owner's handler of
    // the data message calls it. Returns the number of frames.
    int DrainReceivedFrames();
    // Removes every pending channel open at least the limit old (15000 ms unless set) and
    // reports each one.
    void CheckPendingOpens(DWORD now);
    // Tests pass a shorter limit.
    void SetPendingOpenLimit(DWORD ms) { m_dwPendingOpenMs = ms; }

    // Event methods; the layers above override them.
    virtual void OnLoginFailed(int8_t reason);
    virtual void OnServerReady();
    virtual void OnVersionInfo(const BYTE* data, int32_t len);
    virtual void OnLoggedInElsewhere();
    // Base body: a known channel whose device is unknown gets a placeholder device.
    virtual void OnOpenChannelReply(tag_DEVICE_CHANNEL_INFO* info);
    virtual void OnOpenChannelFailed(DWORD channelId, DWORD error);
    virtual void OnServerAddress(DWORD ipv4, DWORD value, BYTE flag);
    virtual void OnTalkRoute(BYTE error, const tag_VTDU_INFO* first, const tag_VTDU_INFO* second);
    virtual void OnStreamRoute(BYTE error, DWORD a, DWORD b, const tag_VTDU_ADDRESS* address);
    virtual void OnPacket80035(const BYTE* data, int32_t len);
    virtual void OnPacket80029(const BYTE* data, int32_t len);
    virtual void OnPacket80030(const BYTE* data, int32_t len);
    // The list parsers (CCMSSessionMgr_Lists.cpp): each entry goes to its add operation.
    virtual void OnServerInfoList(const BYTE* data, int32_t len);
    virtual void OnVtduInfo(const BYTE* data, int32_t len);
    virtual void OnDepartmentList(const BYTE* data, int32_t len);
    virtual void OnDepartmentCountList(const BYTE* data, int32_t len);
    virtual void OnDeviceList(const BYTE* data, int32_t len);
    virtual void OnChannelList(const BYTE* data, int32_t len);
    virtual void OnChannelList2(const BYTE* data, int32_t len);
    virtual void OnGroupList(const BYTE* data, int32_t len);
    virtual void OnGroupCountList(const BYTE* data, int32_t len);
    virtual void OnUserList(const BYTE* data, int32_t len);
    virtual void OnPacket80049(const BYTE* data, int32_t len);
    virtual void OnMeetingList(const BYTE* data, int32_t len);
    virtual void OnAudioBroadcast(DWORD peer, const BYTE* data, int32_t len);
    virtual void OnBroadcastMessageList(DWORD peer, const BYTE* data, int32_t len);
    virtual void OnDeviceLinkList(const BYTE* data, int32_t len);
    virtual void OnVtduServerList(const BYTE* data, int32_t len);
    virtual void OnEventTypeList(const BYTE* data, int32_t len) = 0;
    virtual void OnOpenChannelTimeout(DWORD channelId);

    // Overrides (each calls its base first).
    bool Init() override;
    bool StartSession() override;
    void StopSession() override;
    void Uninit() override;
    int32_t SetState(int32_t state) override;
    // Adds relay types 10 (audio broadcast) and 11 (broadcast messages).
    void OnRelay(DWORD peer, DWORD relayType, const BYTE* data, int32_t len) override;
    // An audio-broadcast relay (type 10, call-type byte 2) with data to peer; peer 0 reaches
    // every online user.
    void SendAudioBroadcast(DWORD peer, const void* data, int32_t len);

    // Any thread. The command table with this dispatcher's handlers.
    static const tag_CMS_COMMAND* GetCommandTable(size_t* count);

protected:
    struct PendingOpen {
        DWORD dwChannelId;
        DWORD dwTick;  // when requested
    };
    std::list<PendingOpen> m_PendingOpens;
    DWORD m_dwPendingOpenMs = 15000;

private:
    // Handlers of the command table, one per received command.
    void HandleUserOnline(DWORD peer, const BYTE* data, int32_t len);
    void HandleUserInfo(DWORD peer, const BYTE* data, int32_t len);
    void HandleUserOffline(DWORD peer, const BYTE* data, int32_t len);
    void HandleLoginElsewhere(DWORD peer, const BYTE* data, int32_t len);
    void HandleLoginOk(DWORD peer, const BYTE* data, int32_t len);
    void HandleLoginFailed(DWORD peer, const BYTE* data, int32_t len);
    void HandleRights(DWORD peer, const BYTE* data, int32_t len);
    void HandleServerReady(DWORD peer, const BYTE* data, int32_t len);
    void HandleVersionInfo(DWORD peer, const BYTE* data, int32_t len);
    void HandleRelay(DWORD peer, const BYTE* data, int32_t len);
    void HandleVtduInfo(DWORD peer, const BYTE* data, int32_t len);
    void HandleOpenChannelReply(DWORD peer, const BYTE* data, int32_t len);
    void HandleOpenChannelFailed(DWORD peer, const BYTE* data, int32_t len);
    void HandleServerAddress(DWORD peer, const BYTE* data, int32_t len);
    void HandleTalkReply(DWORD peer, const BYTE* data, int32_t len);
    void HandleStreamRoute(DWORD peer, const BYTE* data, int32_t len);
    void Handle80029(DWORD peer, const BYTE* data, int32_t len);
    void Handle80030(DWORD peer, const BYTE* data, int32_t len);
    void HandleDeviceUrl(DWORD peer, const BYTE* data, int32_t len);
    void Handle80035(DWORD peer, const BYTE* data, int32_t len);
    void HandleDepartmentList(DWORD peer, const BYTE* data, int32_t len);
    void HandleDeviceList(DWORD peer, const BYTE* data, int32_t len);
    void HandleChannelList(DWORD peer, const BYTE* data, int32_t len);
    void Handle80049(DWORD peer, const BYTE* data, int32_t len);
    void HandleDeviceLinkList(DWORD peer, const BYTE* data, int32_t len);
    void HandleDeviceControl(DWORD peer, const BYTE* data, int32_t len);
    void HandleVtduList(DWORD peer, const BYTE* data, int32_t len);
    void HandleServerList(DWORD peer, const BYTE* data, int32_t len);
    void HandleChat(DWORD peer, const BYTE* data, int32_t len);
    void HandleDepartmentCountList(DWORD peer, const BYTE* data, int32_t len);
    void HandleChannelList2(DWORD peer, const BYTE* data, int32_t len);
    void HandleEventTypes(DWORD peer, const BYTE* data, int32_t len);
    void HandleDeviceOnline(DWORD peer, const BYTE* data, int32_t len);
    void HandleDeviceOffline(DWORD peer, const BYTE* data, int32_t len);
    void HandleBroadcastMessages(DWORD peer, const BYTE* data, int32_t len);
    void HandleGroupList(DWORD peer, const BYTE* data, int32_t len);
    void HandleUserList(DWORD peer, const BYTE* data, int32_t len);
    void HandleUserListEnd(DWORD peer, const BYTE* data, int32_t len);
    void HandleGroupCountList(DWORD peer, const BYTE* data, int32_t len);
    void HandleMeetingList(DWORD peer, const BYTE* data, int32_t len);

    static const tag_CMS_COMMAND s_Commands[];
    static const size_t s_nCommands;
};
