// The source's command writer: commands written whole and in order on a socket that takes
// only part of them, with what waits bounded.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/server/RelayCommandWriter.h"

namespace {

// The wire form of a command, written field by field: {254, 0, code, tick, len}[data].
std::vector<uint8_t> Command(uint16_t code, uint32_t tick, std::vector<uint8_t> data) {
    std::vector<uint8_t> w(12, 0);
    w[0] = 254;
    w[2] = static_cast<uint8_t>(code);
    w[3] = static_cast<uint8_t>(code >> 8);
    for (int i = 0; i < 4; ++i) {
        w[4 + i] = static_cast<uint8_t>(tick >> (8 * i));
        w[8 + i] = static_cast<uint8_t>(data.size() >> (8 * i));
    }
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

// One end of a local stream pair held by a ZRTcpSocket (non-blocking, small buffers), the
// other read by the test.
struct Pair {
    Pair() {
        int fd[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
        int small = 4096;
        setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        setsockopt(fd[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        socket.Attach(fd[0]);
        socket.SetNonBlocking(true);
        peer = fd[1];
    }
    ~Pair() { close(peer); }
    // Fills the socket until it takes nothing more; the filler bytes.
    size_t Fill() {
        std::vector<uint8_t> junk(1024, 0xEE);
        size_t n = 0;
        for (;;) {
            const ssize_t w = send(socket.GetHandle(), junk.data(), junk.size(), MSG_DONTWAIT);
            if (w <= 0) return n;
            n += static_cast<size_t>(w);
        }
    }
    std::vector<uint8_t> ReadAll() {
        std::vector<uint8_t> got;
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = recv(peer, buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0) return got;
            got.insert(got.end(), buf, buf + n);
        }
    }
    ZRTcpSocket socket;
    int peer = -1;
};

TEST(RelayCommandWriter, WritesEachCommandWholeAtOnce) {
    Pair pair;
    RelayCommandWriter writer(pair.socket, 0);
    const struct {
        uint16_t code;
        uint32_t tick;
        std::vector<uint8_t> data;
    } cases[] = {
        {15, 0x01020304, {0}},              // send nothing
        {117, 7, {}},                       // key-frame request, opener's code
        {14, 0xFFFFFFFF, {1, 2, 3, 4}},     // keep-alive
        {19, 9, std::vector<uint8_t>(500, 0x33)},  // the longest opaque data
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(writer.Send(c.code, c.tick, c.data.data(), static_cast<uint32_t>(c.data.size())),
                  RelayCommandWriter::Result::Sent);
        EXPECT_FALSE(writer.HasKept());
        EXPECT_EQ(pair.ReadAll(), Command(c.code, c.tick, c.data));
    }
    const std::vector<uint8_t> tooLong(501, 1);
    EXPECT_EQ(writer.Send(19, 0, tooLong.data(), 501), RelayCommandWriter::Result::Refused);
    EXPECT_TRUE(pair.ReadAll().empty());
}

TEST(RelayCommandWriter, WhatAFullSocketDoesNotTakeFollowsInOrderNeverCut) {
    Pair pair;
    RelayCommandWriter writer(pair.socket, 0);
    const size_t filler = pair.Fill();
    ASSERT_GT(filler, 0u);
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 40; ++i) {
        const std::vector<uint8_t> data(i % 5, static_cast<uint8_t>(i));
        ASSERT_EQ(writer.Send(15, i, data.data(), static_cast<uint32_t>(data.size())),
                  RelayCommandWriter::Result::Sent);
        const std::vector<uint8_t> w = Command(15, i, data);
        expected.insert(expected.end(), w.begin(), w.end());
    }
    EXPECT_TRUE(writer.HasKept());
    // The peer reads; flushes and further sends bring the rest, in order.
    std::vector<uint8_t> got;
    for (int round = 0; round < 200 && got.size() < filler + expected.size(); ++round) {
        const std::vector<uint8_t> part = pair.ReadAll();
        got.insert(got.end(), part.begin(), part.end());
        writer.Flush();
    }
    const std::vector<uint8_t> last = pair.ReadAll();
    got.insert(got.end(), last.begin(), last.end());
    ASSERT_EQ(got.size(), filler + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + filler));
    EXPECT_FALSE(writer.HasKept());
}

TEST(RelayCommandWriter, KeptBytesAreBoundedAndAResetDropsThem) {
    Pair pair;
    RelayCommandWriter writer(pair.socket, 64);
    pair.Fill();
    const uint8_t mode = 0;
    // 13 bytes a command: the first is kept whatever the bound, up to 64 bytes in all.
    int sent = 0;
    while (writer.Send(15, 1, &mode, 1) == RelayCommandWriter::Result::Sent) {
        ASSERT_LT(++sent, 100);
    }
    EXPECT_EQ(sent, 4);
    writer.Reset();
    EXPECT_FALSE(writer.HasKept());
    EXPECT_EQ(writer.Send(15, 1, &mode, 1), RelayCommandWriter::Result::Sent);
}

TEST(RelayCommandWriter, NoSocketRefusesAndAClosedPeerFails) {
    ZRTcpSocket none;
    RelayCommandWriter idle(none, 0);
    const uint8_t mode = 1;
    EXPECT_EQ(idle.Send(15, 0, &mode, 1), RelayCommandWriter::Result::Refused);
    Pair pair;
    RelayCommandWriter writer(pair.socket, 0);
    close(pair.peer);
    pair.peer = -1;
    EXPECT_EQ(writer.Send(15, 0, &mode, 1), RelayCommandWriter::Result::Failed);
}

}  // namespace
