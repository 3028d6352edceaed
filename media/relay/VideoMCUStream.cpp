/*
 * Moves shared relay packets from a per-link queue onto one TCP connection and acts on the
 * commands that come back. Enqueue filters by mode, drops backlog and wakes the writer. On an
 * accepted link the writer is a send worker calling WriteQueued; on a publishing link it is a pool
 * pass that runs PublishConnect and then blocks in DrainQueue. The queue is guarded by
 * m_QueueMutex, while link state crosses threads in atomics. Addresses, port and manager have to
 * be set before Connect, and Close waits for the writer to end before it clears what is left.
 */
#include "media/relay/VideoMCUStream.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include <cstring>
#include <thread>

#include "framework/runtime/MsgHeader.h"
#include "framework/runtime/ZRBitrate.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/VideoStreamManager.h"
#include "platform/Tick.h"

namespace {
// The longest the send loop waits for a packet before it looks at its state again. Enqueue,
// the heart-beat and Close end the wait at once.
constexpr DWORD kIdleWaitMs = 1000;
// Bytes a heart-beat adds to the send rate (prefix, header, tick).
constexpr uint32_t kHeartbeatBytes = 20;
// One gathered write of a send worker: at most this many packets, and the bytes after
// which a link gives its worker to the others before it writes on.
constexpr size_t kWritePackets = 64;
constexpr size_t kWriteTurnBytes = 256 * 1024;
// Has static lifetime because m_Timing is a reference: a sender built without an owner refers to
// this object for its whole life.
const tag_RELAY_TIMING kDefaultTiming{};

// Little-endian whatever the host order, and without an alignment demand on p: bytes 01 02 00 00
// give 513.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t ResolveAddress(const char* text) {
    char dotted[16] = {};
    if (text == nullptr || text[0] == '\0' || !ResolveHostIP(text, dotted)) {
        return 0;
    }
    in_addr a{};
    return inet_pton(AF_INET, dotted, &a) == 1 ? ntohl(a.s_addr) : 0;
}
}  // namespace

// Takes ownership of the block, so the caller must not free it. The prefix counts only what
// follows it: a prefix of 112 makes a size of 116.
RelayPacketRef RelayQueuedPacket::Adopt(uint8_t* block) {
    if (block == nullptr) {
        return nullptr;
    }
    auto p = std::make_shared<RelayQueuedPacket>();
    p->block.reset(block);
    uint32_t len;
    memcpy(&len, block, sizeof(len));  // host order, as every queued block's prefix
    p->size = static_cast<uint32_t>(QUEUED_BUFFER_PREFIX) + len;
    return p;
}
// The three accessors index the block from its start, so every offset includes the four prefix
// bytes: byte 4 is the first header byte, and the timestamp at 8 lies at header offset 4.
uint8_t RelayQueuedPacket::PayloadType() const { return block[4]; }
uint8_t RelayQueuedPacket::Flags() const { return block[5]; }
uint32_t RelayQueuedPacket::Timestamp() const { return ReadU32(block.get() + 8); }

VideoMCUStream::VideoMCUStream(VideoMCUManager* owner, Clock clock)
    : UDPSession(owner, clock),
      m_Timing(owner != nullptr ? owner->GetTiming() : kDefaultTiming) {}

// The qualified call names the version that runs in any case, since virtual dispatch in a
// destructor stops at this class. It has to run here, while the queue, the sockets and the ticket
// still exist.
VideoMCUStream::~VideoMCUStream() { VideoMCUStream::Close(); }

// Stopped is cleared before attaching, because a worker may call in before Attach returns and
// would take the link for a stopped one. Each failure path sets it again.
bool VideoMCUStream::Connect(uint8_t accepted) {
    m_bAccepted.store(accepted);
    m_bStopped.store(0);
    if (accepted != 0 && m_pOwner != nullptr) {
        // Set before the ticket is stored: WakeLoop takes a non-null ticket as proof that this
        // pointer is valid.
        m_pSendWorkers = &m_pOwner->GetSendWorkers();
        RelaySendWorkers::Ticket* ticket = m_pSendWorkers->Attach(this);
        if (ticket == nullptr) {
            m_bStopped.store(1);
            return false;
        }
        m_pTicket.store(ticket);
        return true;
    }
    // Worker number 0 means none. An accepted link without an owner also comes here and fails the
    // same way.
    const uint32_t worker = m_pOwner != nullptr ? m_pOwner->Attach(this) : 0;
    if (worker == 0) {
        m_bStopped.store(1);
        return false;
    }
    m_dwWorker.store(worker);
    return true;
}

