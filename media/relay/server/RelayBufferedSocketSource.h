#pragma once
// A relay link's socket as the packet reader's byte source, read in large pieces: each
// wait for the socket is followed by one read of everything it holds (up to the buffer), so
// a packet that arrived whole costs one wait and one read, not a read for its header and
// another for its payload. The limits are those of RelaySocketSource: the header without a
// limit of its own, the payload within its own; a payload larger than the buffer is read
// straight into its place.
//
// Threads: the link's receive loop only (the socket may be closed from any thread, which
// ends a wait at once).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/RelayStreamReader.h"
#include "platform/Win32Types.h"

class RelayBufferedSocketSource : public IRelayByteSource {
public:
    static constexpr size_t kDefaultBuffer = 64 * 1024;

    // False from every read when the buffer cannot be had.
    RelayBufferedSocketSource(ZRTcpSocket& socket, DWORD payloadMs,
                              size_t bufferBytes = kDefaultBuffer);
    bool ReadHeader(uint8_t* buf, uint32_t n) override;
    bool ReadPayload(uint8_t* buf, uint32_t n) override;
    // Bytes read from the socket and not handed out yet.
    size_t Buffered() const { return m_End - m_Begin; }

private:
    // n bytes into out: the buffered ones first, then from the socket, waiting in slices of
    // sliceMs; with deadlineMs (0: none) counted from the call, false once it passed.
    bool Take(uint8_t* out, uint32_t n, DWORD deadlineMs, DWORD sliceMs);

    ZRTcpSocket& m_Socket;
    const DWORD m_dwPayloadMs;
    const size_t m_Capacity;
    std::unique_ptr<uint8_t[]> m_Buffer;
    size_t m_Begin = 0;  // the first byte not handed out
    size_t m_End = 0;    // after the last byte read
};
