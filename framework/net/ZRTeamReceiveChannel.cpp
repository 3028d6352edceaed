#include "framework/net/ZRTeamReceiveChannel.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "framework/net/ZRPollWake.h"
#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"

namespace {

// The smallest power of two of at least n (n at most 2^31).
uint32_t PowerOfTwoAtLeast(uint32_t n) {
    uint32_t c = 1;
    while (c < n) {
        c <<= 1;
    }
    return c;
}

constexpr uint32_t kPage = 4096;

// capacity bytes of memory mapped twice, back to back: base + x and base + capacity + x are
// the same byte, so any span of up to capacity bytes that starts in the first half lies
// whole. capacity is a multiple of kPage. Null when the system refuses.
uint8_t* MapRing(uint32_t capacity) {
    const int fd = memfd_create("nuvro-recv", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    uint8_t* base = nullptr;
    const size_t size = capacity;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        void* area = mmap(nullptr, 2 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area != MAP_FAILED) {
            auto* a = static_cast<uint8_t*>(area);
            if (mmap(a, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) !=
                    MAP_FAILED &&
                mmap(a + size, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) !=
                    MAP_FAILED) {
                base = a;
                // A child process does not share the ring (MAP_SHARED would otherwise
                // carry it over as shared memory).
                madvise(a, 2 * size, MADV_DONTFORK);
            } else {
                munmap(area, 2 * size);
            }
        }
    }
    close(fd);
    return base;
}

}  // namespace

ZRTeamReceiveChannel::ZRTeamReceiveChannel() = default;

ZRTeamReceiveChannel::~ZRTeamReceiveChannel() { FreeBuffer(); }

void ZRTeamReceiveChannel::FreeBuffer() {
    if (m_pBuffer != nullptr) {
        if (m_bRing) {
            munmap(m_pBuffer, 2 * static_cast<size_t>(m_dwCapacity));
        } else {
            delete[] m_pBuffer;
        }
    }
    m_pBuffer = nullptr;
    m_bRing = false;
    m_bStreaming = false;
    m_dwRingWant = 0;
    m_dwCapacity = 0;
    m_dwRead = m_dwTaken = m_dwWrite = 0;
}

uint32_t ZRTeamReceiveChannel::Room() const {
    return m_bRing ? m_dwCapacity - (m_dwWrite - m_dwRead) : m_dwCapacity - m_dwWrite;
}

