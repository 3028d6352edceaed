#include "framework/net/ZRTeamChannel.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"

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
    // that reads of 1024 would give; it only saves system calls.
    uint8_t buf[kReadSize];
    for (;;) {
        const ssize_t n = recv(m_hSocket, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) {
            any = true;
            m_pSession->UpdateActiveTime();
            for (ssize_t off = 0; off < n; off += kChunk) {
                const ssize_t piece = n - off < kChunk ? n - off : kChunk;
                PushWithLength(buf + off, static_cast<int32_t>(piece));
            }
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
