#pragma once
// A fake meeting MCU for the tests: listens on a 127.0.0.x address, takes the terminal's
// 36-byte hello, answers it as scripted (accept, a refusal byte, or nothing), then records
// every media packet the terminal sends (name, keep-alives, controls, frames) and sends the
// packets a test hands it (controls 2/3/4/11, a media stream, or raw bytes); on request it
// plays the room's picture back to a terminal as the stream that terminal sends it (SetEcho).
// It writes and reads the link's bytes itself, at explicit offsets.
//
// Threads: the accept thread and one thread per connection (PeerConnectionServer); every
// public method may be called from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "peers/PeerConnectionServer.h"

class FakeMcu {
public:
    // Answers: 0 accepts; 1..255 is sent as the refusal byte; kSilent sends nothing.
    static constexpr int kSilent = -1;

    struct Packet {
        uint8_t type = 0;
        uint8_t flags = 0;
        uint16_t seq = 0;  // the control code of type 254
        uint32_t timestamp = 0;
        uint32_t length = 0;
        std::vector<uint8_t> payload;
        int64_t atMs = 0;  // when it arrived, ms since the connection was accepted
    };

    FakeMcu();
    ~FakeMcu();
    FakeMcu(const FakeMcu&) = delete;
    FakeMcu& operator=(const FakeMcu&) = delete;

    // Listens on ip:port (0: any free port).
    bool Start(const char* ip, uint16_t port = 0);
    void Stop();
    uint16_t GetPort() const { return m_server.GetPort(); }

    // The answer of each connection in accept order; the last one repeats.
    void SetAnswers(std::vector<int> answers);
    // From now on the connection reads nothing more (what the terminal sends piles up).
    void StopReading(size_t connection);
    // From now on every media packet but the controls that the terminal sends on the
    // connection goes back to it on the same connection, unchanged: the MCU's stream is then
    // the terminal's own encoded camera (a moving test picture under the program's test source).
    void SetEcho(size_t connection, bool on);
    // Closes the connection from the MCU's side.
    void Drop(size_t connection);

    size_t GetConnectionCount();
    bool WaitForConnections(size_t n, int timeoutMs);
    // The hello bytes as received (36 when complete).
    std::vector<uint8_t> GetHello(size_t connection);
    std::vector<Packet> GetPackets(size_t connection);
    // Waits until pred holds for the packets of the connection.
    bool WaitForPackets(size_t connection, int timeoutMs,
                        const std::function<bool(const std::vector<Packet>&)>& pred);
    bool WaitForClosed(size_t connection, int timeoutMs);
    // Sends bytes on the connection once its hello has been answered.
    bool Send(size_t connection, const std::vector<uint8_t>& bytes);

    // Byte writers of the link.
    static std::vector<uint8_t> MediaBytes(uint8_t type, uint8_t flags, uint16_t seq,
                                           uint32_t timestamp,
                                           const std::vector<uint8_t>& payload);
    // A header that announces length bytes, without them.
    static std::vector<uint8_t> HeaderBytes(uint8_t type, uint8_t flags, uint16_t seq,
                                            uint32_t timestamp, uint32_t length);
    static std::vector<uint8_t> ControlBytes(uint16_t code,
                                             const std::vector<uint8_t>& payload = {});
    static void PutU16(std::vector<uint8_t>* out, uint16_t v);
    static void PutU32(std::vector<uint8_t>* out, uint32_t v);
    static uint32_t GetU32(const uint8_t* p);

private:
    struct Connection;
    void Serve(Connection* c, int answer);
    // The connection was dropped or the server is stopping.
    bool Ended(const Connection* c) const;

    PeerConnectionServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    std::vector<int> m_Answers{0};
    std::vector<std::unique_ptr<Connection>> m_Connections;
};
