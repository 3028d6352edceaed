#pragma once
// The accepting side of a stream relay for the tests, written with RelayWire.h: one scripted
// answer per connection (an answer byte, silence, or a close), the subscribe requests as
// received, a synthetic stream on accepted links (audio and video counters, a key frame
// every n video frames, chosen timestamps, sequence gaps, an oversized Length, or given
// encoded frames), heart-beats with their echo check, a mute after a while, and a log of
// every command received with its time. A connection that opens with the publish word is a
// publishing link: its handshake is the word and the stream id, and after an accepting
// answer the fake asks for the stream (mode and key frame) and logs every packet sent.
//
// Threads: one thread per accepted connection (PeerConnectionServer); every public method
// from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "peers/PeerConnectionServer.h"
#include "peers/RelayWire.h"

class FakeRelayServer {
public:
    static constexpr int kSilent = -1;  // reads the handshake and answers nothing
    static constexpr int kClose = -2;   // reads the handshake and closes

    struct Stream {
        bool enabled = false;
        int videoFps = 25;
        int audioPerSecond = 50;
        int keyEvery = 50;            // video frames
        uint32_t firstTimestamp = 1000;
        int videoGapAt = -1;          // video frame index after which one number is skipped
        int oversizedAfter = -1;      // packets after which a header announces 0x100001
        int muteAfterMs = -1;         // nothing more is sent after this
        uint32_t payloadBytes = 64;
        // Video payloads to send in turn instead of the synthetic bytes; the first one of
        // each round goes out as a key frame.
        std::vector<std::vector<uint8_t>> videoFrames;
        uint8_t videoType = 106;
        // Stamps are CLOCK_MONOTONIC milliseconds at sending (a peer in another network
        // namespace of the same machine reads the same clock), not the schedule.
        bool monotonicStamps = false;
    };
    struct Command {
        uint8_t type = 0;   // 254 for a command; a publisher's media packets keep theirs
        uint8_t flags = 0;
        uint16_t code = 0;  // the sequence field
        std::vector<uint8_t> payload;
        int64_t atMs = 0;  // since the connection was accepted
    };

    FakeRelayServer();
    ~FakeRelayServer();
    FakeRelayServer(const FakeRelayServer&) = delete;
    FakeRelayServer& operator=(const FakeRelayServer&) = delete;

    // Listens on ip, port 0.
    bool Start(const char* ip = "127.0.0.1");
    void Stop();
    uint16_t GetPort() const { return m_server.GetPort(); }

    // The answers for the connections in accept order; the last one repeats.
    void SetAnswers(std::vector<int> answers);
    void SetStream(const Stream& stream);
    // Heart-beats (code 3) every periodMs on accepted links; 0: none.
    void SetHeartbeat(int periodMs);

    size_t GetConnectionCount();
    // Milliseconds from the start of the server to the accept of a connection (-1: none).
    int64_t GetAcceptedAtMs(size_t connection);
    bool WaitConnections(size_t n, int timeoutMs);
    // The handshake bytes of a connection as received (the word and the request, or the
    // publish word and the stream id).
    std::vector<uint8_t> GetHandshake(size_t connection);
    // Whether a connection opened with the publish word (waits up to 3 s for its handshake).
    bool IsPublisher(size_t connection);
    // The first connection of the given kind whose stream id is streamId (SIZE_MAX: none yet).
    size_t FindConnection(bool publisher, uint32_t streamId);
    // What a publishing link is asked for after the answer: mode (15; -1: nothing) and a key
    // frame (17).
    void SetPublishRequest(int mode, bool keyFrame);
    std::vector<Command> GetCommands(size_t connection);
    // Waits until a connection logged at least n commands.
    bool WaitCommands(size_t connection, size_t n, int timeoutMs);
    // Waits until the serving of a connection has ended: the peer closed it (or a Drop or
    // Stop ended it).
    bool WaitEnded(size_t connection, int timeoutMs);
    // Heart-beat echoes that came back unchanged.
    int GetEchoes(size_t connection);
    // Ends a connection from the server's side.
    void Drop(size_t connection);

private:
    struct Connection;
    void Serve(Connection* c, int answer);
    // The connection was dropped or the server is stopping.
    bool Ended(const Connection* c) const;

    PeerConnectionServer m_server;
    std::chrono::steady_clock::time_point m_Started;

    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex.
    std::vector<int> m_Answers{0};
    Stream m_Stream;
    int m_nHeartbeatMs = 0;
    int m_nPublishMode = 1;
    bool m_bPublishKeyFrame = true;
    std::vector<std::unique_ptr<Connection>> m_Connections;
};
