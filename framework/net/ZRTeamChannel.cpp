/*
 * Queues framed messages from any thread and writes them to the session's socket in gathered
 * batches from the send thread. A push first reserves its wire bytes in m_qwPending, then gets a
 * block, then appends the entry and sets the wake event if the queue was empty. DoSend moves
 * entries from m_Queue to m_InFlight, hands them to the session as one iovec array and gives back
 * the bytes the socket took. m_lock guards the queue, the pool and the wake event, while the
 * in-flight array belongs to the send thread alone. Finished blocks return to the pool, where
 * TakeBlock finds them for later messages.
 */
#include "framework/net/ZRTeamChannel.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"

ZRTeamSendChannel::~ZRTeamSendChannel() { Close(); }

// The prefix holds the count of bytes after it, header included and the prefix itself not. It is
// read with memcpy because the block is a plain byte array.
uint32_t ZRTeamSendChannel::WireLength(const Entry& e) {
    uint32_t len;
    memcpy(&len, e.block, QUEUED_BUFFER_PREFIX);
    return len;
}

// Reserves before the entry is queued, so the send thread can never subtract bytes that were not
// yet added. With a limit of 1000 and 900 pending, 100 more are taken and 101 are refused. Every
// later failure must give the reservation back.
bool ZRTeamSendChannel::Admit(uint32_t n) {
    const uint64_t limit = m_qwLimit.load();
    uint64_t pending = m_qwPending.load();
    for (;;) {
        // An empty queue takes any one message, so that no size is refused for good.
        if (limit != 0 && pending != 0 && pending + n > limit) {
            return false;
        }
        // A failed exchange reloads pending, so the limit is tested again against the new total.
        if (m_qwPending.compare_exchange_weak(pending, pending + n)) {
            return true;
        }
    }
}

bool ZRTeamSendChannel::HasRoom() const {
    const uint64_t limit = m_qwLimit.load();
    const uint64_t pending = m_qwPending.load();
    // With the default 16 MiB limit the margin is min(8 MiB, 2 MiB), so there is room once pending
    // falls to 14 MiB. With a 1 MiB limit it is 512 KiB.
    return limit == 0 || pending == 0 || pending + std::min<uint64_t>(limit / 2, kPoolBytes) <= limit;
}

bool ZRTeamSendChannel::Append(Entry e) {
    std::shared_ptr<PlatformEvent> wake;
    {
        ZRAutoLock lock(m_lock);
        // Only the first message of an empty queue needs to wake the thread: it sees the
        // others as pending before it waits again.
        const bool wasEmpty = m_Queue.empty();
        try {
            m_Queue.push_back(std::move(e));
        } catch (const std::bad_alloc&) {
            m_qwPending.fetch_sub(WireLength(e));
            Recycle(e);
            return false;
        }
        if (wasEmpty) {
            wake = m_pWake;
        }
    }
    // Set is called outside the lock on a shared copy, so the event stays alive even if
    // SetWakeEvent replaces it meanwhile.
    if (wake) {
        wake->Set();
    }
    return true;
}

uint8_t* ZRTeamSendChannel::TakeBlock(uint32_t n, uint32_t* capacity) {
    {
        ZRAutoLock lock(m_lock);
        // The newest block that fits without wasting more than half of it: a steady stream
        // takes back the block of the message before last, still in the cache.
        for (size_t i = m_Pool.size(); i-- > 0;) {
            // A 128-byte block serves requests from 64 to 128 bytes; a smaller request leaves it
            // for a better match.
            if (m_Pool[i].second >= n && m_Pool[i].second / 2 <= n) {
                uint8_t* block = m_Pool[i].first;
                *capacity = m_Pool[i].second;
                // A block in use is not counted in the pool total; Recycle adds it again when it
                // comes back.
                m_dwPoolBytes -= *capacity;
                m_Pool.erase(m_Pool.begin() + static_cast<ptrdiff_t>(i));
                return block;
            }
        }
    }
    // Rounded up, so that messages of nearby sizes can share blocks.
    const uint64_t rounded = (static_cast<uint64_t>(n) + 63) & ~static_cast<uint64_t>(63);
    uint8_t* block = new (std::nothrow) uint8_t[rounded];
    *capacity = block != nullptr ? static_cast<uint32_t>(rounded) : 0;
    return block;
}

