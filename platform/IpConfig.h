#pragma once
// This machine's IPv4 configuration as the network settings page shows it: the adapters in
// the kernel's interface order (loopback left out) and the first DNS server. Read only:
// nothing here changes an adapter's settings or starts a program.
//
// The real provider reads /sys/class/net (type, wireless, uevent), getifaddrs for the first
// address and mask, /proc/net/route for the default gateway, the kernel's address table over
// netlink for the dynamic (DHCP) flag, and /etc/resolv.conf for the DNS server. A flag that
// cannot be read counts as fixed addressing. The table provider serves a fixed list, for
// tests.
//
// Qt-free. Providers are called from one thread at a time.

#include <string>
#include <vector>

struct tag_IP_ADAPTER {
    std::string description;  // the interface name
    bool ethernet = false;    // link type 1 and not a wireless device
    bool bluetooth = false;   // a Bluetooth network device (PAN)
    bool dhcp = false;        // the first address is dynamic
    std::string address;      // dotted IPv4, "" when none
    std::string mask;
    std::string gateway;      // the interface's default route, "" when none
};

class IIpConfigProvider {
public:
    virtual ~IIpConfigProvider() = default;
    // False when the adapters cannot be read; `out` is then empty.
    virtual bool GetAdapters(std::vector<tag_IP_ADAPTER>* out) = 0;
    // False when no DNS server is known; `out` is then "".
    virtual bool GetFirstDnsServer(std::string* out) = 0;
};

// Where the real provider reads; tests point these at fixtures.
struct tag_IP_CONFIG_PATHS {
    std::string sysClassNet = "/sys/class/net";
    std::string routeTable = "/proc/net/route";
    std::string resolvConf = "/etc/resolv.conf";
};

class CRealIpConfig : public IIpConfigProvider {
public:
    CRealIpConfig() = default;
    explicit CRealIpConfig(tag_IP_CONFIG_PATHS paths) : m_Paths(std::move(paths)) {}

    bool GetAdapters(std::vector<tag_IP_ADAPTER>* out) override;
    bool GetFirstDnsServer(std::string* out) override;

private:
    tag_IP_CONFIG_PATHS m_Paths;
};

class CTableIpConfig : public IIpConfigProvider {
public:
    std::vector<tag_IP_ADAPTER> adapters;
    std::string dns;
    bool fail = false;  // both calls fail

    bool GetAdapters(std::vector<tag_IP_ADAPTER>* out) override;
    bool GetFirstDnsServer(std::string* out) override;
};

// The default gateway of `iface` in the text of /proc/net/route, dotted; "" when none.
std::string IpConfigDefaultGateway(const std::string& routeTable, const std::string& iface);
// The first nameserver in the text of a resolv.conf; "" when none.
std::string IpConfigFirstNameserver(const std::string& resolvConf);