// Clearing first and copying one character less than the row holds keeps each row terminated. Rows
// beyond n stay empty and are later skipped as unresolvable; a null pointer just clears the list.
void VideoMCUStream::SetAddresses(const char (*addresses)[RELAY_ADDRESS_SIZE], int n) {
    memset(m_Addresses, 0, sizeof(m_Addresses));
    for (int i = 0; addresses != nullptr && i < n && i < static_cast<int>(RELAY_ADDRESS_COUNT);
         ++i) {
        strncpy(m_Addresses[i], addresses[i], RELAY_ADDRESS_SIZE - 1);
    }
}

// Compares only as many characters as SetAddresses keeps, so an overlong address still equals its
// own cut copy. Order matters, and the argument must have all RELAY_ADDRESS_COUNT rows.
bool VideoMCUStream::SameAddresses(const char (*addresses)[RELAY_ADDRESS_SIZE]) const {
    for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
        if (strncmp(m_Addresses[i], addresses[i], RELAY_ADDRESS_SIZE - 1) != 0) {
            return false;
        }
    }
    return true;
}

uint32_t VideoMCUStream::GetQueued() {
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return static_cast<uint32_t>(m_Queue.size());
}

void VideoMCUStream::ClearQueueLocked() { m_Queue.clear(); }

// The two ends of a link use different codes for the same command. OnMediaPacket maps both forms
// back with RelayBaseCode.
uint16_t VideoMCUStream::OwnCode(RELAY_COMMAND base) const {
    return IsAccepted() ? static_cast<uint16_t>(base) : RelayOpenerCode(base);
}

void VideoMCUStream::Raise(uint32_t code, uint32_t value) {
    if (VideoStreamManager* manager = m_pManager.load()) {
        manager->OnStreamEvent(code, m_dwPeerIP.load(), m_usPeerPort.load(), value);
    }
}

