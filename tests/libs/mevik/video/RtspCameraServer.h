#pragma once
// The RTSP cameras of tests/peers/rtsp_camera_server.py, run as a child process for one test:
// three servers (no authentication, Basic, Digest) with the mounts /h264, /mjpeg and
// /nomedia. The test can freeze it (SIGSTOP), let it go on, kill it and start it again on
// the same ports. Ended by its process id when the object goes.

#include <sys/types.h>

#include <cstdint>
#include <string>

class RtspCameraServer {
public:
    enum Auth { kOpen = 0, kBasic = 1, kDigest = 2 };

    RtspCameraServer(std::string user, std::string password, std::string logPath);
    ~RtspCameraServer();
    RtspCameraServer(const RtspCameraServer&) = delete;
    RtspCameraServer& operator=(const RtspCameraServer&) = delete;

    // Starts the process (on the ports it had before, after a Kill) and waits until it
    // listens. False with Error() set when it cannot start.
    [[nodiscard]] bool Start();
    void Freeze();
    void Resume();
    void Kill();

    uint16_t Port(Auth auth) const { return m_ports[auth]; }
    const std::string& Error() const { return m_strError; }

private:
    std::string m_strUser, m_strPassword, m_strLog, m_strError;
    pid_t m_pid = -1;
    bool m_bFrozen = false;
    uint16_t m_ports[3] = {0, 0, 0};
};
