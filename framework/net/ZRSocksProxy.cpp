/*
 * Keeps proxy settings and runs a SOCKS5 exchange over a borrowed TCP socket, one step after
 * another: connect, greeting, optional user and password, request. The setters check lengths
 * before storing, so the exchange can build its messages in fixed buffers. Each reply is judged
 * from its bytes and read count alone, and a failed or short one ends the exchange at that step.
 * Type, server and socket have to be set before ConnectProxy.
 */
#include "framework/net/ZRSocksProxy.h"

#include <arpa/inet.h>

#include <cstring>

#include "framework/net/ZRInetAddr.h"
#include "framework/net/ZRTcpSocket.h"
#include "framework/net/ZRUdpSocket.h"

namespace {

// Copies text into a field of cap bytes; false (field untouched) when it does not fit.
bool FitText(char* field, size_t cap, const char* text) {
    // Null counts as empty text. strnlen stops at cap, and n equal to cap is refused to keep room
    // for the terminator: a 16-byte field takes 15 characters but not 16.
    const char* t = text != nullptr ? text : "";
    const size_t n = strnlen(t, cap);
    if (n >= cap) {
        return false;
    }
    memcpy(field, t, n);
    // Clears the whole rest, which terminates the text and leaves no tail of a longer earlier
    // value.
    memset(field + n, 0, cap - n);
    return true;
}

bool Fits(const char* text, size_t cap) { return text == nullptr || strnlen(text, cap) < cap; }

}  // namespace

SOCKS5_METHOD ReadSocks5MethodReply(const uint8_t* reply, int32_t n) {
    // The count is tested first, because after a failed read the buffer holds nothing from the
    // proxy.
    if (n < 2 || reply[0] != 0x05) {
        return SOCKS5_METHOD::kRefused;
    }
    if (reply[1] == 0x02) {
        return SOCKS5_METHOD::kUserPassword;
    }
    return reply[1] == 0x00 ? SOCKS5_METHOD::kNoAuth : SOCKS5_METHOD::kRefused;
}

bool ReadSocks5AuthReply(const uint8_t* reply, int32_t n) {
    return n >= 2 && reply[0] == 0x01 && reply[1] == 0x00;
}

bool ReadSocks5RequestReply(const uint8_t* reply, int32_t n, char (&addr)[16], uint16_t* port) {
    if (n < 10 || reply[0] != 0x05 || reply[1] != 0x00 || reply[3] != 0x01) {
        return false;
    }
    in_addr a;
    memcpy(&a.s_addr, reply + 4, 4);
    uint16_t p;
    memcpy(&p, reply + 8, 2);
    *port = ntohs(p);
    if (inet_ntop(AF_INET, &a, addr, sizeof(addr)) == nullptr) {
        addr[0] = '\0';
    }
    return true;
}

bool ZRSocksProxy::SetProxyServer(uint32_t type, const char* host, uint16_t port) {
    tag_SOCKS_PROXY_SETTINGS& s = m_ProxySettings;
    if (!FitText(s.host, sizeof(s.host), host)) {
        return false;
    }
    s.type = type;
    s.port = port;
    return true;
}

bool ZRSocksProxy::SetProxyAuth(uint8_t useAuth, const char* user, const char* password) {
    tag_SOCKS_PROXY_SETTINGS& s = m_ProxySettings;
    // Both texts are checked before either is stored, so a password that is too long cannot leave
    // a new user name beside the old password.
    if (!Fits(user, sizeof(s.user)) || !Fits(password, sizeof(s.password))) {
        return false;
    }
    FitText(s.user, sizeof(s.user), user);
    FitText(s.password, sizeof(s.password), password);
    s.useAuth = useAuth;
    return true;
}

void ZRSocksProxy::SetProxySocket(ZRTcpSocket* socket) {
    m_ProxySettings.tcpSocket = socket;
    m_ProxySettings.udpMode = 0;
}

bool ZRSocksProxy::ConnectProxy(const char* destIp, uint16_t destPort, uint32_t timeoutSec) {
    if (m_ProxySettings.type != SOCKS_PROXY_SOCKS5) {
        return false;
    }
    return Socks5Connect(destIp, destPort, timeoutSec);
}

