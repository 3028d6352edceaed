/*
 * Runs ZRSocksProxy against a scripted SOCKS5 server on loopback and compares both the result and
 * the bytes the client sent. FakeProxy plays its steps on a connection thread and records each
 * request; the test closes its socket and then calls Received, which waits for that thread to
 * finish. The remaining tests cover when no connection may be made, who owns the socket, and the
 * length limits of the settings.
 */
#include "framework/net/ZRSocksProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "NetTestUtil.h"
#include "framework/net/ZRTcpSocket.h"
#include "framework/net/ZRUdpSocket.h"
#include "peers/PeerConnectionServer.h"

using namespace nettest;
typedef std::vector<uint8_t> Bytes;

namespace {

// One exchange of the fake proxy: read exactly `expect.size()` bytes, then send `reply`.
struct Step {
    Bytes expect;
    // When empty nothing is sent, and the script moves straight on.
    Bytes reply;
};

// A SOCKS5 proxy that follows a script on its first connection and records what it was
// sent. Later connections are held unanswered.
class FakeProxy {
public:
    explicit FakeProxy(std::vector<Step> script) : m_script(std::move(script)) {
        EXPECT_TRUE(m_server.Start("127.0.0.1", 0, 4, [this](int fd) {
            std::function<void()> serve;
            // exchange returns the old value, so just one connection gets a serve function even if
            // two arrive together; the others return an empty one.
            if (!m_bTaken.exchange(true)) serve = [this, fd] { Serve(fd); };
            return serve;
        }));
    }
    ~FakeProxy() { m_server.Stop(); }
    uint16_t port() const { return m_server.GetPort(); }
    // What the client sent at each step, once the script has ended and the client closed
    // (or after 10 s).
    std::vector<Bytes> Received() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // On a time-out the steps recorded so far are returned, and the caller's size check
        // reports the shortfall.
        m_cond.wait_for(lock, std::chrono::seconds(10), [this] { return m_bDone; });
        return m_received;
    }

private:
    // Connection thread.
    void Serve(int c) {
        for (const Step& s : m_script) {
            Bytes got(s.expect.size());
            // A request that is too short or late ends the script unrecorded, so the number of
            // recorded steps shows how far the client got.
            if (!got.empty() && !ReadAll(c, got.data(), got.size(), 3000)) break;
            {
                // Held for the push alone, so that a slow write to the client doesn't block
                // Received.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.push_back(got);
            }
            if (!s.reply.empty()) WriteAll(c, s.reply.data(), s.reply.size());
        }
        // Ends its side, then waits for the client to close.
        shutdown(c, SHUT_WR);
        char b;
        pollfd p{c, POLLIN, 0};
        // Returns on the client's close or after 3 s; what is read doesn't matter.
        if (poll(&p, 1, 3000) > 0) (void)recv(c, &b, 1, 0);
        m_server.CloseConnection(c);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set after the connection is closed, so Received normally returns only once the exchange
        // is over.
        m_bDone = true;
        m_cond.notify_all();
    }
    const std::vector<Step> m_script;
    std::atomic<bool> m_bTaken{false};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    std::vector<Bytes> m_received;
    bool m_bDone = false;
    // Last: stopped first, before the members its serve function uses.
    PeerConnectionServer m_server;
};

// Opens the settings to the tests, which fill in the UDP fields directly.
class TestProxy : public ZRSocksProxy {
public:
    tag_SOCKS_PROXY_SETTINGS& Settings() { return m_ProxySettings; }
};

// Version 5, then the number of methods offered, then the methods: 0x00 is no authentication, 0x02
// user name and password.
const Bytes kGreetNone = {0x05, 0x01, 0x00};
const Bytes kGreetAuth = {0x05, 0x02, 0x00, 0x02};
// CONNECT to 10.1.2.3:8080 (0x1F90), address and port in network order.
const Bytes kConnect = {0x05, 0x01, 0x00, 0x01, 10, 1, 2, 3, 0x1F, 0x90};
const Bytes kOkReply = {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 1, 0x04, 0x00};

// Each text follows a one-byte length, so neither may exceed 255 characters. "alice" and "pw" give
// 01 05 alice 02 pw, 10 bytes.
Bytes AuthBlock(const std::string& user, const std::string& pass) {
    Bytes b{0x01, static_cast<uint8_t>(user.size())};
    b.insert(b.end(), user.begin(), user.end());
    b.push_back(static_cast<uint8_t>(pass.size()));
    b.insert(b.end(), pass.begin(), pass.end());
    return b;
}

