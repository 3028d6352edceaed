#include "media/relay/VideoReceiveSource.h"

#include <arpa/inet.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <new>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRBitrate.h"
#include "media/relay/RelayStreamReader.h"
#include "media/relay/VideoMCUManager.h"
#include "platform/ByteOrder.h"
#include "platform/Tick.h"

namespace {

// The whole seconds ConnectFirstReachable waits per address (at least one).
uint32_t ConnectSeconds(DWORD ms) { return ms < 1000 ? 1 : ms / 1000; }

// The receive loop's read buffer, mapped on its own: only the pages the packets reach
// become resident, and unmapping it leaves the allocator's thresholds alone (a freed
// megabyte from the heap would raise them, and every thread's arena would then keep up to
// twice that in freed memory).
class MappedReadBuffer {
public:
    explicit MappedReadBuffer(size_t size) : m_size(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~MappedReadBuffer() {
        if (m_data != nullptr) munmap(m_data, m_size);
    }
    MappedReadBuffer(const MappedReadBuffer&) = delete;
    MappedReadBuffer& operator=(const MappedReadBuffer&) = delete;
    uint8_t* get() const { return m_data; }

private:
    const size_t m_size;
    uint8_t* m_data = nullptr;
};

// The link's socket as the packet reader's byte source, read ahead: each read takes what
// the socket has, up to kReadAhead bytes, so a packet whose header and payload arrived
// together costs one wait and one recv instead of two of each. Bytes beyond the packet stay
// for the next one. The header waits without a limit of its own (the upkeep's silence limit
// ends a dead link), a payload within payloadMs; a closed socket, the peer's close or an
// error ends either.
class ReadAheadSource : public IRelayByteSource {
public:
    static constexpr uint32_t kReadAhead = VideoReceiveSource::kReadAhead;

    // ahead: kReadAhead bytes, borrowed.
    ReadAheadSource(ZRTcpSocket& socket, DWORD payloadMs, uint8_t* ahead)
        : m_Socket(socket), m_dwPayloadMs(payloadMs == 0 ? 1 : payloadMs), m_pAhead(ahead) {}
    bool ReadHeader(uint8_t* buf, uint32_t n) override { return Read(buf, n, 0, 1000); }
    bool ReadPayload(uint8_t* buf, uint32_t n) override {
        return Read(buf, n, m_dwPayloadMs, 100);
    }

private:
    uint32_t TakeAhead(uint8_t* buf, uint32_t n) {
        const uint32_t k = n < m_dwEnd - m_dwBegin ? n : m_dwEnd - m_dwBegin;
        if (k != 0) {
            memcpy(buf, m_pAhead + m_dwBegin, k);
            m_dwBegin += k;
        }
        return k;
    }
    // deadlineMs 0: no limit; each wait lasts at most sliceMs.
    bool Read(uint8_t* buf, uint32_t n, DWORD deadlineMs, DWORD sliceMs) {
        uint32_t got = TakeAhead(buf, n);
        const DWORD start = GetTickCount();
        while (got < n) {
            DWORD slice = sliceMs;
            if (deadlineMs != 0) {
                const DWORD spent = TickElapsed(start, GetTickCount());
                if (spent >= deadlineMs) {
                    return false;
                }
                if (deadlineMs - spent < slice) {
                    slice = deadlineMs - spent;
                }
            }
            const uint32_t want = n - got;
            int32_t r = 0;
            if (want >= kReadAhead) {
                // Large enough to go straight to the caller's buffer.
                r = m_Socket.RecvWaitUs(buf + got, static_cast<int32_t>(want), slice * 1000u);
                if (r > 0) {
                    got += static_cast<uint32_t>(r);
                }
            } else {
                r = m_Socket.RecvWaitUs(m_pAhead, static_cast<int32_t>(kReadAhead),
                                        slice * 1000u);
                if (r > 0) {
                    m_dwBegin = 0;
                    m_dwEnd = static_cast<uint32_t>(r);
                    got += TakeAhead(buf + got, want);
                }
            }
            if (r < 0) {
                // No socket (closed meanwhile), the peer closed, or an error.
                return false;
            }
        }
        return true;
    }

