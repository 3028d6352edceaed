// The link against a fake management server on loopback: connect outcomes, the login packet,
// keep-alive, broken frames, the silence limit, stopping in every state, refusals and the
// directory lists that follow a login.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cms/CmsLinkFixture.h"
#include "framework/net/ZRUdpSocket.h"
#include "framework/runtime/MD5.h"

namespace {

// A loopback port that refuses connects for as long as the object lives: a socket bound to
// it that never listens. A port merely closed again could be taken meanwhile by a listener of
// another test running beside this one, and the next connect would reach that listener.
class ClosedPort {
public:
    // The zeroed address asks bind for port 0, so the kernel picks a free port, and getsockname
    // reads the choice back. The steps are chained: if one fails, m_port stays 0, which is why the
    // tests assert on Port() before using it.
    ClosedPort() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            m_port = ntohs(a.sin_port);
        }
    }
    // Closing the descriptor gives the port back to the system, so the object has to outlive each
    // session that is meant to be refused by it.
    ~ClosedPort() {
        if (m_fd >= 0) close(m_fd);
    }
    // A copy would own the same descriptor, and the second destructor would close a number that
    // may already belong to another socket.
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// One row of the connect table: which host and port are put in the login form, and what the
// session must report for them.
struct ConnectCase {
    const char* what;
    int hostKind;  // 0 empty host, 1 loopback
    int portKind;  // 0 port 0, 1 closed port, 2 silent host
    LPARAM code;
    bool attempts;  // whether a connect attempt (1, 1) is announced
};

class ConnectOutcome : public ::testing::TestWithParam<ConnectCase> {};

// The row is checked through two consecutive error codes: the first shows the outcome is
// classified, the second that the session tries again by itself, since the test calls StartSession
// once.
TEST_P(ConnectOutcome, IsReportedAndRetried) {
    const ConnectCase& c = GetParam();
    SilentTcpHost silent;
    ClosedPort closed;
    uint16_t port = 0;
    if (c.portKind == 1) {
        ASSERT_NE(closed.Port(), 0);
        port = closed.Port();
    } else if (c.portKind == 2) {
        ASSERT_TRUE(silent.Start());
        port = silent.GetPort();
    }
    CmsTestSession s;
    s.SetTiming(ShortTiming());
    ASSERT_TRUE(s.Init());
    s.SetLoginInfo(9, c.hostKind ? "127.0.0.1" : "", port, "operator", "pw", 0, 0);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(s.StartSession());
    // The slowest row is the silent host: two connect limits of 1000 ms with a 200 ms pause
    // between them make about 2.2 s, well inside the 8 s bound.
    ASSERT_TRUE(s.PumpUntil([&] { return s.ErrorCodes().size() >= 2; }, 8000));
    const DWORD elapsed = TickElapsed(start, GetTickCount());
    EXPECT_EQ(s.ErrorCodes()[0], c.code);
    EXPECT_EQ(s.ErrorCodes()[1], c.code) << "the attempt is repeated after the pause";
    // Compares two booleans, so the check works both ways: rows with a missing host or port must
    // show no connecting notice at all, the others at least one.
    EXPECT_EQ(s.CountNotice(CMS_NOTIFY_STATE, CMS_STATE_CONNECTING) >= 1, c.attempts);
    if (c.portKind == 1) {
        EXPECT_LT(elapsed, 3000u) << "a refused loopback connect fails at once";
    }
    if (c.portKind == 2) {
        EXPECT_GE(elapsed, 2000u) << "two attempts of the 1 s limit";
    }
    s.StopSession();
}

// Each of the first two rows leaves out one thing: the empty host comes with a usable port number,
// and port 0 with a good host, so the code can be put down to the missing part alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectOutcome,
    ::testing::Values(ConnectCase{"empty host", 0, 1, CMS_CONNECT_NO_HOST, false},
                      ConnectCase{"port 0", 1, 0, CMS_CONNECT_NO_PORT, false},
                      ConnectCase{"closed port", 1, 1, CMS_CONNECT_REFUSED, true},
                      ConnectCase{"silent host", 1, 2, CMS_CONNECT_TIMEOUT, true}),
    [](const ::testing::TestParamInfo<ConnectCase>& i) { return CaseName(i.param.what); });

using CmsLink = CmsLinkFixture;

