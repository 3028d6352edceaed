#include "framework/net/ZRTeamSession.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "framework/net/ZRTeamChannel.h"
#include "framework/net/ZRTeamManager.h"
#include "framework/runtime/MsgHeader.h"
#include "platform/Tick.h"
#include "platform/ByteOrder.h"

ZRTeamSession::ZRTeamSession(ZRTeamManager* manager, Clock clock)
    : m_pManager(manager), m_clock(clock) {}

ZRTeamSession::~ZRTeamSession() {
    // One lock at a time: Close from inside OnReceivePacket takes the send lock while the
    // receive lock is held, so the two are never nested the other way round.
    bool open = m_Socket.GetHandle() >= 0;
    {
        ZRAutoLock s(m_SendLock);
        open = open || m_pSendChannel != nullptr;
    }
    {
        ZRAutoLock r(m_RecvLock);
        open = open || m_pRecvChannel != nullptr;
    }
    if (open) {
        ZRTeamSession::Close();
    }
    for (ZRTeamReceiveChannel* channel : m_Retired) {
        delete channel;
    }
}

DWORD ZRTeamSession::Now() const { return m_clock != nullptr ? m_clock() : GetTickCount(); }

bool ZRTeamSession::Connect(int hSocket, bool withSendChannel, bool withReceiveChannel) {
    if (hSocket < 0) {
        return false;
    }
    m_Socket.Attach(hSocket);
    m_dwLastActive.store(0);
    m_bClosed.store(0);
    m_Socket.SetNonBlocking(true);
    if (withSendChannel && !CreateSendChannel()) {
        return false;
    }
    if (withReceiveChannel) {
        {
            ZRAutoLock lock(m_RecvLock);
            ResetReassembly();
        }
        if (!CreateReceiveChannel()) {
            return false;
        }
    }
    return true;
}

void ZRTeamSession::Close() {
    CloseConnection();
    ZRAutoLock lock(m_RecvLock);
    ResetReassembly();
}

void ZRTeamSession::CloseConnection() {
    m_dwCloseCount.fetch_add(1);
    DestroySendChannel();
    DestroyReceiveChannel();
    m_Socket.Close();
}

void ZRTeamSession::ResetReassembly() {
    DropMessage();
    m_dwPassCount = 0;
    std::vector<uint8_t>().swap(m_Held);
}

void ZRTeamSession::DropMessage() {
    m_dwHeaderBytes = 0;
    m_dwPayloadBytes = 0;
}

uint32_t ZRTeamSession::HeldMessageSize(const uint8_t* start) const {
    if (m_dwHeaderBytes == 0) {
        return 0;
    }
    if (m_dwHeaderBytes < MSG_HEADER_SIZE) {
        return static_cast<uint32_t>(MSG_HEADER_SIZE);
    }
    return static_cast<uint32_t>(MSG_HEADER_SIZE) + GetU32LE(start + 12);
}

bool ZRTeamSession::TakeReceived(const uint8_t** data, uint32_t* held,
                                 std::vector<uint32_t>& chunks, size_t maxChunks) {
    if (m_pRecvChannel == nullptr || m_pTaking != nullptr ||
        !m_pRecvChannel->Take(data, held, chunks, maxChunks)) {
        return false;
    }
    m_pTaking = m_pRecvChannel;
    return true;
}

void ZRTeamSession::ReleaseReceived(uint32_t n, uint32_t whole) {
    if (m_pTaking == nullptr) {
        return;
    }
    m_pTaking->Release(n, whole);
    m_pTaking = nullptr;
    for (ZRTeamReceiveChannel* channel : m_Retired) {
        channel->Close();
        delete channel;
    }
    m_Retired.clear();
}