    ZRTcpSocket& m_Socket;
    const DWORD m_dwPayloadMs;
    uint8_t* const m_pAhead;
    uint32_t m_dwBegin = 0;
    uint32_t m_dwEnd = 0;
};

}  // namespace

VideoReceiveSource::VideoReceiveSource(VideoMCUManager* owner)
    : UDPSession(owner), m_Buffer(VideoMCUManager::TimingOf(owner)) {}

VideoReceiveSource::~VideoReceiveSource() { CloseSource(); }

void VideoReceiveSource::RaiseEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value) {
    ZRAutoLock lock(m_SinkLock);
    if (m_pEvent != nullptr) {
        m_pEvent->OnReceiveSourceEvent(code, ip, port, value, 0);
    }
}

bool VideoReceiveSource::Open(uint32_t streamId, uint32_t receiverId,
                              IVideoReceiveSourceEvent* event) {
    SetStreamId(streamId);
    SetLinkId(receiverId);
    m_Buffer.SetReceiverId(receiverId);
    SetEvent(event);
    m_dwEntryCount = 0;
    m_bDeliveryStop.store(0);
    if (!ZRThread::Start()) {
        m_bDeliveryStop.store(1);
        return false;
    }
    return true;
}

bool VideoReceiveSource::Connect(uint8_t pull, uint32_t, const tag_RELAY_SERVER* entries,
                                 int count, uint32_t streamId, uint32_t receiverId,
                                 IVideoReceiveSourceEvent* event) {
    if (m_pOwner == nullptr || m_bAttached.load() != 0) {
        return false;
    }
    SetStreamId(streamId);
    SetLinkId(receiverId);
    m_Buffer.SetReceiverId(receiverId);
    SetEvent(event);
    const int n = count < 0 ? 0 : (count > kMaxEntries ? kMaxEntries : count);
    if (n > 0 && entries != nullptr) {
        memcpy(m_Entries, entries, sizeof(tag_RELAY_SERVER) * static_cast<size_t>(n));
    }
    m_dwEntryCount = entries != nullptr ? static_cast<uint32_t>(n) : 0;
    m_dwCurrentEntry = 0;
    m_dwEntryFailures = 0;
    m_bRequestState.store(1);
    m_bPull.store(pull);
    if (pull == 0) {
        m_bDeliveryStop.store(0);
        if (!ZRThread::Start()) {
            m_bDeliveryStop.store(1);
            return false;
        }
    }
    m_bLoopStop.store(0);
    m_LoopWake.Reset();
    const uint32_t index = m_pOwner->Attach(this);
    if (index == 0) {
        m_bLoopStop.store(1);
        return false;
    }
    m_dwWorkerIndex.store(index);
    m_bAttached.store(1);
    return true;
}

void VideoReceiveSource::SetEvent(IVideoReceiveSourceEvent* event) {
    ZRAutoLock lock(m_SinkLock);
    m_pEvent = event;
}

void VideoReceiveSource::CloseSockets() {
    m_ConnectSocket.Close();
    for (ZRTcpSocket& s : m_TrySockets) {
        s.Close();
    }
    m_Socket.Close();
}

void VideoReceiveSource::Close() {
    {
        // Waits for a callback in progress; none runs after this.
        ZRAutoLock lock(m_SinkLock);
        m_pEvent = nullptr;
    }
    m_bConnected.store(0);
    m_bLoopStop.store(1);
    m_LoopWake.Set();
    CloseSockets();
    // The source may be gone once the flag is set: the owner is read before.
    VideoMCUManager* owner = m_pOwner;
    // Last: the closed flag hands the source to the manager's next upkeep, which deletes it.
    m_bClosed.store(1);
    if (owner != nullptr) {
        owner->WakeUpkeep();
    }
}

