// libFuzzer target over the relay-station session's receive path: a loopback listener plays
// the station; the input is what it sends after reading the 20-byte login (the 12-byte answer,
// then framed messages), followed by a close. The session must read it without a crash, a
// huge allocation or a hang, and close promptly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/channels/api/CAVManager.h"
#include "media/channels/CZJTSession.h"

namespace {

int g_listen = -1;
uint16_t g_port = 0;

bool ReadExactly(int fd, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) return false;
        const ssize_t r = recv(fd, buf + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("NUVRO_AUDIO_BACKEND", "null", 1);
    tag_ZJT_TIMING timing;
    timing.dwAnswerMs = 200;
    timing.dwReadMs = 200;
    SetZJTTiming(timing);
    g_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(g_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) abort();
    socklen_t len = sizeof(a);
    getsockname(g_listen, reinterpret_cast<sockaddr*>(&a), &len);
    g_port = ntohs(a.sin_port);
    listen(g_listen, 8);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAVManager manager;
    tag_VTDU_ADDRESS address{};
    snprintf(address.Address[0], sizeof(address.Address[0]), "127.0.0.1");
    address.Port = g_port;
    IAVChannelBase* session = CreateZJTSession(&manager);
    if (!session->Init(2, 1, 0, nullptr, 0, &address, sizeof(address), nullptr)) abort();
    pollfd p{g_listen, POLLIN, 0};
    if (poll(&p, 1, 2000) > 0) {
        const int fd = accept(g_listen, nullptr, nullptr);
        uint8_t login[20];
        if (fd >= 0 && ReadExactly(fd, login, sizeof(login))) {
            size_t sent = 0;
            while (sent < size) {
                const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
        }
        if (fd >= 0) close(fd);
    }
    session->Close();
    // Connections the session opened again meanwhile are dropped unread.
    while (poll(&p, 1, 0) > 0) {
        const int fd = accept(g_listen, nullptr, nullptr);
        if (fd < 0) break;
        close(fd);
    }
    return 0;
}
