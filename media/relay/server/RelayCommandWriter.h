#pragma once
// The commands a relay source sends to its stream's origin (mode, key-frame request, opaque
// data, keep-alive, heart-beat echoes), written by the thread that sends them: each one is a
// single non-blocking send of its 12-byte header and data, without a queued copy or a wake
// of another thread. Bytes the socket does not take at once are kept, in order, and written
// before anything else by the next Send or Flush, so a command is never cut on the wire nor
// reordered behind a later one. What is kept is bounded; a command that would pass the
// bound is not sent.
//
// Threads: every member from any thread (one lock).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/net/ZRTcpSocket.h"

class RelayCommandWriter {
public:
    enum class Result : uint8_t {
        Sent,     // on the wire (or kept behind bytes still waiting, to follow them)
        Refused,  // not sent: no socket, too long, or the kept bytes would pass the bound
        Failed,   // the socket failed: the link is lost
    };

    // socket: borrowed, outlives the writer. keptLimit: bytes that may wait (0: no bound).
    RelayCommandWriter(ZRTcpSocket& socket, uint64_t keptLimit);

    // {254, 0, code, tick, len}[data]. len at most RELAY_COMMAND_MAX_DATA.
    Result Send(uint16_t code, uint32_t tick, const void* data, uint32_t len);
    // Writes what is kept; whether bytes are still kept afterwards.
    bool Flush();
    // A new link on the socket: what was kept for the old one is dropped.
    void Reset();
    bool HasKept();

private:
    // Lock held. Writes the kept bytes, then [head][data] when nothing is kept any more;
    // keeps what the socket did not take.
    Result WriteLocked(const uint8_t* head, size_t headLen, const void* data, size_t dataLen);

    ZRTcpSocket& m_Socket;
    const uint64_t m_qwKeptLimit;
    std::mutex m_Mutex;
    // Guarded by m_Mutex: bytes of earlier commands not yet on the wire.
    std::vector<uint8_t> m_Kept;
};
