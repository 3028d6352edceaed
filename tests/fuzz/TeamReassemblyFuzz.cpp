// The session framework's reassembly against a reference model. The input is a list of
// chunks, each a u16 word (bits 0-10: the size minus one; bit 15: parse after this chunk)
// followed by that many bytes. The chunks are pushed into a real session's receive channel
// and parsed in place; the model runs the per-chunk rules on copies (header and payload
// collected byte by byte, the rest of a chunk dropped after a refused header or more than
// 100 passes). Both must deliver the same messages in the same order.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/net/ZRTeamManager.h"
#include "framework/net/ZRTeamReceiveChannel.h"
#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"
#include "fuzz/FuzzSeeds.h"

namespace {

// One delivered message. `null` keeps a missing payload pointer apart from an empty buffer, so
// both sides must agree on that too.
struct Message {
    uint32_t cmd;
    uint32_t param;
    bool null;
    std::vector<uint8_t> payload;
    bool operator==(const Message& o) const {
        return cmd == o.cmd && param == o.param && null == o.null && payload == o.payload;
    }
};

uint32_t Le32(const uint8_t* p) {
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
    // an int. Bytes BB 01 61 64 give 0x646101BB.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class Model {
public:
    // The pass count starts afresh for each chunk, while a partial header or payload carries over
    // to the next one. A refused chunk loses both, so the next chunk starts at a header.
    void Chunk(const uint8_t* d, uint32_t n) {
        m_passes = 0;
        if (!Parse(d, n)) {
            m_header.clear();
            m_payload.clear();
        }
    }
    std::vector<Message> out;

private:
    bool Parse(const uint8_t* d, uint32_t n) {
        if (++m_passes > 100) return false;
        uint32_t i = 0;
        for (;;) {
            if (m_header.size() < 16) {
                const uint32_t need = 16 - static_cast<uint32_t>(m_header.size());
                // Compared as a remainder, since i never exceeds n and the subtraction cannot
                // wrap.
                if (n - i < need) {
                    m_header.insert(m_header.end(), d + i, d + n);
                    return true;
                }
                m_header.insert(m_header.end(), d + i, d + i + need);
                i += need;
                if (Le32(&m_header[0]) != 0x646101BB || Le32(&m_header[12]) > 40960000) {
                    return false;
                }
                m_payload.clear();
                // An empty message is complete with its header, so the header is cleared here and
                // the payload step below is skipped.
                if (Le32(&m_header[12]) == 0) {
                    out.push_back({Le32(&m_header[4]), Le32(&m_header[8]), true, {}});
                    m_header.clear();
                }
            }
            if (i == n) return true;
            if (m_header.size() == 16) {
                // Never wraps, as the payload is delivered once it reaches the header's length.
                // With length 3000 and 2042 bytes held, 958 are still needed.
                const uint32_t need = Le32(&m_header[12]) - static_cast<uint32_t>(m_payload.size());
                if (n - i < need) {
                    m_payload.insert(m_payload.end(), d + i, d + n);
                    return true;
                }
                m_payload.insert(m_payload.end(), d + i, d + i + need);
                i += need;
                out.push_back({Le32(&m_header[4]), Le32(&m_header[8]), false, m_payload});
                m_header.clear();
                m_payload.clear();
            }
            if (i == n) return true;
            // Each pass delivers at most one message. A 2048-byte chunk of 128 empty messages
            // yields 100, and the last 28 are dropped.
            if (++m_passes > 100) return false;
        }
    }
    // Holds 16 bytes between chunks only while a non-empty payload is still due.
    std::vector<uint8_t> m_header;
    std::vector<uint8_t> m_payload;
    uint32_t m_passes = 0;
};

class IdleManager : public ZRTeamManager {
public:
    ~IdleManager() override { Disconnect(); }
    bool ProcessData() override { return false; }
};

class CollectingSession : public ZRTeamSession {
public:
    explicit CollectingSession(ZRTeamManager* m) : ZRTeamSession(m) {}
    // Closes while `out` and the override below still exist; in the base destructor they would be
    // gone.
    ~CollectingSession() override { Close(); }
    void OnReceivePacket(uint32_t cmd, uint32_t param, const uint8_t* payload,
                         uint32_t len) override {
        if ((payload == nullptr) != (len == 0)) abort();
        Message m{cmd, param, payload == nullptr, {}};
        // Copied because the comparison runs after this callback has returned.
        if (payload != nullptr) m.payload.assign(payload, payload + len);
        out.push_back(m);
    }
    bool Push(const uint8_t* d, uint32_t n) {
        ZRAutoLock lock(m_RecvLock);
        return m_pRecvChannel != nullptr &&
               m_pRecvChannel->PushWithLength(d, static_cast<int32_t>(n));
    }
    std::vector<Message> out;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string two = FuzzFrame(7, 1, "abc") + FuzzFrame(8, 2, "");
    const std::string big = FuzzFrame(9, 3, std::string(3000, 'x'));
    // The second seed splits a 3016-byte message into 10, 2048 and 958 bytes, its last size word
    // being cut to what remains. The third opens with a wrong magic, so its whole 21-byte chunk is
    // dropped.
    WriteFuzzSeeds(argc, argv,
                   {FuzzLe16(0x8000 | static_cast<uint32_t>(two.size() - 1)) + two,
                    FuzzLe16(9) + big.substr(0, 10) + FuzzLe16(0x8000 | 2047) +
                        big.substr(10, 2048) + FuzzLe16(0x8000 | 2047) + big.substr(2058),
                    FuzzLe16(20) + std::string("\x20\x10\0\0", 4) + FuzzFrame(5, 0, "x")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
    close(fds[1]);
    IdleManager manager;
    // Declared after the manager so that it is destroyed first, while the manager it points to is
    // alive.
    CollectingSession session(&manager);
    if (!session.Connect(fds[0], false, true)) abort();
    Model model;
    size_t pos = 0;
    while (size - pos >= 2) {
        const uint32_t word = static_cast<uint32_t>(data[pos]) | (data[pos + 1] << 8);
        pos += 2;
        // A word of 0x8009 means 10 bytes, then a parse.
        uint32_t n = (word & 0x7FF) + 1;
        if (n > size - pos) n = static_cast<uint32_t>(size - pos);
        if (n == 0) break;
        if (!session.Push(data + pos, n)) abort();
        model.Chunk(data + pos, n);
        pos += n;
        // Without the bit, chunks pile up in the session while the model has already run them, so
        // the lists are comparable only after a parse.
        if ((word & 0x8000) != 0) {
            session.ProcessReceiveData();
            if (!(session.out == model.out)) abort();
        }
    }
    // Parses chunks whose words did not ask for it.
    session.ProcessReceiveData();
    if (!(session.out == model.out)) abort();
    return 0;
}
