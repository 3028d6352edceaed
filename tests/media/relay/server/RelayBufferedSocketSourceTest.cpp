// The receive loop's buffered socket reader: packets however the stream is cut, and the
// limits of a link that stops or ends in the middle of a packet.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/RelayStreamReader.h"
#include "media/relay/server/RelayBufferedSocketSource.h"

namespace {

// A media packet on the wire, written field by field: type, flags, seq, stamp, length,
// then the payload (each byte its index, so a shifted read shows).
std::vector<uint8_t> Packet(uint8_t type, uint16_t seq, uint32_t stamp, uint32_t length) {
    std::vector<uint8_t> w(12 + length);
    w[0] = type;
    w[1] = 7;
    w[2] = static_cast<uint8_t>(seq);
    w[3] = static_cast<uint8_t>(seq >> 8);
    // Both words go out lowest byte first: a length of 3000 (0x0BB8) gives B8 0B 00 00 at bytes 8
    // to 11.
    for (int i = 0; i < 4; ++i) {
        w[4 + i] = static_cast<uint8_t>(stamp >> (8 * i));
        w[8 + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    // Mixing in seq makes the payloads of different packets differ too: with seq 4 the bytes run
    // 4, 11, 18 and so on, modulo 256.
    for (uint32_t i = 0; i < length; ++i) w[12 + i] = static_cast<uint8_t>(i * 7 + seq);
    return w;
}

// A connected local stream pair: the reader under test gets the non-blocking end, the test writes
// to the blocking end. A test that closes peer itself must set it to -1, since the destructor
// closes whatever is still there.
struct Link {
    Link() {
        int fd[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
        socket.Attach(fd[0]);
        socket.SetNonBlocking(true);
        peer = fd[1];
    }
    ~Link() {
        if (peer >= 0) close(peer);
    }
    // A stream send may take only part of the bytes, so the rest is sent in further rounds.
    // MSG_NOSIGNAL turns a closed reading end into a failed assertion instead of a SIGPIPE that
    // would end the test program.
    void Write(const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = send(peer, p, n, MSG_NOSIGNAL);
            ASSERT_GT(w, 0);
            p += w;
            n -= static_cast<size_t>(w);
        }
    }
    ZRTcpSocket socket;
    int peer = -1;
};

TEST(RelayBufferedSocketSource, ReadsEveryPacketWholeHoweverTheStreamIsCut) {
    const struct {
        const char* name;
        size_t piece;   // bytes per write (0: the whole stream in one write)
        size_t buffer;  // the reader's buffer
    } cases[] = {
        {"the whole stream at once", 0, RelayBufferedSocketSource::kDefaultBuffer},
        {"one byte at a time", 1, RelayBufferedSocketSource::kDefaultBuffer},
        {"pieces across headers and payloads", 7, RelayBufferedSocketSource::kDefaultBuffer},
        {"payloads larger than the buffer", 5000, 64},
        {"a buffer smaller than a header", 0, 5},
    };
    // The set mixes empty payloads, one of a single byte and one of 200000 bytes, so headers
    // follow each other closely and one payload far exceeds the small buffers.
    std::vector<std::vector<uint8_t>> packets = {
        Packet(100, 1, 40, 3000), Packet(0, 2, 41, 0), Packet(254, 3, 42, 4),
        Packet(106, 4, 80, 200000), Packet(0, 5, 81, 1),
    };
    std::vector<uint8_t> stream;
    for (const auto& p : packets) stream.insert(stream.end(), p.begin(), p.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        // The writer needs its own thread: its end blocks once the socket is full, and only the
        // reads below make room again.
        std::thread writer([&] {
            // A piece of 0 would never advance the loop, so it stands for the whole stream. The
            // stream has 203065 bytes; in pieces of 5000 that is 41 writes, the last of 3065.
            const size_t piece = c.piece == 0 ? stream.size() : c.piece;
            for (size_t at = 0; at < stream.size(); at += piece) {
                link.Write(stream.data() + at, std::min(piece, stream.size() - at));
            }
        });
        RelayBufferedSocketSource source(link.socket, 5000, c.buffer);
        std::vector<uint8_t> buf(12 + 0x100000);
        for (const auto& p : packets) {
            tag_MEDIA_PACKET_HEADER h{};
            ASSERT_EQ(ReadRelayPacket(source, buf.data(), &h), RelayReadResult::Packet);
            ASSERT_EQ(12 + h.Length, p.size());
            // Header and payload lie next to each other in buf, so one comparison covers the whole
            // packet as it was sent.
            EXPECT_TRUE(std::equal(p.begin(), p.end(), buf.begin()));
        }
        // The thread uses link and c by reference, so it must end before this round's objects go.
        // Nothing may stay buffered after the last packet, as the stream ends exactly there.
        writer.join();
        EXPECT_EQ(source.Buffered(), 0u);
    }
}

// The packet is 1012 bytes long: 5 bytes end inside the 12-byte header, 600 leave 588 of the 1000
// payload bytes.
TEST(RelayBufferedSocketSource, APacketCutByTheLinkIsLost) {
    const std::vector<uint8_t> p = Packet(100, 9, 1, 1000);
    const struct {
        const char* name;
        size_t sent;   // bytes of the packet that arrive
        bool close;    // the peer closes after them (else it stays silent)
    } cases[] = {
        {"the peer closes inside the header", 5, true},
        {"the peer closes inside the payload", 600, true},
        {"the payload stops past its limit", 600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        // The few bytes fit in the socket, so they can be written before the reader exists and
        // without a thread.
        link.Write(p.data(), c.sent);
        if (c.close) {
            close(link.peer);
            link.peer = -1;
        }
        RelayBufferedSocketSource source(link.socket, 200);
        std::vector<uint8_t> buf(12 + 0x100000);
        tag_MEDIA_PACKET_HEADER h{};
        const auto start = std::chrono::steady_clock::now();
        // In the silent case the peer stays open, so only the 200 ms limit given to the source can
        // end the read.
        EXPECT_EQ(ReadRelayPacket(source, buf.data(), &h), RelayReadResult::Lost);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(RelayBufferedSocketSource, ClosingTheSocketEndsAWaitAtOnce) {
    Link link;
    RelayBufferedSocketSource source(link.socket, 200);
    std::vector<uint8_t> buf(64);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        link.socket.Close();
    });
    const auto start = std::chrono::steady_clock::now();
    // Nothing is ever sent and the peer stays open, so the header wait gets neither data nor an
    // end of stream from the other side.
    EXPECT_FALSE(source.ReadHeader(buf.data(), 12));
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