// The packet is checked field by field: version at 0, local address at 4, two 16-bit values at 8
// and 10, account at 12 (20 bytes), password at 32 (16 bytes) and a 32-bit value at 48. That adds
// up to 4 + 4 + 4 + 20 + 16 + 4 = 52 bytes.
TEST_F(CmsLink, LoginPacketIsByteExact) {
    // The longest account that fits: 19 characters fill bytes 12 to 30 and leave byte 31 for the
    // terminator.
    const std::string account = "abcdefghijklmnopqrs";  // 19 characters
    // The short digest is 16 characters, exactly the width of the password field, so on the wire
    // the password has no terminator and must be compared by length.
    const std::string password = MD5ShortHex("secret");
    ASSERT_EQ(password.size(), 16u);
    m_session->SetTiming(ShortTiming());
    ASSERT_TRUE(m_session->Init());
    m_session->SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), account.c_str(),
                            password.c_str(), 0, 0);
    ASSERT_TRUE(m_session->StartSession());
    ASSERT_TRUE(m_server.WaitForLoginPacket(0, 5000));
    const std::vector<uint8_t> p = m_server.GetLoginPacket(0);
    ASSERT_EQ(p.size(), 52u);
    const uint8_t version[4] = {1, 0, 0, 0};
    EXPECT_EQ(memcmp(p.data(), version, 4), 0);
    // The expected address depends on the machine running the test, so it is taken from a socket
    // of the framework instead of being written down here.
    ZRUdpSocket probe;
    ASSERT_TRUE(probe.Open(0));
    const uint32_t local = probe.GetLocalIP();
    EXPECT_EQ(cmswire::Get32(p.data() + 4), local) << "host-order local IPv4, last octet first";
    if (local != 0) {
        EXPECT_NE(p[7], 127) << "not a loopback address";
    }
    // The OR of the four bytes is 0 only if each of them is 0, matching the two zero arguments at
    // the end of SetLoginInfo.
    EXPECT_EQ(p[8] | p[9] | p[10] | p[11], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 12), 19), account);
    EXPECT_EQ(p[31], 0) << "the account keeps its terminator";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 32), 16), password);
    EXPECT_EQ(p[48], 9);
    EXPECT_EQ(p[49] | p[50] | p[51], 0);
}

// Both strings are longer than their fields: 25 characters are cut to 19 plus a terminator, 20 are
// cut to 16 without one. The fields behind them carry known values, so a copy that ran over would
// show up there.
TEST_F(CmsLink, OverlongAccountAndPasswordStayInTheirFields) {
    m_session->SetTiming(ShortTiming());
    ASSERT_TRUE(m_session->Init());
    m_session->SetLoginInfo(7, "127.0.0.1", m_server.GetPort(), std::string(25, 'A').c_str(),
                            std::string(20, 'p').c_str(), 0x1234, 0x5678);
    ASSERT_TRUE(m_session->StartSession());
    ASSERT_TRUE(m_server.WaitForLoginPacket(0, 5000));
    const std::vector<uint8_t> p = m_server.GetLoginPacket(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 12), 19), std::string(19, 'A'));
    EXPECT_EQ(p[31], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 32), 16), std::string(16, 'p'));
    // The last two arguments are stored low byte first: 0x1234 becomes 34 12 and 0x5678 becomes 78
    // 56.
    EXPECT_EQ(p[8], 0x34);
    EXPECT_EQ(p[9], 0x12);
    EXPECT_EQ(p[10], 0x78);
    EXPECT_EQ(p[11], 0x56);
    // This byte directly follows the password, so an overrun of the four surplus characters would
    // put a 'p' here instead of 7.
    EXPECT_EQ(p[48], 7);
    EXPECT_EQ(p[49] | p[50] | p[51], 0);
}

