// The request builders, byte for byte as the fake server receives them.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cms/CmsLinkFixture.h"

namespace {

// One row of the table: a call on the session, then the command, peer and payload bytes that the
// server must receive for it.
struct RequestCase {
    const char* what;
    // A function rather than fixed arguments, so that a row can make several calls in turn, as the
    // last one does.
    std::function<void(CCMSSessionMgr&)> send;
    uint32_t cmd;
    uint32_t peer;
    std::vector<uint8_t> payload;
};

class RequestBuilder : public CmsLinkFixture, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestBuilder, SendsExactBytes) {
    const RequestCase& c = GetParam();
    tag_CMS_LINK_TIMING t = ShortTiming();
    // Puts the keep-alive at 100 s, far beyond the 5 s wait below, so that none is sent while the
    // request is awaited.
    t.dwKeepAliveMs = 100000;
    LogIn(t);
    c.send(*m_session);
    FakeCmsServer::Frame f;
    ASSERT_TRUE(m_server.WaitForFrame(0, c.cmd, 5000, &f)) << c.what;
    EXPECT_EQ(f.magic, 0x646101BBu);
    EXPECT_EQ(f.peer, c.peer);
    EXPECT_EQ(f.payload, c.payload) << c.what;
}

// Counts up from 0 and wraps after 255, so lost or reordered bytes would show in the comparison.
std::vector<uint8_t> Extra(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
    return v;
}

// Takes the first vector by value and appends to that copy; the table needs it to join a fixed
// header with generated bytes.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// CaseName turns each description into a test name, so the descriptions must still differ once
// their punctuation has become '_'.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestBuilder,
    ::testing::Values(
        RequestCase{"80018", [](CCMSSessionMgr& s) { s.SendCommand80018(); }, 80018, 0, {}},
        RequestCase{"open channel",
                    [](CCMSSessionMgr& s) { s.RequestOpenChannel(0x11223344, 1, 0xAA); }, 80014, 0,
                    {0x01, 0x44, 0x33, 0x22, 0x11, 0xAA}},
        RequestCase{"channel closed",
                    [](CCMSSessionMgr& s) {
                        // Each id has its own leading digit, which makes a swapped argument
                        // visible. The fourth argument appears twice, as the frame's peer and as
                        // the second word of the payload, and two zero bytes fill it up to 16.
                        s.NotifyChannelClosed(0xA0A1A2A3, 0xC0C1C2C3, 2, 0xD0D1D2D3, 5);
                    },
                    80017, 0xD0D1D2D3,
                    {0xA3, 0xA2, 0xA1, 0xA0, 0xD3, 0xD2, 0xD1, 0xD0, 0xC3, 0xC2, 0xC1, 0xC0, 5, 2,
                     0, 0}},
        RequestCase{"device url",
                    [](CCMSSessionMgr& s) { s.RequestDeviceUrl(0x0B0B0B0B, 3, 0x01020304, 0xA, 0xC); },
                    80031, 0,
                    {3, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xA, 0x0B, 0x0B, 0x0B, 0x0B, 0xC}},
        RequestCase{"device url ex",
                    [](CCMSSessionMgr& s) {
                        // The first 14 bytes match those of the plain request above. The added
                        // values follow, with the 16-bit ones lowest byte first: 0x0405 becomes 05
                        // 04.
                        s.RequestDeviceUrlEx(0x0B0B0B0B, 3, 0x01020304, 0xA, 0xC, 1, 2, 3, 0x0405,
                                             0x0607, 8, 9, 0x0A0B, 0xC);
                    },
                    80032, 0,
                    {3, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xA, 0x0B, 0x0B, 0x0B, 0x0B, 0xC, 1, 2, 3,
                     0x05, 0x04, 0x07, 0x06, 8, 9, 0x0B, 0x0A, 0xC}},
        RequestCase{"81007", [](CCMSSessionMgr& s) { s.SendCommand81007(0xDEADBEEF); }, 81007, 0,
                    {0xEF, 0xBE, 0xAD, 0xDE}},
        RequestCase{"80044", [](CCMSSessionMgr& s) { s.SendCommand80044(258); }, 80044, 0,
                    {2, 1, 0, 0}},
        RequestCase{"node children with 255 extra bytes",
                    [](CCMSSessionMgr& s) {
                        // 255 is the longest extra part accepted; the last row shows that 256 is
                        // refused.
                        const auto e = Extra(255);
                        s.RequestNodeChildren(0x01020304, 1, e.data(), 255);
                    },
                    80045, 0, Concat({1, 0x04, 0x03, 0x02, 0x01}, Extra(255))},
        RequestCase{"group request without extra bytes",
                    [](CCMSSessionMgr& s) { s.RequestGroup(77, nullptr, 0); }, 82001, 0,
                    {77, 0, 0, 0}},
        RequestCase{"group request: 256 extra bytes send nothing, the next request arrives",
                    [](CCMSSessionMgr& s) {
                        // Calls with 300 and 256 extra bytes must be dropped whole, not cut short.
                        // The group request that arrives is therefore the one with id 4 and its
                        // three bytes; a frame for id 1 or 2 would not match.
                        const auto e = Extra(300);
                        s.RequestGroup(1, e.data(), 300);
                        s.RequestGroup(2, e.data(), 256);
                        s.RequestNodeChildren(3, 0, e.data(), 256);
                        s.RequestGroup(4, e.data(), 3);
                    },
                    82001, 0, {4, 0, 0, 0, 0, 1, 2}}),
    [](const ::testing::TestParamInfo<RequestCase>& i) { return CaseName(i.param.what); });

using CmsRequests = CmsLinkFixture;

TEST_F(CmsRequests, BuildersSendNothingWhileNotLoggedIn) {
    // No login answer is scripted for this account: the link stays in "connecting".
    m_session->SetTiming(ShortTiming());
    ASSERT_TRUE(m_session->Init());
    m_session->SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), "nobody", "pw", 0, 0);
    ASSERT_TRUE(m_session->StartSession());
    // Waiting for the login packet proves that the connection is up. The silence checked below
    // then comes from the login state and not from an unconnected socket.
    ASSERT_TRUE(m_server.WaitForLoginPacket(0, 5000));
    m_session->SendCommand80018();
    m_session->RequestOpenChannel(1, 0, 0);
    m_session->SendPacket(0, 80071, "x", 1);
    // Leaves 300 ms for a wrongly sent frame to reach the server before the list is checked.
    m_session->PumpFor(300);
    EXPECT_TRUE(m_server.GetFrames(0).empty());
}

}  // namespace
