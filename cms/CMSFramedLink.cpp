/*
 * Moves whole frames between a TCP socket and two queues of heap blocks. Incoming bytes are
 * decoded header first, then the payload is read into a block that goes to the receive queue and
 * is announced to a window. Outgoing frames are built by QueueFrame and later written by
 * SendBlock, which frees them. The two directions meet in the socket and the last receive tick:
 * received headers refresh the tick, SilenceExceeded judges it, and a failed send closes the
 * socket under the receive loop.
 */
#include "cms/CMSFramedLink.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/runtime/MsgHeader.h"
#include "platform/ByteOrder.h"
#include "platform/Tick.h"
#include "platform/WindowRegistry.h"

namespace {
// Room behind a frame's payload; blocks are allocated with it, as every queue user expects.
constexpr size_t kBlockSlack = 32 - MSG_HEADER_SIZE;
}  // namespace

CCMSFramedLink::CCMSFramedLink() = default;
CCMSFramedLink::~CCMSFramedLink() { m_Socket.Close(); }

CMS_RECV_END CCMSFramedLink::ReceiveFrames(const std::atomic<uint8_t>& stop, HWND hWnd,
                                           UINT dataMsg) {
    const DWORD waitMs = m_Timing.dwReadWaitMs;
    // The slice is the read limit kept within 1 to 1000 ms: a limit of 60000 gives 1000, 200 gives
    // 200, and 0 gives 1.
    const DWORD sliceMs = std::min<DWORD>(1000, std::max<DWORD>(1, waitMs));
    while (!stop.load()) {
        uint8_t head[MSG_HEADER_SIZE];
        if (m_Socket.RecvAllDeadlineMs(head, sizeof(head), waitMs, sliceMs) != sizeof(head)) {
            // A raised stop flag takes precedence over the short read, so a deliberate shutdown is
            // not reported as a broken link.
            return stop.load() ? CMS_RECV_STOPPED : CMS_RECV_SHORT;
        }
        m_RecvMeter.AddBytes(MSG_HEADER_SIZE);
        g_SignalRecvBitrate.AddBytes(MSG_HEADER_SIZE);
        tag_MSG_HEADER header;
        switch (DecodeMsgHeader(head, sizeof(head), &header)) {
            case MsgHeaderCheck::Ok:
                break;
            case MsgHeaderCheck::TooLong:
                return CMS_RECV_TOO_LONG;
            default:
                return CMS_RECV_BAD_MAGIC;
        }
        // Stored before the payload is read, so a slow payload does not refresh the tick again
        // until the next header arrives.
        m_dwLastRecvTick.store(GetTickCount());
        if (header.cmd == MSG_CMD_KEEPALIVE) {
            // Servers send keep-alives empty; a payload is read and dropped all the same, so
            // the next header is read where it starts.
            if (header.len > 0 && !DropPayload(header.len, waitMs, sliceMs)) {
                return stop.load() ? CMS_RECV_STOPPED : CMS_RECV_SHORT;
            }
            continue;
        }
        // The length is bounded above, so the size cannot wrap.
        const size_t blockSize = MSG_HEADER_SIZE + static_cast<size_t>(header.len) + kBlockSlack;
        uint8_t* block = new (std::nothrow) uint8_t[blockSize];
        if (!block) {
            return CMS_RECV_NO_MEMORY;
        }
        memcpy(block, head, MSG_HEADER_SIZE);
        memset(block + MSG_HEADER_SIZE + header.len, 0, kBlockSlack);
        if (header.len > 0) {
            if (m_Socket.RecvAllDeadlineMs(block + MSG_HEADER_SIZE, static_cast<int32_t>(header.len),
                                           waitMs, sliceMs) != header.len) {
                // The block is not queued yet, so this path still owns it and must free it.
                delete[] block;
                return stop.load() ? CMS_RECV_STOPPED : CMS_RECV_SHORT;
            }
            m_RecvMeter.AddBytes(header.len);
            g_SignalRecvBitrate.AddBytes(header.len);
        }
        // The queue takes ownership here, so the block must not be touched afterwards. Pushing
        // before posting ensures the frame is already queued when the window handles the message.
        m_RecvQueue.PushOwned(block);
        PostMessage(hWnd, dataMsg, 0, 0);
    }
    return CMS_RECV_STOPPED;
}