TEST_F(CmsLink, NothingIsSentBeforeTheLoginReply) {
    m_session->SetTiming(ShortTiming());
    ASSERT_TRUE(m_session->Init());
    // No reply is registered for this account, so the session stays between its login packet and
    // the answer until the test sends the reply by hand.
    m_session->SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), "late", "pw", 0, 0);
    ASSERT_TRUE(m_session->StartSession());
    ASSERT_TRUE(m_server.WaitForLoginPacket(0, 5000));
    m_session->PumpFor(100);
    EXPECT_EQ(m_session->GetState(), CMS_STATE_CONNECTING);
    // These two requests are made too early and must be discarded, not held back for later. The
    // argument 5 marks the first one, so that it can be told from the 6 sent after the login.
    m_session->SendCommand80044(5);
    m_session->RequestGroup(3, nullptr, 0);
    m_session->PumpFor(500);  // longer than the keep-alive time
    EXPECT_TRUE(m_server.GetFrames(0).empty());

    ASSERT_TRUE(m_server.SendFrame(0, 80005, 0, cmswire::BuildLoginReply(TestReply(1, 2))));
    ASSERT_TRUE(m_session->PumpUntil([&] { return m_session->IsLoggedIn(); }, 5000));
    // The same command goes out again, now logged in. The stream keeps its order, so a held-back
    // request with 5 would arrive ahead of this one and be the frame that WaitForFrame finds.
    m_session->SendCommand80044(6);
    FakeCmsServer::Frame f;
    ASSERT_TRUE(m_server.WaitForFrame(0, 80044, 5000, &f));
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{6, 0, 0, 0}));
    for (const auto& frame : m_server.GetFrames(0)) {
        EXPECT_NE(frame.cmd, 82001u) << "the dropped request never left";
        if (frame.cmd == 80044) {
            EXPECT_EQ(frame.payload[0], 6) << "the dropped request never left";
        }
    }
}

// After the login the test sends nothing, so the 200 ms keep-alive time runs out and the session
// sends command 1, a bare 16-byte header with peer 0.
TEST_F(CmsLink, KeepAliveAfterIdle) {
    LogIn(ShortTiming());
    FakeCmsServer::Frame f;
    ASSERT_TRUE(m_server.WaitForFrame(0, 1, 5000, &f));
    EXPECT_EQ(f.magic, 0x646101BBu);
    EXPECT_EQ(f.peer, 0u);
    EXPECT_TRUE(f.payload.empty());
    // A keep-alive from the server only refreshes the link: nothing reaches the dispatcher.
    ASSERT_TRUE(m_server.SendFrame(0, 1, 0, {}));
    m_session->PumpFor(100);
    EXPECT_TRUE(m_session->ErrorCodes().empty());
}

struct BrokenCase {
    const char* what;
    std::vector<uint8_t> bytes;
};

class BrokenFrame : public CmsLinkFixture, public ::testing::WithParamInterface<BrokenCase> {};

// The bytes go in raw behind a completed login. The session has to report the loss once, leave the
// logged-in state and log in again over a second connection; the final count shows that the
// reconnect adds no further code.
TEST_P(BrokenFrame, DropsTheLinkWith18AndReconnects) {
    LogIn(ShortTiming());
    ASSERT_TRUE(m_server.SendRaw(0, GetParam().bytes));
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->ErrorCodes().empty(); }, 5000));
    EXPECT_EQ(m_session->ErrorCodes(), std::vector<LPARAM>{CMS_CONNECT_LINK_LOST});
    EXPECT_FALSE(m_session->IsLoggedIn());
    ASSERT_TRUE(m_server.WaitForSessions(2, 5000)) << "a new connection follows the pause";
    ASSERT_TRUE(m_session->PumpUntil([&] { return m_session->IsLoggedIn(); }, 5000));
    EXPECT_EQ(m_session->ErrorCodes().size(), 1u);
}

// Builds the 16 header bytes with peer 0 and appends no payload, so the announced length can be
// any value, however large.
std::vector<uint8_t> Header(uint32_t magic, uint32_t cmd, uint32_t len) {
    cmswire::Buf b;
    b.U32(magic).U32(cmd).U32(0).U32(len);
    return b.b;
}

// 40960001 is one byte above the cap. 0xFFFFFFF0 plus the 16 header bytes is 0 in 32 bits, so a
// limit checked on the sum would let it through. The text is exactly 16 bytes long: it is read as
// one full header and fails on its magic, without the link waiting for more input.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenFrame,
    ::testing::Values(BrokenCase{"bad magic", Header(0x646101BC, 80009, 0)},
                      BrokenCase{"length over the cap", Header(0x646101BB, 80009, 40960001)},
                      BrokenCase{"length that wraps with the header", Header(0x646101BB, 80009, 0xFFFFFFF0)},
                      BrokenCase{"garbage text", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P',
                                                  '/', '1', '.', '1', '\r', '\n'}}),
    [](const ::testing::TestParamInfo<BrokenCase>& i) { return CaseName(i.param.what); });

