#include "framework/net/ZRTeamChannel.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "framework/net/ZRTeamSession.h"
#include "framework/runtime/MsgHeader.h"

namespace {

void FreeBlocks(uint8_t* const* blocks, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        delete[] blocks[i];
    }
}

}  // namespace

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
