// The stage's management server between terminals: a frame to a terminal's id reaches that
// terminal only, a relay to peer 0 reaches every other logged-in terminal with the sender's
// id as peer, a keep-alive is answered, any other frame to peer 0 stays with the server, and
// a connection that is not logged in gets nothing; terminals are announced online and offline
// to each other.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"

namespace {

constexpr int kWaitMs = 10000;  // generous: the machine is shared
constexpr uint32_t kRelay = 80011, kChat = 80071, kMarker = 99999, kLoginOk = 80005, kOnline = 80001,
                   kOffline = 80003;

// A terminal's side of the link, bytes by hand: the 52-byte login packet with the account at
// offset 12, then 16-byte headers {magic, cmd, peer, len} and payloads.
class RawTerminal {
public:
    ~RawTerminal() {
        if (m_fd >= 0) close(m_fd);
    }
    [[nodiscard]] bool Connect(uint16_t port, const std::string& account) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return false;
        std::vector<uint8_t> login(52, 0);
        std::copy(account.begin(), account.end(), login.begin() + 12);
        return Send(login);
    }
    [[nodiscard]] bool Send(const std::vector<uint8_t>& bytes) {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void Close() {
        close(m_fd);
        m_fd = -1;
    }
    // The frames that arrived before the server's marker frame, the marker left out; false
    // when no marker came in time.
    [[nodiscard]] bool ReadToMarker(std::vector<PeerFrame>* out) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            while (m_rx.size() >= 16) {
                const uint32_t len = cmswire::Get32(&m_rx[12]);
                if (m_rx.size() < 16 + size_t(len)) break;
                PeerFrame f;
                f.magic = cmswire::Get32(&m_rx[0]);
                f.cmd = cmswire::Get32(&m_rx[4]);
                f.peer = cmswire::Get32(&m_rx[8]);
                f.payload.assign(m_rx.begin() + 16, m_rx.begin() + 16 + len);
                m_rx.erase(m_rx.begin(), m_rx.begin() + 16 + len);
                if (f.cmd == kMarker) return true;
                out->push_back(std::move(f));
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            uint8_t buf[4096];
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            m_rx.insert(m_rx.end(), buf, buf + n);
        }
    }

private:
    int m_fd = -1;
    std::vector<uint8_t> m_rx;
};

std::vector<uint8_t> Reply(uint32_t terminalId) {
    cmswire::LoginReply r;
    r.userId = terminalId + 100000;
    r.terminalId = terminalId;
    return cmswire::BuildLoginReply(r);
}

// Three logged-in terminals (sessions 0..2, ids 9001..9003), one connection whose account has
// no script (session 3) and one that was refused (session 4).
class StageServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start());
        m_server.SetForwarding(true);
        m_server.SetKeepAliveAnswers(true);
        const char* accounts[] = {"a", "b", "c", "nobody", "refused"};
        for (uint32_t i = 0; i < 3; ++i) m_server.SetLoginReply(accounts[i], 9001 + i, Reply(9001 + i));
        m_server.SetLoginRefusal("refused", 3);
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(m_terminals[i].Connect(m_server.GetPort(), accounts[i]));
            ASSERT_TRUE(m_server.WaitForLoginPacket(i, kWaitMs));
        }
        ASSERT_TRUE(Settle(nullptr));
    }
    // Sends the marker to every connection and collects what each got before it.
    [[nodiscard]] bool Settle(std::vector<PeerFrame> (*got)[5]) {
        for (size_t i = 0; i < 5; ++i) {
            if (!m_server.SendFrame(i, kMarker, 0, {})) return false;
        }
        for (size_t i = 0; i < 5; ++i) {
            std::vector<PeerFrame> frames;
            if (!m_terminals[i].ReadToMarker(&frames)) return false;
            if (got) (*got)[i] = std::move(frames);
        }
        return true;
    }

    FakeCmsServer m_server;
    RawTerminal m_terminals[5];
};