bool ZRSocksProxy::Socks5Connect(const char* destIp, uint16_t destPort, uint32_t timeoutSec) {
    tag_SOCKS_PROXY_SETTINGS& s = m_ProxySettings;
    ZRTcpSocket* sock = s.tcpSocket;
    if (sock == nullptr) {
        return false;
    }
    // The socket object belongs to the caller: a descriptor it already holds is never
    // closed or replaced here (a connect would drop it), and one that this exchange opened
    // stays with the object on failure, for its owner to close.
    if (sock->GetHandle() >= 0) {
        return false;
    }
    const ZRInetAddr dest(destIp, destPort);
    const ZRInetAddr local(s.udpSocket != nullptr ? s.udpSocket->GetLocalIP() : 0,
                           s.localUdpPort);
    if (!sock->Connect(s.host, s.port, timeoutSec)) {
        return false;
    }

    const size_t userLen = strnlen(s.user, sizeof(s.user));
    const size_t passLen = strnlen(s.password, sizeof(s.password));
    // Method 02 is offered only with both texts present, as its sub-negotiation needs non-empty
    // ones. Otherwise the three-byte greeting offers no authentication alone.
    const bool offerAuth = s.useAuth != 0 && userLen > 0 && passLen > 0;
    const uint8_t greetAuth[4] = {0x05, 0x02, 0x00, 0x02};
    const uint8_t greetNone[3] = {0x05, 0x01, 0x00};
    const int32_t greetLen = offerAuth ? 4 : 3;
    if (sock->Send(offerAuth ? greetAuth : greetNone, greetLen) != greetLen) {
        return false;
    }
    uint8_t reply[10];
    const SOCKS5_METHOD method = ReadSocks5MethodReply(reply, sock->RecvWait(reply, 2, timeoutSec));
    if (method == SOCKS5_METHOD::kUserPassword) {
        // user/password sub-negotiation: 01, ulen, user, plen, password
        uint8_t auth[1 + 1 + 255 + 1 + 10];
        // At most 1 + 1 + 254 + 1 + 9 = 266 bytes are used, and both lengths fit one byte. User
        // "ab" with password "xyz" gives 01 02 61 62 03 78 79 7A.
        size_t n = 0;
        auth[n++] = 0x01;
        auth[n++] = static_cast<uint8_t>(userLen);
        memcpy(auth + n, s.user, userLen);
        n += userLen;
        auth[n++] = static_cast<uint8_t>(passLen);
        memcpy(auth + n, s.password, passLen);
        n += passLen;
        if (sock->Send(auth, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) {
            return false;
        }
        if (!ReadSocks5AuthReply(reply, sock->RecvWait(reply, 2, timeoutSec))) {
            return false;
        }
    } else if (method != SOCKS5_METHOD::kNoAuth) {
        return false;
    }

    // 05 cmd 00 01 addr[4] port[2], address and port in network order
    uint8_t req[10] = {0x05, 0x01, 0x00, 0x01};
    const sockaddr_in target = s.udpMode != 0 ? ZRInetAddr(0u, local.GetPort()).ToSockAddr()
                                              : dest.ToSockAddr();
    req[1] = s.udpMode != 0 ? 0x03 : 0x01;
    memcpy(req + 4, &target.sin_addr.s_addr, 4);
    memcpy(req + 8, &target.sin_port, 2);
    if (sock->Send(req, 10) != 10) {
        return false;
    }
    char boundAddr[16] = {};
    uint16_t boundPort = 0;
    if (!ReadSocks5RequestReply(reply, sock->RecvWait(reply, 10, timeoutSec), boundAddr,
                                &boundPort)) {
        return false;
    }
    // Only UDP mode keeps the bound address, and only once the request is granted, so a failed
    // exchange leaves the earlier relay values.
    if (s.udpMode != 0) {
        s.relayPort = boundPort;
        memcpy(s.relayAddr, boundAddr, sizeof(s.relayAddr));
    }
    return true;
}
