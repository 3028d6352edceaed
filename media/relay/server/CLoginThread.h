#pragma once
// One of the ten handshake threads of the relay-server mode. The listener hands an accepted
// connection to an idle login thread (Assign), which reads the handshake, asks the relay for
// the answer and, after a refusal, lets the connection linger until the peer closes. Every
// limit counts from the accept, as on the relay's own handshake workers.
//
// The thread itself runs only while it has work: Assign starts it when it is not running,
// and it ends once it has been idle for the idle limit (dwIdleThreadMs), so ten login
// threads cost no thread at rest.
//
// Threads: Assign and IsIdle on the accept thread; the handshake on the login thread;
// Start and Stop on the owner's thread (Stop wakes a handshake blocked on its socket).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRThread.h"
#include "media/relay/RelayHandshakeQueue.h"
#include "media/relay/RelayTiming.h"
#include "platform/PlatformEvent.h"

// What a login thread asks of the relay: the answer to one complete handshake, with the
// index of the thread (for its watchdog mark).
class ILoginHandshakeHandler {
public:
    virtual int OnLoginHandshake(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                 const tag_RELAY_HANDSHAKE& handshake, uint32_t loginIndex) = 0;

protected:
    ~ILoginHandshakeHandler() = default;
};

class CLoginThread : public ZRThread {
public:
    // handler: borrowed, outlives the thread.
    CLoginThread(uint32_t index, ILoginHandshakeHandler* handler, const tag_RELAY_TIMING& timing);
    ~CLoginThread() override;

    // Owner thread. Makes the login thread available for Assign (its thread starts with
    // the first connection).
    bool Start();
    void Stop();
    // Accept thread. Takes an accepted descriptor; refused (false, nothing taken) for an
    // invalid descriptor, IPv4 0 or port 0, or while the thread is busy or stopped.
    bool Assign(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick);
    bool IsIdle() const { return m_bIdle.load() != 0 && m_bStop.load() == 0; }
    // Any thread, for inspection: whether its thread runs.
    bool IsThreadRunning();
    uint32_t GetIndex() const { return m_dwIndex; }

protected:
    void Run() override;

private:
    // Login thread. The whole handshake of the assigned connection.
    void Serve();
    // Milliseconds since the accept.
    DWORD SinceAccept() const;

    const uint32_t m_dwIndex;
    ILoginHandshakeHandler* m_pHandler;  // borrowed
    const tag_RELAY_TIMING m_Timing;
    std::atomic<uint8_t> m_bIdle{1};
    std::atomic<uint8_t> m_bStop{1};
    // Written by Assign before idle is cleared, read by the login thread after.
    std::atomic<int> m_hAssigned{-1};
    uint32_t m_dwIP = 0;
    uint16_t m_usPort = 0;
    DWORD m_dwAcceptTick = 0;
    ZRTcpSocket m_Socket;
    PlatformEvent m_Wake{false, false};
    // Guards the hand-over between Assign and a thread that ends for idleness.
    std::mutex m_StateMutex;
    bool m_bRunning = false;  // guarded by m_StateMutex
};