void VideoReceiveSource::CloseSource() {
    {
        ZRAutoLock lock(m_SinkLock);
        m_pEvent = nullptr;
    }
    m_bConnected.store(0);
    m_bLoopStop.store(1);
    m_bDeliveryStop.store(1);
    m_LoopWake.Set();
    m_DeliveryWake.Set();
    m_PacketWake.Set();
    CloseSockets();
    if (m_bAttached.exchange(0) != 0 && m_pOwner != nullptr) {
        // Returns once the loop's pass has ended.
        m_pOwner->Detach(this);
    }
    ZRThread::Stop();
    ZRTeamSession::Close();
    m_Buffer.Clear();
    m_bClosed.store(1);
}

void VideoReceiveSource::SetClosed() {
    if (m_bConnected.exchange(0) != 0) {
        m_Socket.Close();
        RaiseEvent(RECEIVE_LINK_DISCONNECTED, m_dwRelayIP.load(), m_usRelayPort.load(), 0);
    }
}

void VideoReceiveSource::SendTransparentData(uint8_t type, const void* data, uint32_t length) {
    if (length + 1 > RELAY_COMMAND_MAX_DATA || (length != 0 && data == nullptr)) {
        return;
    }
    uint8_t buf[RELAY_COMMAND_MAX_DATA];
    buf[0] = type;
    if (length != 0) {
        memcpy(buf + 1, data, length);
    }
    SendCommand(RelayOpenerCode(RELAY_CMD_TRANSPARENT), buf, length + 1);
}

void VideoReceiveSource::SetMode(uint32_t mode) {
    m_dwMode.store(mode);
    if (m_pOwner != nullptr) {
        // The mode refresh may be due at once.
        m_pOwner->WakeUpkeep();
    }
    const uint8_t b = static_cast<uint8_t>(mode);
    SendCommand(RelayOpenerCode(RELAY_CMD_SET_MODE), &b, 1);
    if (mode != STREAM_MODE_NONE) {
        SendCommand(RelayOpenerCode(RELAY_CMD_KEYFRAME), nullptr, 0);
    }
}

void VideoReceiveSource::RequestKeyFrame() {
    SendCommand(RelayOpenerCode(RELAY_CMD_KEYFRAME), nullptr, 0);
}

bool VideoReceiveSource::PopFrame(uint8_t* payloadType, uint8_t** packet, uint32_t* payloadLength,
                                  uint8_t* key, uint8_t* frameRate, uint32_t* timestamp,
                                  uint32_t* span) {
    if (payloadType == nullptr || packet == nullptr || payloadLength == nullptr ||
        key == nullptr || frameRate == nullptr || timestamp == nullptr) {
        return false;
    }
    return m_Buffer.PopPacket(payloadType, packet, payloadLength, key, frameRate, timestamp, span);
}

void VideoReceiveSource::Reset(uint32_t streamId) {
    SetStreamId(streamId);
    // The loop sees its reads fail and connects again with the new id.
    CloseSockets();
    m_LoopWake.Set();
}

bool VideoReceiveSource::LoopPause(DWORD ms) {
    m_LoopWake.Wait(ms);
    return m_bLoopStop.load() == 0;
}

void VideoReceiveSource::CountFailure() {
    if (++m_dwEntryFailures >= kFailuresPerEntry) {
        m_dwEntryFailures = 0;
        m_dwCurrentEntry = (m_dwCurrentEntry + 1) % m_dwEntryCount;
    }
}