TEST_F(CmsLink, BadMagicReconnectsAfterTheDefaultPause) {
    // Default timing in place of the short one, because the length of the built-in pause is what
    // is measured. Nothing pumps the session during the wait, so the reconnect must not depend on
    // the test's thread.
    LogIn(tag_CMS_LINK_TIMING{});
    const DWORD start = GetTickCount();
    ASSERT_TRUE(m_server.SendRaw(0, Header(0x11111111, 80009, 0)));
    ASSERT_TRUE(m_server.WaitForSessions(2, 10000));
    const DWORD elapsed = TickElapsed(start, GetTickCount());
    EXPECT_GE(elapsed, 2900u);
    EXPECT_LT(elapsed, 6000u);
}

TEST_F(CmsLink, PayloadAtTheCapIsNotABrokenLink) {
    LogIn(ShortTiming());
    // Announce a payload of exactly the cap and close: a short read, not an oversized one,
    // so the block of that size had to be allocated first.
    ASSERT_TRUE(m_server.SendRaw(0, Header(0x646101BB, 80029, 40960000)));
    // The header alone is no reason to drop the link: with a 60 s read wait, 300 ms without
    // payload must leave it up.
    m_session->PumpFor(300);
    EXPECT_TRUE(m_session->ErrorCodes().empty()) << "the link waits for the payload";
    m_server.CloseSession(0);
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->ErrorCodes().empty(); }, 5000));
    EXPECT_EQ(m_session->ErrorCodes()[0], CMS_CONNECT_LINK_LOST);
    // The frame was never completed, so nothing of it may have been passed on as an event.
    EXPECT_TRUE(m_session->events.empty());
}

TEST_F(CmsLink, SilenceDropsTheLinkWithExactlyOne18) {
    tag_CMS_LINK_TIMING t = ShortTiming();
    // The server sends nothing after its login reply, so 300 ms without input ends the link. The
    // session's own keep-alive is moved far out of the way, leaving the silence limit as the timer
    // under test.
    t.dwSilenceMs = 300;
    t.dwKeepAliveMs = 100000;
    LogIn(t);
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->ErrorCodes().empty(); }, 5000));
    ASSERT_TRUE(m_server.WaitForSessions(2, 5000));
    // Time for a duplicate code to show up. It has to stay below the 300 ms limit, because the
    // second link is silent as well and would soon add a code of its own.
    m_session->PumpFor(100);
    EXPECT_EQ(m_session->ErrorCodes(), std::vector<LPARAM>{CMS_CONNECT_LINK_LOST});
    EXPECT_TRUE(m_server.WaitForClosed(0, 2000)) << "the silent link was closed";
}

// The server stops reading until the terminal's send blocks in the middle of a frame, then
// resets: the send comes back short while the receive loop fails too. The loss is reported
// once, with one idle notice, and the link connects again.
TEST_F(CmsLink, ShortSendDropsTheLinkWithExactlyOne18) {
    LogIn(ShortTiming());
    m_server.StopReading(0);
    // Four payloads of 4 MiB each, 16 MiB in total, are meant to exceed what the socket buffers on
    // both sides take while nobody reads.
    const std::vector<uint8_t> big(4u << 20, 0x5A);
    for (int i = 0; i < 4; ++i) {
        m_session->SendPacket(7, 80071, big.data(), static_cast<DWORD>(big.size()));
    }
    m_session->PumpFor(300);  // the socket buffers fill and the send blocks
    EXPECT_TRUE(m_session->ErrorCodes().empty());
    // Taken while the send is stuck and before the reset, so that everything behind this index
    // belongs to the loss and what follows it.
    const size_t noticesBefore = m_session->notices.size();
    m_server.ResetSession(0);
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->ErrorCodes().empty(); }, 5000));
    ASSERT_TRUE(m_server.WaitForSessions(2, 5000)) << "a new connection follows the pause";
    ASSERT_TRUE(m_session->PumpUntil([&] { return m_session->IsLoggedIn(); }, 5000));
    m_session->PumpFor(100);
    EXPECT_EQ(m_session->ErrorCodes(), std::vector<LPARAM>{CMS_CONNECT_LINK_LOST});
    // From the reset on: the loss (idle and 18, once each), then the new attempt (its login
    // is the reply's, which posts no state of its own).
    std::vector<CmsTestSession::Notice> after(
        m_session->notices.begin() + static_cast<long>(noticesBefore), m_session->notices.end());
    ASSERT_GE(after.size(), 2u);
    // The error and the idle notice may come in either order, so only these two are sorted to
    // match the expected list. The connecting notice keeps its place, and comparing the whole
    // vector also catches an extra notice.
    std::sort(after.begin(), after.begin() + 2);
    const std::vector<CmsTestSession::Notice> expected = {
        {CMS_NOTIFY_ERROR, CMS_CONNECT_LINK_LOST}, {CMS_NOTIFY_STATE, CMS_STATE_IDLE},
        {CMS_NOTIFY_STATE, CMS_STATE_CONNECTING}};
    EXPECT_EQ(after, expected);
}