// A null user means SetProxyAuth is not called at all, unlike an empty password, which is passed
// on.
struct SocksCase {
    const char* name;
    const char* user;
    const char* pass;
    std::vector<Step> script;
    bool ok;
};

TEST(ZRSocksProxy, Socks5ConnectExchanges) {
    // A failing script ends with the reply that should make the client give up. In
    // ShortMethodReply the proxy's shutdown follows the single byte, so the client meets the end
    // of the stream instead of waiting for the second.
    const SocksCase cases[] = {
        {"NoAuth", nullptr, nullptr, {{kGreetNone, {0x05, 0x00}}, {kConnect, kOkReply}}, true},
        {"UserPasswordThenConnect", "alice", "pw",
         {{kGreetAuth, {0x05, 0x02}}, {AuthBlock("alice", "pw"), {0x01, 0x00}}, {kConnect, kOkReply}},
         true},
        {"AuthWithoutPasswordIsNotOffered", "alice", "",
         {{kGreetNone, {0x05, 0x00}}, {kConnect, kOkReply}}, true},
        {"AuthRefused", "alice", "pw",
         {{kGreetAuth, {0x05, 0x02}}, {AuthBlock("alice", "pw"), {0x01, 0x01}}}, false},
        {"WrongVersionByte", nullptr, nullptr, {{kGreetNone, {0x04, 0x00}}}, false},
        {"NoAcceptableMethod", nullptr, nullptr, {{kGreetNone, {0x05, 0xFF}}}, false},
        {"ShortMethodReply", nullptr, nullptr, {{kGreetNone, {0x05}}}, false},
        {"ConnectRefused", nullptr, nullptr,
         {{kGreetNone, {0x05, 0x00}}, {kConnect, {0x05, 0x05, 0x00, 0x01, 0, 0, 0, 0, 0, 0}}}, false},
        {"ReplyNotIPv4", nullptr, nullptr,
         {{kGreetNone, {0x05, 0x00}}, {kConnect, {0x05, 0x00, 0x00, 0x03, 0, 0, 0, 0, 0, 0}}}, false},
        {"ReplyWrongVersion", nullptr, nullptr,
         {{kGreetNone, {0x05, 0x00}}, {kConnect, {0x04, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0}}}, false},
        {"ProxyClosesAfterGreeting", nullptr, nullptr, {{kGreetNone, {}}}, false},
    };
    for (const SocksCase& c : cases) {
        // A new proxy for each case, since a FakeProxy answers just its first connection.
        FakeProxy proxy(c.script);
        TestProxy p;
        ZRTcpSocket sock;
        ASSERT_TRUE(p.SetProxyServer(SOCKS_PROXY_SOCKS5, "127.0.0.1", proxy.port()));
        if (c.user != nullptr) {
            ASSERT_TRUE(p.SetProxyAuth(1, c.user, c.pass));
        }
        p.SetProxySocket(&sock);
        EXPECT_EQ(p.ConnectProxy("10.1.2.3", 8080, 2), c.ok) << c.name;
        // Success or failure, the connected socket stays with its owner, who closes it.
        EXPECT_GE(sock.GetHandle(), 0) << c.name;
        // Closed before Received is called: the proxy thread waits for this close, and would
        // otherwise sit out its 3 s.
        sock.Close();
        const std::vector<Bytes> got = proxy.Received();
        // Must hold before the loop, which uses the same index for both lists.
        ASSERT_EQ(got.size(), c.script.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i], c.script[i].expect) << c.name << " step " << i;
        }
    }
}

TEST(ZRSocksProxy, UdpAssociateAnnouncesTheLocalPortAndStoresTheRelay) {
    const Bytes request = {0x05, 0x03, 0x00, 0x01, 0, 0, 0, 0, 0x30, 0x39};  // port 12345
    const Bytes reply = {0x05, 0x00, 0x00, 0x01, 127, 0, 0, 9, 0x10, 0xE1};   // 127.0.0.9:4321
    FakeProxy proxy({{kGreetNone, {0x05, 0x00}}, {request, reply}});
    TestProxy p;
    ZRTcpSocket sock;
    ZRUdpSocket udp;
    ASSERT_TRUE(udp.Open(0));
    ASSERT_TRUE(p.SetProxyServer(SOCKS_PROXY_SOCKS5, "127.0.0.1", proxy.port()));
    p.Settings().tcpSocket = &sock;
    p.Settings().udpSocket = &udp;
    p.Settings().localUdpPort = 12345;
    // Not set by this test; in this mode the client sends command 3 with a zero address, and the
    // target given to ConnectProxy doesn't appear in the request.
    EXPECT_EQ(p.Settings().udpMode, 1);
    EXPECT_TRUE(p.ConnectProxy("10.1.2.3", 8080, 2));
    EXPECT_EQ(p.GetProxySettings().relayPort, 4321);
    EXPECT_STREQ(p.GetProxySettings().relayAddr, "127.0.0.9");
    sock.Close();
    EXPECT_EQ(proxy.Received().size(), 2u);
}