// The order of the steps matters: link and mode first, then the purge, then the key-frame wait,
// then the push. The purge may itself start a key-frame wait, and this same packet must then
// already obey it. The purge fields are plain members, so two calls must not overlap.
bool VideoMCUStream::Enqueue(const RelayPacketRef& packet) {
    if (!packet) {
        return false;
    }
    const uint8_t type = packet->PayloadType();
    const bool video = type >= MEDIA_PAYLOAD_VIDEO_BASE;
    const uint8_t mode = m_bMode.load();
    // The size counts the whole queued buffer: only one shorter than prefix and header.
    if (!IsConnected() || mode == STREAM_MODE_NONE ||
        packet->size < QUEUED_BUFFER_PREFIX + MEDIA_PACKET_HEADER_SIZE) {
        // Later frames build on the lost one, so video stays off until the next key frame. The
        // audio mode below does the same, which lets a later switch back to video start cleanly.
        if (video) {
            m_bWaitKey.store(1);
        }
        return false;
    }
    if (mode == STREAM_MODE_AUDIO && video) {
        m_bWaitKey.store(1);
        return false;
    }
    if (mode == STREAM_MODE_VIDEO && !video) {
        return false;
    }
    // A snapshot without the new packet; the writer may shorten the queue right after it.
    const uint32_t n = GetQueued();
    const uint32_t t = packet->Timestamp();
    m_dwQueueTimestamp = t;
    const uint32_t s = m_dwLastSentTimestamp.load();
    // Timestamps of 0 count as unknown, and t > s keeps the unsigned difference from wrapping.
    // With t = 9000 and s = 6000 the link is 3000 behind; with t below s it is not behind at all.
    const bool behind = t != 0 && s != 0 && t > s && t - s >= m_Timing.dwPurgeBehindMs;
    if (!behind && n < kPurgeCount) {
        m_dwPurgeStart = 0;
    } else {
        const DWORD now = Now();
        if (m_dwPurgeStart == 0) {
            // 0 in m_dwPurgeStart means that no backlog is being timed, so a clock that reads 0 is
            // stored as 1.
            m_dwPurgeStart = now != 0 ? now : 1;
        }
        // The backlog has to last: one call that finds the link neither behind nor long sets the
        // start back to 0. The unsigned difference stays right when the tick wraps.
        if (now - m_dwPurgeStart > m_Timing.dwPurgeHoldMs) {
            if (n > 0) {
                // With 80 packets queued, 30 of them below the video types, those 30 stay in the
                // queue and the event carries 30.
                uint32_t m = PurgeVideo();
                if (m == kPurgeCount) {
                    // Exactly 50 left is still a backlog: those go too, and the event says
                    // how many there were.
                    std::lock_guard<std::mutex> lock(m_QueueMutex);
                    ClearQueueLocked();
                }
                Raise(LOCAL_LINK_PACKET_LOSS, m);
                m_bWaitKey.store(1);
            }
            // Restarts the lag measurement from this packet, whose gap is now 0. With an empty
            // queue, as after a jump in the source's timestamps, this is all the purge does.
            m_dwLastSentTimestamp.store(t);
            m_dwPurgeStart = 0;
        }
    }
    if (video) {
        // A key frame ends the wait even when the purge started it a moment ago in this same call;
        // other video is dropped until then.
        if ((packet->Flags() & MEDIA_FLAG_KEY) != 0) {
            m_bWaitKey.store(0);
        } else if (m_bWaitKey.load() != 0) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.push_back(packet);
    }
    WakeLoop();
    return true;
}

void VideoMCUStream::SetConnected(bool on) {
    m_bConnected.store(on ? 1 : 0);
    m_Wake.Set();
    if (on) {
        WakeLoop();
        WakeUpkeep();
    }
}

void VideoMCUStream::WakeUpkeep() {
    if (m_pOwner != nullptr) {
        m_pOwner->WakeUpkeep();
    }
}

// With no heart-beat sent yet, the answer is now without an owner, or the time the owner's rounds
// give for a first one. A link that is down returns kNoUpkeepDue.
DWORD VideoMCUStream::HeartbeatDueMs() {
    if (!IsConnected()) {
        return kNoUpkeepDue;
    }
    const DWORD last = m_dwLastHeartbeat.load();
    const DWORD now = Now();
    if (last == 0) {
        RelayHeartbeatRounds* rounds = HeartbeatRounds();
        return rounds != nullptr ? rounds->FirstDue(now, m_Timing.dwHeartbeatMs) : 0;
    }
    // Signed: a round's latest heart-beat may be a millisecond after this sender's clock read.
    const int64_t left = static_cast<int64_t>(m_Timing.dwHeartbeatMs) -
                         static_cast<int32_t>(now - HeartbeatFrom(last));
    // With a period of 5000, now at 1000 and the round at 1001, the difference is -1 and left is
    // 5001. Read as unsigned it would be a huge elapsed time, and the heart-beat would be due at
    // once.
    return left <= 0 ? 0 : static_cast<DWORD>(left);
}

RelayHeartbeatRounds* VideoMCUStream::HeartbeatRounds() const {
    return m_pOwner != nullptr ? &m_pOwner->GetHeartbeatRounds() : nullptr;
}

// HeartbeatDueMs and SendHeartbeat both count from here, so the upkeep is not woken for a
// heart-beat that SendHeartbeat then refuses.
DWORD VideoMCUStream::HeartbeatFrom(DWORD last) {
    RelayHeartbeatRounds* rounds = HeartbeatRounds();
    return rounds != nullptr ? rounds->CountFrom(m_dwHeartbeatRound.load(), last) : last;
}

