#pragma once
// A raw relay peer for the tests: connects to a loopback port, sends the bytes it is given
// (whole, or only the first n and then stalls or closes), reads the one-byte answer or the
// close, reads 12-byte-headed packets and echoes heart-beats. Plain BSD sockets, independent
// of the code under test.
//
// Threads: one test thread uses an object at a time.

#include <cstdint>
#include <vector>

#include "peers/RelayWire.h"

class RelayPeerClient {
public:
    // What ReadAnswer saw.
    static constexpr int kClosed = -1;   // the other side closed (or reset) without a byte
    static constexpr int kTimeout = -2;  // nothing within the wait

    RelayPeerClient() = default;
    ~RelayPeerClient();
    RelayPeerClient(const RelayPeerClient&) = delete;
    RelayPeerClient& operator=(const RelayPeerClient&) = delete;

    // Connects to ip:port (blocking), from the local address `from` when given (another
    // loopback host: 127.0.0.2, ...); whether it did.
    bool Connect(uint16_t port, const char* ip = "127.0.0.1", const char* from = nullptr);
    // Adopts a connected descriptor.
    void Adopt(int fd);
    // Sends all of bytes; whether they went out.
    bool Send(const std::vector<uint8_t>& bytes);
    // Sends the first n bytes (all when fewer), then keeps the socket open and silent.
    bool SendThenStall(const std::vector<uint8_t>& bytes, size_t n);
    // Sends the first n bytes, then closes.
    bool SendThenClose(const std::vector<uint8_t>& bytes, size_t n);
    // Sends the first n bytes, then shuts its sending side (the answer can still be read).
    bool SendThenHalfClose(const std::vector<uint8_t>& bytes, size_t n);
    // The answer byte, kClosed or kTimeout.
    int ReadAnswer(int timeoutMs);
    // Whether the other side closed within timeoutMs (bytes that come first are skipped).
    bool WaitClosed(int timeoutMs);
    // Reads one whole packet within timeoutMs; false on close or time-out.
    bool ReadPacket(relaywire::Header* header, std::vector<uint8_t>* payload, int timeoutMs);
    // Reads exactly n bytes within timeoutMs into out; false when fewer came.
    bool ReadExactly(size_t n, std::vector<uint8_t>* out, int timeoutMs);
    // Whether any byte arrives within timeoutMs (it is kept for the next read).
    bool AnyByteWithin(int timeoutMs);
    // Reads packets for timeoutMs, sending back every heart-beat (code 3 or 103 with four
    // payload bytes) unchanged; the packets that were not heart-beats are appended to others.
    void EchoHeartbeats(int timeoutMs, std::vector<std::vector<uint8_t>>* others);
    void Close();
    int Fd() const { return m_fd; }

private:
    // Fills m_rx until it holds n bytes or the deadline passes; false on close or time-out.
    bool Fill(size_t n, int timeoutMs);

    int m_fd = -1;
    std::vector<uint8_t> m_rx;
    bool m_bEof = false;
};
