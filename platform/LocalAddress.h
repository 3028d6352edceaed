#pragma once
// The local IPv4 address: the host name often resolves to a loopback address (127.0.1.1),
// so the address is taken from the interfaces: that of the default route's interface, else
// the first non-loopback interface address, else the first interface address.

#include <cstdint>
#include <string>
#include <vector>

struct LocalInterfaceAddress {
    std::string name;
    uint32_t hostOrderIp;
    bool loopback;
};

// Any thread. Host-order address, 0 when the host has no IPv4 interface address.
uint32_t PlatformGetLocalIPv4();

// The choice itself, over the text of /proc/net/route and the interface list.
uint32_t PickLocalIPv4(const std::string& routeTable,
                       const std::vector<LocalInterfaceAddress>& addresses);
