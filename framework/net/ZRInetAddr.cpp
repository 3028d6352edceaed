/*
 * Converts between host-order values, dotted text and sockaddr_in while holding port and address
 * in network order, so each byte swap happens once, on the way in or on the way out.
 */
#include "framework/net/ZRInetAddr.h"

#include <arpa/inet.h>

#include <cstring>

ZRInetAddr::ZRInetAddr(uint32_t hostOrderIp, uint16_t port)
    : m_usPort(htons(port)), m_dwAddr(htonl(hostOrderIp)) {}

ZRInetAddr::ZRInetAddr(const char* dotted, uint16_t port) : m_usPort(htons(port)) {
    // inet_addr already returns network order, so no htonl here; null text gives the same
    // INADDR_NONE as unreadable text.
    m_dwAddr = dotted != nullptr ? inet_addr(dotted) : INADDR_NONE;
}

const char* ZRInetAddr::GetIPString() const {
    thread_local char text[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = m_dwAddr;
    if (inet_ntop(AF_INET, &a, text, sizeof(text)) == nullptr) {
        text[0] = '\0';
    }
    return text;
}

uint32_t ZRInetAddr::GetIP() const { return ntohl(m_dwAddr); }

uint16_t ZRInetAddr::GetPort() const { return ntohs(m_usPort); }

sockaddr_in ZRInetAddr::ToSockAddr() const {
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = m_usPort;
    sa.sin_addr.s_addr = m_dwAddr;
    return sa;
}
