#pragma once
// An IPv4 address value: the first 8 bytes of an IPv4 socket address, port and address in
// network byte order as they stand in a sockaddr_in.

#include <netinet/in.h>

#include <cstdint>

#pragma pack(push, 1)
class ZRInetAddr {
public:
    ZRInetAddr() = default;
    // From a host-order address and a host-order port.
    ZRInetAddr(uint32_t hostOrderIp, uint16_t port);
    // From dotted text; text that is not a dotted IPv4 address gives 255.255.255.255, as
    // inet_addr does.
    ZRInetAddr(const char* dotted, uint16_t port);

    // Any thread. Dotted text in a per-thread buffer that the next call on the same thread
    // overwrites: copy it before calling again.
    const char* GetIPString() const;
    // The address as a host-order u32.
    uint32_t GetIP() const;
    // The port in host order.
    uint16_t GetPort() const;
    // The full socket address for the socket calls.
    sockaddr_in ToSockAddr() const;

private:
    uint16_t m_usFamily = AF_INET;
    uint16_t m_usPort = 0;   // network byte order
    uint32_t m_dwAddr = 0;   // network byte order
};
#pragma pack(pop)
static_assert(sizeof(ZRInetAddr) == 8);