TEST_F(CmsLink, ReceiveMeterCountsWholeHeaders) {
    tag_CMS_LINK_TIMING t = ShortTiming();
    t.dwKeepAliveMs = 100000;
    LogIn(t);
    m_session->PumpFor(50);
    (void)g_SignalRecvBitrate.GetBitrate();
    const DWORD start = GetTickCount();
    // 999 keep-alives and one frame the dispatcher reports: 1000 headers, no payload.
    std::vector<uint8_t> burst;
    // The frame with command 80009 goes last on purpose: the stream is read in order, so once
    // serverReady is set the 999 keep-alives before it have been read too.
    for (int i = 0; i < 1000; ++i) {
        const auto f = cmswire::Frame(i < 999 ? 1 : 80009, 0, {});
        burst.insert(burst.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(m_server.SendRaw(0, burst));
    ASSERT_TRUE(m_session->PumpUntil([&] { return m_session->serverReady == 1; }, 5000));
    SleepMs(300);
    const double kbps = g_SignalRecvBitrate.GetBitrate();
    // Kilobits per second times milliseconds gives bits, and dividing by 8 gives bytes: 16000
    // bytes in 320 ms read as 400 kbps, and 400 * 320 / 8 is 16000 again. The tolerance covers the
    // small difference between the meter's interval and the one timed here.
    const double bytes = kbps * TickElapsed(start, GetTickCount()) / 8.0;
    EXPECT_NEAR(bytes, 16000.0, 1000.0) << "each header counts 16 bytes";
}

TEST_F(CmsLink, FramesKeepTheSilenceLimitAway) {
    tag_CMS_LINK_TIMING t = ShortTiming();
    t.dwSilenceMs = 400;
    LogIn(t);
    // Ten frames 100 ms apart span about 1 s, more than twice the 400 ms limit, while each gap
    // stays well below it. The link survives only if each frame restarts the count.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(m_server.SendFrame(0, 1, 0, {}));
        m_session->PumpFor(100);
    }
    EXPECT_TRUE(m_session->ErrorCodes().empty());
    EXPECT_TRUE(m_session->IsLoggedIn());
}

TEST_F(CmsLink, StopWhileConnectPendingIsPromptAndSilent) {
    SilentTcpHost silent;
    ASSERT_TRUE(silent.Start());
    tag_CMS_LINK_TIMING t = ShortTiming();
    // A connect limit of 10 s cannot run out during the test, so a quick return from StopSession
    // has to come from breaking off the pending connect.
    t.dwConnectMs = 10000;
    m_session->SetTiming(t);
    ASSERT_TRUE(m_session->Init());
    m_session->SetLoginInfo(9, "127.0.0.1", silent.GetPort(), "operator", "pw", 0, 0);
    ASSERT_TRUE(m_session->StartSession());
    ASSERT_TRUE(m_session->PumpUntil(
        [&] { return m_session->CountNotice(CMS_NOTIFY_STATE, CMS_STATE_CONNECTING) > 0; }, 5000));
    SleepMs(100);  // inside the connect wait
    const DWORD start = GetTickCount();
    m_session->StopSession();
    EXPECT_LT(TickElapsed(start, GetTickCount()), kStopBoundMs);
    // A code posted late by the aborted attempt would be delivered in this time. The notice list
    // cannot be empty below, since the connecting notice was already waited for.
    m_session->PumpFor(300);
    EXPECT_TRUE(m_session->ErrorCodes().empty()) << "no code for the aborted attempt";
    EXPECT_EQ(m_session->notices.back(), (CmsTestSession::Notice{CMS_NOTIFY_STATE, CMS_STATE_IDLE}));
}

// The read wait is 60 s here and the server is quiet, so StopSession can keep its bound only by
// waking the blocked read.
TEST_F(CmsLink, StopWhileReadBlockedIsPromptAndSilent) {
    LogIn(ShortTiming());
    m_session->PumpFor(100);
    const DWORD start = GetTickCount();
    m_session->StopSession();
    EXPECT_LT(TickElapsed(start, GetTickCount()), kStopBoundMs);
    m_session->PumpFor(300);
    EXPECT_TRUE(m_session->ErrorCodes().empty());
    EXPECT_EQ(m_session->GetState(), CMS_STATE_IDLE);
    EXPECT_TRUE(m_session->GetOnlineUsers().empty());
    EXPECT_TRUE(m_server.WaitForClosed(0, 2000));
    // Twice the 200 ms reconnect pause, so a retry that was still scheduled would have reached the
    // server by now.
    SleepMs(400);
    EXPECT_EQ(m_server.GetSessionCount(), 1u) << "a stopped session does not reconnect";
}

// A refusal is an answer from the server and not a failed link: it arrives once as a login failure
// with the server's number, leaves the error codes empty and ends in the idle state.
TEST_F(CmsLink, RefusalReachesTheLoginEventAndIsNotRetried) {
    m_server.SetLoginRefusal("operator", 4);
    m_session->SetTiming(ShortTiming());
    ASSERT_TRUE(m_session->Init());
    m_session->SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), "operator", "pw", 0, 0);
    ASSERT_TRUE(m_session->StartSession());
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->loginFailures.empty(); }, 5000));
    EXPECT_EQ(m_session->loginFailures, std::vector<int>{4});
    m_session->PumpFor(800);  // four reconnect pauses
    EXPECT_EQ(m_server.GetSessionCount(), 1u);
    EXPECT_TRUE(m_session->ErrorCodes().empty());
    EXPECT_EQ(m_session->GetState(), CMS_STATE_IDLE);
}

