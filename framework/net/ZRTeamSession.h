#pragma once
// One TCP connection of the session framework: a non-blocking socket whose bytes the select
// threads of a ZRTeamManager move through a send and a receive channel; messages framed with
// tag_MSG_HEADER and reassembled across reads; a heart-beat every 5 s and a 15 s silence
// time-out.
//
// Threads: the receive select thread queues received chunks and refreshes the activity
// time; the send select thread writes queued messages through SendRaw; the owner's
// processing thread calls ProcessReceiveData, SendHeartbeat and IsTimeout. SendPacket may be
// called from any thread. OnReceivePacket runs on the processing thread with the receive
// lock held; it may call Close.

#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/net/ZRSocksProxy.h"
#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRCritSec.h"
#include "platform/PlatformEvent.h"
#include "platform/Win32Types.h"

class ZRTeamManager;
class ZRTeamSendChannel;
class ZRTeamReceiveChannel;

class ZRTeamSession : public ZRSocksProxy {
public:
    // The millisecond clock of the heart-beat and the time-out; GetTickCount unless a test
    // passes its own.
    typedef DWORD (*Clock)();
    static constexpr DWORD kHeartbeatMs = 5000;
    static constexpr DWORD kTimeoutMs = 15000;
    // Received items longer than this are not stream bytes and are dropped.
    static constexpr uint32_t kMaxChunk = 0x1FFFFF;
    // Passes over one chunk above which the stream is taken as out of step.
    static constexpr uint32_t kMaxPasses = 100;

    // manager: borrowed, outlives the session; its threads serve the channels.
    explicit ZRTeamSession(ZRTeamManager* manager, Clock clock = nullptr);
    // Closes a connection that is still open.
    ~ZRTeamSession() override;
    ZRTeamSession(const ZRTeamSession&) = delete;
    ZRTeamSession& operator=(const ZRTeamSession&) = delete;

    // Owner thread. Adopts a connected descriptor (the session owns it from then on): clears
    // the activity time and the closed flag, makes it non-blocking and creates the requested
    // channels. False for a negative descriptor or a channel that cannot be created (also
    // when every select thread of a connected manager is full, all 100 pairs of them).
    virtual bool Connect(int hSocket, bool withSendChannel, bool withReceiveChannel);
    // Owner thread (or OnReceivePacket). Destroys both channels, closes the socket, drops
    // the reassembly state.
    virtual void Close();
    // Owner thread. Drains the receive channel and delivers each complete message to
    // OnReceivePacket. Returns false.
    virtual bool ProcessReceiveData();
    // Any thread. Queues one framed message for the send thread (the payload is copied).
    // False, and nothing queued, when closed, without a send channel, when the send queue
    // is full (its bound: ZRTeamManager::SetSendQueueLimit) or memory runs out; every
    // message accepted is written whole and in order.
    virtual bool SendPacket(uint32_t cmd, uint32_t param, const void* data, uint32_t len);
    // Any thread. The descriptor, -1 when none.
    virtual int GetSocket();
    // Send thread. One send on the socket; 0 when closed, -1 on an error or would-block.
    // Called by SendRawV (the send channel's way in), this base version also writes the
    // blocks queued after this one in the same system call (one gathered sendmsg) and then
    // returns every byte written, which may be more than len. An override that writes only
    // its own block (or fails it) is called once per write, as before.
    virtual int32_t SendRaw(const void* data, int32_t len);
    // Owner thread. One read after waiting up to 1 ms; a positive count refreshes the
    // activity time; a peer close or an error marks the session closed; 0 for those and
    // for nothing read.
    virtual int32_t Recv(void* buf, int32_t len);
    // Owner thread. Reads exactly len bytes: len (activity refreshed), or 0 and the session
    // marked closed.
    virtual int32_t RecvAll(void* buf, int32_t len);
    // Any thread.
    virtual void SetClosed();
    // Any thread.
    virtual void UpdateActiveTime();
    // Owner thread. True when closed or when more than 15000 ms passed since the last
    // received bytes; the first call (and a call after the clock wrapped) starts the clock.
    virtual bool IsTimeout();
    // Any thread. The ms until IsTimeout can turn true at the earliest (0 when closed or
    // already past); activity meanwhile only moves the time later.
    virtual DWORD TimeoutDueMs();
    // Owner thread. Sends a keep-alive when more than 5000 ms passed since the last one;
    // the ms elapsed since it otherwise.
    virtual DWORD SendHeartbeat();
    virtual void Reserved(uint32_t, uint32_t) {}
    // Any thread.
    virtual bool IsClosed();
    // Processing thread, receive lock held. One complete message; payload is null when len
    // is 0 and belongs to the session (freed after the call).
    virtual void OnReceivePacket(uint32_t cmd, uint32_t param, const uint8_t* payload,
                                 uint32_t len) = 0;
    virtual bool CreateSendChannel();
    virtual void DestroySendChannel();
    virtual bool CreateReceiveChannel();
    virtual void DestroyReceiveChannel();
    // Send thread. Writes the count buffers in order, the first one's rest first; the bytes
    // written in all (counted from the start of iov[0]), 0 when closed, -1 on an error or
    // would-block. This default hands the list to SendRaw with the first buffer (see there).
    // Declared after the others, so that their order stays as it was.
    virtual int32_t SendRawV(const iovec* iov, int count);

