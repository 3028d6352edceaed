/*
 * Logs members in to a room over loopback TCP, one socket each, and reads them all on one thread.
 * Join does the login exchange on the caller's thread without the lock, then hands the socket and
 * any bytes read beyond the reply to a slot. ReadLoop polls the slots, cuts their bytes into
 * frames and stores the wanted ones until TakeFrames. Both sides share this state under m_mutex. A
 * finished socket goes to m_retired, and while the reading thread runs only that thread closes it,
 * so a number being polled is not reused.
 */
#include "peers/demo/DemoRoom.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "peers/CmsWire.h"

namespace {

constexpr size_t kPrefix = 4, kBlock = 264;
constexpr size_t kKeptMax = 1000;  // a caller that stops taking frames loses the oldest

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 4-byte prefix and the 264-byte login block: user 4, room 8, the channel keys from 16
// (12 bytes each), the 128-byte relay address at 112 {u32 id, four 30-byte addresses, u16
// port}, channel count 261, role 262.
std::vector<uint8_t> LoginBytes(const DemoMemberSpec& m, uint32_t roomId, uint16_t relayPort) {
    std::vector<uint8_t> b(kPrefix + kBlock, 0);
    Put32(b, 0, 0x00001020);
    uint8_t* block = b.data() + kPrefix;
    std::vector<uint8_t> fields(kBlock, 0);
    Put32(fields, 0, 1);
    Put32(fields, 4, m.userId);
    Put32(fields, 8, roomId);
    Put32(fields, 16, m.streamKey);
    Put32(fields, 112, 1);
    const char host[] = "127.0.0.1";
    // The closing zero is not copied (sizeof host - 1 is 9); the zeroed field ends the text. The
    // port follows the four addresses at 112 + 4 + 4 * 30 = 236, low byte first.
    std::copy(host, host + sizeof host - 1, fields.begin() + 116);
    fields[236] = static_cast<uint8_t>(relayPort);
    fields[237] = static_cast<uint8_t>(relayPort >> 8);
    fields[260] = 8;
    fields[261] = 1;
    fields[262] = m.role;
    std::copy(fields.begin(), fields.end(), block);
    return b;
}

// Waits until rx holds n bytes in total, counting those it already has, so Join can ask for 45 and
// then for 45 plus the name. It may read past n and leaves the surplus in rx. False at the
// deadline, on a closed connection or on an error.
bool ReadFor(int fd, std::vector<uint8_t>* rx, size_t n, std::chrono::steady_clock::time_point end) {
    while (rx->size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        uint8_t buf[4096];
        const ssize_t got = recv(fd, buf, sizeof buf, 0);
        if (got <= 0) return false;
        rx->insert(rx->end(), buf, buf + got);
    }
    return true;
}

}  // namespace

DemoRoom::DemoRoom(uint16_t roomPort, uint32_t roomId, uint16_t relayPort, std::vector<DemoMemberSpec> members)
    : m_roomPort(roomPort), m_roomId(roomId), m_relayPort(relayPort), m_specs(std::move(members)) {
    m_slots.resize(m_specs.size());
    // Non-blocking, because ReadLoop drains the pipe until a read fails; a blocking read would
    // hang there.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_wake[0] = m_wake[1] = -1;
    }
    // Started last, since the thread uses the slots and the pipe at once.
    m_reader = std::thread([this] { ReadLoop(); });
}

DemoRoom::~DemoRoom() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    if (m_wake[1] >= 0) {
        const char c = 0;
        (void)!write(m_wake[1], &c, 1);
    }
    m_reader.join();
    for (Slot& s : m_slots) {
        if (s.fd >= 0) close(s.fd);
    }
    for (int fd : m_retired) close(fd);
    for (int fd : m_wake) {
        if (fd >= 0) close(fd);
    }
}

void DemoRoom::KeepCommands(std::vector<uint32_t> cmds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keep = std::move(cmds);
}

