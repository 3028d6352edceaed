#pragma once
// A TCP listener thread that hands each accepted connection to its event. A failed accept
// (such as running out of descriptors) closes the listening socket, waits 3 s and opens it
// again; an interrupted or aborted accept is retried at once.
//
// Threads: SetListenerEvent, Start and Stop from the owner thread; OnAccept runs on the
// accept thread.

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/net/ZRPollWake.h"
#include "framework/runtime/ZRThread.h"

class ZRListenerEvent {
public:
    virtual ~ZRListenerEvent() = default;
    // Accept thread. The receiver owns hSocket from then on.
    virtual void OnAccept(int hSocket, const char* peerAddr, uint16_t peerPort) = 0;
};

class ZRListener : public ZRThread {
public:
    static constexpr int kBacklog = 1024;
    static constexpr DWORD kRetryWaitMs = 3000;

    ZRListener() = default;
    // Stops a listener still running.
    ~ZRListener() override;

    // Owner thread, before Start. event: borrowed, outlives the listener's thread.
    void SetListenerEvent(ZRListenerEvent* event) { m_pEvent.store(event); }
    // Owner thread. Opens the listening socket on the port of the IPv6 or IPv4 any-address
    // and starts the accept thread. False (nothing left open) when either fails.
    virtual bool Start(uint16_t port, bool ipv6);
    // Owner thread. Ends a blocked accept, stops the thread and closes the socket. Returns
    // at once, also during a retry wait.
    virtual void Stop();

    // Any thread. Whether the accept thread runs with a listening socket.
    bool IsListening() const;
    // The bound port (the system's choice when Start was given 0).
    uint16_t GetPort() const { return m_usPort.load(); }
    // Owner thread, before Start: the wait after a failed accept or open (tests shorten it).
    void SetRetryWaitMs(DWORD ms) { m_dwRetryWaitMs = ms; }

protected:
    void Run() override;
    // Closes an earlier listening socket, then creates, binds and listens; false (nothing
    // left open) on failure.
    bool Open();

private:
    void CloseSocket();
    // Waits the retry wait, ended early by Stop; false when stopped meanwhile.
    bool RetryWait();
    // Waits until fd is readable (an incoming connection) or Stop; fd -1 waits for Stop
    // only, at most timeoutMs (-1: no limit). True when fd is readable.
    bool WaitReadable(int fd, int timeoutMs);

    std::atomic<ZRListenerEvent*> m_pEvent{nullptr};
    // Set by Stop: the accept thread sleeps in poll() until a connection or this, with no
    // timer of its own.
    ZRPollWake m_StopWake;
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<uint16_t> m_usPort{0};
    bool m_bIPv6 = false;
    DWORD m_dwRetryWaitMs = kRetryWaitMs;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex. Closed only by the accept thread, or by Stop once it has ended.
    int m_hSocket = -1;
};

// Dotted or colon text (up to 65 characters) and host-order port of an IPv4 or IPv6 socket
// address. 0, or -1 for another family or an address that cannot be printed.
int GetSockAddrText(const sockaddr* addr, char* text, uint16_t* port);