bool ZRTeamSession::ProcessReceiveData() {
    // Whole messages are delivered from where they lie in the channel's buffer. A call from
    // inside a callback returns at once: the bytes after the current message are already
    // shown to the outer call, which delivers them in order.
    ZRAutoLock lock(m_RecvLock);
    if (m_bDraining) {
        return false;
    }
    m_bDraining = true;
    const uint8_t* base = nullptr;
    uint32_t held = 0;
    while (TakeReceived(&base, &held, m_Chunks)) {
        const uint32_t closeCount = m_dwCloseCount.load();
        uint32_t start = 0;
        uint32_t pos = held;
        // Every chunk of one take came at the same moment: one refresh does for all.
        bool refreshed = false;
        for (const uint32_t len : m_Chunks) {
            const uint32_t end = pos + len;
            if (len > kMaxChunk) {
                // Not stream bytes (a pushed item of that size): dropped, and with them the
                // message they interrupt, whose bytes would no longer lie together.
                DropMessage();
                start = end;
            } else {
                if (!refreshed) {
                    UpdateActiveTime();
                    refreshed = true;
                }
                m_dwPassCount = 0;
                if (!ParseChunk(base, &start, pos, end)) {
                    // Out of step: the rest of this chunk is dropped and the next one is
                    // read as the start of a new header.
                    DropMessage();
                    start = end;
                }
                if (m_dwCloseCount.load() != closeCount) {
                    break;  // closed inside a callback: the rest went with the channel
                }
            }
            pos = end;
        }
        const bool closed = m_dwCloseCount.load() != closeCount;
        ReleaseReceived(start, closed ? 0 : HeldMessageSize(base + start));
        if (closed) {
            break;
        }
    }
    m_bDraining = false;
    return false;
}

bool ZRTeamSession::ParseChunk(const uint8_t* base, uint32_t* start, uint32_t pos,
                               uint32_t end) {
    const uint32_t closeCount = m_dwCloseCount.load();
    if (++m_dwPassCount > kMaxPasses) {
        return false;
    }
    for (;;) {
        if (m_dwHeaderBytes < MSG_HEADER_SIZE) {
            const uint32_t need = static_cast<uint32_t>(MSG_HEADER_SIZE) - m_dwHeaderBytes;
            if (end - pos < need) {
                m_dwHeaderBytes += end - pos;
                return true;
            }
            pos += need;
            m_dwHeaderBytes = static_cast<uint32_t>(MSG_HEADER_SIZE);
            m_dwPayloadBytes = 0;
            tag_MSG_HEADER h;
            if (DecodeMsgHeader(base + *start, MSG_HEADER_SIZE, &h) != MsgHeaderCheck::Ok) {
                return false;
            }
            if (h.len == 0) {
                m_dwHeaderBytes = 0;
                *start = pos;
                OnReceivePacket(h.cmd, h.param, nullptr, 0);
                if (m_dwCloseCount.load() != closeCount) {
                    return true;
                }
            }
        }
        if (pos == end) {
            return true;
        }
        if (m_dwHeaderBytes == MSG_HEADER_SIZE) {
            const uint8_t* message = base + *start;
            const uint32_t want = GetU32LE(message + 12);
            const uint32_t need = want - m_dwPayloadBytes;
            if (end - pos < need) {
                m_dwPayloadBytes += end - pos;
                return true;
            }
            pos += need;
            // The message leaves the reassembly state before the callback; its bytes stay
            // where they are until the whole take is released, also when the callback
            // closes the session.
            m_dwHeaderBytes = 0;
            m_dwPayloadBytes = 0;
            *start = pos;
            OnReceivePacket(GetU32LE(message + 4), GetU32LE(message + 8),
                            message + MSG_HEADER_SIZE, want);
            if (m_dwCloseCount.load() != closeCount) {
                return true;
            }
        }
        if (pos == end) {
            return true;
        }
        if (++m_dwPassCount > kMaxPasses) {
            return false;
        }
    }
}

bool ZRTeamSession::ParseReceivedData(const uint8_t* data, uint32_t n) {
    if (m_bFeeding || data == nullptr || n == 0) {
        return n == 0;
    }
    m_bFeeding = true;
    // The message in progress and the chunk, together, so that each message lies whole.
    std::vector<uint8_t> bytes;
    bytes.swap(m_Held);
    const uint32_t held = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), data, data + n);
    uint32_t start = 0;
    const bool ok = ParseChunk(bytes.data(), &start, held, held + n);
    if (!ok) {
        DropMessage();
        start = held + n;
    }
    if (start < bytes.size() && m_Held.empty()) {
        bytes.erase(bytes.begin(), bytes.begin() + start);
        m_Held.swap(bytes);
    }
    m_bFeeding = false;
    return ok;
}