TEST(ZRSocksProxy, DefaultSettingsNeverTouchTheNetwork) {
    TestProxy p;
    ZRTcpSocket sock;
    p.SetProxySocket(&sock);
    // Counted once the socket object exists, so that only descriptors left by ConnectProxy would
    // show.
    const int before = CountOpenFds();
    EXPECT_FALSE(p.ConnectProxy("127.0.0.1", 1, 1));
    EXPECT_EQ(sock.GetHandle(), -1);
    EXPECT_EQ(CountOpenFds(), before);
    // Any type but 3 is not acted on; a type 3 without a socket fails too.
    ASSERT_TRUE(p.SetProxyServer(1, "127.0.0.1", 1080));
    EXPECT_FALSE(p.ConnectProxy("127.0.0.1", 1, 1));
    TestProxy q;
    ASSERT_TRUE(q.SetProxyServer(SOCKS_PROXY_SOCKS5, "127.0.0.1", 1080));
    EXPECT_FALSE(q.ConnectProxy("127.0.0.1", 1, 1));
}

TEST(ZRSocksProxy, ASocketTheCallerAlreadyHoldsIsNeitherClosedNorReplaced) {
    Listener other;
    Listener proxy;
    ASSERT_TRUE(other.ok && proxy.ok);
    ZRTcpSocket sock;
    ASSERT_TRUE(sock.Connect("127.0.0.1", other.port, 2));
    const int peer = other.Accept();
    ASSERT_GE(peer, 0);
    const int held = sock.GetHandle();
    TestProxy p;
    ASSERT_TRUE(p.SetProxyServer(SOCKS_PROXY_SOCKS5, "127.0.0.1", proxy.port));
    p.SetProxySocket(&sock);
    EXPECT_FALSE(p.ConnectProxy("10.1.2.3", 8080, 1));
    EXPECT_EQ(proxy.Accept(100), -1);  // the proxy was never dialled
    // The caller's connection still works.
    EXPECT_EQ(sock.GetHandle(), held);
    // An equal descriptor number is not proof enough, as a closed number can be reused; bytes
    // arriving at the original peer show it is the same connection.
    EXPECT_EQ(sock.SendAll("ok", 2), 2u);
    char got[2] = {};
    EXPECT_TRUE(ReadAll(peer, got, 2));
    EXPECT_EQ(memcmp(got, "ok", 2), 0);
    close(peer);
}

TEST(ZRSocksProxy, SettingsThatDoNotFitAreRefusedNotCut) {
    TestProxy p;
    ASSERT_TRUE(p.SetProxyServer(SOCKS_PROXY_SOCKS5, "255.255.255.255", 1080));  // 15 characters
    // One character more than the longest that fits. The port differs too, to show that a refused
    // call changes neither field.
    EXPECT_FALSE(p.SetProxyServer(SOCKS_PROXY_SOCKS5, "1255.255.255.255", 1081));
    EXPECT_STREQ(p.GetProxySettings().host, "255.255.255.255");
    EXPECT_EQ(p.GetProxySettings().port, 1080);
    const std::string user254(254, 'u');
    const std::string user255(255, 'u');
    ASSERT_TRUE(p.SetProxyAuth(1, user254.c_str(), "123456789"));
    // In this call and the next only one of the two values is too long (255 against 254, 10
    // against 9), yet the other must not be stored either.
    EXPECT_FALSE(p.SetProxyAuth(1, user255.c_str(), "pw"));
    EXPECT_FALSE(p.SetProxyAuth(1, "bob", "1234567890"));
    EXPECT_EQ(std::string(p.GetProxySettings().user), user254);
    EXPECT_STREQ(p.GetProxySettings().password, "123456789");
}

}  // namespace
