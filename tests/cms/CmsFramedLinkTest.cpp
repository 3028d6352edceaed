// The receive loop of the signalling links' framed core over a socket pair: keep-alives with
// a payload are read whole and dropped, so the stream stays in step and nothing inside them
// reaches the queue. Frames are written by hand at explicit offsets.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cms/CMSFramedLink.h"
#include "cms/CmsTestSession.h"

namespace {

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v >> 16);
    b[at + 3] = static_cast<uint8_t>(v >> 24);
}

// A 16-byte header at `at`: BB 01 61 64, cmd, peer, len.
void PutHeader(std::vector<uint8_t>& b, size_t at, uint32_t cmd, uint32_t peer, uint32_t len) {
    PutLe32(b, at, 0x646101BB);
    PutLe32(b, at + 4, cmd);
    PutLe32(b, at + 8, peer);
    PutLe32(b, at + 12, len);
}

// A keep-alive whose 19-byte payload is itself a frame (cmd 80009, peer 5, "abc"), then a
// real frame (cmd 80011, peer 7, "xy").
std::vector<uint8_t> HiddenFrameStream() {
    std::vector<uint8_t> b(16 + 19 + 18);
    PutHeader(b, 0, 1, 0, 19);
    PutHeader(b, 16, 80009, 5, 3);
    memcpy(&b[32], "abc", 3);
    PutHeader(b, 35, 80011, 7, 2);
    memcpy(&b[51], "xy", 2);
    return b;
}

// A keep-alive announcing 100 payload bytes of which 10 arrive.
std::vector<uint8_t> CutKeepAlive() {
    std::vector<uint8_t> b(16 + 10, 0x42);
    PutHeader(b, 0, 1, 0, 100);
    return b;
}

// A keep-alive whose payload is one byte above the cap, then a real frame.
std::vector<uint8_t> OversizedKeepAlive() {
    std::vector<uint8_t> b(16 + 16);
    PutHeader(b, 0, 1, 0, 40960001);
    PutHeader(b, 16, 80011, 7, 0);
    return b;
}

// A keep-alive with a 10000-byte payload (more than one internal read), then a real frame.
std::vector<uint8_t> LongKeepAlive() {
    std::vector<uint8_t> b(16 + 10000 + 16, 0xBB);
    PutHeader(b, 0, 1, 0, 10000);
    PutHeader(b, 10016, 80011, 7, 0);
    return b;
}

struct KeepAliveCase {
    const char* what;
    std::vector<uint8_t> stream;
    CMS_RECV_END end;
    std::vector<std::vector<uint8_t>> blocks;  // header + payload of each queued frame
};

std::vector<uint8_t> Tail(const std::vector<uint8_t>& b, size_t from) {
    return std::vector<uint8_t>(b.begin() + static_cast<long>(from), b.end());
}

void PrintTo(const KeepAliveCase& c, std::ostream* os) { *os << c.what; }

class KeepAlivePayload : public ::testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAlivePayload, IsDroppedAndOnlyRealFramesAreQueued) {
    const KeepAliveCase& c = GetParam();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    int buf = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    ASSERT_EQ(send(fds[0], c.stream.data(), c.stream.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.stream.size()));
    close(fds[0]);

    CCMSFramedLink link;
    tag_CMS_LINK_TIMING timing;
    timing.dwReadWaitMs = 5000;
    link.SetTiming(timing);
    link.Socket().Attach(fds[1]);
    std::atomic<uint8_t> stop{0};
    EXPECT_EQ(link.ReceiveFrames(stop, 0, 0), c.end);

    std::vector<std::vector<uint8_t>> blocks;
    while (uint8_t* block = link.RecvQueue().Pop()) {
        uint32_t len = 0;
        memcpy(&len, block + 12, 4);
        blocks.emplace_back(block, block + 16 + len);
        delete[] block;
    }
    EXPECT_EQ(blocks, c.blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, KeepAlivePayload,
    ::testing::Values(
        KeepAliveCase{"frame hidden in a keep-alive", HiddenFrameStream(), CMS_RECV_SHORT,
                      {Tail(HiddenFrameStream(), 35)}},
        KeepAliveCase{"keep-alive payload longer than one read", LongKeepAlive(), CMS_RECV_SHORT,
                      {Tail(LongKeepAlive(), 10016)}},
        KeepAliveCase{"keep-alive payload cut short", CutKeepAlive(), CMS_RECV_SHORT, {}},
        KeepAliveCase{"keep-alive payload over the cap", OversizedKeepAlive(), CMS_RECV_TOO_LONG,
                      {}}),
    [](const ::testing::TestParamInfo<KeepAliveCase>& i) { return CaseName(i.param.what); });

}  // namespace
