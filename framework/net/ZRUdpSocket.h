#pragma once
// An IPv4 datagram socket bound to any local address.

#include <cstdint>

class ZRUdpSocket {
public:
    ZRUdpSocket() = default;
    // Closes a socket still held.
    ~ZRUdpSocket();
    ZRUdpSocket(const ZRUdpSocket&) = delete;
    ZRUdpSocket& operator=(const ZRUdpSocket&) = delete;

    // Owner thread. Binds to port (0 lets the system choose) with no receive time-out, a
    // 65536-byte receive buffer and type of service 0xB0, then reads the bound port back.
    // False when creating, binding, or setting the time-out or the buffer fails (nothing
    // is left open then); a refused type of service is ignored.
    bool Open(uint16_t port);
    // Owner thread. Shuts the send side down and closes; the handle becomes -1.
    void Close();
    // Any thread. The local IPv4 address as a host-order u32 (not a loopback address when
    // another one exists); 0 without a socket or when the host has none.
    uint32_t GetLocalIP() const;
    // Owner thread. One sendto; a short send prints "nSent=%d, nLen=%d\n". The sendto
    // result.
    int32_t SendTo(const void* data, int32_t len, uint32_t hostOrderIp, uint16_t port);

    // Any thread. The descriptor (-1 when none) and the bound port in host order.
    int GetHandle() const { return m_hSocket; }
    uint16_t GetPort() const { return m_usPort; }

private:
    int m_hSocket = -1;
    uint16_t m_usPort = 0;  // host byte order
};