bool VideoReceiveSource::ConnectCurrent() {
    const tag_RELAY_TIMING& t = VideoMCUManager::TimingOf(m_pOwner);
    const tag_RELAY_SERVER& e = m_Entries[m_dwCurrentEntry];
    tag_STREAM_REQUEST request{};
    request.StreamID = GetStreamId();
    request.ReceiverID = GetLinkId();
    request.Flag = m_bRequestState.load() == 2 ? 1 : 0;
    uint32_t ips[RELAY_ADDRESS_COUNT];
    for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
        ips[i] = ResolveRelayAddressSlot(e.AddressB[i]);
    }
    uint16_t port = e.PortB;
    if (ips[0] == 0 && ips[1] == 0 && ips[2] == 0 && ips[3] == 0) {
        // No relay in between: A is reached directly and asked for its own stream.
        for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
            ips[i] = ResolveRelayAddressSlot(e.AddressA[i]);
        }
        port = e.PortA;
    } else if (e.PortA != 0) {
        for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
            memcpy(request.Address[i], e.AddressA[i], RELAY_ADDRESS_SIZE - 1);
        }
        request.Port = e.PortA;
    }
    RaiseEvent(RECEIVE_LINK_CONNECTING, ips[0], port, 0);
    int index = 0;
    const int fd = ConnectFirstReachable(m_TrySockets, ips, static_cast<int>(RELAY_ADDRESS_COUNT),
                                         port, nullptr, &index, ConnectSeconds(t.dwConnectMs));
    if (fd < 0) {
        return false;
    }
    m_ConnectSocket.Attach(fd);
    if (m_bLoopStop.load() != 0) {
        m_ConnectSocket.Close();
        return false;
    }
    uint8_t handshake[4 + STREAM_REQUEST_SIZE];
    PutU32LE(handshake, RELAY_CONNECT_SUBSCRIBE);
    EncodeStreamRequest(handshake + 4, request);
    uint8_t answer = 0xFF;
    if (m_ConnectSocket.SendAllPoll(handshake, sizeof(handshake)) != sizeof(handshake) ||
        m_ConnectSocket.RecvWaitUs(&answer, 1, t.dwAnswerMs * 1000u) != 1) {
        m_ConnectSocket.Close();
        return false;
    }
    if (!IsRelayAnswerSuccess(answer)) {
        RaiseEvent(RECEIVE_LINK_FAILED, ips[index], port, answer);
        m_ConnectSocket.Close();
        return false;
    }
    const int linkFd = m_ConnectSocket.Detach();
    if (!UDPSession::Open(linkFd, true, false)) {
        // A link that cannot send a command is no link: the entry has failed.
        ZRTeamSession::CloseConnection();
        return false;
    }
    UpdateActiveTime();
    m_dwRelayIP.store(ips[index]);
    m_usRelayPort.store(port);
    SetPeer(ips[index], port);
    m_dwLastPacketTick.store(UDPSession::Now());
    m_bConnected.store(1);
    m_PacketWake.Set();
    // The upkeep slept while the link was down: its timers start now.
    m_pOwner->WakeUpkeep();
    RaiseEvent(RECEIVE_LINK_CONNECTED, ips[index], port, 0);
    // Exactly these three, whatever mode is stored.
    RequestKeyFrame();
    const uint8_t all = STREAM_MODE_ALL;
    SendCommand(RelayOpenerCode(RELAY_CMD_SET_MODE), &all, 1);
    RequestKeyFrame();
    return true;
}