// A ticket marks a link written by a send worker; without one the pool's send loop is the writer.
// Call it after the push, so that the woken writer finds the packet.
void VideoMCUStream::WakeLoop() {
    if (RelaySendWorkers::Ticket* ticket = m_pTicket.load()) {
        m_pSendWorkers->Wake(ticket);
        return;
    }
    // Only a loop that waits needs the event; a busy one finds the packet itself.
    if (m_bWaiting.load() != 0) {
        m_Wake.Set();
    }
}

// Kept packets stay in order. Moving them leaves null entries in m_Queue, so the swap has to
// follow under the same lock. The result is never above kPurgeCount, as a longer rest is cleared
// and returns 0.
uint32_t VideoMCUStream::PurgeVideo() {
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    std::deque<RelayPacketRef> kept;
    for (auto& p : m_Queue) {
        if (p->PayloadType() < MEDIA_PAYLOAD_VIDEO_BASE) {
            kept.push_back(std::move(p));
        }
    }
    m_Queue.swap(kept);
    if (m_Queue.size() > kPurgeCount) {
        ClearQueueLocked();
    }
    return static_cast<uint32_t>(m_Queue.size());
}

// The wake event is also set for reasons other than a stop, so the time left is worked out again
// after each wait. A quiet pause of 2500 ms waits 1000, 1000 and 500.
bool VideoMCUStream::Pause(DWORD ms) {
    const DWORD start = GetTickCount();
    while (!IsStopped()) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= ms) {
            return true;
        }
        m_Wake.Wait(ms - spent < kIdleWaitMs ? ms - spent : kIdleWaitMs);
    }
    return false;
}

// Covers each stage a pass can be in: the try sockets while connecting, m_ConnectSocket during the
// handshake, m_Socket once the link is open.
void VideoMCUStream::CloseSockets() {
    m_ConnectSocket.Close();
    for (auto& s : m_TrySockets) {
        s.Close();
    }
    m_Socket.Close();
}

// Resolves all addresses, connects to the first that answers, sends the publish word and the
// stream id as two little-endian words, then waits for a one-byte answer. Each failing stage
// closes its socket and raises LOCAL_LINK_FAILED with its own reason; a refusal carries the
// relay's answer byte.
bool VideoMCUStream::PublishConnect() {
    if (IsConnected()) {
        return true;
    }
    uint32_t addresses[RELAY_ADDRESS_COUNT] = {};
    for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
        addresses[i] = ResolveAddress(m_Addresses[i]);
    }
    m_dwPeerIP.store(addresses[0]);
    m_usPeerPort.store(m_usPort);
    Raise(LOCAL_LINK_CONNECTING, 0);
    // The connect limit is in whole seconds and never 0: 2500 ms gives 2, while 1500 ms and 0 give
    // 1.
    const uint32_t connectSec =
        m_Timing.dwPublishConnectMs >= 2000 ? m_Timing.dwPublishConnectMs / 1000 : 1;
    // One address at a time, so that a stop between two tries is seen before the next.
    int fd = -1;
    int used = -1;
    for (size_t i = 0; i < RELAY_ADDRESS_COUNT && fd < 0 && !IsStopped(); ++i) {
        if (addresses[i] == 0) {
            continue;
        }
        int index = 0;
        fd = ConnectFirstReachable(&m_TrySockets[i], &addresses[i], 1, m_usPort, nullptr, &index,
                                   connectSec);
        // Each call is given a single address, so index cannot tell which one was reached. The
        // loop ends once fd is valid, which leaves used at the address that connected.
        used = static_cast<int>(i);
    }
    if (fd < 0) {
        Raise(LOCAL_LINK_FAILED, PUBLISH_FAIL_UNREACHABLE);
        return false;
    }
    m_dwPeerIP.store(addresses[used]);
    m_ConnectSocket.Attach(fd);
    uint8_t word[4];
    WriteU32(word, RELAY_CONNECT_PUBLISH);
    if (m_ConnectSocket.SendAllPoll(word, 4) != 4) {
        m_ConnectSocket.Close();
        Raise(LOCAL_LINK_FAILED, PUBLISH_FAIL_WORD_NOT_SENT);
        return false;
    }
    WriteU32(word, GetStreamId());
    if (m_ConnectSocket.SendAllPoll(word, 4) != 4) {
        m_ConnectSocket.Close();
        Raise(LOCAL_LINK_FAILED, PUBLISH_FAIL_ID_NOT_SENT);
        return false;
    }
    uint8_t answer = 0xFF;
    if (m_ConnectSocket.RecvAllDeadlineMs(&answer, 1, m_Timing.dwPublishAnswerMs, 50) != 1) {
        m_ConnectSocket.Close();
        Raise(LOCAL_LINK_FAILED, PUBLISH_FAIL_NO_ANSWER);
        return false;
    }
    if (!IsRelayAnswerSuccess(answer)) {
        m_ConnectSocket.Close();
        Raise(LOCAL_LINK_FAILED, answer);
        return false;
    }
    // From here m_ConnectSocket no longer owns the descriptor, so each path below has to hand it
    // to m_Socket or to another socket object.
    const int linkFd = m_ConnectSocket.Detach();
    // Connected before the receive channel opens: the relay's first command (its mode) may
    // already be waiting, and the processing thread drops commands on a link that is down.
    m_bConnected.store(1);
    if (IsStopped() || !Open(linkFd, false, true)) {
        m_bConnected.store(0);
        // After a stop, or when Open did not take the descriptor, nothing else holds it; the
        // temporary socket becomes its owner.
        if (m_Socket.GetHandle() != linkFd) {
            ZRTcpSocket orphan;
            orphan.Attach(linkFd);
        }
        CloseConnection();
        Raise(LOCAL_LINK_FAILED, PUBLISH_FAIL_NO_ANSWER);
        return false;
    }
    UpdateActiveTime();
    Raise(LOCAL_LINK_CONNECTED, answer);
    WakeUpkeep();
    return true;
}

