#include "framework/net/ZRTeamChannel.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"

namespace {

constexpr size_t kBlockSize = QUEUED_BUFFER_PREFIX + ZRTeamReceiveChannel::kChunk;

void FreeBlocks(std::list<uint8_t*>& blocks) {
    for (uint8_t* block : blocks) {
        delete[] block;
    }
    blocks.clear();
}

// Moves up to n blocks from the front of from (which holds available blocks) to the end of
// to; how many moved.
uint32_t MoveFront(std::list<uint8_t*>& to, std::list<uint8_t*>& from, uint32_t n,
                   uint32_t available) {
    if (n >= available) {
        to.splice(to.end(), from);
        return available;
    }
    auto end = from.begin();
    std::advance(end, n);
    to.splice(to.end(), from, from.begin(), end);
    return n;
}

// Adds new blocks to fill until it holds want; stops early when memory runs out.
void TopUp(std::list<uint8_t*>& fill, size_t want) {
    while (fill.size() < want) {
        uint8_t* block = new (std::nothrow) uint8_t[kBlockSize];
        if (block == nullptr) {
            return;
        }
        try {
            fill.push_back(block);
        } catch (const std::bad_alloc&) {
            delete[] block;
            return;
        }
    }
}

}  // namespace

ZRTeamReceiveChannel::~ZRTeamReceiveChannel() { FreeBlocks(m_Spare); }

bool ZRTeamReceiveChannel::Attach(int hSocket, ZRTeamSession* session) {
    if (hSocket < 0) {
        return false;
    }
    m_hSocket = hSocket;
    m_pSession = session;
    m_bClosed.store(0);
    return true;
}

