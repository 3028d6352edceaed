/*
 * Chooses one IPv4 address to stand for this machine. PlatformGetLocalIPv4 gathers the route table
 * text and the addresses of the interfaces that are up, then passes both to PickLocalIPv4, which
 * does no system calls and decides from its arguments alone. If either source cannot be read it is
 * passed on empty, and the choice falls through to the next rule, down to 0.
 */
#include "platform/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>

namespace {

// Interface names of the default routes (destination 0, flag RTF_UP), best metric first.
std::vector<std::string> DefaultRouteInterfaces(const std::string& table) {
    std::vector<std::pair<unsigned long, std::string>> found;
    std::istringstream in(table);
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string iface, dest, gateway;
        unsigned long flags = 0, refcnt = 0, use = 0, metric = 0;
        // Flags are hexadecimal and the later columns decimal. The base setting sticks to the
        // stream, so without std::dec a metric of "100" would be read as 256.
        if (!(f >> iface >> dest >> gateway >> std::hex >> flags >> std::dec >> refcnt >> use >>
              metric)) {
            continue;
        }
        if (dest == "00000000" && (flags & 0x1) != 0) {
            found.emplace_back(metric, iface);
        }
    }
    std::vector<std::string> names;
    while (!found.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < found.size(); ++i) {
            // The strict comparison keeps table order among equal metrics: rows with metrics 100,
            // 50, 50 come out as second, third, first.
            if (found[i].first < found[best].first) best = i;
        }
        names.push_back(found[best].second);
        found.erase(found.begin() + static_cast<long>(best));
    }
    return names;
}

}  // namespace

uint32_t PickLocalIPv4(const std::string& routeTable,
                       const std::vector<LocalInterfaceAddress>& addresses) {
    // If the best route's interface has no usable address, the next best route is tried before the
    // general rules below.
    for (const std::string& iface : DefaultRouteInterfaces(routeTable)) {
        for (const LocalInterfaceAddress& a : addresses) {
            if (a.name == iface && !a.loopback && a.hostOrderIp != 0) {
                return a.hostOrderIp;
            }
        }
    }
    for (const LocalInterfaceAddress& a : addresses) {
        if (!a.loopback && a.hostOrderIp != 0) {
            return a.hostOrderIp;
        }
    }
    for (const LocalInterfaceAddress& a : addresses) {
        if (a.hostOrderIp != 0) {
            return a.hostOrderIp;
        }
    }
    return 0;
}

uint32_t PlatformGetLocalIPv4() {
    std::string table;
    {
        std::ifstream f("/proc/net/route");
        std::ostringstream s;
        s << f.rdbuf();
        table = s.str();
    }
    std::vector<LocalInterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET ||
                (i->ifa_flags & IFF_UP) == 0) {
                continue;
            }
            const auto* sa = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            const uint32_t ip = ntohl(sa->sin_addr.s_addr);
            addresses.push_back({i->ifa_name != nullptr ? i->ifa_name : "", ip,
                                 (i->ifa_flags & IFF_LOOPBACK) != 0 || (ip >> 24) == 127});
        }
        freeifaddrs(list);
    }
    return PickLocalIPv4(table, addresses);
}