void VideoMCUStream::DrainQueue() {
    while (IsConnected() && !IsStopped()) {
        RelayPacketRef p;
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            if (!m_Queue.empty()) {
                // Taken out under the lock but sent outside it, so a slow socket does not hold up
                // Enqueue. From here a purge can no longer reach this packet.
                p = std::move(m_Queue.front());
                m_Queue.pop_front();
            }
        }
        if (!p) {
            // Announced before the queue is looked at again: a packet queued after that look
            // sees the flag and sets the event.
            m_bWaiting.store(1);
            bool empty;
            {
                std::lock_guard<std::mutex> lock(m_QueueMutex);
                empty = m_Queue.empty();
            }
            if (empty && IsConnected() && !IsStopped()) {
                m_Wake.Wait(kIdleWaitMs);
            }
            m_bWaiting.store(0);
            continue;
        }
        const int32_t len = static_cast<int32_t>(p->size - QUEUED_BUFFER_PREFIX);
        const uint32_t sent = m_Socket.SendAllPoll(p->block.get() + QUEUED_BUFFER_PREFIX, len);
        // After a short write the receiver stands in the middle of a packet, and no later packet
        // could be told apart from its rest. The link is given up instead.
        if (sent != static_cast<uint32_t>(len)) {
            SetClosed();
            return;
        }
        OnPacketWritten(*p);
    }
}

// The timestamp stored here is what Enqueue measures its lag against. It moves only for a block
// that holds exactly one packet: with a Length of 100, both the prefix and the bytes sent must be
// 112.
void VideoMCUStream::OnPacketWritten(const RelayQueuedPacket& p) {
    const uint32_t sent = p.size - QUEUED_BUFFER_PREFIX;
    g_MediaSendBitrate.AddBytes(sent);
    uint32_t payload;
    memcpy(&payload, p.block.get(), sizeof(payload));
    // A complete media or control packet: its Length and header are the bytes written.
    if (payload == sent &&
        ReadU32(p.block.get() + QUEUED_BUFFER_PREFIX + 8) + MEDIA_PACKET_HEADER_SIZE == sent) {
        m_dwLastSentTimestamp.store(p.Timestamp());
    }
}

