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
    // copy, and one lock hold per read. Blocks move between lists one node at a time or as
    // whole lists, so that no list is walked twice.
    std::list<uint8_t*> pool;
    TakeSpares(pool);
    for (;;) {
        TopUp(pool, kReadChunks);
        iovec iov[kReadChunks];
        int blocks = 0;
        for (auto it = pool.begin(); it != pool.end() && blocks < kReadChunks; ++it) {
            iov[blocks].iov_base = *it + QUEUED_BUFFER_PREFIX;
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
            std::list<uint8_t*> ready;
            uint32_t used = 0;
            for (ssize_t rest = n; rest > 0; ++used) {
                const uint32_t piece = static_cast<uint32_t>(rest < kChunk ? rest : kChunk);
                memcpy(pool.front(), &piece, QUEUED_BUFFER_PREFIX);
                ready.splice(ready.end(), pool, pool.begin());
                rest -= piece;
            }
            {
                // The blocks the processing thread handed back meanwhile go first: they are
                // the ones still in the cache.
                ZRAutoLock lock(m_lock);
                m_blocks.splice(m_blocks.end(), ready);
                m_dwCount += used;
                pool.splice(pool.begin(), m_Spare);
                m_dwSpare = 0;
            }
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
    ReturnSpares(pool);
    if (m_pSession->IsClosed()) {
        m_bClosed.store(1);
    }
    return any;
}

void ZRTeamReceiveChannel::TakeSpares(std::list<uint8_t*>& pool) {
    ZRAutoLock lock(m_lock);
    pool.splice(pool.begin(), m_Spare);
    m_dwSpare = 0;
}

void ZRTeamReceiveChannel::ReturnSpares(std::list<uint8_t*>& pool) {
    const uint32_t n = static_cast<uint32_t>(pool.size());
    ZRAutoLock lock(m_lock);
    m_Spare.splice(m_Spare.end(), pool);
    m_dwSpare += n;
}

bool ZRTeamReceiveChannel::TakeQueued(std::list<uint8_t*>& batch) {
    const bool handedBack = !batch.empty();
    // Only a block whose prefix says 1024 is known to be large enough to read a whole chunk
    // into again; the others are freed.
    std::list<uint8_t*> reuse;
    for (auto it = batch.begin(); it != batch.end();) {
        const auto next = std::next(it);
        uint32_t len;
        memcpy(&len, *it, QUEUED_BUFFER_PREFIX);
        if (len == static_cast<uint32_t>(kChunk)) {
            reuse.splice(reuse.end(), batch, it);
        }
        it = next;
    }
    std::list<uint8_t*> dropped;
    dropped.swap(batch);
    const uint32_t reused = static_cast<uint32_t>(reuse.size());
    {
        ZRAutoLock lock(m_lock);
        m_Spare.splice(m_Spare.begin(), reuse);
        m_dwSpare += reused;
        if (m_dwCount <= kBatch) {
            batch.swap(m_blocks);
            m_dwCount = 0;
        } else {
            for (uint32_t i = 0; i < kBatch; ++i) {
                batch.splice(batch.end(), m_blocks, m_blocks.begin());
            }
            m_dwCount -= kBatch;
        }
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
