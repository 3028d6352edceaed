#include "framework/net/ZRTeamChannel.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"

namespace {

// A tag_QUEUED_BUFFER holding a copy of n bytes; null when memory runs out.
uint8_t* NewChunk(const uint8_t* data, uint32_t n) {
    uint8_t* block = new (std::nothrow) uint8_t[QUEUED_BUFFER_PREFIX + n];
    if (block != nullptr) {
        memcpy(block, &n, QUEUED_BUFFER_PREFIX);
        memcpy(block + QUEUED_BUFFER_PREFIX, data, n);
    }
    return block;
}

}  // namespace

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
    // One recv takes up to kReadSize bytes, which are queued as the same 1024-byte chunks
    // that reads of 1024 would give; it only saves system calls and lock holds.
    uint8_t buf[kReadSize];
    for (;;) {
        const ssize_t n = recv(m_hSocket, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) {
            any = true;
            m_pSession->UpdateActiveTime();
            std::list<uint8_t*> chunks;
            uint32_t count = 0;
            for (ssize_t off = 0; off < n; off += kChunk) {
                const ssize_t piece = n - off < kChunk ? n - off : kChunk;
                uint8_t* block = NewChunk(buf + off, static_cast<uint32_t>(piece));
                if (block == nullptr) {
                    continue;
                }
                try {
                    chunks.push_back(block);
                } catch (const std::bad_alloc&) {
                    delete[] block;
                    continue;
                }
                ++count;
            }
            QueueChunks(chunks, count);
            if (n == static_cast<ssize_t>(sizeof(buf))) {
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
    if (m_pSession->IsClosed()) {
        m_bClosed.store(1);
    }
    return any;
}

void ZRTeamReceiveChannel::QueueChunks(std::list<uint8_t*>& chunks, uint32_t count) {
    ZRAutoLock lock(m_lock);
    m_blocks.splice(m_blocks.end(), chunks);
    m_dwCount += count;
}

bool ZRTeamReceiveChannel::TakeQueued(std::list<uint8_t*>& batch) {
    for (uint8_t* block : batch) {
        delete[] block;
    }
    batch.clear();
    {
        ZRAutoLock lock(m_lock);
        const uint32_t take = m_dwCount < kBatch ? m_dwCount : kBatch;
        if (take == m_dwCount) {
            batch.swap(m_blocks);
        } else {
            auto end = m_blocks.begin();
            std::advance(end, take);
            batch.splice(batch.end(), m_blocks, m_blocks.begin(), end);
        }
        m_dwCount -= take;
    }
    return !batch.empty();
}

void ZRTeamReceiveChannel::Close() { Clear(); }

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
