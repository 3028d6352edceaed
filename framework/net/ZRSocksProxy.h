#pragma once
// Proxy settings and a SOCKS5 client (RFC 1928, user/password per RFC 1929): the base of the
// session classes. With the default settings (type 0) every link connects directly.

#include <cstdint>

class ZRTcpSocket;
class ZRUdpSocket;

constexpr uint32_t SOCKS_PROXY_NONE = 0;
constexpr uint32_t SOCKS_PROXY_SOCKS5 = 3;

struct tag_SOCKS_PROXY_SETTINGS {
    char host[16] = {};       // dotted IPv4, 15 characters at most
    uint16_t port = 0;
    uint32_t type = SOCKS_PROXY_NONE;  // 0 none; 3 SOCKS5, the only type acted on
    uint8_t useAuth = 0;      // offer user name and password
    char user[255] = {};      // 254 characters at most
    char password[10] = {};   // 9 characters at most
    uint8_t udpMode = 1;      // 1 UDP ASSOCIATE, 0 CONNECT
    uint16_t localUdpPort = 0;  // announced in UDP ASSOCIATE
    uint16_t relayPort = 0;     // out: the proxy's UDP relay port
    char relayAddr[16] = {};    // out: the proxy's UDP relay address
    ZRTcpSocket* tcpSocket = nullptr;  // borrowed: the socket the exchange runs on
    ZRUdpSocket* udpSocket = nullptr;  // borrowed: its local address is announced
};

// The proxy's replies, as the exchange reads them: n is the count one read returned (below 0
// counts as nothing read). Any thread; they keep no state.
enum class SOCKS5_METHOD { kRefused, kNoAuth, kUserPassword };
// The method reply (05, method): a wrong version, a short reply or a method other than
// none (00) and user/password (02) is kRefused.
SOCKS5_METHOD ReadSocks5MethodReply(const uint8_t* reply, int32_t n);
// The user/password reply (01, status): true only for a whole reply with status 00.
bool ReadSocks5AuthReply(const uint8_t* reply, int32_t n);
// The request reply (05, 00, rsv, 01, addr[4], port[2], address and port in network order):
// true when it is whole and grants the request with an IPv4 bound address, which is then
// written to addr (dotted and terminated; empty when it cannot be written) and port.
bool ReadSocks5RequestReply(const uint8_t* reply, int32_t n, char (&addr)[16], uint16_t* port);

class ZRSocksProxy {
public:
    ZRSocksProxy() = default;
    virtual ~ZRSocksProxy() = default;

    // Owner thread. Store settings. A host, user or password longer than its field is
    // refused: false, and the settings stay as they were.
    bool SetProxyServer(uint32_t type, const char* host, uint16_t port);
    bool SetProxyAuth(uint8_t useAuth, const char* user, const char* password);
    // Owner thread. The socket the exchange runs on (borrowed); selects CONNECT mode.
    void SetProxySocket(ZRTcpSocket* socket);
    // Owner thread. Runs the SOCKS5 exchange when the type is 3; false for any other type,
    // without touching the network.
    bool ConnectProxy(const char* destIp, uint16_t destPort, uint32_t timeoutSec);

    const tag_SOCKS_PROXY_SETTINGS& GetProxySettings() const { return m_ProxySettings; }

protected:
    // Connects the proxy socket to the proxy and runs greeting, optional authentication and
    // the CONNECT or UDP ASSOCIATE request. False on any short read or write or refusal, and
    // at once for a socket object that already holds a descriptor (it is left untouched).
    // The socket stays with its owner either way: a failure after the connect leaves the
    // descriptor in the object, which the owner closes.
    bool Socks5Connect(const char* destIp, uint16_t destPort, uint32_t timeoutSec);

    tag_SOCKS_PROXY_SETTINGS m_ProxySettings;
};