// Idle means nothing to write or a link that is down, Blocked that the socket is full, More that
// the turn is used up, Closed that the write failed. m_Partial has no lock, so only one worker may
// be in here at a time.
IRelaySendTarget::WriteResult VideoMCUStream::WriteQueued() {
    size_t turn = 0;
    RelayPacketRef batch[kWritePackets];
    // One slot more than the batch, for the rest of a partly written packet.
    iovec iov[kWritePackets + 1];
    while (IsConnected() && !IsStopped()) {
        // The partial packet first, then the oldest queued ones, which stay queued (and
        // within reach of the purge) until written.
        int count = 0;
        size_t queuedTaken = 0;
        if (m_Partial) {
            iov[count].iov_base = m_Partial->block.get() + QUEUED_BUFFER_PREFIX + m_dwPartialSent;
            iov[count].iov_len = m_Partial->size - QUEUED_BUFFER_PREFIX - m_dwPartialSent;
            ++count;
        }
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            for (auto it = m_Queue.begin(); it != m_Queue.end() && queuedTaken < kWritePackets;
                 ++it) {
                // Copies the references, not the bytes. They keep the buffers alive during the
                // unlocked write even if a purge empties the queue meanwhile.
                batch[queuedTaken++] = *it;
            }
        }
        for (size_t i = 0; i < queuedTaken; ++i) {
            iov[count].iov_base = batch[i]->block.get() + QUEUED_BUFFER_PREFIX;
            iov[count].iov_len = batch[i]->size - QUEUED_BUFFER_PREFIX;
            ++count;
        }
        if (count == 0) {
            return WriteResult::Idle;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(count);
        const int fd = m_Socket.GetHandle();
        long n = fd < 0 ? -1 : m_Socket.SendMsgOn(fd, &msg, MSG_DONTWAIT);
        if (n < 0) {
            for (size_t i = 0; i < queuedTaken; ++i) {
                batch[i].reset();
            }
            if (fd >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return WriteResult::Blocked;
            }
            SetClosed();
            return WriteResult::Closed;
        }
        // Spreads the written bytes over the packets in the order offered. With 300 left of the
        // partial packet, then packets of 1000 and 500, a write of 1500 finishes the first two and
        // leaves the third as the new partial with 200 sent.
        size_t left = static_cast<size_t>(n);
        turn += left;
        if (m_Partial) {
            const size_t rest = m_Partial->size - QUEUED_BUFFER_PREFIX - m_dwPartialSent;
            if (left < rest) {
                m_dwPartialSent += static_cast<uint32_t>(left);
                left = 0;
            } else {
                left -= rest;
                OnPacketWritten(*m_Partial);
                m_Partial.reset();
                m_dwPartialSent = 0;
            }
        }
        bool full = false;
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            for (size_t i = 0; i < queuedTaken; ++i) {
                RelayPacketRef p = std::move(batch[i]);
                if (left == 0) {
                    full = true;
                    // Goes on instead of breaking out, so that the batch's remaining references
                    // are released; the packets themselves stay in the queue.
                    continue;
                }
                const size_t bytes = p->size - QUEUED_BUFFER_PREFIX;
                // A purge or a clear may have taken the packet meanwhile; bytes of it on the
                // wire still have to be followed by the rest.
                if (!m_Queue.empty() && m_Queue.front() == p) {
                    // Compared by identity. If a purge took the first packet of the batch and kept
                    // the second, the first does not match and nothing is popped, then the second
                    // matches the front and is.
                    m_Queue.pop_front();
                }
                if (left < bytes) {
                    m_Partial = std::move(p);
                    m_dwPartialSent = static_cast<uint32_t>(left);
                    left = 0;
                    full = true;
                    continue;
                }
                left -= bytes;
                OnPacketWritten(*p);
            }
        }
        if (full || m_Partial) {
            // The socket took less than offered: it is full for now.
            return WriteResult::Blocked;
        }
        // Tested after a whole gathered write, so a turn can pass the limit by up to one write.
        if (turn >= kWriteTurnBytes) {
            return WriteResult::More;
        }
    }
    return WriteResult::Idle;
}