    // Owner thread. Destroys both channels and closes the socket, keeping the reassembly
    // state.
    void CloseConnection();
    // Any thread. As SendPacket, but the payload is written from where it lies, without a
    // copy: owner keeps it alive (and unchanged) until it has been written or dropped.
    bool SendPacketShared(uint32_t cmd, uint32_t param, std::shared_ptr<const void> owner,
                          const void* data, uint32_t len);
    // Any thread, after a send refused for a full queue. Waits until the send queue has
    // drained by half its bound (by 2 MiB at most, ZRTeamSendChannel::HasRoom) or is empty
    // (the send thread wakes a waiter only then, not for every write), up to ms. True when it has; false on the time limit, when closed or
    // without a send channel.
    bool WaitSendRoom(DWORD ms);
    // Send thread, after a write that drained the queue to the level WaitSendRoom waits
    // for: wakes a waiter, if any.
    void OnSendRoom();
    // Any thread. Hands a tag_QUEUED_BUFFER block (new[], 16 + len after the prefix) to the
    // send channel; it is freed when there is none or the queue is full (false).
    bool QueueSendBuffer(uint8_t* block);

    // Receive select thread. One read (MSG_DONTWAIT) into msg's buffers on the socket, only
    // while it is still hSocket: the read holds off the socket's close, so a closed socket's
    // number, reused by another connection, is never read here (-1, errno EBADF).
    long RecvChannelMsg(int hSocket, msghdr* msg);
    // Any thread. Whether the socket is still hSocket (false once it was closed).
    bool HoldsSocket(int hSocket) const { return hSocket >= 0 && m_Socket.GetHandle() == hSocket; }

    // Any thread. Last received activity (0 none, 1 after SetClosed) and last heart-beat.
    DWORD GetLastActiveTime() const { return m_dwLastActive.load(); }

protected:
    // Receive lock held. Cuts one chunk of the stream into messages, keeping the bytes of a
    // message in progress until its rest comes; false when the stream is out of step (the
    // rest of the chunk is dropped). For owners that feed the stream by hand; not from inside
    // OnReceivePacket.
    bool ParseReceivedData(const uint8_t* data, uint32_t n);
    // Receive lock held. What the receive channel holds: see ZRTeamReceiveChannel::Take.
    // While it is open, a Close (from a callback) keeps the channel's buffer alive until
    // ReleaseReceived. False when there is no channel or nothing new.
    bool TakeReceived(const uint8_t** data, uint32_t* held, std::vector<uint32_t>& chunks,
                      size_t maxChunks = SIZE_MAX);
    // Receive lock held, after a TakeReceived that returned true: as
    // ZRTeamReceiveChannel::Release. Frees a channel that a callback closed meanwhile.
    void ReleaseReceived(uint32_t n, uint32_t whole);
    // Any thread. Changes with every Close, so that a parse can tell that a callback closed.
    uint32_t GetCloseCount() const { return m_dwCloseCount.load(); }
    DWORD Now() const;

    ZRTcpSocket m_Socket;
    ZRTeamManager* m_pManager;  // borrowed

    ZRCritSec m_SendLock;
    // Guarded by m_SendLock. Owned: created and deleted by this session.
    ZRTeamSendChannel* m_pSendChannel = nullptr;

    ZRCritSec m_RecvLock;
    // Guarded by m_RecvLock. Owned: created and deleted by this session.
    ZRTeamReceiveChannel* m_pRecvChannel = nullptr;
    // Reassembly state, guarded by m_RecvLock: of the message in progress, the header bytes
    // (up to 16) and then payload bytes received; they lie together in the receive channel's
    // buffer (or in m_Held for the chunks ParseReceivedData is given).
    uint32_t m_dwHeaderBytes = 0;
    uint32_t m_dwPayloadBytes = 0;
    uint32_t m_dwPassCount = 0;

    std::atomic<DWORD> m_dwLastActive{0};
    std::atomic<DWORD> m_dwLastHeartbeat{0};
    std::atomic<uint8_t> m_bClosed{0};

private:
    void ResetReassembly();
    // Receive lock held. Parses the chunk [pos, end) of the bytes at base, whose message in
    // progress starts at *start (moved on past every message delivered); false when the
    // stream is out of step. Stops after a callback that closed the session.
    bool ParseChunk(const uint8_t* base, uint32_t* start, uint32_t pos, uint32_t end);
    // Receive lock held. Drops the message in progress.
    void DropMessage();
    // Receive lock held. Bytes the message in progress takes in all; 0 when none.
    uint32_t HeldMessageSize(const uint8_t* start) const;

    // Send thread only. The buffers SendRawV hands to SendRaw, null outside that call.
    const iovec* m_pGather = nullptr;
    int m_nGather = 0;
    Clock m_clock;
    // Threads in WaitSendRoom, and the event that wakes one of them.
    std::atomic<int> m_nRoomWaiters{0};
    PlatformEvent m_RoomEvent{false, false};
    // Bumped by Close, so that a parse in progress stops after a callback that closed.
    std::atomic<uint32_t> m_dwCloseCount{0};
    // Guarded by m_RecvLock. ProcessReceiveData is running (a callback may call it again).
    bool m_bDraining = false;
    // Guarded by m_RecvLock. The channel a TakeReceived is open on; channels destroyed while
    // it was open, freed by ReleaseReceived (owned).
    ZRTeamReceiveChannel* m_pTaking = nullptr;
    std::vector<ZRTeamReceiveChannel*> m_Retired;
    // Guarded by m_RecvLock. The bytes of the message in progress for ParseReceivedData, and
    // whether it is running.
    std::vector<uint8_t> m_Held;
    bool m_bFeeding = false;
    // Guarded by m_RecvLock. ProcessReceiveData's chunk lengths, kept for the next call.
    std::vector<uint32_t> m_Chunks;
};