void VideoReceiveSource::ReadLink(uint8_t* buf) {
    const tag_RELAY_TIMING& t = VideoMCUManager::TimingOf(m_pOwner);
    ReadAheadSource source(m_Socket, t.dwPayloadMs, buf + kReadBuffer);
    // The link's first key frame goes to the sink at once while the buffer fills.
    bool firstKeyShown = false;
    while (IsConnected() && m_bLoopStop.load() == 0) {
        tag_MEDIA_PACKET_HEADER h{};
        const RelayReadResult r = ReadRelayPacket(source, buf, &h);
        if (r != RelayReadResult::Lost) {
            g_MediaRecvBitrate.AddBytes(static_cast<DWORD>(MEDIA_PACKET_HEADER_SIZE));
            m_dwLastPacketTick.store(UDPSession::Now());
            UpdateActiveTime();
        }
        if (r != RelayReadResult::Packet) {
            // Lost, or past a length over the cap, where the stream cannot be framed again.
            SetClosed();
            return;
        }
        g_MediaRecvBitrate.AddBytes(h.Length);
        const uint32_t size = static_cast<uint32_t>(MEDIA_PACKET_HEADER_SIZE) + h.Length;
        switch (ClassifyRelayPacket(h)) {
            case RelayPacketKind::Media: {
                if (IsClosed()) {
                    break;
                }
                const DWORD now = UDPSession::Now();
                if (m_dwMode.load() == STREAM_MODE_NONE &&
                    TickElapsed(m_dwLastPauseRepeat.load(), now) > t.dwModeRepeatMs) {
                    const uint8_t none = STREAM_MODE_NONE;
                    SendCommand(RelayOpenerCode(RELAY_CMD_SET_MODE), &none, 1);
                    m_dwLastPauseRepeat.store(now);
                }
                if (m_Buffer.PushPacketCopy(h.Seq, buf, size)) {
                    m_PacketWake.Set();
                    if (!firstKeyShown && m_bPull.load() == 0 && !IsAudioPayload(h.PayloadType) &&
                        (h.Flags & MEDIA_FLAG_KEY) != 0 && m_Buffer.IsBuffering()) {
                        firstKeyShown = true;
                        ZRAutoLock lock(m_SinkLock);
                        if (m_pEvent != nullptr) {
                            m_pEvent->OnFirstKeyFrame(buf + MEDIA_PACKET_HEADER_SIZE, h.Length,
                                                      h.PayloadType, h.Timestamp);
                        }
                    }
                }
                UpdateActiveTime();
                m_dwLastPacketTick.store(now);
                break;
            }
            case RelayPacketKind::Heartbeat:
                // Echoed with the code it came with.
                SendCommand(h.Seq, buf + MEDIA_PACKET_HEADER_SIZE, 4);
                break;
            case RelayPacketKind::Ignored:
                break;
        }
    }
}

int32_t VideoReceiveSource::OnThreadProxyRun(uint32_t workerIndex, uint32_t) {
    if (workerIndex != m_dwWorkerIndex.load()) {
        return 0;
    }
    const tag_RELAY_TIMING& t = VideoMCUManager::TimingOf(m_pOwner);
    while (m_bLoopStop.load() == 0) {
        if (m_dwEntryCount == 0) {
            LoopPause(10);
            continue;
        }
        if (!IsConnected()) {
            if (!ConnectCurrent()) {
                CountFailure();
                LoopPause(t.dwRetryMs);
                continue;
            }
        }
        {
            // The packet buffer, then the read-ahead of the socket.
            MappedReadBuffer buf(kReadBuffer + kReadAhead);
            if (buf.get() == nullptr) {
                LoopPause(t.dwRetryMs);
                continue;
            }
            ReadLink(buf.get());
        }
        ZRTeamSession::CloseConnection();
        LoopPause(t.dwRetryMs);
    }
    return 1;
}

DWORD VideoReceiveSource::Maintain() {
    const tag_RELAY_TIMING& t = VideoMCUManager::TimingOf(m_pOwner);
    if (IsTimeout()) {
        if (m_bConnected.exchange(0) != 0) {
            m_Socket.Close();
            m_Buffer.Clear();
            RaiseEvent(RECEIVE_LINK_TIMEOUT, m_dwRelayIP.load(), m_usRelayPort.load(), 0);
        }
        return kNoUpkeepDue;
    }
    if (!IsConnected()) {
        // Only the link coming up gives the upkeep work again, and it wakes the upkeep.
        return kNoUpkeepDue;
    }
    const DWORD now = UDPSession::Now();
    // Activity and packets after this pass only move these deadlines later.
    DWORD due = TimeoutDueMs();
    if (m_dwMode.load() == STREAM_MODE_ALL) {
        if (TickElapsed(m_dwLastPacketTick.load(), now) > t.dwModeRefreshMs &&
            (m_dwLastRefresh == 0 || TickElapsed(m_dwLastRefresh, now) >= t.dwModeRefreshMs)) {
            // At most once per refresh period.
            const uint8_t all = STREAM_MODE_ALL;
            SendCommand(RelayOpenerCode(RELAY_CMD_SET_MODE), &all, 1);
            m_dwLastRefresh = now;
        }
        // Due once no packet came for more than the period and the last refresh is a
        // period old.
        const DWORD silentDue =
            DueAfter(TickElapsed(m_dwLastPacketTick.load(), now), t.dwModeRefreshMs + 1);
        const DWORD refreshDue =
            m_dwLastRefresh == 0 ? 0 : DueAfter(TickElapsed(m_dwLastRefresh, now), t.dwModeRefreshMs);
        due = NearerDue(due, silentDue > refreshDue ? silentDue : refreshDue);
    }
    if (m_dwLastKeepAlive == 0) {
        m_dwLastKeepAlive = now;
    } else if (TickElapsed(m_dwLastKeepAlive, now) >= t.dwKeepAliveMs) {
        uint8_t tick[4];
        PutU32LE(tick, now);
        SendCommand(RelayOpenerCode(RELAY_CMD_KEEPALIVE), tick, 4);
        m_dwLastKeepAlive = now;
    }
    return NearerDue(due, DueAfter(TickElapsed(m_dwLastKeepAlive, now), t.dwKeepAliveMs));
}

