#pragma once
// The receive side of a ZRTeamSession: the bytes its select thread reads, kept in one
// contiguous buffer that the processing thread parses in place.
//
// The receive select thread reads straight into the free end of the buffer, as much as the
// socket holds and the buffer takes, in one system call. The processing thread takes what
// has arrived (Take), delivers whole messages from where they lie and gives back what it is
// done with (Release), keeping the start of a message still in progress. Between Take and
// Release the bytes it was shown stay where they are; only Release (and a push while
// nothing is taken) moves or regrows the buffer, so that a message in progress ends up
// whole in one place: compacted to the front, and the buffer grown (by doubling, as its
// bytes arrive) until the largest message fits.
//
// The stream is cut into chunks as before: every read into chunks of kChunk bytes (the last
// one shorter), every pushed item into one chunk. A chunk is the unit in which the parser
// drops bytes after a refused header.
//
// A buffer that is full stops the reads: its socket is left out of the select thread's poll
// until Release has made room and woken the thread, so a slow consumer holds its peer back
// through TCP instead of queueing without bound. Once the processing thread has found
// nothing new kIdleTakes times in a row with nothing held, the buffer is freed; the next
// read allocates it again.
//
// The queue operations of ZRDataPool2 stay: a push appends its bytes as one chunk (for the
// owner and tests that feed a session by hand); Pop, PeekFront and PeekBack give the chunks
// not yet taken as tag_QUEUED_BUFFER blocks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/runtime/ZRDataPool2.h"

class ZRPollWake;
class ZRTeamSession;

class ZRTeamReceiveChannel : public ZRDataPool2 {
public:
    static constexpr uint32_t kChunk = 1024;
    // The buffer's size when it is first needed.
    static constexpr uint32_t kMinCapacity = 64 * 1024;
    // A message up to this size gets a buffer of four times its size, so that moving a
    // message in progress to the front is needed for few of them.
    static constexpr uint32_t kRoomyMessage = 256 * 1024;
    // A buffer larger than this is freed as soon as it is drained.
    static constexpr uint32_t kKeptCapacity = 4u << 20;
    static constexpr uint32_t kIdleTakes = 8;
    // A stream that outruns its consumer gets a ring with room for this many of its
    // messages (the largest up to kRoomyMessage seen), up to kRingCapacity, so that the
    // select thread reads on while the processing thread parses.
    static constexpr uint32_t kRingMessages = 16;
    static constexpr uint32_t kRingCapacity = 2u << 20;

    ZRTeamReceiveChannel();
    ~ZRTeamReceiveChannel() override;

    // The queue, as ZRDataPool2 (any thread). PushCopy and PushOwned take a
    // tag_QUEUED_BUFFER block (PushOwned frees it); PushWithLength takes raw bytes. A push
    // fails when memory runs out, when its bytes do not fit while a Take is open, or while
    // the select thread reads into a ring.
    bool PushCopy(const void* data, int32_t len) override;
    bool PushOwned(uint8_t* block) override;
    bool PushWithLength(const void* data, int32_t len) override;
    // The oldest chunk not yet taken, as a new[] tag_QUEUED_BUFFER; null when none.
    uint8_t* Pop() override;
    // The oldest / newest chunk not yet taken as a tag_QUEUED_BUFFER block that the channel
    // owns until the next call on it; null when none. Single consumer only.
    uint8_t* PeekFront() override;
    uint8_t* PeekBack() override;
    // Chunks not yet taken.
    uint32_t GetCount() override;
    // Drops every byte, taken or not (not while a Take is open).
    void Clear() override;

    // Owner thread, before the channel joins a select thread. session: borrowed. False for
    // a negative socket.
    bool Attach(int hSocket, ZRTeamSession* session);
    int GetSocket() const { return m_hSocket; }
    bool IsClosed() const { return m_bClosed.load() != 0; }
    // Any thread. Whether the session's socket was closed under the channel (its number
    // may serve another connection by now).
    bool IsStale() const;
    // Any thread. Whether the buffer is full: the select thread then leaves the socket out
    // of its poll until Release makes room.
    bool IsFull() const { return m_bFull.load() != 0; }
    // Receive select thread, when the channel joins or leaves it: what Release wakes.
    void SetWake(std::shared_ptr<ZRPollWake> wake);
    // Receive select thread. One read into the free end of the buffer; a peer close, a read
    // error or a socket closed under the channel marks the session closed. Whether anything
    // was read. Reads go through the session's socket object, never to a descriptor number
    // the session no longer holds.
    bool DoReceive();
    // Owner thread. Frees the buffer (not while a Take is open).
    void Close();

