/*
 * Answers one HTTP request per connection. The constructor starts the server with a callback that
 * ties each connection's descriptor to Serve, which reads the header, logs the request line,
 * replies by path and closes. Requests copies that log under the mutex Serve appends under, so a
 * test can poll it meanwhile.
 */
#include "app/program/FakeMapServer.h"

#include <sys/socket.h>

#include <cstdio>

namespace {

// The map page: white text on the page colour; the script takes the object id from the
// query as the page's title and reports the title.
std::string MapPage() {
    // Room for '#', six hex digits and the terminator: 0x2080FF gives "#2080FF".
    char colour[8];
    snprintf(colour, sizeof(colour), "#%06X", MAP_PAGE_COLOUR);
    return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>waiting</title></head>"
                       "<body style=\"margin:0;background:") +
           colour +
           "\"><script>"
           "var id = new URLSearchParams(location.search).get('ObjectID');"
           "document.title = 'map of ' + id;"
           "new Image().src = '/seen?title=' + encodeURIComponent(document.title);"
           "</script></body></html>";
}

bool SendText(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, so each pass resumes at sent; MSG_NOSIGNAL turns a
        // vanished peer into an error instead of a SIGPIPE.
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FakeMapServer::FakeMapServer() {
    m_server.Start("127.0.0.1", 0, 16, [this](int fd) { return [this, fd] { Serve(fd); }; });
}

FakeMapServer::~FakeMapServer() { m_server.Stop(); }

std::vector<std::string> FakeMapServer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Blocking reads and sends: stopping the server shuts fd down, which ends them.
void FakeMapServer::Serve(int fd) {
    std::string req;
    // The blank line may arrive split between reads, so all of req is searched again. The size is
    // checked before each read, so req ends at 17407 bytes at most (16383 + 1024).
    while (req.find("\r\n\r\n") == std::string::npos && req.size() < 16384) {
        char buf[1024];
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            m_server.CloseConnection(fd);
            return;
        }
        req.append(buf, static_cast<size_t>(n));
    }
    const std::string line = req.substr(0, req.find("\r\n"));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Logged before the answer goes out, so a client holding its reply is already in Requests.
        m_requests.push_back(line);
    }
    if (line.rfind("GET /WebGIS/", 0) == 0) {
        const std::string body = MapPage();
        SendText(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    } else {
        SendText(fd, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    m_server.CloseConnection(fd);
}
