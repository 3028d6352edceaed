/*
 * Collects each network interface's IPv4 settings by joining several kernel sources on the
 * interface's name and index. CRealIpConfig::GetAdapters lists and sorts the interfaces, takes one
 * snapshot each of addresses, dynamic addresses and routes, then fills one record per interface
 * from them. The text parsers for routes and name servers take strings rather than paths, so they
 * work on any text handed to them. Apart from the interface directory itself, a source that cannot
 * be read leaves its fields empty or false and does not fail the call.
 */
#include "platform/IpConfig.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace {

constexpr int kArphrdEther = 1;
constexpr int kArphrdLoopback = 772;
// The limit applies to each wait for a reply, not to the whole exchange.
constexpr int kNetlinkWaitMs = 2000;

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        return {};
    }
    // Streaming to the end does not depend on the reported file size, which is 0 for files under
    // /proc.
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) {
    // lstat does not follow links, so a symbolic link counts as present even when its target
    // cannot be reached.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A decimal number file such as "type" or "ifindex"; -1 when missing or not a number.
long ReadNumber(const std::string& path) {
    const std::string text = ReadText(path);
    if (text.empty()) {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text.c_str(), &end, 10);
    // Parsing stops at the first non-digit, so "1\n" gives 1. Text without digits and values out
    // of range for long both give -1.
    return errno != 0 || end == text.c_str() ? -1 : v;
}

std::string Dotted(uint32_t networkOrder) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a;
    a.s_addr = networkOrder;
    return inet_ntop(AF_INET, &a, text, sizeof(text)) != nullptr ? std::string(text) : std::string();
}

struct FirstAddress {
    uint32_t address = 0;  // network order
    uint32_t mask = 0;
};

// The first IPv4 address of each interface, in the kernel's order.
std::map<std::string, FirstAddress> InterfaceAddresses() {
    std::map<std::string, FirstAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_name == nullptr || i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // getifaddrs gives one entry per address, so an interface with several addresses turns up
        // repeatedly; later ones are ignored.
        if (out.count(i->ifa_name) != 0) {
            continue;
        }
        FirstAddress a;
        a.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        if (i->ifa_netmask != nullptr && i->ifa_netmask->sa_family == AF_INET) {
            a.mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        }
        out.emplace(i->ifa_name, a);
    }
    freeifaddrs(list);
    return out;
}

// (interface index, address) of every IPv4 address that the kernel's table holds without
// IFA_F_PERMANENT: the ones a DHCP client set with a lifetime. Empty when netlink fails.
std::vector<std::pair<int, uint32_t>> DynamicAddresses() {
    std::vector<std::pair<int, uint32_t>> out;
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return out;
    }
    struct {
        nlmsghdr header;
        ifaddrmsg body;
    } request;
    memset(&request, 0, sizeof(request));
    // The 16-byte header and 8-byte body follow each other without padding, so the struct can be
    // sent as one 24-byte message.
    request.header.nlmsg_len = sizeof(request);
    request.header.nlmsg_type = RTM_GETADDR;
    // A dump request returns the whole table as a series of messages, possibly over several
    // datagrams, closed by NLMSG_DONE.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ifa_family = AF_INET;
    sockaddr_nl kernel;
    memset(&kernel, 0, sizeof(kernel));
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = sendto(fd, &request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel));
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof(request))) {
        close(fd);
        return out;
    }
    std::vector<char> buffer(32768);
    bool done = false;
    while (!done) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, kNetlinkWaitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A timeout or poll failure ends the collection with the addresses gathered so far.
        if (ready <= 0) {
            break;
        }
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        int left = static_cast<int>(got);
        // One datagram can carry several messages. NLMSG_NEXT lowers left by each message's
        // aligned length, and NLMSG_OK stops the walk before a message that does not fit in the
        // rest.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            // The length is checked before the body is touched, since NLMSG_DATA does no check of
            // its own.
            if (h->nlmsg_type != RTM_NEWADDR || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) {
                continue;
            }
            const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
            if (ifa->ifa_family != AF_INET) {
                continue;
            }
            // The header field has only 8 bits of flags. When the message also carries IFA_FLAGS,
            // its full 32-bit value replaces this one below.
            uint32_t flags = ifa->ifa_flags;
            uint32_t local = 0, address = 0;
            bool haveLocal = false, haveAddress = false;
            int attrLeft = static_cast<int>(IFA_PAYLOAD(h));
            for (auto* a = IFA_RTA(ifa); RTA_OK(a, attrLeft); a = RTA_NEXT(a, attrLeft)) {
                const size_t len = RTA_PAYLOAD(a);
                if (a->rta_type == IFA_FLAGS && len >= sizeof(uint32_t)) {
                    memcpy(&flags, RTA_DATA(a), sizeof(uint32_t));
                } else if (a->rta_type == IFA_LOCAL && len >= sizeof(uint32_t)) {
                    memcpy(&local, RTA_DATA(a), sizeof(uint32_t));
                    haveLocal = true;
                } else if (a->rta_type == IFA_ADDRESS && len >= sizeof(uint32_t)) {
                    memcpy(&address, RTA_DATA(a), sizeof(uint32_t));
                    haveAddress = true;
                }
            }
            // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL the
            // interface's own, so the local one is preferred. The value stays in network order, to
            // be compared directly with those from InterfaceAddresses.
            if ((flags & IFA_F_PERMANENT) == 0 && (haveLocal || haveAddress)) {
                out.emplace_back(static_cast<int>(ifa->ifa_index), haveLocal ? local : address);
            }
        }
    }
    close(fd);
    return out;
}

}  // namespace

