/*
 * Opens, closes and sends on one IPv4 datagram socket. Open prepares a local descriptor and stores
 * it in m_hSocket only once every required step has succeeded, so Close and SendTo need only test
 * that field for a negative value. Addresses and ports are passed in host order and converted at
 * the system calls.
 */
#include "framework/net/ZRUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/LocalAddress.h"

ZRUdpSocket::~ZRUdpSocket() { Close(); }

bool ZRUdpSocket::Open(uint16_t port) {
    Close();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    timeval none{0, 0};
    const int rcvbuf = 65536;
    const int tos = 0xB0;
    socklen_t salen = sizeof(sa);
    // getsockname must follow bind: it overwrites sa with the port really bound, so a request for
    // port 0 ends with the system's choice in m_usPort.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof(none)) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &salen) != 0) {
        close(fd);
        return false;
    }
    setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof(tos));
    m_hSocket = fd;
    m_usPort = ntohs(sa.sin_port);
    return true;
}

void ZRUdpSocket::Close() {
    if (m_hSocket >= 0) {
        shutdown(m_hSocket, SHUT_WR);
        close(m_hSocket);
        m_hSocket = -1;
    }
}

uint32_t ZRUdpSocket::GetLocalIP() const {
    if (m_hSocket < 0) {
        return 0;
    }
    return PlatformGetLocalIPv4();
}

int32_t ZRUdpSocket::SendTo(const void* data, int32_t len, uint32_t hostOrderIp, uint16_t port) {
    if (m_hSocket < 0 || data == nullptr || len < 0) {
        return -1;
    }
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(hostOrderIp);
    ssize_t n;
    do {
        n = sendto(m_hSocket, data, static_cast<size_t>(len), MSG_NOSIGNAL,
                   reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    } while (n < 0 && errno == EINTR);
    // Also true for a failed send, which prints nSent=-1 and returns -1; only EINTR is retried.
    if (n < len) {
        printf("nSent=%d, nLen=%d\n", static_cast<int>(n), static_cast<int>(len));
    }
    return static_cast<int32_t>(n);
}
