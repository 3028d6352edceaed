#pragma once
// The user-call layer's fixture: the main window logged in at the fake management server as
// terminal 7001 with a camera-0 key and two own relay blocks, four other users online, and
// channels that only record. The other users are scripted peers: the test writes their call
// relays byte by byte and reads what the terminal sent them from the server's record.

#include <memory>
#include <string>
#include <vector>

#include "app/layers/MainWindowFixture.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"

namespace usercalltest {

using namespace mainwindowtest;

constexpr uint32_t kOwn = 7001;
constexpr uint32_t kPeer = 7002;      // "tom": the usual other party, host of group calls
constexpr uint32_t kMember = 7003;    // "ann": a further member
constexpr uint32_t kStranger = 7004;  // "sam": online, never in the call
constexpr uint32_t kAuto = 7005;      // "rob": his rights word carries the auto-answer bit
constexpr uint32_t kOffline = 7009;
constexpr uint32_t kOwnKey = 5000;
constexpr uint32_t kRelayPeer = 80011;
// The terminal's own relay to this peer ends a Sync: nobody is online under it.
constexpr uint32_t kMarkerPeer = 9999;
constexpr uint32_t kMarkerType = 99;

// The window with its sounds and questions recorded; the question's answer is scripted.
class CallDlg : public TestMainDlg {
public:
    std::vector<std::string> sounds;  // "name" or "name loop"; "" stops
    std::vector<std::string> questions;
    bool answerOk = false;

    bool ConfirmMessageBox(const char* titleAnsi, const char*, int) override {
        questions.emplace_back(titleAnsi);
        return answerOk;
    }

protected:
    void PlayCallSound(const char* name, bool loop) override {
        sounds.push_back(std::string(name) + (loop ? " loop" : ""));
    }
};

struct SentRelay {
    uint32_t peer;
    uint32_t relay;
    uint8_t type;
    std::vector<uint8_t> data;  // after the type byte
};

inline cmswire::User Online(uint32_t terminalId, const std::string& name, uint32_t rights = 0) {
    cmswire::User u;
    u.terminalId = terminalId;
    u.userId = terminalId + 100000;
    u.account = name;
    u.name = name;
    u.rights = rights;
    return u;
}

// One little-endian u32, as a hang-up relay carries the leaving user.
inline std::vector<uint8_t> U32(uint32_t v) {
    cmswire::Buf b;
    b.U32(v);
    return b.b;
}

// A media address block as a peer writes it: u32 key, relay block 1 at 4, block 2 at 176,
// cut to `size` bytes.
inline std::vector<uint8_t> PeerBlock(uint32_t key, uint16_t port, size_t size = 348) {
    cmswire::Buf b;
    b.U32(key);
    const std::vector<uint8_t> one = cmswire::VtduBlock(31, "127.0.0.1", port);
    const std::vector<uint8_t> two = cmswire::VtduBlock(32, "127.0.0.1", port + 1);
    b.Bytes(one.data(), one.size()).Bytes(two.data(), two.size());
    b.b.resize(size);
    return b.b;
}

// The helpers are public: the tables' rows drive the terminal through them.
class UserCallTest : public MainWindowTest {
public:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_previousFactory = SetAVManagerFactory([]() -> CAVManager* { return new RecordingAVManager; });
        cmswire::LoginReply reply;
        reply.userId = kOwn + 100000;
        reply.terminalId = kOwn;
        reply.name = "op";
        reply.keys[0][0] = kOwnKey;
        m_server.SetLoginReply("op", kOwn, cmswire::BuildLoginReply(reply));
        const std::vector<uint8_t> one = cmswire::VtduBlock(11, "127.0.0.1", 6001);
        const std::vector<uint8_t> two = cmswire::VtduBlock(12, "127.0.0.2", 6002);
        m_ownRelays = one;
        m_ownRelays.insert(m_ownRelays.end(), two.begin(), two.end());
        m_server.AddFrameAfterLogin("op", 80013, 0, m_ownRelays);
        for (const cmswire::User& u : {Online(kOwn, "op"), Online(kPeer, "tom"), Online(kMember, "ann"),
                                       Online(kStranger, "sam"), Online(kAuto, "rob", 1)}) {
            m_server.AddFrameAfterLogin("op", 80001, 0, cmswire::UserFull(u));
        }
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetAVManagerFactory(m_previousFactory);
    }
    void OpenCalls(const tag_USER_CALL_TIMING& timing = {3, 3, 3}) {
        WriteForm(true);
        m_dlg = std::make_unique<CallDlg>();
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        m_dlg->SetCallTiming(timing);
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
        ASSERT_TRUE(PumpUntil([this] { return m_dlg->FindUser(kAuto) && m_dlg->GetVtduAddress1()->ID == 11; }, kWaitMs));
    }
    CallDlg& Dlg() { return static_cast<CallDlg&>(*m_dlg); }