void VideoReceiveSource::WaitForPacket() {
    m_PacketWake.Wait(INFINITE_WAIT);
    m_dwDeliveryWakeups.fetch_add(1);
}

void VideoReceiveSource::Run() {
    uint32_t lastPlayed = 0;
    bool first = true;
    while (m_bDeliveryStop.load() == 0) {
        if (!IsConnected()) {
            first = true;
            WaitForPacket();
            continue;
        }
        uint8_t type = 0, key = 0, rate = 0;
        uint8_t* packet = nullptr;
        uint32_t length = 0, ts = 0, span = 0;
        // Taken before the pop: a packet pushed after it sets the event again, so the wait
        // below cannot miss it.
        m_PacketWake.Reset();
        if (!m_Buffer.PopPacket(&type, &packet, &length, &key, &rate, &ts, &span)) {
            if (m_Buffer.GetCount() != 0 && !m_Buffer.IsBuffering()) {
                // A packet was dropped (a non-key frame after a gap, an empty one): the next
                // one is due now.
                continue;
            }
            // Buffering or empty: only a push can make a packet due.
            WaitForPacket();
            continue;
        }
        const uint32_t missed = m_Buffer.GetMissed();
        const DWORD before = GetTickCount();
        bool played = false;
        {
            ZRAutoLock lock(m_SinkLock);
            if (m_pEvent != nullptr) {
                played = m_pEvent->OnReceiveFrame(packet + MEDIA_PACKET_HEADER_SIZE, length, type,
                                                  key, rate, ts);
            }
        }
        const int64_t c = static_cast<int64_t>(TickElapsed(before, GetTickCount()));
        m_Buffer.RecyclePacket(packet);
        // The step from the last frame that was played: frames reported as not played (muted
        // audio) must not shorten it.
        const int64_t step = first ? 0 : static_cast<int64_t>(static_cast<int32_t>(ts - lastPlayed));
        if (played) {
            lastPlayed = ts;
            first = false;
        }
        const int64_t target = GetDelay();
        const int64_t s = span;
        int64_t pause = 0;
        bool skip = false;
        int64_t d = step;
        if (c > 0) {
            d = step - c;
            if (d < 0) {
                skip = true;
            }
        }
        if (!skip) {
            if (d > 0 && s > target && s - target >= target) {
                d /= 2;
            }
            pause = d < 0 ? 0 : (d > 100 ? 100 : d);
        }
        if (s >= target + 100) {
            pause = 0;
        } else if (s >= target + 50) {
            pause = pause > 20 ? pause - 20 : 0;
        } else if (s > target) {
            pause = pause > 10 ? pause - 10 : 0;
        }
        if (missed != 0) {
            RaiseEvent(RECEIVE_LINK_PACKET_LOSS, m_dwRelayIP.load(), m_usRelayPort.load(), missed);
        }
        if (played && pause >= 1) {
            m_DeliveryWake.Wait(static_cast<DWORD>(pause));
        }
    }
}