void ZRTeamReceiveChannel::Normalize() {
    if (m_bRing && m_dwRead >= m_dwCapacity) {
        m_dwRead -= m_dwCapacity;
        m_dwTaken -= m_dwCapacity;
        m_dwWrite -= m_dwCapacity;
    }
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

bool ZRTeamReceiveChannel::IsStale() const {
    return m_pSession != nullptr && !m_pSession->HoldsSocket(m_hSocket);
}

void ZRTeamReceiveChannel::SetWake(std::shared_ptr<ZRPollWake> wake) {
    ZRAutoLock lock(m_lock);
    m_pWake = std::move(wake);
}

bool ZRTeamReceiveChannel::Rearrange(uint32_t capacity) {
    const uint32_t used = m_dwWrite - m_dwRead;
    if (capacity < used) {
        capacity = used;
    }
    // A stream that has filled its buffer gets a ring, where nothing is ever moved to the
    // front: its reads go on while earlier bytes are parsed.
    const bool ring = m_bStreaming && capacity >= kMinCapacity && capacity <= 0x80000000u - kPage;
    if (ring) {
        capacity = std::max(capacity, m_dwRingWant);
        capacity = (capacity + kPage - 1) & ~(kPage - 1);
    }
    if (capacity == m_dwCapacity && ring == m_bRing) {
        if (m_bRing) {
            Normalize();
            return true;
        }
        if (m_dwRead > 0) {
            memmove(m_pBuffer, m_pBuffer + m_dwRead, used);
        }
    } else {
        uint8_t* grown = ring ? MapRing(capacity) : nullptr;
        const bool mapped = grown != nullptr;
        if (!mapped) {
            if (m_bRing && capacity == m_dwCapacity) {
                Normalize();  // the ring stays as it is
                return true;
            }
            grown = new (std::nothrow) uint8_t[capacity];
            if (grown == nullptr) {
                return false;
            }
        }
        if (used > 0) {
            memcpy(grown, m_pBuffer + m_dwRead, used);
        }
        const uint32_t read = m_dwRead, taken = m_dwTaken, write = m_dwWrite;
        const bool streaming = m_bStreaming;
        const uint32_t want = m_dwRingWant;
        FreeBuffer();
        m_dwRingWant = want;
        m_pBuffer = grown;
        m_bRing = mapped;
        m_bStreaming = streaming;
        m_dwCapacity = capacity;
        m_dwRead = read;
        m_dwTaken = taken;
        m_dwWrite = write;
    }
    m_dwTaken -= m_dwRead;
    m_dwWrite -= m_dwRead;
    m_dwRead = 0;
    return true;
}

bool ZRTeamReceiveChannel::Reserve(uint32_t n, bool grow) {
    if (Room() >= n) {
        return true;
    }
    if (m_bTakeOpen) {
        return false;
    }
    const uint64_t need = static_cast<uint64_t>(m_dwWrite - m_dwRead) + n;
    if (need > 0x80000000u) {
        return false;
    }
    uint32_t capacity = m_dwCapacity < kMinCapacity ? kMinCapacity : m_dwCapacity;
    if (need > capacity) {
        if (!grow) {
            return false;
        }
        capacity = PowerOfTwoAtLeast(static_cast<uint32_t>(need));
    }
    return Rearrange(capacity);
}

void ZRTeamReceiveChannel::CommitRead(uint32_t n) {
    // The chunks of one read: kChunk bytes each, the last one the rest.
    for (uint32_t rest = n; rest > 0;) {
        const uint32_t piece = rest < kChunk ? rest : kChunk;
        m_Chunks.push_back(piece);
        rest -= piece;
    }
    m_dwWrite += n;
}

bool ZRTeamReceiveChannel::AppendChunk(const uint8_t* data, uint32_t n) {
    // A read in progress fills the end of the buffer.
    if (m_bReading || !Reserve(n, true)) {
        return false;
    }
    try {
        m_Chunks.push_back(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    memcpy(m_pBuffer + m_dwWrite, data, n);
    m_dwWrite += n;
    return true;
}

bool ZRTeamReceiveChannel::PushWithLength(const void* data, int32_t len) {
    if (len <= 0 || data == nullptr) {
        return false;
    }
    ZRAutoLock lock(m_lock);
    return AppendChunk(static_cast<const uint8_t*>(data), static_cast<uint32_t>(len));
}

bool ZRTeamReceiveChannel::PushCopy(const void* data, int32_t len) {
    if (len < static_cast<int32_t>(QUEUED_BUFFER_PREFIX) || data == nullptr) {
        return false;
    }
    uint32_t n;
    memcpy(&n, data, QUEUED_BUFFER_PREFIX);
    if (n == 0 || n > static_cast<uint32_t>(len) - QUEUED_BUFFER_PREFIX) {
        return false;  // not a whole tag_QUEUED_BUFFER
    }
    ZRAutoLock lock(m_lock);
    return AppendChunk(static_cast<const uint8_t*>(data) + QUEUED_BUFFER_PREFIX, n);
}

bool ZRTeamReceiveChannel::PushOwned(uint8_t* block) {
    if (block == nullptr) {
        return false;
    }
    std::unique_ptr<uint8_t[]> owned(block);
    uint32_t n;
    memcpy(&n, block, QUEUED_BUFFER_PREFIX);
    if (n == 0) {
        return false;
    }
    ZRAutoLock lock(m_lock);
    return AppendChunk(block + QUEUED_BUFFER_PREFIX, n);
}

uint8_t* ZRTeamReceiveChannel::CopyChunk(size_t i, uint8_t* into) {
    uint32_t at = m_dwTaken;
    for (size_t k = 0; k < i; ++k) {
        at += m_Chunks[k];
    }
    const uint32_t n = m_Chunks[i];
    if (into == nullptr) {
        into = new (std::nothrow) uint8_t[QUEUED_BUFFER_PREFIX + n];
        if (into == nullptr) {
            return nullptr;
        }
    }
    memcpy(into, &n, QUEUED_BUFFER_PREFIX);
    memcpy(into + QUEUED_BUFFER_PREFIX, m_pBuffer + at, n);
    return into;
}

uint8_t* ZRTeamReceiveChannel::Pop() {
    ZRAutoLock lock(m_lock);
    if (m_Chunks.empty()) {
        return nullptr;
    }
    uint8_t* block = CopyChunk(0, nullptr);
    if (block == nullptr) {
        return nullptr;
    }
    // Popped bytes are done with; bytes held by an earlier Take stay held.
    const bool nothingHeld = m_dwRead == m_dwTaken;
    m_dwTaken += m_Chunks.front();
    if (nothingHeld) {
        m_dwRead = m_dwTaken;
    }
    m_Chunks.erase(m_Chunks.begin());
    FreeIfEmpty();
    if (m_bRing) {
        Normalize();
    } else if (m_dwRead > 0 && m_dwWrite == m_dwCapacity) {
        Rearrange(m_dwCapacity);
    }
    WakeIfRoomLocked();
    return block;
}

void ZRTeamReceiveChannel::WakeIfRoomLocked() {
    if ((m_dwCapacity == 0 || Room() > 0) && m_bFull.exchange(0) != 0 &&
        m_pWake) {
        m_pWake->Wake();
    }
}

uint8_t* ZRTeamReceiveChannel::PeekFront() {
    ZRAutoLock lock(m_lock);
    if (m_Chunks.empty()) {
        return nullptr;
    }
    m_pPeek.reset(new (std::nothrow) uint8_t[QUEUED_BUFFER_PREFIX + m_Chunks.front()]);
    return m_pPeek ? CopyChunk(0, m_pPeek.get()) : nullptr;
}

uint8_t* ZRTeamReceiveChannel::PeekBack() {
    ZRAutoLock lock(m_lock);
    if (m_Chunks.empty()) {
        return nullptr;
    }
    m_pPeek.reset(new (std::nothrow) uint8_t[QUEUED_BUFFER_PREFIX + m_Chunks.back()]);
    return m_pPeek ? CopyChunk(m_Chunks.size() - 1, m_pPeek.get()) : nullptr;
}

uint32_t ZRTeamReceiveChannel::GetCount() {
    ZRAutoLock lock(m_lock);
    return static_cast<uint32_t>(m_Chunks.size());
}

void ZRTeamReceiveChannel::Clear() {
    ZRAutoLock lock(m_lock);
    if (m_bTakeOpen) {
        return;
    }
    m_Chunks.clear();
    // During a read the offsets stay where its bytes will be recorded.
    m_dwRead = m_dwTaken = m_dwWrite;
    FreeIfEmpty();
}

void ZRTeamReceiveChannel::Close() {
    ZRAutoLock lock(m_lock);
    if (m_bTakeOpen || m_bReading) {
        return;
    }
    Clear();
    FreeBuffer();
    m_pPeek.reset();
}

void ZRTeamReceiveChannel::FreeIfEmpty() {
    // Not during a read, whose bytes go where the offsets point now.
    if (m_dwRead != m_dwWrite || m_bTakeOpen || m_bReading) {
        return;
    }
    m_dwRead = m_dwTaken = m_dwWrite = 0;
    if (m_dwCapacity > kKeptCapacity) {
        FreeBuffer();
    }
}

uint32_t ZRTeamReceiveChannel::GetCapacity() {
    ZRAutoLock lock(m_lock);
    return m_dwCapacity;
}

bool ZRTeamReceiveChannel::IsRing() {
    ZRAutoLock lock(m_lock);
    return m_bRing;
}

bool ZRTeamReceiveChannel::DoReceive() {
    if (m_hSocket < 0 || m_pSession == nullptr) {
        return false;
    }
    bool any = false;
    {
        ZRAutoLock lock(m_lock);
        // A read never grows the buffer: that is for Release, which knows the message.
        if (!Reserve(1, false)) {
            if (m_dwCapacity > 0) {
                m_bFull.store(1);  // until Release makes room
            }
            // Otherwise no memory to read into: the bytes wait in the socket.
            return false;
        }
        const uint32_t room = Room();
        const size_t chunks = (room + kChunk - 1) / kChunk;
        try {
            m_Chunks.reserve(m_Chunks.size() + chunks);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Nothing moves the bytes of a ring: its read runs without the lock, while the
        // processing thread parses and releases what came before. Release may compact a
        // plain buffer, so a read into one holds the lock (and costs the processing thread
        // at most one read's copy).
        const bool unlocked = m_bRing;
        uint8_t* const target = m_pBuffer + m_dwWrite;
        if (unlocked) {
            m_bReading = true;
            m_lock.Unlock();
        }
        long n;
        int err = 0;
        for (;;) {
            iovec iov{target, room};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            // Through the session's socket object: once it is closed, its number may belong
            // to another connection already, and is not read.
            n = m_pSession->RecvChannelMsg(m_hSocket, &msg);
            err = n < 0 ? errno : 0;
            if (n < 0 && err == EINTR) {
                continue;
            }
            break;
        }
        if (unlocked) {
            m_lock.Lock();
            m_bReading = false;
        }
        if (n > 0) {
            // Release may have swapped the chunk list meanwhile; the bytes read must be
            // recorded, so a list that cannot take them ends the link rather than lose them.
            bool recorded = true;
            try {
                m_Chunks.reserve(m_Chunks.size() + chunks);
            } catch (const std::bad_alloc&) {
                recorded = false;
            }
            if (recorded) {
                any = true;
                m_pSession->UpdateActiveTime();
                // Offsets that Normalize moved meanwhile still name the bytes read: a ring's
                // two halves are the same memory.
                CommitRead(static_cast<uint32_t>(n));
                if (static_cast<uint32_t>(n) == room) {
                    // The stream outruns its consumer: its next arrangement is a ring.
                    m_bStreaming = true;
                }
                if (Room() == 0) {
                    // More may wait in the socket; it is read once Release made room.
                    m_bFull.store(1);
                }
            } else {
                m_pSession->SetClosed();
            }
        } else if (n == 0 || (err != EAGAIN && err != EWOULDBLOCK)) {
            // The select thread wakes the processing thread for a link that ended.
            m_pSession->SetClosed();
        }
        FreeIfEmpty();
    }
    if (m_pSession->IsClosed()) {
        m_bClosed.store(1);
    }
    return any;
}

bool ZRTeamReceiveChannel::Take(const uint8_t** data, uint32_t* held,
                                std::vector<uint32_t>& chunks, size_t maxChunks) {
    ZRAutoLock lock(m_lock);
    chunks.clear();
    if (m_bTakeOpen || m_Chunks.empty() || maxChunks == 0) {
        if (!m_bTakeOpen && !m_bReading && m_dwRead == m_dwWrite &&
            ++m_dwIdleTakes >= kIdleTakes && m_dwCapacity > 0) {
            // The stream has paused with nothing held: the buffer goes until bytes come.
            FreeBuffer();
        }
        return false;
    }
    m_dwIdleTakes = 0;
    *data = m_pBuffer + m_dwRead;
    *held = m_dwTaken - m_dwRead;
    if (maxChunks >= m_Chunks.size()) {
        chunks.swap(m_Chunks);
        m_dwTaken = m_dwWrite;
    } else {
        try {
            chunks.assign(m_Chunks.begin(), m_Chunks.begin() + static_cast<ptrdiff_t>(maxChunks));
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_Chunks.erase(m_Chunks.begin(), m_Chunks.begin() + static_cast<ptrdiff_t>(maxChunks));
        for (const uint32_t n : chunks) {
            m_dwTaken += n;
        }
    }
    m_bTakeOpen = true;
    return true;
}

void ZRTeamReceiveChannel::Release(uint32_t n, uint32_t whole) {
    {
        ZRAutoLock lock(m_lock);
        if (!m_bTakeOpen) {
            return;
        }
        m_bTakeOpen = false;
        const uint32_t shown = m_dwTaken - m_dwRead;
        m_dwRead += n < shown ? n : shown;
        FreeIfEmpty();
        if (whole > 0 && whole <= kRoomyMessage) {
            m_dwRingWant = std::max(
                m_dwRingWant, std::min(PowerOfTwoAtLeast(kRingMessages * whole), kRingCapacity));
        }
        if (m_bRing) {
            // Nothing moves in a ring; it only grows: for a message of moderate size to room
            // for a few, for a larger one by doubling once it is full of it.
            Normalize();
            uint64_t capacity = m_dwCapacity;
            if (capacity < m_dwRingWant) {
                capacity = m_dwRingWant;
            } else if (whole > m_dwCapacity && Room() == 0) {
                capacity = std::min<uint64_t>(capacity * 2, whole);
            }
            // Not under a read: the next Release, after its bytes, grows the ring.
            if (capacity != m_dwCapacity && capacity <= 0x80000000u && !m_bReading) {
                Rearrange(static_cast<uint32_t>(capacity));
            }
        } else if (m_dwRead > 0 &&
                   (whole > m_dwCapacity - m_dwRead || m_dwWrite == m_dwCapacity)) {
            // The held message would not fit where it starts, or nothing more can be read:
            // it moves to the front, into a larger buffer when it needs one. A message of
            // moderate size gets room for a few, so that few of them have to move.
            uint32_t capacity = m_dwCapacity;
            if (whole > 0 && whole <= kRoomyMessage && capacity < 4 * whole) {
                capacity = PowerOfTwoAtLeast(4 * whole);
            }
            if (!Rearrange(capacity)) {
                Rearrange(m_dwCapacity);
            }
        } else if (m_dwWrite == m_dwCapacity && m_dwCapacity > 0 && whole > m_dwCapacity) {
            // The buffer is full of one message that is larger: it doubles, as far as the
            // message needs, as its bytes arrive.
            uint64_t capacity = static_cast<uint64_t>(m_dwCapacity) * 2;
            if (capacity > whole) {
                capacity = whole;
            }
            if (capacity <= 0x80000000u) {
                Rearrange(static_cast<uint32_t>(capacity));
            }
        }
        WakeIfRoomLocked();
    }
}
