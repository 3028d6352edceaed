#pragma once
// A web map server on loopback for the device map test: HTTP/1.1 that records the request
// line of every request and answers each with a page (or an empty 204 for anything but the
// map pages), then hangs up. The map page's script sets the document title from its own
// query and sends the title back in a second request, "/seen?title=...", so the test sees
// that the page's script ran inside the program's browser. The page's background is
// MAP_PAGE_COLOUR, so a grab shows where the page is drawn.
//
// Threads: the test's thread constructs and destroys it; the getters from any thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "peers/PeerConnectionServer.h"

constexpr uint32_t MAP_PAGE_COLOUR = 0x2080FF;

class FakeMapServer {
public:
    FakeMapServer();
    ~FakeMapServer();
    FakeMapServer(const FakeMapServer&) = delete;
    FakeMapServer& operator=(const FakeMapServer&) = delete;

    bool IsListening() const { return m_server.GetPort() != 0; }
    uint16_t GetPort() const { return m_server.GetPort(); }
    // The request lines so far ("GET /path?query HTTP/1.1").
    std::vector<std::string> Requests();

private:
    // Connection thread: one request, its answer, then the server hangs up.
    void Serve(int fd);

    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    // Last: stopped first, before the members its serve functions use.
    PeerConnectionServer m_server;
};
