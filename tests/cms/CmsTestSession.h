/*
 * Lets a test thread play the part of the main window for a CCMSSessionMgr and keeps what the
 * session reports. The constructor registers a message-only window with the base class, and its
 * messages are handled while the test pumps, through PumpUntil or PumpFor. A data message drains
 * the received frames, whose dispatch ends in the On... overrides that append to the public
 * records; a state message goes into notices and may change the session's state. A test therefore
 * starts something, pumps, and then reads the records, which are not cleared between steps.
 */
#pragma once
// A whole management-server chain for the tests: the dispatcher's pure events answered, every
// event the tests look at recorded, and a message-only window that the test thread pumps as
// the main window would (data messages drain the receive queue into the dispatcher, state
// notices set the state and are recorded).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cms/CCMSSessionMgr.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/Tick.h"

// A test-name suffix from a case description: letters and digits, the rest as '_'.
inline std::string CaseName(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p) {
        // Plain ASCII ranges, so the result does not depend on the locale. Each other character
        // gives its own '_': "a: b" becomes "a__b".
        const bool alnum = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
        name += alnum ? *p : '_';
    }
    return name;
}

class CmsTestSession : public CCMSSessionMgr {
public:
    // The two parameters of a state message, in the order they were posted: the kind of notice,
    // then its value.
    typedef std::pair<WPARAM, LPARAM> Notice;

    CmsTestSession()
        : m_window([this](UINT msg, WPARAM w, LPARAM l) { return OnMessage(msg, w, l); }) {
        SetNotifyWindow(m_window.GetSafeHwnd(), WM_CMS_STATE, WM_CMS_DATA);
    }
    // Uninit runs here, in the derived destructor, because the window, the records and the
    // overrides still exist at this point. By the time the base destructor runs they are gone.
    ~CmsTestSession() override { Uninit(); }

