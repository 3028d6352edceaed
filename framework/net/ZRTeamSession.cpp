#include "framework/net/ZRTeamSession.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "framework/net/ZRTeamChannel.h"
#include "framework/net/ZRTeamManager.h"
#include "framework/runtime/MsgHeader.h"
#include "platform/Tick.h"
#include "platform/ByteOrder.h"

namespace {
// The first reservation for a payload; it grows from there with the bytes that arrive, so a
// header announcing a huge length costs nothing until the bytes come.
constexpr uint32_t kInitialPayloadReserve = 64 * 1024;
// A payload buffer up to this size is kept for the next message.
constexpr size_t kKeptPayload = kInitialPayloadReserve;
}  // namespace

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

void ZRTeamSession::DropPayload() {
    if (m_Payload.capacity() > kKeptPayload) {
        std::vector<uint8_t>().swap(m_Payload);
    } else {
        m_Payload.clear();
    }
}

void ZRTeamSession::ResetReassembly() {
    std::vector<uint8_t>().swap(m_Payload);
    m_dwHeaderBytes = 0;
    m_dwPassCount = 0;
}

bool ZRTeamSession::ProcessReceiveData() {
    // Chunks are taken from the channel a batch at a time (one hold of its queue lock) and
    // parsed in order, exactly as one Pop after another would give them. A call from inside
    // a callback returns at once: the chunks after the current one are already in the outer
    // call's batch or queue, and the outer call delivers them in order.
    {
        ZRAutoLock lock(m_RecvLock);
        if (m_bDraining) {
            return false;
        }
        m_bDraining = true;
    }
    std::vector<uint8_t*> batch;
    for (;;) {
        ZRAutoLock lock(m_RecvLock);
        // Read again for every batch: a callback may have closed the session.
        ZRTeamReceiveChannel* channel = m_pRecvChannel;
        if (channel == nullptr || !channel->TakeQueued(batch)) {
            break;
        }
        const uint32_t closeCount = m_dwCloseCount.load();
        for (const uint8_t* item : batch) {
            if (m_dwCloseCount.load() != closeCount) {
                // Closed inside a callback: the rest of the batch went with the channel.
                break;
            }
            uint32_t len;
            memcpy(&len, item, QUEUED_BUFFER_PREFIX);
            if (len >= 1 && len <= kMaxChunk) {
                UpdateActiveTime();
                m_dwPassCount = 0;
                if (!ParseReceivedData(item + QUEUED_BUFFER_PREFIX, len)) {
                    // Out of step: the rest of this chunk is dropped and the next one is
                    // read as the start of a new header.
                    std::vector<uint8_t>().swap(m_Payload);
                    m_dwHeaderBytes = 0;
                }
            }
        }
        if (m_dwCloseCount.load() != closeCount) {
            for (uint8_t* item : batch) {
                delete[] item;
            }
            batch.clear();
        }
    }
    for (uint8_t* item : batch) {
        delete[] item;
    }
    ZRAutoLock lock(m_RecvLock);
    m_bDraining = false;
    return false;
}

bool ZRTeamSession::ParseReceivedData(const uint8_t* data, uint32_t n) {
    const uint32_t closeCount = m_dwCloseCount.load();
    if (++m_dwPassCount > kMaxPasses) {
        return false;
    }
    uint32_t pos = 0;
    for (;;) {
        if (m_dwHeaderBytes < MSG_HEADER_SIZE) {
            const uint32_t need = static_cast<uint32_t>(MSG_HEADER_SIZE) - m_dwHeaderBytes;
            if (n - pos < need) {
                memcpy(m_Header + m_dwHeaderBytes, data + pos, n - pos);
                m_dwHeaderBytes += n - pos;
                return true;
            }
            memcpy(m_Header + m_dwHeaderBytes, data + pos, need);
            pos += need;
            m_dwHeaderBytes = static_cast<uint32_t>(MSG_HEADER_SIZE);
            tag_MSG_HEADER h;
            if (DecodeMsgHeader(m_Header, MSG_HEADER_SIZE, &h) != MsgHeaderCheck::Ok) {
                return false;
            }
            DropPayload();
            if (h.len == 0) {
                m_dwHeaderBytes = 0;
                OnReceivePacket(h.cmd, h.param, nullptr, 0);
                if (m_dwCloseCount.load() != closeCount) {
                    return true;
                }
            } else {
                m_Payload.reserve(std::min(h.len, kInitialPayloadReserve));
            }
        }
        if (pos == n) {
            return true;
        }
        if (m_dwHeaderBytes == MSG_HEADER_SIZE) {
            const uint32_t want = GetU32LE(m_Header + 12);
            const uint32_t need = want - static_cast<uint32_t>(m_Payload.size());
            if (n - pos < need) {
                m_Payload.insert(m_Payload.end(), data + pos, data + n);
                return true;
            }
            m_Payload.insert(m_Payload.end(), data + pos, data + pos + need);
            pos += need;
            // The message leaves the reassembly state before the callback, so a Close inside
            // it cannot free what the callback is reading.
            std::vector<uint8_t> payload;
            payload.swap(m_Payload);
            m_dwHeaderBytes = 0;
            OnReceivePacket(GetU32LE(m_Header + 4), GetU32LE(m_Header + 8), payload.data(), want);
            if (m_dwCloseCount.load() != closeCount) {
                return true;
            }
            // The buffer serves the next message (a steady stream then allocates none),
            // unless it is large or a callback started another one meanwhile.
            if (payload.capacity() <= kKeptPayload && m_Payload.capacity() == 0) {
                payload.clear();
                m_Payload.swap(payload);
            }
        }
        if (pos == n) {
            return true;
        }
        if (++m_dwPassCount > kMaxPasses) {
            return false;
        }
    }
}

void ZRTeamSession::SendPacket(uint32_t cmd, uint32_t param, const void* data, uint32_t len) {
    if (IsClosed()) {
        return;
    }
    uint8_t* block = NewFramedMessage(cmd, param, data, len, true);
    if (block != nullptr) {
        QueueSendBuffer(block);
    }
}

void ZRTeamSession::QueueSendBuffer(uint8_t* block) {
    if (block == nullptr) {
        return;
    }
    ZRAutoLock lock(m_SendLock);
    if (m_pSendChannel == nullptr || !m_pSendChannel->PushOwned(block)) {
        delete[] block;
    }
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
        m_pRecvChannel->Close();
        delete m_pRecvChannel;
        m_pRecvChannel = nullptr;
    }
}
