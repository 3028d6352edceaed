#pragma once
// The whole management-server chain with a meeting window for the meeting tests: the main
// window's part is played by a message-only window that the test thread pumps (state notices
// are recorded and passed to OnMeetingState, data messages dispatch the meeting frames), the
// meeting events are recorded, and the attendee rotation asks a fake free-window source.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cms/CmsTestSession.h"
#include "peers/FakeMeetingServer.h"
#include "platform/CodePage.h"

// Starts a server on liveIp and a silent host on silentIp at the same port; a port that
// another test holds on the silent address is given up for the next one.
[[nodiscard]] inline bool StartSamePort(std::unique_ptr<FakeMeetingServer>& live, const char* liveIp,
                                        std::unique_ptr<SilentMeetingHost>& silent, const char* silentIp) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        live = std::make_unique<FakeMeetingServer>();
        silent = std::make_unique<SilentMeetingHost>();
        if (live->Start(liveIp) && silent->Start(silentIp, live->GetPort())) {
            return true;
        }
    }
    return false;
}

class MeetingTestSession : public CmsTestSession {
public:
    MeetingTestSession()
        : m_meetingWindow([this](UINT msg, WPARAM w, LPARAM l) { return OnMeetingMessage(msg, w, l); }) {
        tag_MEETING_LINK_TIMING timing;
        timing.dwRetryMs = 300;
        timing.dwConnectMs = 1000;
        SetMeetingTiming(timing);
    }
    // The whole chain's threads end here, while the object is still whole: they call its
    // virtual operations.
    ~MeetingTestSession() override { Uninit(); }

    HWND MeetingWindow() const { return m_meetingWindow.GetSafeHwnd(); }

    // The identity a management-server login would give.
    void SetIdentity(DWORD userId, WORD param1, WORD param2, const DWORD streamKeys[8],
                     int32_t videoChannels) {
        m_dwOwnUserID = userId;
        m_LoginRequest.wParam1 = param1;
        m_LoginRequest.wParam2 = param2;
        for (int i = 0; i < 8; ++i) {
            m_ChannelKeys[i] = {streamKeys[i], 1000u + i, 2000u + i};
        }
        m_iVideoChannels = videoChannels;
    }
    tag_VTDU_INFO* OwnRelayBlock(int i) { return &m_VtduInfo[i]; }

    // Joins the room on the given addresses with the role byte in the joined room.
    bool Join(const DWORD ips[4], WORD port, BYTE role, const char* password = "pw",
              DWORD roomId = 4242) {
        GetJoinedRoom()->RoomID = roomId;
        GetJoinedRoom()->OwnUserType = role;
        memcpy(GetJoinedRoom()->ServerIP, ips, 16);
        return JoinMeeting(MeetingWindow(), WM_MEETING_STATE, WM_MEETING_DATA, roomId, password, ips, port);
    }
    bool JoinServer(FakeMeetingServer& server, BYTE role) {
        const DWORD ips[4] = {server.GetIP(), 0, 0, 0};
        return Join(ips, server.GetPort(), role);
    }