    // Pumps until pred holds or timeoutMs passed; whether it held.
    [[nodiscard]] bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
        // Messages are pumped before the condition is tested, and the condition before the time.
        // It is therefore checked at least once, even with a timeout of 0, and once more after the
        // last wait.
        const DWORD start = GetTickCount();
        for (;;) {
            m_window.PumpMessages();
            if (pred()) {
                return true;
            }
            if (TickElapsed(start, GetTickCount()) >= timeoutMs) {
                return false;
            }
            // A short wait instead of a busy loop; it also means that a condition changed by
            // another thread is looked at again soon without any message.
            m_window.WaitAndPump(5);
        }
    }
    // The condition never holds, so this pumps for the whole time. The cast to void is needed
    // because PumpUntil is marked nodiscard.
    void PumpFor(DWORD ms) {
        (void)PumpUntil([] { return false; }, ms);
    }

    // Error codes posted as (0, code), in order.
    std::vector<LPARAM> ErrorCodes() const {
        std::vector<LPARAM> codes;
        for (const Notice& n : notices) {
            if (n.first == CMS_NOTIFY_ERROR) {
                codes.push_back(n.second);
            }
        }
        return codes;
    }
    // Counts exact matches of both values, so a test can tell a notice posted once from one posted
    // twice.
    size_t CountNotice(WPARAM w, LPARAM l) const {
        size_t count = 0;
        for (const Notice& n : notices) {
            count += (n.first == w && n.second == l) ? 1 : 0;
        }
        return count;
    }

    // Recorded events.
    std::vector<Notice> notices;
    std::vector<int> loginFailures;
    int elsewhere = 0;
    int serverReady = 0;
    std::vector<std::vector<BYTE>> versionInfos;
    std::vector<std::pair<DWORD, std::vector<BYTE>>> chats;
    std::vector<std::vector<BYTE>> deviceUrls;
    std::vector<std::vector<BYTE>> eventTypes;
    std::vector<std::vector<BYTE>> talkReplies;
    // The flag says whether a first address came with the route; the address itself is kept in
    // lastTalkRoute.
    std::vector<std::pair<BYTE, bool>> talkRoutes;
    std::vector<std::pair<DWORD, DWORD>> openFailures;
    std::vector<tag_DEVICE_CHANNEL_INFO> openReplies;
    std::vector<std::vector<DWORD>> serverAddresses;
    // Each entry is {error, a, b, address id}, with 0xFFFFFFFF as the id when no address was
    // given.
    std::vector<std::vector<DWORD>> streamRoutes;
    std::vector<std::pair<DWORD, DWORD>> relays;  // peer, type
    std::vector<DWORD> openTimeouts;
    std::vector<std::vector<BYTE>> deviceControls;
    std::vector<std::string> events;  // names of the unparsed-packet events
    std::vector<std::vector<BYTE>> meetingLists;  // as handed to OnMeetingList

    void OnLoginFailed(int8_t reason) override { loginFailures.push_back(reason); }
    void OnLoggedInElsewhere() override { ++elsewhere; }
    void OnServerReady() override { ++serverReady; }
    // The bytes are copied, here and in the similar overrides, so the record does not depend on
    // the packet's buffer after the call.
    void OnVersionInfo(const BYTE* d, int32_t n) override { versionInfos.emplace_back(d, d + n); }
    void OnChatMessage(DWORD peer, const BYTE* d, int32_t n) override {
        chats.emplace_back(peer, std::vector<BYTE>(d, d + n));
    }
    void OnDeviceUrl(const BYTE* d, int32_t n) override { deviceUrls.emplace_back(d, d + n); }
    void OnEventTypeList(const BYTE* d, int32_t n) override { eventTypes.emplace_back(d, d + n); }
    void OnDeviceTalkReply(const BYTE* d, int32_t n) override { talkReplies.emplace_back(d, d + n); }
    void OnDeviceControl(const BYTE* d, int32_t n) override { deviceControls.emplace_back(d, d + n); }
    void OnTalkRoute(BYTE error, const tag_VTDU_INFO* first, const tag_VTDU_INFO*) override {
        talkRoutes.emplace_back(error, first != nullptr);
        // Without a first address lastTalkRoute keeps its earlier value, so check the flag in
        // talkRoutes before reading it.
        if (first) {
            lastTalkRoute = *first;
        }
    }
    void OnOpenChannelFailed(DWORD id, DWORD error) override { openFailures.emplace_back(id, error); }
    void OnOpenChannelReply(tag_DEVICE_CHANNEL_INFO* info) override {
        // The copy is taken before the base class sees the structure, which it gets through a
        // non-const pointer. The base is still called, so the normal handling of the reply goes
        // on.
        openReplies.push_back(*info);
        CCMSSessionMgr::OnOpenChannelReply(info);
    }
    void OnServerAddress(DWORD ip, DWORD value, BYTE flag) override {
        serverAddresses.push_back({ip, value, flag});
    }
    void OnStreamRoute(BYTE error, DWORD a, DWORD b, const tag_VTDU_ADDRESS* address) override {
        streamRoutes.push_back({error, a, b, address ? address->ID : 0xFFFFFFFFu});
    }
    void OnRelay(DWORD peer, DWORD type, const BYTE* d, int32_t n) override {
        relays.emplace_back(peer, type);
        // Passed on to the base class as well, so recording a relay does not replace its handling.
        CCMSSessionMgr::OnRelay(peer, type, d, n);
    }
    void OnPacket80029(const BYTE*, int32_t) override { events.push_back("80029"); }
    void OnPacket80030(const BYTE*, int32_t) override { events.push_back("80030"); }
    void OnPacket80035(const BYTE*, int32_t) override { events.push_back("80035"); }
    void OnPacket80049(const BYTE*, int32_t) override { events.push_back("80049"); }
    void OnMeetingList(const BYTE* data, int32_t len) override {
        events.push_back("meetings");
        meetingLists.emplace_back(data, data + len);
    }
    void OnAudioBroadcast(DWORD, const BYTE*, int32_t) override { events.push_back("broadcast"); }
    void OnBroadcastMessageList(DWORD, const BYTE*, int32_t) override {
        events.push_back("broadcast-messages");
    }
    void OnUserListEnd(const BYTE*, int32_t) override { events.push_back("user-list-end"); }
    void OnOpenChannelTimeout(DWORD id) override { openTimeouts.push_back(id); }

    // Test access to the pending-open list.
    void AddPendingOpen(DWORD channelId, DWORD tick) { m_PendingOpens.push_back({channelId, tick}); }
    // Sets the logged-in state as the login reply would, without one (for builder tests).
    void ForceState(int32_t state) { m_iState.store(state); }

    tag_VTDU_INFO lastTalkRoute{};

private:
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_CMS_DATA) {
            DrainReceivedFrames();
        } else if (msg == WM_CMS_STATE) {
            // Each state message is recorded, errors included, but just CMS_NOTIFY_STATE changes
            // the session's state.
            notices.emplace_back(w, l);
            if (w == CMS_NOTIFY_STATE) {
                SetState(static_cast<int32_t>(l));
            }
        }
        return 0;
    }

    // Declared last, so it is built after the records that its handler fills and destroyed before
    // them.
    MessageOnlyWindow m_window;
};
