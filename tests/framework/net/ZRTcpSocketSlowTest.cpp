/*
 * Measures two socket time-outs at full length against loopback peers that stop answering. Each
 * test brackets the elapsed time, so giving up early fails as well as hanging.
 */
#include "framework/net/ZRTcpSocket.h"

#include <gtest/gtest.h>

#include "NetTestUtil.h"

using namespace nettest;

namespace {

// The links' real 60 s deadline on a peer that sent half a header.
TEST(ZRTcpSocketRealTime, RecvAllTimeoutSixtySecondsOnAHalfHeader) {
    Listener l;
    ZRTcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", l.port, 5));
    const int peer = l.Accept();
    ASSERT_GE(peer, 0);
    const std::vector<uint8_t> header = Header(7, 0, 0);
    ASSERT_TRUE(WriteAll(peer, header.data(), 8));
    uint8_t buf[16];
    const uint64_t start = NowMs();
    // The time-out reports the 8 bytes that did arrive, not zero.
    EXPECT_EQ(s.RecvAllTimeout(buf, 16, 60), 8u);
    const uint64_t took = NowMs() - start;
    EXPECT_GE(took, 59900u);
    EXPECT_LT(took, 63000u);
    close(peer);
}

// ConnectFirstReachable's own 5 s limit per address.
TEST(ZRTcpSocketRealTime, ConnectFirstReachableWaitsFiveSecondsOnASilentAddress) {
    SilentPort silent("127.0.0.2");
    ASSERT_TRUE(silent.ok());
    // Shares the silent port's number on another address, as one port serves the whole list.
    Listener live("127.0.0.1", 16, silent.port());
    ZRTcpSocket socks[3];
    const uint32_t addrs[3] = {0, 0x7F000002, 0x7F000001};
    int index = -1;
    const uint64_t start = NowMs();
    const int fd = ConnectFirstReachable(socks, addrs, 3, silent.port(), nullptr, &index);
    const uint64_t took = NowMs() - start;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(index, 2);
    EXPECT_GE(took, 4900u);
    EXPECT_LT(took, 8000u);
    close(fd);
}

}  // namespace