std::string IpConfigDefaultGateway(const std::string& routeTable, const std::string& iface) {
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags;
        if (!(fields >> name >> destination >> gateway >> flags) || name != iface) {
            continue;
        }
        // Destination 0 is the default route; the addresses are hexadecimal in the kernel's
        // own (network) byte order as the machine stores it.
        char* end = nullptr;
        const unsigned long dest = strtoul(destination.c_str(), &end, 16);
        // A leftover character means the field was not purely hexadecimal, and such a row is
        // skipped.
        if (*end != 0 || dest != 0) {
            continue;
        }
        const unsigned long gw = strtoul(gateway.c_str(), &end, 16);
        // A zero gateway marks a default route straight onto the link, so the search continues
        // with later rows. The upper bound keeps the cast to 32 bits from cutting a longer number
        // where unsigned long has 64.
        if (*end != 0 || gw == 0 || gw > 0xFFFFFFFFul) {
            continue;
        }
        return Dotted(static_cast<uint32_t>(gw));
    }
    return {};
}

std::string IpConfigFirstNameserver(const std::string& resolvConf) {
    std::istringstream lines(resolvConf);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string keyword, value;
        // The whole first word must match, so "#nameserver" is passed over, and a line without a
        // value fails the extraction. The value is returned as written, without a check of its
        // form.
        if (fields >> keyword >> value && keyword == "nameserver") {
            return value;
        }
    }
    return {};
}

bool CRealIpConfig::GetAdapters(std::vector<tag_IP_ADAPTER>* out) {
    if (out == nullptr) {
        return false;
    }
    // Clearing before the directory is opened leaves the list empty on failure, whatever the
    // caller passed in.
    out->clear();
    DIR* dir = opendir(m_Paths.sysClassNet.c_str());
    if (dir == nullptr) {
        return false;
    }
    // The index comes first in the pair so that sorting orders by it; names break ties. An
    // interface whose index cannot be read has -1 and sorts to the front.
    std::vector<std::pair<long, std::string>> names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        names.emplace_back(ReadNumber(m_Paths.sysClassNet + "/" + name + "/ifindex"), name);
    }
    closedir(dir);
    // The kernel's interface order is that of the interface indices.
    std::sort(names.begin(), names.end());

    // These snapshots are taken once for all interfaces and at slightly different moments. An
    // interface that appears or vanishes in between simply lacks the matching fields.
    const std::map<std::string, FirstAddress> addresses = InterfaceAddresses();
    const std::vector<std::pair<int, uint32_t>> dynamic = DynamicAddresses();
    const std::string routes = ReadText(m_Paths.routeTable);
    for (const auto& [index, name] : names) {
        const std::string base = m_Paths.sysClassNet + "/" + name;
        const long type = ReadNumber(base + "/type");
        if (type == kArphrdLoopback) {
            continue;
        }
        tag_IP_ADAPTER a;
        a.description = name;
        // Wireless devices can report link type 1 as well, so the type alone does not settle it;
        // either wireless entry in the device's folder rules Ethernet out.
        a.ethernet = type == kArphrdEther && !Exists(base + "/wireless") && !Exists(base + "/phy80211");
        const std::string uevent = ReadText(base + "/uevent");
        a.bluetooth = uevent.find("DEVTYPE=bluetooth") != std::string::npos;
        // Without an IPv4 address the address and mask stay "" and dhcp stays false.
        if (const auto it = addresses.find(name); it != addresses.end()) {
            a.address = Dotted(it->second.address);
            a.mask = Dotted(it->second.mask);
            // Index and address must both match, so a dynamic second address does not mark an
            // interface whose first address is permanent.
            a.dhcp = std::find(dynamic.begin(), dynamic.end(),
                               std::make_pair(static_cast<int>(index), it->second.address)) != dynamic.end();
        }
        a.gateway = IpConfigDefaultGateway(routes, name);
        out->push_back(std::move(a));
    }
    return true;
}

bool CRealIpConfig::GetFirstDnsServer(std::string* out) {
    if (out == nullptr) {
        return false;
    }
    *out = IpConfigFirstNameserver(ReadText(m_Paths.resolvConf));
    return !out->empty();
}

// Hands out a copy of the list, so the caller may change the result without touching the table.
bool CTableIpConfig::GetAdapters(std::vector<tag_IP_ADAPTER>* out) {
    if (out == nullptr) {
        return false;
    }
    out->clear();
    if (fail) {
        return false;
    }
    *out = adapters;
    return true;
}

bool CTableIpConfig::GetFirstDnsServer(std::string* out) {
    if (out == nullptr) {
        return false;
    }
    *out = fail ? std::string() : dns;
    // An empty dns counts as no server known and returns false even when fail is not set.
    return !out->empty();
}