    // Processing thread. The bytes from the oldest one not released: *held bytes shown by
    // an earlier Take and kept by Release, then up to maxChunks of the chunks that arrived
    // since, whose lengths replace what chunks held. False (nothing shown) when no chunk
    // arrived; otherwise the bytes at *data stay valid and in place until Release, which
    // must follow.
    bool Take(const uint8_t** data, uint32_t* held, std::vector<uint32_t>& chunks,
              size_t maxChunks = SIZE_MAX);
    // Processing thread, after a Take that returned true. The first n bytes shown are done
    // with; the rest stays held, to be shown first by the next Take. whole: how many bytes
    // the held message will take in all (0 when nothing is held): the buffer is arranged so
    // that it fits whole once it has arrived.
    void Release(uint32_t n, uint32_t whole);
    // Any thread, for inspection. The buffer's size; 0 when it is freed.
    uint32_t GetCapacity();
    // Any thread, for inspection. Whether the buffer is a ring (mapped twice in a row).
    bool IsRing();

private:
    // m_lock held, no Take open. Moves the unreleased bytes to the front and gives the
    // buffer the size wanted (at least what it holds), as a ring once the stream has filled
    // it; false when memory runs out.
    bool Rearrange(uint32_t capacity);
    // m_lock held. Bytes that can be read in at the end now.
    uint32_t Room() const;
    // m_lock held. In a ring, brings the oldest offset back into the first mapping.
    void Normalize();
    // m_lock held (or the destructor). Frees the buffer and forgets its bytes.
    void FreeBuffer();
    // m_lock held. Makes room for n more bytes at the end: allocates or moves, and with grow
    // enlarges, while no Take is open. False when they do not fit.
    bool Reserve(uint32_t n, bool grow);
    // m_lock held. Appends n bytes as one chunk.
    bool AppendChunk(const uint8_t* data, uint32_t n);
    // m_lock held. Records n bytes just written at the end, cut into chunks of kChunk.
    void CommitRead(uint32_t n);
    // m_lock held. Frees the buffer when nothing is in it.
    void FreeIfEmpty();
    // m_lock held. Wakes the select thread of a full channel that has room again (an
    // eventfd write: it never blocks).
    void WakeIfRoomLocked();
    // m_lock held. A tag_QUEUED_BUFFER copy of the chunk at index i of the chunks not taken.
    uint8_t* CopyChunk(size_t i, uint8_t* into);

    ZRTeamSession* m_pSession = nullptr;
    int m_hSocket = -1;
    std::atomic<uint8_t> m_bClosed{0};
    std::atomic<uint8_t> m_bFull{0};

    // Guarded by m_lock (the queue's own lock). The select thread reads into
    // [m_dwWrite, m_dwCapacity) with it held; the processing thread reads
    // [m_dwRead, its Take's end) without it while a Take is open, and nothing else moves
    // those bytes then.
    //
    // A ring (m_bRing) is m_dwCapacity bytes mapped twice in a row: offsets run up to twice
    // the capacity, the bytes from m_dwRead on lie whole in the mapping, and Normalize
    // takes the capacity off all three offsets once m_dwRead has passed it. A plain buffer
    // (new[]) is compacted to the front instead.
    uint8_t* m_pBuffer = nullptr;
    bool m_bRing = false;
    // Set when a read filled the buffer; the buffer's next arrangement is a ring. Cleared
    // when the buffer is freed.
    bool m_bStreaming = false;
    // The ring size the stream's messages ask for (kRingMessages); 0 until one was held.
    uint32_t m_dwRingWant = 0;
    uint32_t m_dwCapacity = 0;
    uint32_t m_dwRead = 0;   // the oldest byte not released
    uint32_t m_dwTaken = 0;  // the end of what Take has shown
    uint32_t m_dwWrite = 0;  // the end of what arrived
    // Lengths of the chunks in [m_dwTaken, m_dwWrite), oldest first.
    std::vector<uint32_t> m_Chunks;
    bool m_bTakeOpen = false;
    // A read into a ring runs without m_lock: [m_dwWrite, m_dwRead + m_dwCapacity) is the
    // select thread's until it records the bytes. Meanwhile nothing frees, grows or resets
    // the buffer, and pushes fail.
    bool m_bReading = false;
    uint32_t m_dwIdleTakes = 0;
    std::shared_ptr<ZRPollWake> m_pWake;
    // The block PeekFront / PeekBack last returned.
    std::unique_ptr<uint8_t[]> m_pPeek;
};
