#pragma once
// A TCP client socket with a connect time limit, receive loops with readability waits and
// deadlines, and send loops. Every wait is a poll(); every send passes MSG_NOSIGNAL; calls
// interrupted by a signal are retried.
//
// Threads: one thread at a time uses an object, except that any other thread may call Close
// to stop a Connect or a receive or send loop in progress. Close shuts the socket down first,
// so every blocked call wakes at once; the descriptor itself is closed only when no call can
// still use it, so its number is never reused under a running call.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct msghdr;

class ZRTcpSocket {
public:
    ZRTcpSocket() = default;
    // Closes a socket still held.
    ~ZRTcpSocket();
    ZRTcpSocket(const ZRTcpSocket&) = delete;
    ZRTcpSocket& operator=(const ZRTcpSocket&) = delete;

    // Any thread. Sets the abort flag; a held socket is shut down and released (-1).
    void Close();
    // Owner thread. Connects to host:port, waiting up to timeoutSec for each resolved
    // address in turn. An earlier socket still held is closed first. False when the name
    // does not resolve, no address answers, or Close was called meanwhile (no socket is
    // left open then).
    bool Connect(const char* host, uint16_t port, uint32_t timeoutSec);

    // Owner thread. -1 without a socket; 0 when nothing became readable within us
    // microseconds or the read would block; the count of one recv; -3 when the peer closed;
    // -2 on another error.
    int32_t RecvWaitUs(void* buf, int32_t len, uint32_t us);
    // Owner thread. One plain recv; -1 without a socket.
    int32_t Recv(void* buf, int32_t len);
    // Owner thread. As RecvWaitUs with a wait in seconds, but -1 both when the peer closed
    // and on an error other than would-block.
    int32_t RecvWait(void* buf, int32_t len, uint32_t seconds);
    // Owner thread. Reads exactly len bytes, waiting in 1 ms slices: len, or 0 when the peer
    // closes, on an error other than would-block, or when the socket is closed meanwhile.
    uint32_t RecvAllPoll(void* buf, int32_t len);
    // Owner thread. The same with 1 s slices.
    uint32_t RecvAll(void* buf, int32_t len);
    // Owner thread. The same with 1 s slices and a deadline: once `seconds` have passed
    // since the call began (tested after each slice) it returns the bytes read so far.
    uint32_t RecvAllTimeout(void* buf, int32_t len, uint32_t seconds);
    // As RecvAllTimeout with the deadline and the slice in milliseconds.
    uint32_t RecvAllDeadlineMs(void* buf, int32_t len, uint32_t deadlineMs, uint32_t sliceMs);

    // Owner thread. One plain send; -1 without a socket or on an error.
    int32_t Send(const void* buf, int32_t len);
    // Owner thread. Writes every byte, waiting for writability in 1 ms slices; on a send
    // error the bytes written so far; 0 when the socket is closed meanwhile.
    uint32_t SendAllPoll(const void* buf, int32_t len);
    // Owner thread. Writes every byte with blocking sends; on a send error the bytes written
    // so far; 0 when the socket is closed meanwhile.
    uint32_t SendAll(const void* buf, int32_t len);
    // Owner thread. Sets or clears non-blocking mode.
    void SetNonBlocking(bool on);
    // Owner thread. Sends small writes at once instead of holding them until the last one is
    // acknowledged (TCP_NODELAY): for links that carry paced real-time frames.
    void SetNoDelay(bool on);
    // Any thread. One recvmsg / sendmsg (MSG_NOSIGNAL added) on the held descriptor, retried
    // after a signal, only while the object still holds `handle`: its close waits for the
    // call, so the number cannot be reused under it. -1 with errno EBADF once `handle` is no
    // longer held (closed, detached or replaced); otherwise as the system call.
    long RecvMsgOn(int handle, msghdr* msg, int flags);
    long SendMsgOn(int handle, const msghdr* msg, int flags);
    // All loops return 0 at once for len < 1 or without a socket.

    // Any thread. The descriptor, -1 when none (0 is a valid descriptor).
    int GetHandle() const;
    // Owner thread. Adopts a connected descriptor (an earlier one is closed first).
    void Attach(int handle);
    // Owner thread. Hands the descriptor to the caller, who closes it; the object is left
    // with -1. -1 when none is held.
    int Detach();
    // Any thread. Whether Close was called since the last Connect began.
    bool IsAborted() const { return m_bAbort.load() != 0; }

private:
    // A use of the descriptor: Acquire gives it (or -1) and holds off its close until
    // Release.
    int Acquire();
    void Release();
    // One system call on the held descriptor while it is `handle`, under a use of it.
    template <typename Call>
    long CallOn(int handle, Call call);
    // Closes `handle` if it is still the held one. Used by Connect for a failed attempt.
    void DropHandle(int handle);
    // Waits for the events on the held descriptor up to ms; the poll revents, 0 on timeout,
    // -1 without a socket or on an error.
    int WaitFor(short events, int ms);
    uint32_t RecvLoop(void* buf, int32_t len, uint32_t sliceMs, uint32_t deadlineMs);
    uint32_t SendLoop(const void* buf, int32_t len, int sliceMs);

    std::atomic<uint8_t> m_bAbort{1};

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    int m_hSocket = -1;
    int m_nUsers = 0;
    std::vector<int> m_deferredClose;  // shut down, closed when m_nUsers drops to 0
};

// Any thread. The first IPv4 address of a host name as dotted text into out (16 bytes);
// false when the name does not resolve.
bool ResolveHostIP(const char* host, char* out);

// Owner thread of the sockets. Tries the addresses (host-order IPv4, 0 = skip) in order on
// the port, with a limit of timeoutSec each, closing each socket before and after a failed
// try. The first socket that connects gives up its descriptor, which the caller owns, and
// *outIndex is its index. -1 when none connects; count above 10 returns -1 at once with
// *outIndex untouched, otherwise *outIndex is set to 0 first. `unused` is not read.
int ConnectFirstReachable(ZRTcpSocket* sockets, const uint32_t* addresses, int count,
                          uint16_t port, void* unused, int* outIndex,
                          uint32_t timeoutSec = 5);
