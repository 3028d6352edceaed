/*
 * Runs the Python RTSP server as a child process and controls it by signals. Start picks three
 * ports, spawns the script and reads its standard output until a PORTS line arrives, which is both
 * the sign that it is ready and the source of the final port numbers. m_ports outlives Kill, so a
 * later Start asks for the same ports. m_pid tells whether there is a process to signal, and
 * m_bFrozen whether it must be woken before it can end.
 */
#include "RtspCameraServer.h"

#include "peers/PeerProcess.h"
#include "peers/PortProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

RtspCameraServer::RtspCameraServer(std::string user, std::string password, std::string logPath)
    : m_strUser(std::move(user)), m_strPassword(std::move(password)),
      m_strLog(std::move(logPath)) {}

RtspCameraServer::~RtspCameraServer() {
    if (m_pid <= 0) return;
    // A stopped process does not act on SIGTERM until it is continued. Kill needs no such step, as
    // SIGKILL ends a stopped process too.
    if (m_bFrozen) kill(m_pid, SIGCONT);
    EndPeerProcess(&m_pid, SIGTERM);
}

namespace {

// A free port below the system's range for outgoing connections (0 when none is found): a
// server restarted on it cannot find it taken by another test's connection meanwhile, which
// a port from that range can be while the suite runs side by side.
uint16_t FreePortBelowEphemeral() {
    unsigned low = 32768, high = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        // A failed parse may already have changed low, so it is set back. high is read only to
        // check the format.
        if (std::fscanf(f, "%u %u", &low, &high) != 2) low = 32768;
        std::fclose(f);
    }
    // Keeps the range below valid: with low at 32768 the draw is from 10000 to 32767, while a low
    // of 0 would wrap around in low - 1.
    if (low <= 10000) return 0;
    std::random_device seed;
    std::mt19937 rng(seed());
    std::uniform_int_distribution<unsigned> pick(10000, low - 1);
    for (int i = 0; i < 200; ++i) {
        const uint16_t port = static_cast<uint16_t>(pick(rng));
        if (peers::TcpPortFree(port)) return port;
    }
    return 0;
}

}  // namespace

bool RtspCameraServer::Start() {
    // The first start takes its ports, so that a restart gets the same ones.
    for (uint16_t& port : m_ports) {
        if (port == 0) port = FreePortBelowEphemeral();
    }
    const char* src = std::getenv("NUVRO_SOURCE_DIR");
    const std::string script =
        std::string(src ? src : ".") + "/tests/peers/rtsp_camera_server.py";
    const std::string ports = std::to_string(m_ports[0]) + "," + std::to_string(m_ports[1]) +
                              "," + std::to_string(m_ports[2]);
    // Debian's own interpreter: the GStreamer bindings are its packages.
    std::vector<std::string> args = {"/usr/bin/python3", script,  "--ports", ports, "--user",
                                     m_strUser,          "--password", m_strPassword};
    int out[2];
    // Close-on-exec keeps these descriptors out of other children; a stray copy of the write end
    // would hide the end of file from the loop below.
    if (pipe2(out, O_CLOEXEC) != 0) {
        m_strError = "no pipe";
        return false;
    }
    tag_PEER_PROCESS_IO io;
    io.stdoutFd = out[1];
    io.strStderr = m_strLog;
    m_pid = SpawnPeerProcess(args, {}, io);
    // With the parent's copy closed, read returns 0 as soon as the child dies, and the wait ends
    // early instead of lasting 30 seconds.
    close(out[1]);
    if (m_pid <= 0) {
        close(out[0]);
        m_pid = -1;
        m_strError = "cannot run /usr/bin/python3";
        return false;
    }
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The line may arrive in pieces, so reading goes on until the newline. The 100 ms poll lets
    // the deadline be checked while nothing comes.
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof(buf));
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(got.c_str(), "PORTS %u %u %u", &a, &b, &c) != 3) {
        std::ifstream log(m_strLog);
        std::stringstream text;
        text << log.rdbuf();
        m_strError = "the RTSP test server did not start: " + text.str();
        // After a timeout the child may still be running, so it is ended here; its log has been
        // read by then.
        Kill();
        return false;
    }
    // The order is that of the Auth enum, which Port uses as the index: open, Basic, Digest.
    m_ports[0] = static_cast<uint16_t>(a);
    m_ports[1] = static_cast<uint16_t>(b);
    m_ports[2] = static_cast<uint16_t>(c);
    return true;
}

void RtspCameraServer::Freeze() {
    if (m_pid > 0 && kill(m_pid, SIGSTOP) == 0) m_bFrozen = true;
}

void RtspCameraServer::Resume() {
    if (m_pid > 0 && kill(m_pid, SIGCONT) == 0) m_bFrozen = false;
}

void RtspCameraServer::Kill() {
    EndPeerProcess(&m_pid, SIGKILL);
    m_bFrozen = false;
}
