#pragma once
// The framed-message core of a signalling link, shared by the management-server and the
// meeting-control sessions: the socket, the receive queue and send queue, the receive loop
// that turns the byte stream into whole frames, and the sender's keep-alive, silence and
// send steps. It knows nothing of what the frames mean nor of the link's login.
//
// Threads: the receive loop runs on the owner's connect/receive thread, the keep-alive,
// silence and send steps on its sender thread; QueueFrame and the queues from any thread.

#include <atomic>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRBitrate.h"
#include "framework/runtime/ZRDataPool2.h"
#include "platform/Win32Types.h"

// Time limits of a signalling link. The defaults are the system's; tests pass shorter ones.
struct tag_CMS_LINK_TIMING {
    DWORD dwReconnectMs = 3000;      // pause after a failed connect or a lost link
    DWORD dwKeepAliveMs = 10000;     // a keep-alive after more than this with nothing queued
    DWORD dwSilenceMs = 60000;       // the link is dropped after more than this without a frame
    DWORD dwConnectMs = 10000;       // limit of one connect (whole seconds are used, at least 1)
    DWORD dwRefusedBelowMs = 9500;   // a connect that failed sooner is "refused", else "time-out"
    DWORD dwReadWaitMs = 60000;      // limit of one header or payload read
};

// How a receive loop ended.
enum CMS_RECV_END {
    CMS_RECV_STOPPED = 0,   // the stop flag was raised
    CMS_RECV_SHORT,         // a header or payload read came back short (closed, error, limit)
    CMS_RECV_BAD_MAGIC,
    CMS_RECV_TOO_LONG,      // a payload length above MSG_MAX_PAYLOAD
    CMS_RECV_NO_MEMORY,     // the payload block could not be allocated
};

class CCMSFramedLink {
public:
    CCMSFramedLink();
    ~CCMSFramedLink();
    CCMSFramedLink(const CCMSFramedLink&) = delete;
    CCMSFramedLink& operator=(const CCMSFramedLink&) = delete;

    // Owner thread, before any loop runs.
    void SetTiming(const tag_CMS_LINK_TIMING& timing) { m_Timing = timing; }
    const tag_CMS_LINK_TIMING& GetTiming() const { return m_Timing; }

    ZRTcpSocket& Socket() { return m_Socket; }
    ZRDataPool2& RecvQueue() { return m_RecvQueue; }
    ZRDataPool2& SendQueue() { return m_SendQueue; }

    // Receive thread. Reads frames until the link breaks or *stop becomes non-zero. Each frame
    // other than a keep-alive is queued as one block (16-byte header, then the payload) and
    // announced by posting (dataMsg, 0, 0) to hWnd; a keep-alive's payload, if any, is read
    // under the same limits and dropped. Every header refreshes the last receive tick.
    CMS_RECV_END ReceiveFrames(const std::atomic<uint8_t>& stop, HWND hWnd, UINT dataMsg);

    // Any thread. Frames {magic, cmd, peer, len} + payload into one block on the send queue.
    // False for len < 0, a payload above MSG_MAX_PAYLOAD or a failed allocation.
    bool QueueFrame(DWORD peer, DWORD cmd, const void* data, int32_t len);

    // Sender thread, while the link is up. True when a keep-alive is due now: more than the
    // keep-alive time passed since the last one (the first call only starts the clock).
    // The caller queues it, and only when the send queue is empty.
    bool KeepAliveDue(DWORD now);
    // Sender thread, while the link is up. True when the silence limit is reached: more than
    // the limit passed since the last frame arrived (an unset or future tick restarts it).
    bool SilenceExceeded(DWORD now);
    // Sender thread. Sends queued frames one by one while linkUp() holds and the socket is
    // open; frames popped otherwise are dropped. A short send closes the socket, which ends
    // the receive loop. Every popped block is freed.
    template <typename LinkUp>
    void SendQueued(LinkUp linkUp) {
        while (uint8_t* block = m_SendQueue.Pop()) {
            SendBlock(block, linkUp());
        }
    }

    // Any thread. Clears the last receive tick (0 = not yet set) / the keep-alive tick.
    void ResetRecvTick() { m_dwLastRecvTick.store(0); }
    void ResetKeepAliveTick() { m_dwLastKeepAliveTick.store(0); }
    DWORD GetLastRecvTick() const { return m_dwLastRecvTick.load(); }

    // Bit rates of this link; the send side counts whole frames, the receive side the header
    // and payload bytes read.
    ZRBitrate& SendMeter() { return m_SendMeter; }
    ZRBitrate& RecvMeter() { return m_RecvMeter; }

private:
    void SendBlock(uint8_t* block, bool linkUp);
    // Receive thread. Reads and discards len payload bytes within waitMs; false when the read
    // comes back short.
    bool DropPayload(uint32_t len, DWORD waitMs, DWORD sliceMs);

    tag_CMS_LINK_TIMING m_Timing;
    ZRTcpSocket m_Socket;
    ZRDataPool2 m_RecvQueue;
    ZRDataPool2 m_SendQueue;
    std::atomic<DWORD> m_dwLastRecvTick{0};
    std::atomic<DWORD> m_dwLastKeepAliveTick{0};
    ZRBitrate m_SendMeter;
    ZRBitrate m_RecvMeter;
};