TEST_F(CmsLink, LoginReplyAndDirectoryListsArriveInOrder) {
    cmswire::LoginReply r = TestReply(501, 9001);
    // The name travels as UTF-8 and is held in GBK by the session: these six bytes become the four
    // bytes CD F5 CE E5 expected below. The user name further down goes the same way, from E8 B5
    // B5 to D5 D4.
    r.name = "\xE7\x8E\x8B\xE4\xBA\x94";  // 王五
    m_server.SetLoginReply("operator", 9001, cmswire::BuildLoginReply(r));
    cmswire::Buf groups;
    groups.U32(1).U32(1).U32(0).U32(2).Str("g1");
    m_server.AddFrameAfterLogin("operator", 82002, 0, groups.b);
    cmswire::User u;
    u.terminalId = 77;
    u.userId = 700;
    u.name = "\xE8\xB5\xB5";  // 赵
    m_server.AddFrameAfterLogin("operator", 80001, 0, cmswire::UserBrief(u));
    m_server.AddFrameAfterLogin("operator", 82004, 0, {});
    cmswire::Buf address;
    address.U32(0).U32(5).U8(1);
    m_server.AddFrameAfterLogin("operator", 80019, 0, address.b);

    m_session->SetTiming(ShortTiming());
    ASSERT_TRUE(m_session->Init());
    m_session->SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), "operator", "pw", 0, 0);
    ASSERT_TRUE(m_session->StartSession());
    // The address list is the last frame queued behind the login, so its arrival means that the
    // frames before it have been handled and can be checked without further waiting.
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->serverAddresses.empty(); }, 5000));
    EXPECT_TRUE(m_session->IsLoggedIn());
    EXPECT_STREQ(g_szUserName, "\xCD\xF5\xCE\xE5");
    EXPECT_EQ(m_session->GetUserGroups().size(), 1u);
    ASSERT_NE(m_session->FindUser(77), nullptr);
    EXPECT_STREQ(m_session->FindUser(77)->info.szName, "\xD5\xD4");
    // The server's user list held only terminal 77, so the session's own terminal must have been
    // entered from the login reply.
    EXPECT_NE(m_session->FindUser(9001), nullptr);
    EXPECT_EQ(m_session->events, std::vector<std::string>{"user-list-end"});
    EXPECT_EQ(m_session->serverAddresses[0][0], 0x7F000001u)
        << "address 0 names the management server as resolved for this link";
    char key[200];
    ASSERT_TRUE(m_session->GetLoginKey(key));
    EXPECT_EQ(std::string(key), "127.0.0.1_" + std::to_string(m_server.GetPort()) + "_operator");
}