bool ZRTeamSession::SendPacket(uint32_t cmd, uint32_t param, const void* data, uint32_t len) {
    return SendPacketShared(cmd, param, nullptr, data, len);
}

bool ZRTeamSession::SendPacketShared(uint32_t cmd, uint32_t param,
                                     std::shared_ptr<const void> owner, const void* data,
                                     uint32_t len) {
    if (IsClosed()) {
        return false;
    }
    ZRAutoLock lock(m_SendLock);
    return m_pSendChannel != nullptr &&
           m_pSendChannel->PushMessage(cmd, param, data, len, std::move(owner));
}

bool ZRTeamSession::WaitSendRoom(DWORD ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    m_nRoomWaiters.fetch_add(1);
    bool room = false;
    for (;;) {
        {
            ZRAutoLock lock(m_SendLock);
            if (IsClosed() || m_pSendChannel == nullptr) {
                break;
            }
            if (m_pSendChannel->HasRoom()) {
                room = true;
                break;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        // The send thread sets the event once the queue has drained far enough; the slice
        // bounds the wait should a close come without it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        m_RoomEvent.Wait(static_cast<DWORD>(std::min<long long>(left, 100)));
    }
    // A further waiter may have missed the one wake-up this one took.
    if (m_nRoomWaiters.fetch_sub(1) > 1) {
        m_RoomEvent.Set();
    }
    return room;
}

void ZRTeamSession::OnSendRoom() {
    if (m_nRoomWaiters.load() > 0) {
        m_RoomEvent.Set();
    }
}

bool ZRTeamSession::QueueSendBuffer(uint8_t* block) {
    if (block == nullptr) {
        return false;
    }
    ZRAutoLock lock(m_SendLock);
    if (m_pSendChannel == nullptr) {
        delete[] block;
        return false;
    }
    return m_pSendChannel->PushOwned(block);
}

int ZRTeamSession::GetSocket() { return m_Socket.GetHandle(); }

long ZRTeamSession::RecvChannelMsg(int hSocket, msghdr* msg) {
    return m_Socket.RecvMsgOn(hSocket, msg, MSG_DONTWAIT);
}

int32_t ZRTeamSession::SendRaw(const void* data, int32_t len) {
    const iovec* gather = m_pGather;
    const int count = m_nGather;
    m_pGather = nullptr;
    if (IsClosed()) {
        return 0;
    }
    if (gather == nullptr || count < 2 || gather[0].iov_base != data ||
        gather[0].iov_len != static_cast<size_t>(len)) {
        return m_Socket.Send(data, len);
    }
    msghdr msg{};
    msg.msg_iov = const_cast<iovec*>(gather);
    msg.msg_iovlen = static_cast<size_t>(count);
    const long n = m_Socket.SendMsgOn(m_Socket.GetHandle(), &msg, 0);
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

int32_t ZRTeamSession::SendRawV(const iovec* iov, int count) {
    if (iov == nullptr || count < 1) {
        return 0;
    }
    m_pGather = iov;
    m_nGather = count;
    const int32_t n = SendRaw(iov[0].iov_base, static_cast<int32_t>(iov[0].iov_len));
    m_pGather = nullptr;
    return n;
}

int32_t ZRTeamSession::Recv(void* buf, int32_t len) {
    if (IsClosed()) {
        return 0;
    }
    const int32_t r = m_Socket.RecvWaitUs(buf, len, 1000);
    if (r > 0) {
        UpdateActiveTime();
        return r;
    }
    if (r == -3 || r == -2) {
        SetClosed();
    }
    return 0;
}

int32_t ZRTeamSession::RecvAll(void* buf, int32_t len) {
    if (IsClosed()) {
        return 0;
    }
    if (len > 0 && m_Socket.RecvAll(buf, len) == static_cast<uint32_t>(len)) {
        UpdateActiveTime();
        return len;
    }
    SetClosed();
    return 0;
}

void ZRTeamSession::SetClosed() {
    m_dwLastActive.store(1);
    m_bClosed.store(1);
    OnSendRoom();  // a waiter returns at once
}

void ZRTeamSession::UpdateActiveTime() { m_dwLastActive.store(Now()); }

bool ZRTeamSession::IsTimeout() {
    if (IsClosed()) {
        return true;
    }
    const DWORD now = Now();
    const DWORD last = m_dwLastActive.load();
    if (last != 0 && now >= last) {
        return now - last > kTimeoutMs;
    }
    m_dwLastActive.store(now);
    return false;
}

DWORD ZRTeamSession::TimeoutDueMs() {
    if (IsClosed()) {
        return 0;
    }
    const DWORD now = Now();
    const DWORD last = m_dwLastActive.load();
    if (last == 0 || now < last) {
        return kTimeoutMs + 1;
    }
    const DWORD elapsed = now - last;
    return elapsed > kTimeoutMs ? 0 : kTimeoutMs + 1 - elapsed;
}

DWORD ZRTeamSession::SendHeartbeat() {
    const DWORD now = Now();
    DWORD last = m_dwLastHeartbeat.load();
    if (last == 0 || now < last) {
        last = now;
        m_dwLastHeartbeat.store(now);
    }
    const DWORD elapsed = now - last;
    if (elapsed <= kHeartbeatMs) {
        return elapsed;
    }
    m_dwLastHeartbeat.store(now);
    SendPacket(MSG_CMD_KEEPALIVE, 0, nullptr, 0);
    return elapsed;
}

bool ZRTeamSession::IsClosed() { return m_bClosed.load() != 0; }

bool ZRTeamSession::CreateSendChannel() {
    ZRAutoLock lock(m_SendLock);
    const int fd = m_Socket.GetHandle();
    if (m_pSendChannel != nullptr || m_pManager == nullptr || fd < 0) {
        return false;
    }
    auto* channel = new ZRTeamSendChannel();
    channel->SetLimit(m_pManager->GetSendQueueLimit());
    if (!channel->Attach(fd, this)) {
        delete channel;
        return false;
    }
    if (!m_pManager->AddSendChannel(channel)) {
        // No select thread can take it: a session that would move no bytes fails now.
        delete channel;
        return false;
    }
    m_pSendChannel = channel;
    return true;
}

void ZRTeamSession::DestroySendChannel() {
    ZRAutoLock lock(m_SendLock);
    if (m_pSendChannel != nullptr) {
        if (m_pManager != nullptr) {
            m_pManager->RemoveSendChannel(m_pSendChannel);
        }
        m_pSendChannel->Close();
        delete m_pSendChannel;
        m_pSendChannel = nullptr;
    }
    OnSendRoom();
}

bool ZRTeamSession::CreateReceiveChannel() {
    ZRAutoLock lock(m_RecvLock);
    const int fd = m_Socket.GetHandle();
    if (m_pRecvChannel != nullptr || m_pManager == nullptr || fd < 0) {
        return false;
    }
    auto* channel = new ZRTeamReceiveChannel();
    if (!channel->Attach(fd, this)) {
        delete channel;
        return false;
    }
    if (!m_pManager->AddReceiveChannel(channel)) {
        // No select thread can take it: a session that would move no bytes fails now.
        delete channel;
        return false;
    }
    m_pRecvChannel = channel;
    return true;
}

void ZRTeamSession::DestroyReceiveChannel() {
    ZRAutoLock lock(m_RecvLock);
    if (m_pRecvChannel != nullptr) {
        if (m_pManager != nullptr) {
            m_pManager->RemoveReceiveChannel(m_pRecvChannel);
        }
        if (m_pRecvChannel == m_pTaking) {
            // A callback closes the session while its message lies in this channel's
            // buffer: the channel goes once the take is released.
            m_Retired.push_back(m_pRecvChannel);
        } else {
            m_pRecvChannel->Close();
            delete m_pRecvChannel;
        }
        m_pRecvChannel = nullptr;
    }
}
