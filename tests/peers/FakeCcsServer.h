#pragma once
// The centre server (CCS) a relay logs in to, for the tests, with byte writers of its own:
// it records the login (u32 word and 38-byte record) of each connection, answers with a
// scripted result byte and 24-byte login answer (or stays silent, or closes), then reads the
// relay's framed messages {BB 01 61 64, cmd, param, len}[payload] and sends status requests
// (command 80303) on demand. It also stamps the time of every connection.
//
// Threads: one thread per accepted connection plus the accept thread (PeerConnectionServer);
// every public method from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peers/PeerConnectionServer.h"

class FakeCcsServer {
public:
    static constexpr int kSilent = -1;  // reads the login and answers nothing
    static constexpr int kClose = -2;   // reads the login and closes

    struct Frame {
        uint32_t magic = 0;
        uint32_t cmd = 0;
        uint32_t param = 0;
        std::vector<uint8_t> payload;
    };

    FakeCcsServer();
    ~FakeCcsServer();
    FakeCcsServer(const FakeCcsServer&) = delete;
    FakeCcsServer& operator=(const FakeCcsServer&) = delete;

    // Listens on ip, port 0.
    bool Start(const char* ip = "127.0.0.1");
    void Stop();
    uint16_t GetPort() const { return m_server.GetPort(); }

    // Result bytes for the connections in accept order (the last repeats); kSilent, kClose.
    void SetResults(std::vector<int> results);
    // The 24-byte login answer sent after a result 0.
    void SetAnswer(const std::vector<uint8_t>& answer);

    size_t GetConnectionCount();
    bool WaitForConnections(size_t n, int timeoutMs);
    // Milliseconds from Start to each connection's accept.
    std::vector<int64_t> GetConnectionTimes();
    // The 42 login bytes of connection i as received (fewer when the peer stopped early).
    std::vector<uint8_t> GetLogin(size_t i);
    bool WaitForLogin(size_t i, int timeoutMs);
    // Frames received on connection i after the login.
    std::vector<Frame> GetFrames(size_t i);
    // Waits for a frame with cmd on connection i; true with it in *out.
    bool WaitForFrame(size_t i, uint32_t cmd, int timeoutMs, Frame* out);
    // Queues a framed message to connection i.
    void Send(size_t i, uint32_t cmd, uint32_t param, const std::vector<uint8_t>& payload);
    // Whether connection i was closed by the peer.
    bool IsClosedByPeer(size_t i);

    // The 42 bytes a login of these values must be: u32 0x1034; u16 6 at 4; u16 port at 6;
    // account at 8 (20 bytes, cut to 19 and NUL-padded); password at 28 (10 bytes, cut to 9);
    // 4 zero bytes at 38.
    static std::vector<uint8_t> ExpectedLogin(uint16_t announcedPort, const std::string& account,
                                              const std::string& password);
    // One framed message.
    static std::vector<uint8_t> FrameBytes(uint32_t cmd, uint32_t param,
                                           const std::vector<uint8_t>& payload);

private:
    struct Conn {
        int fd = -1;
        int64_t atMs = 0;
        std::vector<uint8_t> login;
        std::vector<uint8_t> rx;
        std::vector<Frame> frames;
        std::vector<uint8_t> tx;
        bool peerClosed = false;
    };
    void Serve(Conn* c, int result);

    PeerConnectionServer m_server;
    std::chrono::steady_clock::time_point m_Start;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    std::vector<int> m_Results{0};
    std::vector<uint8_t> m_Answer = std::vector<uint8_t>(24, 0);
    std::vector<std::unique_ptr<Conn>> m_Conns;
};