TEST_F(StageServer, ForwardsByPeerAndRelaysToPeerZeroToEveryOtherLoggedInTerminal) {
    struct Row {
        const char* what;
        uint32_t cmd, peer;
        std::set<size_t> receivers;  // each with peer 9001 (the sender, session 0)
    } rows[] = {
        {"relay to peer 0: everybody else", kRelay, 0, {1, 2}},
        {"relay to B: B only", kRelay, 9002, {1}},
        {"chat to C: C only", kChat, 9003, {2}},
        {"other frame to peer 0: for the server", kChat, 0, {}},
        {"relay to an id nobody has", kRelay, 9999, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<uint8_t> payload{4, 0, 0, 0, 'h', 'i'};
        const size_t before = m_server.GetFrames(0).size();
        ASSERT_TRUE(m_terminals[0].Send(cmswire::Frame(row.cmd, row.peer, payload)));
        ASSERT_TRUE(m_server.WaitForFrame(0, row.cmd, kWaitMs, nullptr, before));
        std::vector<PeerFrame> got[5];
        ASSERT_TRUE(Settle(&got));
        for (size_t i = 0; i < 5; ++i) {
            if (row.receivers.count(i)) {
                ASSERT_EQ(got[i].size(), 1u) << "session " << i;
                EXPECT_EQ(got[i][0].cmd, row.cmd);
                EXPECT_EQ(got[i][0].peer, 9001u) << "the sender's TerminalID as peer";
                EXPECT_EQ(got[i][0].payload, payload);
            } else {
                EXPECT_TRUE(got[i].empty()) << "session " << i << " got " << got[i].size() << " frames";
            }
        }
    }
}

// A keep-alive is answered to its sender alone, and only while it is logged in: without any
// frame from the server a terminal drops its link after its silence limit (60 s), and a
// copy of the program that hears nothing for a minute would log in anew and be announced
// offline to the others meanwhile. A silent server answers nothing.
TEST_F(StageServer, AnswersEachLoggedInTerminalsKeepAliveToItAlone) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        m_server.SetSilent(silent);
        for (size_t i = 0; i < 5; ++i) {
            const size_t before = m_server.GetFrames(i).size();
            ASSERT_TRUE(m_terminals[i].Send(cmswire::Frame(1, 0, {})));
            ASSERT_TRUE(m_server.WaitForFrame(i, 1, kWaitMs, nullptr, before)) << "session " << i;
        }
        m_server.SetSilent(false);
        std::vector<PeerFrame> got[5];
        ASSERT_TRUE(Settle(&got));
        for (size_t i = 0; i < 5; ++i) {
            if (i < 3 && !silent) {
                ASSERT_EQ(got[i].size(), 1u) << "session " << i;
                EXPECT_EQ(got[i][0].cmd, 1u);
                EXPECT_EQ(got[i][0].peer, 0u);
                EXPECT_TRUE(got[i][0].payload.empty());
            } else {
                EXPECT_TRUE(got[i].empty()) << "session " << i << " got " << got[i].size() << " frames";
            }
        }
    }
}

// Presence goes to logged-in terminals only: the newcomer learns who is online already, the
// others learn of it, and all learn when its link ends.
TEST(StageServerPresence, AnnouncesTerminalsOnlineAsTheyLogInAndOfflineWhenTheirLinkEnds) {
    FakeCmsServer server;
    ASSERT_TRUE(server.Start());
    auto record = [](uint32_t id) {
        cmswire::User u;
        u.terminalId = id;
        u.userId = id + 100000;
        u.account = "t" + std::to_string(id);
        return cmswire::UserFull(u);
    };
    for (uint32_t id : {9001u, 9002u}) {
        server.SetLoginReply("t" + std::to_string(id), id, Reply(id));
        server.SetPresenceRecord("t" + std::to_string(id), record(id));
    }
    RawTerminal a, stranger, b;
    ASSERT_TRUE(a.Connect(server.GetPort(), "t9001"));
    ASSERT_TRUE(server.WaitForLoginPacket(0, kWaitMs));
    ASSERT_TRUE(stranger.Connect(server.GetPort(), "unscripted"));
    ASSERT_TRUE(server.WaitForLoginPacket(1, kWaitMs));
    ASSERT_TRUE(b.Connect(server.GetPort(), "t9002"));
    ASSERT_TRUE(server.WaitForLoginPacket(2, kWaitMs));
    b.Close();
    ASSERT_TRUE(server.WaitForClosed(2, kWaitMs));

    std::vector<PeerFrame> toA, toStranger;
    ASSERT_TRUE(server.SendFrame(0, kMarker, 0, {}));
    ASSERT_TRUE(server.SendFrame(1, kMarker, 0, {}));
    ASSERT_TRUE(a.ReadToMarker(&toA));
    ASSERT_TRUE(stranger.ReadToMarker(&toStranger));
    ASSERT_EQ(toA.size(), 3u);
    EXPECT_EQ(toA[0].cmd, kLoginOk);
    EXPECT_EQ(toA[1].cmd, kOnline);
    EXPECT_EQ(toA[1].payload, record(9002));
    EXPECT_EQ(toA[2].cmd, kOffline);
    EXPECT_EQ(toA[2].payload, (std::vector<uint8_t>{0x2A, 0x23, 0, 0})) << "9002, little-endian";
    EXPECT_TRUE(toStranger.empty());
}

TEST(StageServerPresence, NewcomerLearnsWhoIsOnlineAfterItsScriptedFrames) {
    FakeCmsServer server;
    ASSERT_TRUE(server.Start());
    for (uint32_t id : {9001u, 9002u}) {
        const std::string account = "t" + std::to_string(id);
        server.SetLoginReply(account, id, Reply(id));
        cmswire::User u;
        u.terminalId = id;
        server.SetPresenceRecord(account, cmswire::UserFull(u));
    }
    server.AddFrameAfterLogin("t9002", 82004, 0, {});
    RawTerminal a, b;
    ASSERT_TRUE(a.Connect(server.GetPort(), "t9001"));
    ASSERT_TRUE(server.WaitForLoginPacket(0, kWaitMs));
    ASSERT_TRUE(b.Connect(server.GetPort(), "t9002"));
    ASSERT_TRUE(server.WaitForLoginPacket(1, kWaitMs));
    std::vector<PeerFrame> toB;
    ASSERT_TRUE(server.SendFrame(1, kMarker, 0, {}));
    ASSERT_TRUE(b.ReadToMarker(&toB));
    ASSERT_EQ(toB.size(), 3u);
    EXPECT_EQ(toB[0].cmd, kLoginOk);
    EXPECT_EQ(toB[1].cmd, 82004u) << "the user list ends before anyone is announced";
    EXPECT_EQ(toB[2].cmd, kOnline);
    EXPECT_EQ(cmswire::Get32(toB[2].payload.data()), 9001u);
}

}  // namespace
