#include "FakeMjpegCamera.h"

#include "VideoTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

std::string Base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += t[v & 63];
    }
    if (i + 1 == in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

bool SendAll(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FakeMjpegCamera::FakeMjpegCamera(Mode mode, std::string user, std::string password)
    : m_mode(mode), m_jpeg(EncodeRedBlueJpeg(320, 240)) {
    if (!user.empty()) m_strExpectedAuth = "Basic " + Base64(user + ":" + password);
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(m_listen, 8);
    socklen_t len = sizeof(a);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_usPort = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

FakeMjpegCamera::~FakeMjpegCamera() {
    m_bStop = true;
    m_thread.join();
    close(m_listen);
}

std::vector<std::string> FakeMjpegCamera::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeMjpegCamera::Authorizations() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_auths;
}

void FakeMjpegCamera::Serve() {
    // One client at a time is all the tests need.
    while (!m_bStop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_nConnections;
        HandleClient(fd);
        close(fd);
    }
}

void FakeMjpegCamera::HandleClient(int fd) {
    if (m_mode == kSilent) {
        while (!m_bStop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[512];
                if (recv(fd, buf, sizeof(buf), 0) <= 0) return;
            }
        }
        return;
    }
    std::string req;
    while (!m_bStop && req.find("\r\n\r\n") == std::string::npos && req.size() < 16384) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[1024];
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return;
        req.append(buf, static_cast<size_t>(n));
    }
    std::string auth;
    size_t a = req.find("\nAuthorization: ");
    if (a != std::string::npos) {
        size_t e = req.find("\r\n", a + 1);
        auth = req.substr(a + 16, e - a - 16);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(req.substr(0, req.find("\r\n")));
        m_auths.push_back(auth);
    }
    if (!m_strExpectedAuth.empty() && auth != m_strExpectedAuth) {
        const char* deny =
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(fd, deny, std::strlen(deny));
        return;
    }
    const char* head =
        "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=nuvroframe\r\n"
        "Connection: close\r\n\r\n";
    if (!SendAll(fd, head, std::strlen(head))) return;
    while (!m_bStop) {
        std::string part = "--nuvroframe\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                           std::to_string(m_jpeg.size()) + "\r\n\r\n";
        if (!SendAll(fd, part.data(), part.size()) || !SendAll(fd, m_jpeg.data(), m_jpeg.size()) ||
            !SendAll(fd, "\r\n", 2))
            return;
        ++m_nFramesSent;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}
