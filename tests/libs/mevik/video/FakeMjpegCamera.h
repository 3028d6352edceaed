#pragma once
// A network camera on loopback for the tests: HTTP that answers GET with a
// multipart/x-mixed-replace stream of JPEG pictures (left half red, right half blue), one
// every 40 ms. It can ask for Basic credentials first (401, then the stream once they match)
// or stay silent after accepting (a camera that never answers). It serves one client at a
// time: the next one waits, connected, until the one before it is done.
//
// Threads: the test's thread constructs and destroys it; the getters from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "peers/PeerConnectionServer.h"

class FakeMjpegCamera {
public:
    enum Mode { kStream, kSilent };
    // user/password empty: no credentials asked for.
    explicit FakeMjpegCamera(Mode mode, std::string user = {}, std::string password = {});
    ~FakeMjpegCamera();
    FakeMjpegCamera(const FakeMjpegCamera&) = delete;
    FakeMjpegCamera& operator=(const FakeMjpegCamera&) = delete;

    uint16_t GetPort() const { return m_server.GetPort(); }
    // Request lines and Authorization values seen so far.
    std::vector<std::string> Requests();
    std::vector<std::string> Authorizations();
    int FramesSent() const { return m_nFramesSent; }
    // Connections taken up so far (one at a time: a client still waiting is not counted).
    int Connections() const { return m_nConnections; }

private:
    // Connection thread: serves fd once the client before it is done.
    void Serve(int fd);
    void HandleClient(int fd);

    Mode m_mode;
    std::string m_strExpectedAuth;  // "Basic ..." or empty
    std::vector<uint8_t> m_jpeg;
    // Held while a client is served.
    std::mutex m_serving;
    std::atomic<int> m_nFramesSent{0};
    std::atomic<int> m_nConnections{0};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_auths;
    // Last: stopped first, before the members its serve functions use.
    PeerConnectionServer m_server;
};
