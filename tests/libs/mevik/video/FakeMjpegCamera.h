#pragma once
// A network camera on loopback for the tests: HTTP that answers GET with a
// multipart/x-mixed-replace stream of JPEG pictures (left half red, right half blue), one
// every 40 ms. It can ask for Basic credentials first (401, then the stream once they match)
// or stay silent after accepting (a camera that never answers).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeMjpegCamera {
public:
    enum Mode { kStream, kSilent };
    // user/password empty: no credentials asked for.
    explicit FakeMjpegCamera(Mode mode, std::string user = {}, std::string password = {});
    ~FakeMjpegCamera();

    uint16_t GetPort() const { return m_usPort; }
    // Request lines and Authorization values seen so far.
    std::vector<std::string> Requests();
    std::vector<std::string> Authorizations();
    int FramesSent() const { return m_nFramesSent; }
    // Connections accepted so far (a silent camera takes one at a time).
    int Connections() const { return m_nConnections; }

private:
    void Serve();
    void HandleClient(int fd);

    Mode m_mode;
    std::string m_strExpectedAuth;  // "Basic ..." or empty
    std::vector<uint8_t> m_jpeg;
    int m_listen = -1;
    uint16_t m_usPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nFramesSent{0};
    std::atomic<int> m_nConnections{0};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_auths;
    std::thread m_thread;
};
