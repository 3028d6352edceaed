/*
 * Checks a UDP socket wrapper against real loopback traffic and descriptor counts, and the choice
 * of a local IPv4 address against fixed route text. The socket tests open on port 0 and reach the
 * descriptor through GetHandle, so poll, recvfrom and getsockopt see what Open really set up. A
 * socket that is not open shows a handle of -1 and a local address of 0. PickLocalIPv4 gets its
 * routes and interfaces as arguments, so its cases do not depend on the machine that runs them.
 */
#include "framework/net/ZRUdpSocket.h"

#include <gtest/gtest.h>

#include "NetTestUtil.h"
#include "platform/LocalAddress.h"

using namespace nettest;

namespace {

TEST(ZRUdpSocket, OpenZeroReportsTheChosenPortAndDatagramsArrive) {
    ZRUdpSocket a;
    ZRUdpSocket b;
    ASSERT_TRUE(a.Open(0));
    ASSERT_TRUE(b.Open(0));
    EXPECT_NE(a.GetPort(), 0);
    EXPECT_NE(a.GetPort(), b.GetPort());
    // The reported port is the bound one: a datagram sent there arrives.
    EXPECT_EQ(b.SendTo("ping", 4, 0x7F000001, a.GetPort()), 4);
    // Waiting at most two seconds here keeps a lost datagram from blocking recvfrom for good.
    pollfd p{a.GetHandle(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char buf[8];
    sockaddr_in from{};
    socklen_t flen = sizeof(from);
    ASSERT_EQ(recvfrom(a.GetHandle(), buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &flen), 4);
    EXPECT_EQ(memcmp(buf, "ping", 4), 0);
    EXPECT_EQ(ntohs(from.sin_port), b.GetPort());
    int tos = 0;
    socklen_t tlen = sizeof(tos);
    getsockopt(a.GetHandle(), IPPROTO_IP, IP_TOS, &tos, &tlen);
    // The mask leaves out the two low bits, which belong to ECN.
    EXPECT_EQ(tos & 0xFC, 0xB0);
}

TEST(ZRUdpSocket, OpenOnAPortInUseFailsAndLeavesNothingOpen) {
    ZRUdpSocket a;
    ASSERT_TRUE(a.Open(0));
    // The baseline is taken with a already open, so a descriptor left behind by b's failed Open
    // shows as one more.
    const int before = CountOpenFds();
    ZRUdpSocket b;
    EXPECT_FALSE(b.Open(a.GetPort()));
    EXPECT_EQ(b.GetHandle(), -1);
    EXPECT_EQ(CountOpenFds(), before);
}

TEST(ZRUdpSocket, CloseAndLocalAddressWithoutASocket) {
    ZRUdpSocket a;
    EXPECT_EQ(a.GetLocalIP(), 0u);
    ASSERT_TRUE(a.Open(0));
    const uint32_t ip = a.GetLocalIP();
    EXPECT_EQ(ip, PlatformGetLocalIPv4());
    a.Close();
    EXPECT_EQ(a.GetHandle(), -1);
    EXPECT_EQ(a.GetLocalIP(), 0u);
    EXPECT_LT(a.SendTo("x", 1, 0x7F000001, 9), 0);
}

struct PickCase {
    const char* name;
    const char* routes;
    std::vector<LocalInterfaceAddress> addresses;
    uint32_t expect;
};

TEST(PickLocalIPv4, SkipsLoopbackAndPrefersTheDefaultRoute) {
    const char* head = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    // A default route has destination and mask zero. eth0 comes first in both the routes and the
    // addresses, so only the default route can make eth1 win.
    const std::string viaEth1 = std::string(head) +
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth1\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    // The lower metric wins whatever the order: 100 on eth1 beats 600 on eth0, listed before it.
    const std::string twoDefaults = std::string(head) +
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth1\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    // Flags 0002 lacks the up bit 0001, so this default route does not count and eth0, the first
    // non-loopback address, is expected.
    const std::string downDefault = std::string(head) +
        "eth1\t00000000\t0100000A\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
    const LocalInterfaceAddress lo{"lo", 0x7F000001, true};
    const LocalInterfaceAddress lo2{"lo", 0x7F000101, true};
    const LocalInterfaceAddress eth0{"eth0", 0xC0A80005, false};
    const LocalInterfaceAddress eth1{"eth1", 0x0A000007, false};
    const PickCase cases[] = {
        {"DefaultRouteInterface", viaEth1.c_str(), {lo, eth0, eth1}, 0x0A000007},
        {"LowestMetricDefault", twoDefaults.c_str(), {lo, eth0, eth1}, 0x0A000007},
        {"RouteNotUpFallsToFirstNonLoopback", downDefault.c_str(), {lo, eth0, eth1}, 0xC0A80005},
        {"NoRoutesFirstNonLoopback", "", {lo2, lo, eth1}, 0x0A000007},
        {"OnlyLoopback", "", {lo2, lo}, 0x7F000101},
        {"Nothing", "", {}, 0},
    };
    for (const PickCase& c : cases) {
        EXPECT_EQ(PickLocalIPv4(c.routes, c.addresses), c.expect) << c.name;
    }
}

}  // namespace