bool DemoRoom::Join(size_t i, int timeoutMs) {
    if (i >= m_specs.size() || IsIn(i)) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_roomPort);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> rx;
    // The result byte, the 44-byte reply (MemberID at 0, name length at 42) and the name.
    bool ok = PeerSendAll(fd, LoginBytes(m_specs[i], m_roomId, m_relayPort)) && ReadFor(fd, &rx, 45, end) &&
              rx[0] == 0 && ReadFor(fd, &rx, 45 + rx[43], end);
    if (!ok) {
        close(fd);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot& s = m_slots[i];
    s.fd = fd;
    s.memberId = cmswire::Get32(&rx[1]);
    // Bytes after the name already belong to the frame stream; losing them would start the reader
    // inside a frame. With a 6-byte name the stream begins at 45 + 6 = 51.
    s.rx.assign(rx.begin() + 45 + rx[43], rx.end());
    // The reading thread may be polling a list made before this join; the byte makes it build a
    // new one.
    if (m_wake[1] >= 0) {
        const char c = 0;
        (void)!write(m_wake[1], &c, 1);
    }
    return true;
}

void DemoRoom::Leave(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (i >= m_slots.size() || m_slots[i].fd < 0) return;
    // Not closed here: the reading thread may be polling this number, and a new socket could be
    // given it. The shutdown also ends that poll.
    shutdown(m_slots[i].fd, SHUT_RDWR);
    m_retired.push_back(m_slots[i].fd);
    m_slots[i] = Slot{};
}

bool DemoRoom::IsIn(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_slots.size() && m_slots[i].fd >= 0;
}

uint32_t DemoRoom::MemberId(size_t i) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_slots.size() ? m_slots[i].memberId : 0;
}

bool DemoRoom::Send(size_t i, uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload) {
    // Held through the send, so the reading thread cannot retire and close the socket between the
    // check and the write.
    std::lock_guard<std::mutex> lock(m_mutex);
    return i < m_slots.size() && m_slots[i].fd >= 0 && PeerSendAll(m_slots[i].fd, cmswire::Frame(cmd, peer, payload));
}

std::vector<DemoMemberFrame> DemoRoom::TakeFrames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DemoMemberFrame> out;
    out.swap(m_kept);
    return out;
}

// Takes no lock: ReadLoop calls it with m_mutex held, and locking again would deadlock.
bool DemoRoom::Kept(uint32_t cmd) const { return std::find(m_keep.begin(), m_keep.end(), cmd) != m_keep.end(); }

void DemoRoom::ReadLoop() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> owners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            for (int fd : m_retired) close(fd);
            m_retired.clear();
            // Entry 0 is the pipe, so owners[k] belongs to fds[k + 1].
            fds.push_back({m_wake[0], POLLIN, 0});
            for (size_t i = 0; i < m_slots.size(); ++i) {
                if (m_slots[i].fd >= 0) {
                    fds.push_back({m_slots[i].fd, POLLIN, 0});
                    owners.push_back(i);
                }
            }
        }
        // Polled without the lock, so callers are not held up. The 200 ms limit lets a stop or a
        // join be noticed even when there is no pipe.
        if (poll(fds.data(), fds.size(), 200) <= 0) continue;
        if (fds[0].revents) {
            char drain[64];
            while (read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t k = 0; k < owners.size(); ++k) {
            Slot& s = m_slots[owners[k]];
            // The slot may have changed during the poll. If a member on fd 9 left and rejoined, 9
            // is still open in m_retired, so the new socket has another number and the old result
            // is skipped.
            if (!fds[k + 1].revents || s.fd != fds[k + 1].fd) continue;
            if (PeerRecvAppend(s.fd, &s.rx) < 0) {
                // The room closed it: the member is out.
                shutdown(s.fd, SHUT_RDWR);
                m_retired.push_back(s.fd);
                s = Slot{};
                continue;
            }
            size_t pos = 0;
            PeerFrame f;
            while (PeerTakeFrame(s.rx, &pos, &f)) {
                if (Kept(f.cmd)) {
                    if (m_kept.size() >= kKeptMax) m_kept.erase(m_kept.begin());
                    m_kept.push_back({owners[k], f});
                }
            }
            // Removes only the whole frames taken; a partial one stays at the front until its
            // remaining bytes arrive.
            s.rx.erase(s.rx.begin(), s.rx.begin() + static_cast<long>(pos));
        }
    }
}
