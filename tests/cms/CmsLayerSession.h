#pragma once
// The session chain for the tests of the monitoring, message and user-call layers: the
// layers' own bodies run (the talk reply is passed on as the monitoring feature layer does,
// after its result word), every user-call event is recorded, and a logged-in session against
// FakeCmsServer reports exactly what it sent between two points.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cms/CmsTestSession.h"
#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "platform/ByteOrder.h"

struct CallEvent {
    CallEvent(std::string n, int t, DWORD p, std::vector<BYTE> d = {}, DWORD l = 0)
        : name(std::move(n)), type(t), peer(p), data(std::move(d)), leaving(l) {}
    std::string name;
    int type = -1;  // the call-type byte, -1 for the list events
    DWORD peer = 0;
    std::vector<BYTE> data;  // data after the call-type byte, or the id bytes
    DWORD leaving = 0;
    bool operator==(const CallEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const CallEvent& e) {
    return os << e.name << "(type " << e.type << ", peer " << e.peer << ", " << e.data.size()
              << " bytes, leaving " << e.leaving << ")";
}

class CmsLayerSession : public CmsTestSession {
public:
    std::vector<CallEvent> calls;

    // As the monitoring feature layer: a started talk passes {deviceId, update} on.
    void OnDeviceTalkReply(const BYTE* d, int32_t n) override {
        if (n >= 4 && GetU32LE(d) == 0) {
            CCMSMonitorMgr::OnDeviceTalkReply(d + 4, n - 4);
        }
    }
    void OnDeviceControl(const BYTE* d, int32_t n) override { CCMSMonitorMgr::OnDeviceControl(d, n); }

    void OnCallRequest(BYTE type, DWORD peer) override { calls.push_back({"request", type, peer}); }
    void OnCallAccepted(BYTE type, DWORD peer, const BYTE* d, int32_t n) override {
        calls.push_back({"accepted", type, peer, {d, d + n}});
    }
    void OnCallRejected(BYTE type, DWORD peer) override { calls.push_back({"rejected", type, peer}); }
    void OnCallBusy(BYTE type, DWORD peer) override { calls.push_back({"busy", type, peer}); }
    void OnCallConnect(BYTE type, DWORD peer, const BYTE* d, int32_t n) override {
        calls.push_back({"connect", type, peer, {d, d + n}});
    }
    void OnCallHangup(BYTE type, DWORD peer, DWORD leaving) override {
        calls.push_back({"hangup", type, peer, {}, leaving});
    }
    void OnCallMemberList(const BYTE* ids, int32_t n, DWORD peer) override {
        calls.push_back({"members", -1, peer, {ids, ids + n}});
    }
    void OnCallChannelsShared(const BYTE* ids, int32_t n, DWORD peer) override {
        calls.push_back({"shared", -1, peer, {ids, ids + n}});
    }
    void OnCallChannelsUnshared(const BYTE* ids, int32_t n, DWORD peer) override {
        calls.push_back({"unshared", -1, peer, {ids, ids + n}});
    }
    void OnAudioBroadcast(DWORD peer, const BYTE* d, int32_t n) override {
        calls.push_back({"broadcast", -1, peer, {d, d + n}});
    }
    void OnBroadcastMessageList(DWORD peer, const BYTE* d, int32_t n) override {
        calls.push_back({"banners", -1, peer, {d, d + n}});
    }

    void AttachH323Stack(IZRH323Stack* stack) { m_pH323Stack = stack; }
    void AddOnlineUser(DWORD terminalId, BYTE inCall) {
        tag_CMS_USER_INFO user{};
        user.dwTerminalID = terminalId;
        user.dwUserID = terminalId + 100000;
        AddUser(&user, 1);
        SetUserInCall(terminalId, inCall);
    }
};

// Runs Uninit before any destructor of the chain starts: a running sender thread calls
// virtual operations of the session, so the threads must end while the object is whole.
// Declare it right after the session it guards.
class UninitFirst {
public:
    explicit UninitFirst(CmsLayerSession& session) : m_session(session) {}
    ~UninitFirst() { m_session.Uninit(); }
    UninitFirst(const UninitFirst&) = delete;
    UninitFirst& operator=(const UninitFirst&) = delete;

private:
    CmsLayerSession& m_session;
};

// The login reply of a test account: channel-0 key words as given.
inline std::vector<uint8_t> LayerLoginReply(uint32_t terminalId, uint32_t key0, uint32_t key1) {
    cmswire::LoginReply r;
    r.userId = terminalId + 100000;
    r.terminalId = terminalId;
    r.keys[0][0] = key0;
    r.keys[0][1] = key1;
    r.keys[0][2] = 0x33;
    r.name = "op";
    return cmswire::BuildLoginReply(r);
}

// Logs the session in to the server under account; the caller asserts the result.
[[nodiscard]] inline bool LogInLayerSession(FakeCmsServer& server, CmsLayerSession& session,
                                            const std::string& account, uint32_t terminalId,
                                            uint32_t key0 = 0x1111, uint32_t key1 = 0x2222) {
    server.SetLoginReply(account, terminalId, LayerLoginReply(terminalId, key0, key1));
    if (!session.Init()) {
        return false;
    }
    session.SetLoginInfo(9, "127.0.0.1", server.GetPort(), account.c_str(), "pw", 0, 0);
    return session.StartSession() && session.PumpUntil([&] { return session.IsLoggedIn(); }, 5000);
}

// What a session sent to the server between two calls of Take, keep-alives left out. Take
// sends a marker chat and waits for it, so a frame that was not sent is known to be absent.
class SentFrames {
public:
    SentFrames(FakeCmsServer& server, size_t session) : m_server(server), m_session(session) {}

    std::vector<FakeCmsServer::Frame> Take(CmsLayerSession& sender) {
        const std::string mark = "mark" + std::to_string(++m_marks);
        sender.SendChatMessage(kMarkPeer, mark.data(), static_cast<int32_t>(mark.size()));
        std::vector<FakeCmsServer::Frame> out;
        const DWORD start = GetTickCount();
        while (TickElapsed(start, GetTickCount()) < 5000) {
            const std::vector<FakeCmsServer::Frame> all = m_server.GetFrames(m_session);
            for (size_t i = m_next; i < all.size(); ++i) {
                const FakeCmsServer::Frame& f = all[i];
                if (f.cmd == 80071 && f.peer == kMarkPeer &&
                    std::string(f.payload.begin(), f.payload.end()) == mark) {
                    m_next = i + 1;
                    return out;
                }
                if (f.cmd != 1) {
                    out.push_back(f);
                }
            }
            out.clear();
            SleepMs(2);
        }
        ADD_FAILURE() << "the marker " << mark << " never arrived";
        return out;
    }

    static constexpr DWORD kMarkPeer = 0xFFFFFFF0u;

private:
    FakeCmsServer& m_server;
    size_t m_session;
    size_t m_next = 0;
    int m_marks = 0;
};
