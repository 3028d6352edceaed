#include "media/relay/server/CLoginThread.h"

#include <unistd.h>

#include "platform/Tick.h"

CLoginThread::CLoginThread(uint32_t index, ILoginHandshakeHandler* handler,
                           const tag_RELAY_TIMING& timing)
    : m_dwIndex(index), m_pHandler(handler), m_Timing(timing) {}

CLoginThread::~CLoginThread() { Stop(); }

bool CLoginThread::Start() {
    m_bStop.store(0);
    m_bIdle.store(1);
    return true;
}

bool CLoginThread::IsThreadRunning() {
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_bRunning;
}

void CLoginThread::Stop() {
    m_bStop.store(1);
    m_Wake.Set();
    // Wakes a handshake blocked on its socket.
    m_Socket.Close();
    ZRThread::Stop();
    const int left = m_hAssigned.exchange(-1);
    if (left >= 0) {
        close(left);
    }
    m_Socket.Close();
}

bool CLoginThread::Assign(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick) {
    if (hSocket < 0 || ip == 0 || port == 0) {
        return false;
    }
    std::unique_lock<std::mutex> lock(m_StateMutex);
    if (!IsIdle()) {
        return false;
    }
    m_dwIP = ip;
    m_usPort = port;
    m_dwAcceptTick = acceptTick;
    m_hAssigned.store(hSocket);
    m_bIdle.store(0);
    if (m_bRunning) {
        // A running thread cannot end now: it ends only while idle, under this lock.
        m_Wake.Set();
        return true;
    }
    m_bRunning = true;
    lock.unlock();
    // A thread that ended for idleness has left its loop: the stop only joins it.
    ZRThread::Stop();
    if (ZRThread::Start()) {
        return true;
    }
    lock.lock();
    m_bRunning = false;
    m_hAssigned.store(-1);
    m_bIdle.store(1);
    return false;
}

DWORD CLoginThread::SinceAccept() const { return TickElapsed(m_dwAcceptTick, GetTickCount()); }

void CLoginThread::Run() {
    while (m_bStop.load() == 0) {
        if (m_bIdle.load() != 0) {
            // Asleep until Assign or Stop sets the event (it stays set until taken, so an
            // assignment made just before the wait is not missed), at most the idle limit.
            if (m_Wake.Wait(m_Timing.dwIdleThreadMs)) {
                continue;
            }
            std::lock_guard<std::mutex> lock(m_StateMutex);
            if (m_bIdle.load() != 0 && m_hAssigned.load() < 0) {
                m_bRunning = false;
                return;
            }
            continue;
        }
        const int fd = m_hAssigned.exchange(-1);
        if (fd >= 0) {
            m_Socket.Attach(fd);
            if (m_bStop.load() == 0) {
                Serve();
            }
            m_Socket.Close();
        }
        m_bIdle.store(1);
    }
    std::lock_guard<std::mutex> lock(m_StateMutex);
    m_bRunning = false;
}

void CLoginThread::Serve() {
    uint8_t bytes[4 + STREAM_REQUEST_SIZE] = {};
    size_t have = 0;
    size_t need = 4;
    tag_RELAY_HANDSHAKE handshake;
    for (;;) {
        size_t total = 0;
        if (DecodeRelayHandshake(bytes, have, &handshake, &total) ==
            RelayHandshakeStatus::Complete) {
            break;
        }
        need = total;
        // The first word within one read limit of the accept, the rest within two.
        const DWORD limit = have < 4 ? m_Timing.dwHandshakeReadMs : 2 * m_Timing.dwHandshakeReadMs;
        const DWORD elapsed = SinceAccept();
        if (elapsed >= limit || m_bStop.load() != 0) {
            return;  // closed without a byte
        }
        const DWORD left = limit - elapsed;
        const int32_t n = m_Socket.RecvWaitUs(bytes + have, static_cast<int32_t>(need - have),
                                              (left > 100 ? 100 : left) * 1000u);
        if (n < 0) {
            return;  // the peer closed or the socket failed
        }
        have += static_cast<size_t>(n);
    }
    const int answer = m_pHandler->OnLoginHandshake(&m_Socket, m_dwIP, m_usPort, handshake,
                                                    m_dwIndex);
    if (answer < 0 || IsRelayAnswerSuccess(answer)) {
        return;  // closed without a byte, or the relay has the connection
    }
    const uint8_t code = static_cast<uint8_t>(answer);
    if (m_Socket.SendAllPoll(&code, 1) != 1) {
        return;
    }
    // The peer has until the linger limit after the accept to close.
    uint8_t sink[64];
    while (m_bStop.load() == 0) {
        const DWORD elapsed = SinceAccept();
        if (elapsed >= m_Timing.dwRefusalLingerMs) {
            return;
        }
        const DWORD left = m_Timing.dwRefusalLingerMs - elapsed;
        if (m_Socket.RecvWaitUs(sink, sizeof(sink), (left > 100 ? 100 : left) * 1000u) < 0) {
            return;
        }
    }
}