TEST_F(CmsLink, NewLoginFormWhileRetryingIsReadWhole) {
    tag_CMS_LINK_TIMING t = ShortTiming();
    // With a 10 ms pause and connects that are refused at once, many attempts read the login form
    // while the loop below keeps rewriting it.
    t.dwReconnectMs = 10;
    m_session->SetTiming(t);
    ASSERT_TRUE(m_session->Init());
    const ClosedPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    const uint16_t closed = refusing.Port();
    m_session->SetLoginInfo(9, "127.0.0.1", closed, "operator", "pw", 0, 0);
    ASSERT_TRUE(m_session->StartSession());
    // The login form changes while the earlier session keeps retrying.
    for (int i = 0; i < 200; ++i) {
        // Host and account switch together between two pairs of different lengths, so attempts run
        // against a form that is constantly changing in size as well as content.
        m_session->SetLoginInfo(9, i % 2 ? "127.0.0.1" : "localhost", closed,
                                i % 2 ? "operator" : "someone-else", "pw", 0, 0);
        m_session->PumpFor(1);
    }
    m_server.SetLoginReply("operator", 9001, cmswire::BuildLoginReply(TestReply(501, 9001)));
    // StartSession is not called again: the retrying session has to pick up the new form at its
    // next attempt. The earlier attempts went to the refusing port, so this connection is the
    // server's session 0.
    m_session->SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), "operator", "pw", 0, 0);
    ASSERT_TRUE(m_session->PumpUntil([&] { return m_session->IsLoggedIn(); }, 5000));
    ASSERT_TRUE(m_server.WaitForLoginPacket(0, 1000));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_server.GetLoginPacket(0).data() + 12)),
              "operator");
}

TEST_F(CmsLink, ServerForwardsFramesBetweenTerminalsByPeer) {
    // Switched on before the two logins. The peer field changes meaning on the way: the sender
    // fills in the receiver's TerminalID, and the server hands the frame on with the sender's.
    m_server.SetForwarding(true);
    LogIn(ShortTiming(), "alice");
    CmsTestSession bob;
    m_server.SetLoginReply("bob", 9002, cmswire::BuildLoginReply(TestReply(502, 9002)));
    bob.SetTiming(ShortTiming());
    ASSERT_TRUE(bob.Init());
    bob.SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), "bob", "pw", 0, 0);
    ASSERT_TRUE(bob.StartSession());
    ASSERT_TRUE(bob.PumpUntil([&] { return bob.IsLoggedIn(); }, 5000));

    m_session->SendPacket(9002, 80071, "hello", 5);
    ASSERT_TRUE(bob.PumpUntil([&] { return !bob.chats.empty(); }, 5000));
    EXPECT_EQ(bob.chats[0].first, 9001u) << "the receiver sees the sender's TerminalID";
    EXPECT_EQ(bob.chats[0].second, (std::vector<BYTE>{'h', 'e', 'l', 'l', 'o'}));
    bob.SendPacket(9001, 80071, "hi", 2);
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->chats.empty(); }, 5000));
    EXPECT_EQ(m_session->chats[0].first, 9002u);
    m_session->SendPacket(0, 80071, "srv", 3);  // to the server itself: not forwarded
    // The payload is compared as well as the command, because the earlier "hello" is also an 80071
    // frame of session 0.
    const auto sawSrv = [&] {
        for (const auto& f : m_server.GetFrames(0)) {
            if (f.cmd == 80071 && f.payload == std::vector<uint8_t>{'s', 'r', 'v'}) return true;
        }
        return false;
    };
    // Bob is the one being pumped while the server's frames are polled, so a copy wrongly
    // forwarded to him would be delivered and push his chat count above the single "hello".
    ASSERT_TRUE(bob.PumpUntil(sawSrv, 5000));
    bob.PumpFor(100);
    EXPECT_EQ(bob.chats.size(), 1u);
    bob.Uninit();
}

}  // namespace
