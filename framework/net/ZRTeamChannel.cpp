#include "framework/net/ZRTeamChannel.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"

namespace {

constexpr size_t kBlockSize = QUEUED_BUFFER_PREFIX + ZRTeamReceiveChannel::kChunk;

void FreeBlocks(uint8_t* const* blocks, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        delete[] blocks[i];
    }
}

template <typename C>
void FreeAll(C& blocks) {
    for (uint8_t* block : blocks) {
        delete[] block;
    }
    blocks.clear();
}

// Fills fill[have..kReadChunks) with new blocks; stops early when memory runs out. The new
// count.
int TopUp(uint8_t** fill, int have) {
    while (have < ZRTeamReceiveChannel::kReadChunks) {
        uint8_t* block = new (std::nothrow) uint8_t[kBlockSize];
        if (block == nullptr) {
            break;
        }
        fill[have++] = block;
    }
    return have;
}

}  // namespace

ZRTeamReceiveChannel::~ZRTeamReceiveChannel() {
    FreeAll(m_Queue);
    FreeAll(m_Spare);
}

template <typename It>
bool ZRTeamReceiveChannel::Enqueue(It first, It last) {
    try {
        m_Queue.insert(m_Queue.end(), first, last);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ZRTeamReceiveChannel::AdoptPushed() {
    ZRAutoLock lock(m_lock);
    const bool ok = Enqueue(m_blocks.begin(), m_blocks.end());
    if (!ok) {
        FreeAll(m_blocks);
    }
    m_blocks.clear();
    m_dwCount = 0;
    return ok;
}

bool ZRTeamReceiveChannel::PushCopy(const void* data, int32_t len) {
    return ZRDataPool2::PushCopy(data, len) && AdoptPushed();
}

bool ZRTeamReceiveChannel::PushOwned(uint8_t* block) {
    return ZRDataPool2::PushOwned(block) && AdoptPushed();
}

bool ZRTeamReceiveChannel::PushWithLength(const void* data, int32_t len) {
    return ZRDataPool2::PushWithLength(data, len) && AdoptPushed();
}

uint8_t* ZRTeamReceiveChannel::Pop() {
    ZRAutoLock lock(m_lock);
    if (m_Queue.empty()) {
        return nullptr;
    }
    uint8_t* block = m_Queue.front();
    m_Queue.pop_front();
    return block;
}

uint8_t* ZRTeamReceiveChannel::PeekFront() {
    ZRAutoLock lock(m_lock);
    return m_Queue.empty() ? nullptr : m_Queue.front();
}

uint8_t* ZRTeamReceiveChannel::PeekBack() {
    ZRAutoLock lock(m_lock);
    return m_Queue.empty() ? nullptr : m_Queue.back();
}

uint32_t ZRTeamReceiveChannel::GetCount() {
    ZRAutoLock lock(m_lock);
    return static_cast<uint32_t>(m_Queue.size());
}

void ZRTeamReceiveChannel::Clear() {
    std::deque<uint8_t*> dropped;
    {
        ZRAutoLock lock(m_lock);
        dropped.swap(m_Queue);
    }
    FreeAll(dropped);
}

bool ZRTeamReceiveChannel::Attach(int hSocket, ZRTeamSession* session) {
    if (hSocket < 0) {
        return false;
    }
    m_hSocket = hSocket;
    m_pSession = session;
    m_bClosed.store(0);
    return true;
}

int ZRTeamReceiveChannel::RefillLocked(uint8_t** fill, int have) {
    while (have < kReadChunks && !m_Spare.empty()) {
        fill[have++] = m_Spare.back();
        m_Spare.pop_back();
    }
    return have;
}

void ZRTeamReceiveChannel::ReturnSpares(uint8_t* const* blocks, size_t n) {
    if (n == 0) {
        return;
    }
    {
        ZRAutoLock lock(m_lock);
        try {
            m_Spare.insert(m_Spare.end(), blocks, blocks + n);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    FreeBlocks(blocks, n);
}

bool ZRTeamReceiveChannel::DoReceive() {
    if (m_hSocket < 0 || m_pSession == nullptr) {
        return false;
    }
    bool any = false;
    // One read takes up to kReadSize bytes straight into the blocks of kReadChunks chunks:
    // the same 1024-byte chunks that reads of 1024 would give, with fewer system calls, no
    // copy, and one lock hold per read.
    uint8_t* fill[kReadChunks];
    int have;
    {
        ZRAutoLock lock(m_lock);
        have = RefillLocked(fill, 0);
    }
    for (;;) {
        have = TopUp(fill, have);
        if (have == 0) {
            break;  // no memory to read into: the bytes wait in the socket
        }
        iovec iov[kReadChunks];
        for (int i = 0; i < have; ++i) {
            iov[i].iov_base = fill[i] + QUEUED_BUFFER_PREFIX;
            iov[i].iov_len = kChunk;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = static_cast<size_t>(have);
        // Through the session's socket object: once it is closed, its number may belong to
        // another connection already, and is not read.
        const ssize_t n = m_pSession->RecvChannelMsg(m_hSocket, &msg);
        if (n > 0) {
            any = true;
            m_pSession->UpdateActiveTime();
            int used = 0;
            for (ssize_t rest = n; rest > 0; ++used) {
                const uint32_t piece = static_cast<uint32_t>(rest < kChunk ? rest : kChunk);
                memcpy(fill[used], &piece, QUEUED_BUFFER_PREFIX);
                rest -= piece;
            }
            const bool full = n == static_cast<ssize_t>(have) * kChunk;
            {
                // The blocks the processing thread handed back meanwhile are read into next:
                // they are the ones still in the cache.
                ZRAutoLock lock(m_lock);
                if (Enqueue(fill, fill + used)) {
                    memmove(fill, fill + used, static_cast<size_t>(have - used) * sizeof(fill[0]));
                    have = RefillLocked(fill, have - used);
                    used = 0;
                }
            }
            if (used > 0) {
                // Memory ran out: these chunks are lost, as a failed copy would lose them.
                FreeBlocks(fill, static_cast<size_t>(used));
                memmove(fill, fill + used, static_cast<size_t>(have - used) * sizeof(fill[0]));
                have -= used;
            }
            if (full) {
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
    ReturnSpares(fill, static_cast<size_t>(have));
    if (m_pSession->IsClosed()) {
        m_bClosed.store(1);
    }
    return any;
}

bool ZRTeamReceiveChannel::TakeQueued(std::vector<uint8_t*>& batch) {
    const bool handedBack = !batch.empty();
    // Only a block whose prefix says 1024 is known to be large enough to read a whole chunk
    // into again; the others are freed.
    size_t keep = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        uint32_t len;
        memcpy(&len, batch[i], QUEUED_BUFFER_PREFIX);
        if (len == static_cast<uint32_t>(kChunk)) {
            batch[keep++] = batch[i];
        } else {
            delete[] batch[i];
        }
    }
    batch.resize(keep);
    std::vector<uint8_t*> dropped;
    {
        ZRAutoLock lock(m_lock);
        try {
            m_Spare.insert(m_Spare.end(), batch.begin(), batch.end());
        } catch (const std::bad_alloc&) {
            FreeBlocks(batch.data(), batch.size());
        }
        batch.clear();
        if (!m_Queue.empty() && batch.capacity() < kBatch) {
            try {
                batch.reserve(kBatch);
            } catch (const std::bad_alloc&) {
                return false;  // the chunks stay queued
            }
        }
        const auto end = m_Queue.begin() +
                         static_cast<ptrdiff_t>(m_Queue.size() < kBatch ? m_Queue.size() : kBatch);
        batch.assign(m_Queue.begin(), end);
        m_Queue.erase(m_Queue.begin(), end);
        if (handedBack || !batch.empty()) {
            m_dwIdleTakes = 0;
        } else if (++m_dwIdleTakes >= kIdleTakes && m_Spare.size() > kIdleSpare) {
            // The stream has paused: keep what one read needs, the most recent ones.
            const size_t extra = m_Spare.size() - kIdleSpare;
            std::vector<uint8_t*> kept(m_Spare.end() - kIdleSpare, m_Spare.end());
            m_Spare.resize(extra);
            dropped.swap(m_Spare);
            m_Spare.swap(kept);
        }
    }
    FreeAll(dropped);
    return !batch.empty();
}

bool ZRTeamReceiveChannel::IsStale() const {
    return m_pSession != nullptr && !m_pSession->HoldsSocket(m_hSocket);
}

uint32_t ZRTeamReceiveChannel::GetSpareCount() {
    ZRAutoLock lock(m_lock);
    return static_cast<uint32_t>(m_Spare.size());
}

void ZRTeamReceiveChannel::Close() {
    Clear();
    std::vector<uint8_t*> spare;
    {
        ZRAutoLock lock(m_lock);
        spare.swap(m_Spare);
    }
    FreeAll(spare);
}

ZRTeamSendChannel::~ZRTeamSendChannel() { DropInFlight(); }

void ZRTeamSendChannel::DropInFlight() {
    FreeBlocks(m_InFlight, static_cast<size_t>(m_nInFlight));
    m_nInFlight = 0;
    m_dwWritten = 0;
}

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

bool ZRTeamSendChannel::IsStale() const {
    return m_pSession != nullptr && !m_pSession->HoldsSocket(m_hSocket);
}

bool ZRTeamSendChannel::HasPending() { return m_nInFlight > 0 || GetCount() > 0; }

namespace {

uint32_t BlockLength(const uint8_t* block) {
    uint32_t len;
    memcpy(&len, block, QUEUED_BUFFER_PREFIX);
    return len;
}

}  // namespace

bool ZRTeamSendChannel::DoSend() {
    if (m_hSocket < 0 || m_pSession == nullptr) {
        return false;
    }
    // Several queued blocks go out in one system call: small messages cost a fraction of a
    // call each instead of one.
    uint64_t bytes = 0;
    for (int i = 0; i < m_nInFlight; ++i) {
        bytes += BlockLength(m_InFlight[i]);
    }
    bytes -= m_dwWritten;
    if (m_nInFlight < kGatherBlocks && bytes < kGatherBytes) {
        ZRAutoLock lock(m_lock);
        while (m_nInFlight < kGatherBlocks && bytes < kGatherBytes) {
            uint8_t* block = Pop();
            if (block == nullptr) {
                break;
            }
            if (BlockLength(block) == 0) {
                delete[] block;  // nothing to write
                continue;
            }
            m_InFlight[m_nInFlight++] = block;
            bytes += BlockLength(block);
        }
    }
    bool wrote = false;
    if (m_nInFlight > 0) {
        iovec iov[kGatherBlocks];
        for (int i = 0; i < m_nInFlight; ++i) {
            const uint32_t skip = i == 0 ? m_dwWritten : 0;
            const uint32_t rest = BlockLength(m_InFlight[i]) - skip;
            iov[i].iov_base = m_InFlight[i] + QUEUED_BUFFER_PREFIX + skip;
            iov[i].iov_len = rest > 0x7FFFFFFF ? 0x7FFFFFFF : rest;
        }
        const int32_t n = m_pSession->SendRawV(iov, m_nInFlight);
        if (n > 0) {
            wrote = true;
            // Frees what was written whole; the first block left keeps its written count.
            uint64_t left = static_cast<uint64_t>(n);
            int done = 0;
            while (done < m_nInFlight && left > 0) {
                const uint32_t rest = BlockLength(m_InFlight[done]) - m_dwWritten;
                if (left < rest) {
                    m_dwWritten += static_cast<uint32_t>(left);
                    break;
                }
                left -= rest;
                delete[] m_InFlight[done++];
                m_dwWritten = 0;
            }
            memmove(m_InFlight, m_InFlight + done,
                    static_cast<size_t>(m_nInFlight - done) * sizeof(m_InFlight[0]));
            m_nInFlight -= done;
        }
    }
    if (m_pSession->IsClosed() || (!wrote && IsStale())) {
        // A socket closed under its channel is not written again either.
        m_bClosed.store(1);
    }
    return wrote;
}

void ZRTeamSendChannel::Close() {
    Clear();
    DropInFlight();
}
