#pragma once
// The accepting side of a stream relay for publishers, written with RelayWire.h: reads the
// publish handshake (word and stream id), answers as scripted (a byte, silence or a close),
// then sends a mode command and a key-frame request when told, a keep-alive every period,
// echoes every heart-beat unchanged and logs every packet it gets with its time.
//
// Threads: one thread per accepted connection (PeerConnectionServer); every public method
// from any thread.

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
#include "peers/RelayWire.h"

class FakeRelayPublishServer {
public:
    static constexpr int kSilent = -1;  // reads the handshake and answers nothing
    static constexpr int kClose = -2;   // reads the handshake and closes

    struct Script {
        int mode = -1;             // sent as 15 after the answer; -1: never
        bool keyFrameRequest = false;  // 17 after the mode
        int keepAliveMs = 5000;    // 14 with the tick; 0: none
        bool echoHeartbeats = true;
    };
    struct Packet {
        relaywire::Header header;
        std::vector<uint8_t> payload;
        int64_t atMs = 0;  // since the connection was accepted
    };

    FakeRelayPublishServer();
    ~FakeRelayPublishServer();
    FakeRelayPublishServer(const FakeRelayPublishServer&) = delete;
    FakeRelayPublishServer& operator=(const FakeRelayPublishServer&) = delete;

    // Listens on ip, port 0.
    bool Start(const char* ip = "127.0.0.1");
    void Stop();
    uint16_t GetPort() const { return m_server.GetPort(); }

    // The answers for the connections in accept order; the last one repeats.
    void SetAnswers(std::vector<int> answers);
    void SetScript(const Script& script);

    size_t GetConnectionCount();
    bool WaitConnections(size_t n, int timeoutMs);
    // The handshake bytes of a connection (8 once complete); waits up to 3 s for them.
    std::vector<uint8_t> GetHandshake(size_t connection);
    // Milliseconds from the start of the server to the accept of a connection.
    int64_t GetAcceptedAtMs(size_t connection);
    std::vector<Packet> GetPackets(size_t connection);
    // Waits until pred holds for a connection's packets.
    bool WaitPackets(size_t connection, const std::function<bool(const std::vector<Packet>&)>& pred,
                     int timeoutMs);
    // Sends bytes on a connection.
    bool SendTo(size_t connection, const std::vector<uint8_t>& bytes);
    // Ends a connection from the server's side.
    void Drop(size_t connection);

private:
    struct Connection;
    void Serve(Connection* c, int answer, Script script);
    // The connection was dropped or the server is stopping.
    bool Ended(const Connection* c) const;

    PeerConnectionServer m_server;
    std::chrono::steady_clock::time_point m_Started;

    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    std::vector<int> m_Answers{0};
    Script m_Script;
    std::vector<std::unique_ptr<Connection>> m_Connections;
};