bool ZRTeamReceiveChannel::DoReceive() {
    if (m_hSocket < 0 || m_pSession == nullptr) {
        return false;
    }
    bool any = false;
    // One read takes up to kReadSize bytes straight into the blocks of kReadChunks chunks:
    // the same 1024-byte chunks that reads of 1024 would give, with fewer system calls, no
    // copy, and one lock hold per read.
    std::list<uint8_t*> fill;
    QueueAndRefill(fill, 0);
    for (;;) {
        iovec iov[kReadChunks];
        int blocks = 0;
        for (uint8_t* block : fill) {
            iov[blocks].iov_base = block + QUEUED_BUFFER_PREFIX;
            iov[blocks].iov_len = kChunk;
            ++blocks;
        }
        if (blocks == 0) {
            break;  // no memory to read into: the bytes wait in the socket
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(blocks);
        const ssize_t n = recvmsg(m_hSocket, &msg, MSG_DONTWAIT);
        if (n > 0) {
            any = true;
            m_pSession->UpdateActiveTime();
            uint32_t used = 0;
            ssize_t rest = n;
            for (auto it = fill.begin(); rest > 0; ++it, ++used) {
                const uint32_t piece = static_cast<uint32_t>(rest < kChunk ? rest : kChunk);
                memcpy(*it, &piece, QUEUED_BUFFER_PREFIX);
                rest -= piece;
            }
            QueueAndRefill(fill, used);
            if (n == static_cast<ssize_t>(blocks) * kChunk) {
                continue;
            }
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            m_pSession->SetClosed();
        }
        break;
    }
    ReturnSpares(fill);
    if (m_pSession->IsClosed()) {
        m_bClosed.store(1);
    }
    return any;
}

void ZRTeamReceiveChannel::QueueAndRefill(std::list<uint8_t*>& fill, uint32_t count) {
    {
        ZRAutoLock lock(m_lock);
        m_dwCount += MoveFront(m_blocks, fill, count, static_cast<uint32_t>(fill.size()));
        const size_t want = static_cast<size_t>(kReadChunks) - fill.size();
        m_dwSpare -= MoveFront(fill, m_Spare, static_cast<uint32_t>(want), m_dwSpare);
    }
    TopUp(fill, kReadChunks);
}

void ZRTeamReceiveChannel::ReturnSpares(std::list<uint8_t*>& blocks) {
    if (blocks.empty()) {
        return;
    }
    const uint32_t n = static_cast<uint32_t>(blocks.size());
    ZRAutoLock lock(m_lock);
    m_Spare.splice(m_Spare.end(), blocks);
    m_dwSpare += n;
}

bool ZRTeamReceiveChannel::TakeQueued(std::list<uint8_t*>& batch) {
    std::list<uint8_t*> dropped;
    {
        ZRAutoLock lock(m_lock);
        // Only a block whose prefix says 1024 is known to be large enough to read a whole
        // chunk into again.
        for (auto it = batch.begin(); it != batch.end();) {
            const auto next = std::next(it);
            uint32_t len;
            memcpy(&len, *it, QUEUED_BUFFER_PREFIX);
            if (len == static_cast<uint32_t>(kChunk)) {
                m_Spare.splice(m_Spare.end(), batch, it);
                ++m_dwSpare;
            }
            it = next;
        }
        const bool handedBack = !batch.empty();
        dropped.swap(batch);
        m_dwCount -= MoveFront(batch, m_blocks, kBatch, m_dwCount);
        if (handedBack || !batch.empty()) {
            m_dwIdleTakes = 0;
        } else if (++m_dwIdleTakes >= kIdleTakes && m_dwSpare > kIdleSpare) {
            // The stream has paused: keep what one read needs.
            auto keep = m_Spare.begin();
            std::advance(keep, kIdleSpare);
            dropped.splice(dropped.end(), m_Spare, keep, m_Spare.end());
            m_dwSpare = kIdleSpare;
        }
    }
    FreeBlocks(dropped);
    return !batch.empty();
}

uint32_t ZRTeamReceiveChannel::GetSpareCount() {
    ZRAutoLock lock(m_lock);
    return m_dwSpare;
}

void ZRTeamReceiveChannel::Close() {
    Clear();
    std::list<uint8_t*> spare;
    {
        ZRAutoLock lock(m_lock);
        spare.swap(m_Spare);
        m_dwSpare = 0;
    }
    FreeBlocks(spare);
}

ZRTeamSendChannel::~ZRTeamSendChannel() { delete[] m_pCurrent; }

bool ZRTeamSendChannel::Attach(int hSocket, ZRTeamSession* session) {
    if (hSocket < 0) {
        return false;
    }
    m_hSocket = hSocket;
    m_pSession = session;
    m_bClosed.store(0);
    return true;
}

bool ZRTeamSendChannel::PushOwned(uint8_t* block) {
    std::shared_ptr<PlatformEvent> wake;
    bool ok;
    {
        ZRAutoLock lock(m_lock);
        // Only the first block of an empty queue needs to wake the thread: it sees the
        // others as pending before it waits again.
        const bool wasEmpty = m_dwCount == 0;
        ok = ZRDataPool2::PushOwned(block);
        if (wasEmpty) {
            wake = m_pWake;
        }
    }
    if (ok && wake) {
        wake->Set();
    }
    return ok;
}

void ZRTeamSendChannel::SetWakeEvent(std::shared_ptr<PlatformEvent> wake) {
    ZRAutoLock lock(m_lock);
    m_pWake = std::move(wake);
}

bool ZRTeamSendChannel::HasPending() { return m_pCurrent != nullptr || GetCount() > 0; }

bool ZRTeamSendChannel::DoSend() {
    if (m_hSocket < 0 || m_pSession == nullptr) {
        return false;
    }
    bool wrote = false;
    if (m_pCurrent == nullptr) {
        m_pCurrent = Pop();
        if (m_pCurrent != nullptr) {
            memcpy(&m_dwTotal, m_pCurrent, QUEUED_BUFFER_PREFIX);
            m_dwWritten = 0;
        }
    }
    if (m_pCurrent != nullptr && m_dwWritten < m_dwTotal) {
        const uint32_t rest = m_dwTotal - m_dwWritten;
        const int32_t n = m_pSession->SendRaw(m_pCurrent + QUEUED_BUFFER_PREFIX + m_dwWritten,
                                              rest > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(rest));
        if (n > 0) {
            m_dwWritten += static_cast<uint32_t>(n);
            wrote = true;
        }
    }
    if (m_pCurrent != nullptr && m_dwWritten >= m_dwTotal) {
        delete[] m_pCurrent;
        m_pCurrent = nullptr;
        m_dwTotal = 0;
        m_dwWritten = 0;
    }
    if (m_pSession->IsClosed()) {
        m_bClosed.store(1);
    }
    return wrote;
}

void ZRTeamSendChannel::Close() {
    Clear();
    delete[] m_pCurrent;
    m_pCurrent = nullptr;
    m_dwTotal = 0;
    m_dwWritten = 0;
}