int32_t VideoMCUStream::OnThreadProxyRun(uint32_t workerIndex, uint32_t) {
    const uint32_t mine = m_dwWorker.load();
    // Connect stores the number only after Attach returns, so a pass may start while it is still
    // 0; such a pass is let through.
    if (mine != 0 && workerIndex != mine) {
        return 0;
    }
    // Set before the stop flag is read, while Close sets the flag before it reads this one.
    // Whatever the timing, either the pass sees the stop or Close sees the pass and waits.
    m_bInPass.store(1);
    if (IsStopped()) {
        m_bInPass.store(0);
        return 1;
    }
    if (!IsAccepted() && !IsConnected()) {
        // A failed connect ends the pass after the retry pause, and a later pass starts again from
        // the first address. A stop cuts the pause short.
        if (!PublishConnect()) {
            Pause(m_Timing.dwPublishRetryMs);
            m_bInPass.store(0);
            return 0;
        }
    }
    m_dwLateEchoes = 0;
    DrainQueue();
    if (!IsStopped()) {
        if (IsAccepted()) {
            // Ended: the upkeep removes the sender; nothing more to write.
            m_Wake.Wait(kIdleWaitMs);
        } else {
            CloseConnection();
            Pause(m_Timing.dwPublishRetryMs);
        }
    }
    m_bInPass.store(0);
    return 0;
}

// Marked down before the socket closes, so that a loop woken by the close already sees the link as
// gone. An accepted link is left to the base class; a publishing one is connected again by its
// send loop.
void VideoMCUStream::SetClosed() {
    m_bConnected.store(0);
    if (IsAccepted()) {
        ZRTeamSession::SetClosed();
    } else {
        m_Socket.Close();
    }
    m_Wake.Set();
    // A closed accepted link is removed by the next upkeep.
    WakeUpkeep();
}

// Reads no clock: the caller must already have found the timeout. Closing the socket ends a send
// in progress, and the event ends a wait for packets.
bool VideoMCUStream::DropTimedOutPublish() {
    if (IsAccepted() || !IsConnected()) {
        return false;
    }
    m_bConnected.store(0);
    m_Socket.Close();
    m_Wake.Set();
    Raise(LOCAL_LINK_TIMEOUT, 0);
    return true;
}

// Must not be called from within a pass of the send loop: m_bInPass would stay set and the loop
// below would never end. A second call is harmless to the attachments, because each exchange hands
// its value out once.
void VideoMCUStream::Close() {
    m_bClosed.store(1);
    m_bConnected.store(0);
    m_bStopped.store(1);
    // A pass may be inside a connect, a send or a wait: closing the sockets and setting the
    // wake event end each of them; repeated until the pass is over, since a connect that
    // began just after a close would otherwise run its full limit.
    for (;;) {
        CloseSockets();
        m_Wake.Set();
        if (m_bInPass.load() == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m_pOwner != nullptr && m_dwWorker.exchange(0) != 0) {
        m_pOwner->Detach(this);
    }
    if (RelaySendWorkers::Ticket* ticket = m_pTicket.exchange(nullptr)) {
        // After this no send worker writes here again.
        m_pSendWorkers->Detach(ticket);
    }
    // Belongs to the send worker, so it may be touched only once Detach has taken the link off the
    // workers.
    m_Partial.reset();
    m_dwPartialSent = 0;
    CloseConnection();
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        ClearQueueLocked();
    }
}

// Both channels go before the descriptor is given up, so that neither still works on a socket that
// belongs to someone else again.
void VideoMCUStream::ReleaseSocket() {
    m_bConnected.store(0);
    DestroySendChannel();
    DestroyReceiveChannel();
    m_Socket.Detach();
}