    // A call relay from `from`: {u32 relay, u8 type, data}.
    void Relay(uint32_t from, uint32_t relay, uint8_t type, const std::vector<uint8_t>& data = {}) {
        cmswire::Buf p;
        p.U32(relay).U8(type).Bytes(data.data(), data.size());
        ASSERT_TRUE(m_server.SendFrame(0, kRelayPeer, from, p.b));
    }
    void Hangup(uint32_t from, uint32_t leaving, uint8_t type = 2) {
        cmswire::Buf d;
        d.U32(leaving);
        Relay(from, 6, type, d.b);
    }
    void Ids(uint32_t from, uint32_t relay, const std::vector<uint32_t>& ids) {
        cmswire::Buf d;
        for (uint32_t id : ids) d.U32(id);
        Relay(from, relay, 2, d.b);
    }
    void UserOffline(uint32_t id) {
        cmswire::Buf d;
        d.U32(id);
        ASSERT_TRUE(m_server.SendFrame(0, 80003, 0, d.b));
    }
    // Everything the server sent before this call has been handled, and everything the
    // terminal sent before its end has reached the server.
    [[nodiscard]] bool Sync() {
        const uint32_t dummy = 7100 + m_syncs++;
        if (!m_server.SendFrame(0, 80001, 0, cmswire::UserFull(Online(dummy, "zz")))) {
            return false;
        }
        if (!PumpUntil([&] { return m_dlg->FindUser(dummy) != nullptr; }, kWaitMs)) {
            return false;
        }
        const size_t before = MarkerCount();
        m_dlg->SendCallRelay(0, kMarkerPeer, kMarkerType, nullptr, 0);
        return PumpUntil([&] { return MarkerCount() > before; }, kWaitMs);
    }
    // The call relays the terminal sent, from index `from` of that list.
    std::vector<SentRelay> Sent(size_t from = 0) {
        std::vector<SentRelay> out;
        for (const FakeCmsServer::Frame& f : m_server.GetFrames(0)) {
            if (f.cmd != kRelayPeer || f.payload.size() < 5 || f.peer == kMarkerPeer) continue;
            out.push_back({f.peer, cmswire::Get32(f.payload.data()), f.payload[4],
                           std::vector<uint8_t>(f.payload.begin() + 5, f.payload.end())});
        }
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(from, out.size())));
        return out;
    }
    // The block this terminal sends: its camera-0 key and the two relay blocks the server gave.
    std::vector<uint8_t> OwnBlock(size_t size = 348) {
        cmswire::Buf b;
        b.U32(kOwnKey).Bytes(m_ownRelays.data(), m_ownRelays.size());
        b.b.resize(size);
        return b.b;
    }
    void Answer(int result) {
        ASSERT_NE(m_dlg->GetPopup(), nullptr);
        m_dlg->OnChildDialogNotify(DLGCODE_MESSAGE, MakePopupAnswer(m_dlg->GetPopupSerial(), result));
    }
    bool CellOf(uint32_t user) { return m_dlg->FindVideoWindow(VWK_USER, user, 0) != nullptr; }
    bool OwnCamera() { return m_dlg->FindVideoWindow(VWK_LOCAL, 0, 0) != nullptr; }
    int PopupKind() { return m_dlg->GetPopup() ? m_dlg->GetPopup()->m_nKind : -1; }
    int Phase() { return m_dlg->GetUserCallState().phase; }

    // We are in a call with kPeer, accepted on our side after his video invitation, his
    // cell open from his connect.
    void InCallWithPeer() {
        Relay(kPeer, 1, 2);
        ASSERT_TRUE(PumpUntil([this] { return PopupKind() == POPUP_CALL_IN; }, kWaitMs));
        Answer(1);
        Relay(kPeer, 5, 2, PeerBlock(0x7020, 7100));
        ASSERT_TRUE(PumpUntil([this] { return CellOf(kPeer); }, kWaitMs));
        ASSERT_EQ(Phase(), CALL_PHASE_IN_CALL);
    }

    std::vector<uint8_t> m_ownRelays;
    AVManagerFactory m_previousFactory = nullptr;
    int m_syncs = 0;

private:
    size_t MarkerCount() {
        size_t n = 0;
        for (const FakeCmsServer::Frame& f : m_server.GetFrames(0)) {
            n += f.cmd == kRelayPeer && f.peer == kMarkerPeer ? 1 : 0;
        }
        return n;
    }
};

}  // namespace usercalltest