bool CCMSFramedLink::DropPayload(uint32_t len, DWORD waitMs, DWORD sliceMs) {
    // The whole payload shares one read limit, as a frame's payload read does.
    const DWORD start = GetTickCount();
    uint8_t scratch[4096];
    while (len > 0) {
        const DWORD spent = TickElapsed(start, GetTickCount());
        if (spent >= waitMs) {
            return false;
        }
        // A payload of 10000 bytes is read as 4096, 4096 and 1808. If the first piece took 20000
        // ms of a 60000 ms limit, the second may take at most 40000.
        const uint32_t n = std::min<uint32_t>(len, sizeof(scratch));
        if (m_Socket.RecvAllDeadlineMs(scratch, static_cast<int32_t>(n), waitMs - spent,
                                       sliceMs) != n) {
            return false;
        }
        m_RecvMeter.AddBytes(n);
        g_SignalRecvBitrate.AddBytes(n);
        len -= n;
    }
    return true;
}

bool CCMSFramedLink::QueueFrame(DWORD peer, DWORD cmd, const void* data, int32_t len) {
    if (len < 0 || static_cast<uint32_t>(len) > MSG_MAX_PAYLOAD) {
        return false;
    }
    const size_t n = static_cast<size_t>(len);
    uint8_t* block = new (std::nothrow) uint8_t[MSG_HEADER_SIZE + n + kBlockSlack];
    if (!block) {
        return false;
    }
    // With a positive len and null data, the payload stays all zero and is still sent at its full
    // length.
    memset(block, 0, MSG_HEADER_SIZE + n + kBlockSlack);
    EncodeMsgHeader(block, cmd, peer, static_cast<uint32_t>(len));
    if (n > 0 && data) {
        memcpy(block + MSG_HEADER_SIZE, data, n);
    }
    return m_SendQueue.PushOwned(block);
}

bool CCMSFramedLink::KeepAliveDue(DWORD now) {
    const DWORD last = m_dwLastKeepAliveTick.load();
    if (last == 0) {
        m_dwLastKeepAliveTick.store(now);
        return false;
    }
    // The comparison is strict: with the default 10000 ms, an elapsed time of 10000 is not due,
    // while 10001 is. The clock restarts when true is returned, not when the frame is sent.
    if (TickElapsed(last, now) > m_Timing.dwKeepAliveMs) {
        m_dwLastKeepAliveTick.store(now);
        return true;
    }
    return false;
}

bool CCMSFramedLink::SilenceExceeded(DWORD now) {
    const DWORD last = m_dwLastRecvTick.load();
    // An unset tick, or one "after" now (a wrap or a tick stored between the two reads).
    if (last == 0 || static_cast<int32_t>(now - last) < 0) {
        m_dwLastRecvTick.store(now);
        return false;
    }
    return TickElapsed(last, now) > m_Timing.dwSilenceMs;
}

void CCMSFramedLink::SendBlock(uint8_t* block, bool linkUp) {
    if (linkUp && m_Socket.GetHandle() >= 0) {
        // The payload length is read back from offset 12 of the header; a length of 20 gives a
        // frame of 36 bytes. The slack behind it is never sent.
        const uint32_t frameLen = static_cast<uint32_t>(MSG_HEADER_SIZE) + GetU32LE(block + 12);
        m_SendMeter.AddBytes(frameLen);
        g_SignalSendBitrate.AddBytes(frameLen);
        if (m_Socket.SendAll(block, static_cast<int32_t>(frameLen)) != frameLen) {
            m_Socket.Close();
        }
    }
    delete[] block;
}