    [[nodiscard]] bool PumpUntilMeeting(const std::function<bool()>& pred, DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            m_meetingWindow.PumpMessages();
            if (pred()) {
                return true;
            }
            if (TickElapsed(start, GetTickCount()) >= timeoutMs) {
                return false;
            }
            m_meetingWindow.WaitAndPump(5);
        }
    }
    void PumpMeetingFor(DWORD ms) { (void)PumpUntilMeeting([] { return false; }, ms); }
    [[nodiscard]] bool WaitInRoom(DWORD timeoutMs = 3000) {
        return PumpUntilMeeting([this] { return meetingStates.size() && meetingStates.back() == 2 &&
                                                 GetMeetingState() == 2; }, timeoutMs);
    }
    std::vector<LPARAM> Codes() const {
        std::vector<LPARAM> out;
        for (const Notice& n : meetingNotices) {
            if (n.first == MEETING_NOTIFY_CODE) {
                out.push_back(n.second);
            }
        }
        return out;
    }

    // Recorded meeting notices and events.
    std::vector<Notice> meetingNotices;
    std::vector<int32_t> meetingStates;
    std::vector<std::string> events;
    std::vector<tag_MEETING_MEMBER_INFO> joined;
    std::vector<std::pair<DWORD, int32_t>> channelCounts;
    std::vector<tag_H323_ENDPOINT_INFO> endpointInfos, endpointStates;
    struct VoteStart {
        DWORD peer, start, startHigh, endLow, endHigh;
        std::string titleUtf8;
        DWORD agree, oppose, abstain;
    };
    std::vector<VoteStart> voteStarts;
    std::vector<std::pair<DWORD, DWORD>> registerStarts;  // end low, end high
    std::vector<std::string> registerReplies;             // UTF-8
    std::vector<DWORD> left;
    std::vector<std::string> avNames;

    // The fake free-window source of the rotation.
    int32_t capacity = 9;
    int32_t freeWindows = 9;
    std::vector<DWORD> opened;
    int closes = 0;

    int32_t GetRotationCapacity() override { return capacity; }
    int32_t GetFreeWindow() override { return freeWindows > 0 ? capacity - freeWindows : -1; }
    void CloseAttendeeVideos() override {
        ++closes;
        freeWindows = capacity;
    }
    bool OpenMemberVideo(DWORD memberId, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        opened.push_back(memberId);
        --freeWindows;
        return true;
    }

    void OnMemberJoined(const tag_MEETING_MEMBER_INFO* m) override { joined.push_back(*m); }
    void OnMemberLeft(DWORD id) override {
        left.push_back(id);
        events.push_back(FindMember(id) ? "left-while-present" : "left-after-removal");
    }
    void OnMemberChannelCount(DWORD id, int32_t n) override { channelCounts.emplace_back(id, n); }
    void OnSourceOpen(BYTE kind, DWORD id, BYTE channel, BYTE, BYTE, BYTE) override {
        events.push_back("open " + std::to_string(kind) + " " + std::to_string(id) + " " + std::to_string(channel));
    }
    void OnSourcesCleared() override { events.push_back("cleared"); }
    void OnMemberPermission(DWORD id, BYTE kind, BYTE on) override {
        events.push_back("permission " + std::to_string(id) + " " + std::to_string(kind) + " " + std::to_string(on));
    }
    void OnMeetingStateChanged(const tag_MEETING_STATE*) override { events.push_back("state"); }
    void OnMeetingAVChannel(const tag_MEETING_AV_CHANNEL* c) override { avNames.push_back(c->Name); }
    void OnVoteStart(DWORD peer, DWORD start, DWORD startHigh, DWORD endLow, DWORD endHigh,
                     const char* title, DWORD agree, DWORD oppose, DWORD abstain) override {
        voteStarts.push_back({peer, start, startHigh, endLow, endHigh, AnsiToUtf8String(title), agree, oppose, abstain});
    }
    void OnRegisterStart(DWORD, DWORD, DWORD, DWORD endLow, DWORD endHigh) override {
        registerStarts.emplace_back(endLow, endHigh);
    }
    void OnRegisterReply(DWORD, DWORD, DWORD, const char* text) override {
        registerReplies.push_back(AnsiToUtf8String(text));
    }
    void OnH323EndpointInfo(const tag_H323_ENDPOINT_INFO* e) override { endpointInfos.push_back(*e); }
    void OnH323EndpointState(const tag_H323_ENDPOINT_INFO* e) override { endpointStates.push_back(*e); }
    void OnKicked(DWORD peer) override {
        events.push_back("kicked " + std::to_string(peer));
        if (leaveOnKick) {
            LeaveMeeting();
        }
    }
    bool leaveOnKick = false;
    void OnMeetingInvite(DWORD peer, const BYTE* d, int32_t n) override {
        invites.emplace_back(peer, std::vector<BYTE>(d, d + n));
    }
    void OnMeetingInviteReply(DWORD peer, const BYTE* d, int32_t n) override {
        inviteReplies.emplace_back(peer, std::vector<BYTE>(d, d + n));
    }
    std::vector<std::pair<DWORD, std::vector<BYTE>>> invites, inviteReplies;
    void OnMeetingFlag83030(bool) override { ++flags83030; }
    int flags83030 = 0;

    // Sends one frame from the server, then a marker frame, and pumps until the marker was
    // dispatched, so that the first frame has been handled.
    [[nodiscard]] bool Deliver(FakeMeetingServer& server, uint32_t cmd, uint32_t peer,
                               const std::vector<uint8_t>& payload, size_t session = 0) {
        const int before = flags83030;
        return server.SendFrame(session, cmd, peer, payload) &&
               server.SendFrame(session, 83030, 0, {1}) &&
               PumpUntilMeeting([&] { return flags83030 > before; }, 3000);
    }

private:
    LRESULT OnMeetingMessage(UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_MEETING_DATA) {
            ProcessMeetingPackets();
        } else if (msg == WM_MEETING_STATE) {
            meetingNotices.emplace_back(w, l);
            if (w == MEETING_NOTIFY_STATE) {
                meetingStates.push_back(static_cast<int32_t>(l));
                OnMeetingState(static_cast<int32_t>(l));
            }
        }
        return 0;
    }

    MessageOnlyWindow m_meetingWindow;
};