// Returns the ms since the last heart-beat when the next is not yet due, and 0 in all other cases,
// whether one was queued or not.
DWORD VideoMCUStream::SendHeartbeat() {
    if (!IsConnected()) {
        return 0;
    }
    const DWORD now = Now();
    const DWORD last = m_dwLastHeartbeat.load();
    RelayHeartbeatRounds* rounds = HeartbeatRounds();
    if (last != 0) {
        // Signed, as in HeartbeatDueMs: a round slightly ahead of this clock read counts as not
        // due.
        if (static_cast<int32_t>(now - HeartbeatFrom(last)) <
            static_cast<int32_t>(m_Timing.dwHeartbeatMs)) {
            return now - last;
        }
    } else if (rounds != nullptr && rounds->FirstDue(now, m_Timing.dwHeartbeatMs) != 0) {
        // The first one goes with the newest round, within a period.
        return 0;
    }
    // 0 stands for no heart-beat so far, hence the 1. Stored before the packet is built, so a
    // failed build also waits for the next period.
    m_dwLastHeartbeat.store(now != 0 ? now : 1);
    if (rounds != nullptr) {
        m_dwHeartbeatRound.store(rounds->Join(now));
    }
    uint8_t tick[4];
    // The tick travels as payload so that an echo brings it back; OnMediaPacket subtracts it from
    // the clock to get the round trip.
    WriteU32(tick, now);
    RelayPacketRef p = RelayQueuedPacket::Adopt(
        NewQueuedRelayCommand(OwnCode(RELAY_CMD_HEARTBEAT), now, tick, sizeof(tick)));
    if (!p) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        // Pushed directly, past the mode, purge and key-frame rules of Enqueue, so heart-beats
        // flow even while the receiver wants no media.
        m_Queue.push_back(std::move(p));
    }
    WakeLoop();
    g_MediaSendBitrate.AddBytes(kHeartbeatBytes);
    return 0;
}

// Takes exactly one control packet, whose size must match its Length to the byte; anything else is
// ignored. A command with the wrong payload length is dropped without an answer.
void VideoMCUStream::OnMediaPacket(const uint8_t* packet, uint32_t size) {
    if (!IsConnected() || size < MEDIA_PACKET_HEADER_SIZE) {
        return;
    }
    const tag_MEDIA_PACKET_HEADER h = DecodeMediaHeader(packet);
    if (h.PayloadType != MEDIA_PAYLOAD_CONTROL || h.Seq < RELAY_CMD_HEARTBEAT ||
        h.Seq > RelayOpenerCode(RELAY_CMD_TRANSPARENT) ||
        size != MEDIA_PACKET_HEADER_SIZE + h.Length) {
        return;
    }
    const uint8_t* data = packet + MEDIA_PACKET_HEADER_SIZE;
    switch (RelayBaseCode(h.Seq)) {
        case RELAY_CMD_HEARTBEAT:
            if (h.Length == 4) {
                if (Now() - ReadU32(data) >= m_Timing.dwLateEchoMs) {
                    // Four late echoes in a row empty the queue, and as the count is not reset by
                    // that, each further late one empties it again. A single timely echo starts
                    // the count over.
                    if (++m_dwLateEchoes >= kLateEchoLimit) {
                        std::lock_guard<std::mutex> lock(m_QueueMutex);
                        ClearQueueLocked();
                    }
                } else {
                    m_dwLateEchoes = 0;
                }
            }
            break;
        case RELAY_CMD_SET_MODE:
            if (h.Length == 1) {
                SetMode(data[0]);
            }
            break;
        case RELAY_CMD_KEYFRAME:
            if (VideoStreamManager* manager = m_pManager.load(); h.Length == 0 && manager) {
                manager->OnKeyFrameRequest();
            }
            break;
        case RELAY_CMD_TRANSPARENT:
            if (VideoStreamManager* manager = m_pManager.load()) {
                manager->OnTransparentData(data, h.Length);
            }
            break;
        default:
            break;
    }
}

// The value is stored as it comes. In Enqueue only none, audio and video restrict anything, so any
// other value lets both kinds through.
void VideoMCUStream::SetMode(uint8_t mode) {
    m_bMode.store(mode);
    // The source reports whether anybody receives at its next upkeep.
    WakeUpkeep();
    if (mode == STREAM_MODE_NONE) {
        // The frames skipped from now on leave a gap, so when video is wanted again it has to
        // begin with a key frame.
        m_bWaitKey.store(1);
    }
    Raise(LOCAL_LINK_MODE_CHANGED, mode);
}