void ZRTeamSendChannel::Recycle(Entry& e) {
    // Drops the caller's payload even when there is no block to free.
    e.owner.reset();
    if (e.block == nullptr) {
        return;
    }
    // Capacity 0 marks a block made outside TakeBlock, whose real size is unknown, so it is freed
    // and not pooled.
    if (e.capacity != 0) {
        ZRAutoLock lock(m_lock);
        if (m_dwPoolBytes + e.capacity <= kPoolBytes) {
            try {
                m_Pool.emplace_back(e.block, e.capacity);
                m_dwPoolBytes += e.capacity;
                e.block = nullptr;
                // When the pool cannot grow, the block is still owned here and falls through to
                // delete[].
                return;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    delete[] e.block;
    e.block = nullptr;
}

bool ZRTeamSendChannel::PushMessage(uint32_t cmd, uint32_t param, const void* data,
                                    uint32_t len, std::shared_ptr<const void> owner) {
    if (len > MSG_MAX_PAYLOAD || (len > 0 && data == nullptr)) {
        return false;
    }
    const uint32_t wire = static_cast<uint32_t>(MSG_HEADER_SIZE) + len;
    if (!Admit(wire)) {
        return false;
    }
    // An owner with an empty payload takes the plain path: payload stays null, which is how the
    // other methods tell a self-contained block.
    const bool external = owner != nullptr && len > 0;
    Entry e;
    // An external message needs room only for the prefix and the header, though wire still counts
    // the whole payload.
    e.block = TakeBlock(static_cast<uint32_t>(QUEUED_BUFFER_PREFIX) + (external ? 16 : wire),
                        &e.capacity);
    if (e.block == nullptr) {
        m_qwPending.fetch_sub(wire);
        return false;
    }
    memcpy(e.block, &wire, QUEUED_BUFFER_PREFIX);
    EncodeMsgHeader(e.block + QUEUED_BUFFER_PREFIX, cmd, param, len);
    if (external) {
        e.payload = static_cast<const uint8_t*>(data);
        e.owner = std::move(owner);
    } else if (len > 0) {
        memcpy(e.block + QUEUED_BUFFER_PREFIX + MSG_HEADER_SIZE, data, len);
    }
    return Append(std::move(e));
}

bool ZRTeamSendChannel::PushOwned(uint8_t* block) {
    if (block == nullptr) {
        return false;
    }
    Entry e;
    e.block = block;
    if (!Admit(WireLength(e))) {
        delete[] block;
        return false;
    }
    return Append(std::move(e));
}

bool ZRTeamSendChannel::PushCopy(const void* data, int32_t len) {
    if (len < static_cast<int32_t>(QUEUED_BUFFER_PREFIX) || data == nullptr) {
        return false;
    }
    uint32_t wire;
    memcpy(&wire, data, QUEUED_BUFFER_PREFIX);
    // Subtracting from len, already known to be at least the prefix, avoids the overflow that
    // adding the prefix to a huge wire could cause. Bytes beyond the stated length are ignored.
    if (wire > static_cast<uint32_t>(len) - QUEUED_BUFFER_PREFIX) {
        return false;  // not a whole tag_QUEUED_BUFFER
    }
    uint8_t* block = new (std::nothrow) uint8_t[QUEUED_BUFFER_PREFIX + wire];
    if (block == nullptr) {
        return false;
    }
    memcpy(block, data, QUEUED_BUFFER_PREFIX + wire);
    return PushOwned(block);
}

// Takes bytes without a prefix and puts len in front of them; the data must already be framed as
// it should appear on the wire.
bool ZRTeamSendChannel::PushWithLength(const void* data, int32_t len) {
    if (len <= 0 || data == nullptr) {
        return false;
    }
    const uint32_t n = static_cast<uint32_t>(len);
    uint8_t* block = new (std::nothrow) uint8_t[QUEUED_BUFFER_PREFIX + n];
    if (block == nullptr) {
        return false;
    }
    memcpy(block, &n, QUEUED_BUFFER_PREFIX);
    memcpy(block + QUEUED_BUFFER_PREFIX, data, n);
    return PushOwned(block);
}

uint8_t* ZRTeamSendChannel::Pop() {
    Entry e;
    {
        ZRAutoLock lock(m_lock);
        if (m_Queue.empty()) {
            return nullptr;
        }
        e = std::move(m_Queue.front());
        m_Queue.pop_front();
    }
    const uint32_t wire = WireLength(e);
    // Popped bytes count as gone, although they never went through DoSend.
    m_qwPending.fetch_sub(wire);
    // A self-contained block goes to the caller as it is, and if it came from the pool it does not
    // return there.
    if (e.payload == nullptr) {
        uint8_t* block = e.block;
        e.block = nullptr;
        return block;
    }
    // The header and the caller's payload, as one block of the queue's form.
    uint8_t* block = new (std::nothrow) uint8_t[QUEUED_BUFFER_PREFIX + wire];
    if (block != nullptr) {
        memcpy(block, e.block, QUEUED_BUFFER_PREFIX + MSG_HEADER_SIZE);
        memcpy(block + QUEUED_BUFFER_PREFIX + MSG_HEADER_SIZE, e.payload,
               wire - MSG_HEADER_SIZE);
    }
    Recycle(e);
    return block;
}

// The block stays owned by the queue, so the pointer holds only while its entry remains queued.
uint8_t* ZRTeamSendChannel::PeekFront() {
    ZRAutoLock lock(m_lock);
    return m_Queue.empty() ? nullptr : m_Queue.front().block;
}

uint8_t* ZRTeamSendChannel::PeekBack() {
    ZRAutoLock lock(m_lock);
    return m_Queue.empty() ? nullptr : m_Queue.back().block;
}

uint32_t ZRTeamSendChannel::GetCount() {
    ZRAutoLock lock(m_lock);
    return static_cast<uint32_t>(m_Queue.size());
}

void ZRTeamSendChannel::Clear() {
    // Swapping the queue out keeps the lock short: blocks and owners are released after pushes can
    // go on. Messages in flight are left alone.
    std::deque<Entry> dropped;
    {
        ZRAutoLock lock(m_lock);
        dropped.swap(m_Queue);
    }
    for (Entry& e : dropped) {
        m_qwPending.fetch_sub(WireLength(e));
        Recycle(e);
    }
}

void ZRTeamSendChannel::DropInFlight() {
    for (int i = 0; i < m_nInFlight; ++i) {
        // DoSend already subtracted the written part of the first message, so with 300 of 1000
        // bytes written only 700 are given back here.
        m_qwPending.fetch_sub(WireLength(m_InFlight[i]) - (i == 0 ? m_dwWritten : 0));
        Recycle(m_InFlight[i]);
    }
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

void ZRTeamSendChannel::SetWakeEvent(std::shared_ptr<PlatformEvent> wake) {
    ZRAutoLock lock(m_lock);
    // While no event is set, a push still queues its message but signals nobody.
    m_pWake = std::move(wake);
}

bool ZRTeamSendChannel::IsStale() const {
    return m_pSession != nullptr && !m_pSession->HoldsSocket(m_hSocket);
}

bool ZRTeamSendChannel::HasPending() { return m_nInFlight > 0 || GetCount() > 0; }

bool ZRTeamSendChannel::DoSend() {
    if (m_hSocket < 0 || m_pSession == nullptr) {
        return false;
    }
    // Several queued messages go out in one system call: small messages cost a fraction of
    // a call each instead of one.
    uint64_t bytes = 0;
    for (int i = 0; i < m_nInFlight; ++i) {
        bytes += WireLength(m_InFlight[i]);
    }
    bytes -= m_dwWritten;
    // The byte bound is tested before each message is added, so the last one may carry the batch
    // past it: with 255 KiB gathered, a 1 MiB message still joins.
    if (m_nInFlight < kGatherBlocks && bytes < kGatherBytes) {
        ZRAutoLock lock(m_lock);
        while (m_nInFlight < kGatherBlocks && bytes < kGatherBytes && !m_Queue.empty()) {
            Entry& e = m_Queue.front();
            const uint32_t wire = WireLength(e);
            // An entry without bytes would never be completed by the accounting below, which
            // advances only by bytes written.
            if (wire == 0) {
                Recycle(e);  // nothing to write
            } else {
                bytes += wire;
                // Entry has no destructor that frees its block, so popping the moved-from front is
                // harmless and the slot now owns the block.
                m_InFlight[m_nInFlight++] = std::move(e);
            }
            m_Queue.pop_front();
        }
    }
    bool wrote = false;
    if (m_nInFlight > 0) {
        // A message with the caller's payload is two buffers: its header, then the payload.
        iovec iov[2 * kGatherBlocks];
        int count = 0;
        for (int i = 0; i < m_nInFlight; ++i) {
            const Entry& e = m_InFlight[i];
            const uint32_t wire = WireLength(e);
            // Only the oldest message can be partly written.
            uint32_t skip = i == 0 ? m_dwWritten : 0;
            const uint32_t inBlock = e.payload != nullptr ? static_cast<uint32_t>(MSG_HEADER_SIZE)
                                                          : wire;
            // With a 16-byte header, a 100-byte external payload and 40 bytes written, the header
            // is skipped, skip becomes 24 and the payload buffer covers its last 76 bytes.
            if (skip < inBlock) {
                iov[count].iov_base = e.block + QUEUED_BUFFER_PREFIX + skip;
                iov[count].iov_len = inBlock - skip;
                ++count;
                skip = 0;
            } else {
                skip -= inBlock;
            }
            if (e.payload != nullptr) {
                iov[count].iov_base = const_cast<uint8_t*>(e.payload) + skip;
                iov[count].iov_len = wire - inBlock - skip;
                ++count;
            }
        }
        // A result of zero or less changes no counters, so the next pass offers the same bytes
        // again.
        const int32_t n = m_pSession->SendRawV(iov, count);
        if (n > 0) {
            wrote = true;
            m_qwPending.fetch_sub(static_cast<uint64_t>(n));
            // Frees what was written whole; the first message left keeps its written count.
            uint64_t left = static_cast<uint64_t>(n);
            int done = 0;
            while (done < m_nInFlight && left > 0) {
                // Messages of 100, 200 and 300 bytes with 50 of the first written and n = 300: 50
                // finish the first, 200 the second, and the last 50 become m_dwWritten of the
                // third.
                const uint32_t rest = WireLength(m_InFlight[done]) - m_dwWritten;
                if (left < rest) {
                    m_dwWritten += static_cast<uint32_t>(left);
                    break;
                }
                left -= rest;
                Recycle(m_InFlight[done++]);
                m_dwWritten = 0;
            }
            for (int i = done; i < m_nInFlight; ++i) {
                // Moves the unfinished messages to the front. The vacated slots keep old block
                // pointers, so only m_nInFlight tells which entries are live.
                m_InFlight[i - done] = std::move(m_InFlight[i]);
            }
            m_nInFlight -= done;
            if (HasRoom()) {
                m_pSession->OnSendRoom();
            }
        }
    }
    // Staleness is checked only when a pass wrote nothing, so progress does not pay for asking the
    // session.
    if (m_pSession->IsClosed() || (!wrote && IsStale())) {
        // A socket closed under its channel is not written again either.
        m_bClosed.store(1);
    }
    return wrote;
}

// The pool is emptied last because Clear and DropInFlight both put blocks into it; emptied
// earlier, it would fill again and keep them.
void ZRTeamSendChannel::Close() {
    Clear();
    DropInFlight();
    std::vector<std::pair<uint8_t*, uint32_t>> pool;
    {
        ZRAutoLock lock(m_lock);
        pool.swap(m_Pool);
        m_dwPoolBytes = 0;
    }
    for (auto& b : pool) {
        delete[] b.first;
    }
}
