/*
 * Plays a network camera over HTTP on the loopback address, sending one JPEG picture again and
 * again as a multipart stream. The server hands each accepted connection to Serve, which lets one
 * client through at a time. HandleClient then reads the request, notes it, checks the login and
 * streams until the client leaves or the server stops. The notes are shared with the test's
 * thread, so they are written and copied out under a mutex.
 */
#include "FakeMjpegCamera.h"

#include "VideoTestSupport.h"

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Three bytes become four characters, and a shorter rest is padded: "M" gives "TQ==" and "Ma"
// gives "TWE=".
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

// send may take only part of the data, so it is repeated for the rest. MSG_NOSIGNAL turns a client
// that has hung up into a plain failure instead of a SIGPIPE that would end the test process.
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
    // Started last, because a client may be served from here on and needs the picture and the
    // expected login in place.
    m_server.Start("127.0.0.1", 0, 8, [this](int fd) { return [this, fd] { Serve(fd); }; });
}

// Stopped before the members go, since the connection handlers use them through this.
FakeMjpegCamera::~FakeMjpegCamera() { m_server.Stop(); }

std::vector<std::string> FakeMjpegCamera::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeMjpegCamera::Authorizations() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_auths;
}

void FakeMjpegCamera::Serve(int fd) {
    // One client at a time is all the tests need; a client that reconnects while its old
    // connection is still open is not counted until that one ends.
    std::lock_guard<std::mutex> lock(m_serving);
    // The server may have been stopped while this connection waited for its turn.
    if (m_server.Stopping()) return;
    ++m_nConnections;
    HandleClient(fd);
    // The camera hangs up after each client.
    m_server.CloseConnection(fd);
}

// Blocking reads and sends: stopping the server shuts fd down, which ends them.
void FakeMjpegCamera::HandleClient(int fd) {
    // The silent camera takes in whatever arrives and never answers, until the connection ends.
    if (m_mode == kSilent) {
        char buf[512];
        while (recv(fd, buf, sizeof(buf), 0) > 0) {
        }
        return;
    }
    std::string req;
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 16384) {
        char buf[1024];
        ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return;
        req.append(buf, static_cast<size_t>(n));
    }
    std::string auth;
    // The leading line feed ties the match to the start of a header line. The searched text is 16
    // characters long, so with a match at 30 and the line's end at 52 the value starts at 46 and
    // has 6 characters.
    size_t a = req.find("\nAuthorization: ");
    if (a != std::string::npos) {
        size_t e = req.find("\r\n", a + 1);
        auth = req.substr(a + 16, e - a - 16);
    }
    {
        // Noted before the login check, so refused requests are listed too. Both lists grow
        // together, with an empty entry for a request without a login, so equal indexes belong to
        // the same request.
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
    while (!m_server.Stopping()) {
        std::string part = "--nuvroframe\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                           std::to_string(m_jpeg.size()) + "\r\n\r\n";
        if (!SendAll(fd, part.data(), part.size()) || !SendAll(fd, m_jpeg.data(), m_jpeg.size()) ||
            !SendAll(fd, "\r\n", 2))
            return;
        // Counted only once the whole part, with its closing line break, has been sent.
        ++m_nFramesSent;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}
