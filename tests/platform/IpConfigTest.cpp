// The adapter reader over fixture files: interface order and kinds from a sysfs tree of the
// test's, the default gateway from a route table, the DNS server from a resolv.conf, and the
// table provider's failure.
#include "platform/IpConfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/TestTempDir.h"

namespace {

// Parent folders come first because an ofstream can create a file but not a folder. The stream is
// a temporary that closes at the end of its statement, so the text is in the file when this
// returns.
void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One interface folder as the kernel shows it under /sys/class/net.
void Interface(const std::string& root, const std::string& name, int index, int type,
               const std::string& uevent = "", const char* wirelessEntry = nullptr) {
    const std::string base = root + "/" + name;
    Write(base + "/ifindex", std::to_string(index) + "\n");
    Write(base + "/type", std::to_string(type) + "\n");
    // The caller's extra text goes after the two lines that are always there, so it has to bring
    // its own line break, as in "DEVTYPE=wlan\n".
    Write(base + "/uevent", "INTERFACE=" + name + "\nIFINDEX=" + std::to_string(index) + "\n" + uevent);
    // The wireless marker is a folder inside the interface folder; nullptr leaves it out.
    if (wirelessEntry != nullptr) {
        std::filesystem::create_directories(base + "/" + wirelessEntry);
    }
}

// Rows are appended straight after this heading, which is why it ends with a line break. Their
// fields must keep its tab-separated order.
const char* const kRouteHeading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(IpConfigRoute, TakesOnlyTheInterfacesDefaultRoute) {
    const std::string table = std::string(kRouteHeading) +
                              "nxa\t0000A8C0\t0101A8C0\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"  // not default
                              "nxb\t00000000\t0A00000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                              "nxa\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                              "nxc\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"  // no gateway
                              "nxd\t00000000\tZZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"        // broken
                              "nxe\t00000000";                                             // cut short
    // An empty gateway is the answer for a route without one, an unreadable one and a row that
    // ends early. Asking for "Iface" checks that the heading is not taken for a route.
    struct Case {
        const char* iface;
        const char* gateway;
    } cases[] = {{"nxa", "192.168.1.1"}, {"nxb", "10.0.0.10"}, {"nxc", ""},
                 {"nxd", ""},            {"nxe", ""},          {"Iface", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(IpConfigDefaultGateway(table, c.iface), c.gateway) << c.iface;
    }
}

TEST(IpConfigResolv, FirstNameserverSkipsCommentsAndOtherLines) {
    // The cases cover a commented-out server, a line with leading blanks and a tab but no final
    // line break, and the keyword without an address. Where no server is found the answer is an
    // empty string.
    struct Case {
        const char* text;
        const char* dns;
    } cases[] = {
        {"# nameserver 9.9.9.9\nsearch lan\nnameserver 192.0.2.53\nnameserver 192.0.2.54\n", "192.0.2.53"},
        {"  nameserver\t198.51.100.1", "198.51.100.1"},
        {"nameserver\n", ""},
        {"", ""},
        {"options ndots:1\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IpConfigFirstNameserver(c.text), c.dns) << c.text;
    }
}

TEST(IpConfigReal, ListsInIndexOrderWithKindsAndLeavesLoopbackOut) {
    TestTempDir dir;
    const std::string net = dir.File("net");
    // Named nxlo and not lo, so the exact name cannot be what leaves it out; 772 is the link type
    // Linux gives to loopback.
    Interface(net, "nxlo", 1, 772);
    Interface(net, "nxeth1", 4, 1);
    // Both wireless links have type 1, the same as the wired ones, so the type alone cannot tell
    // them apart. One has a wireless folder and the other phy80211, and neither may count as
    // Ethernet.
    Interface(net, "nxwlan0", 2, 1, "DEVTYPE=wlan\n", "wireless");
    Interface(net, "nxwlan1", 3, 1, "DEVTYPE=wlan\n", "phy80211");
    // A Bluetooth link also has type 1 and is expected to be Ethernet and Bluetooth at once.
    Interface(net, "nxbnep0", 6, 1, "DEVTYPE=bluetooth\n");
    Interface(net, "nxppp0", 5, 512);
    Interface(net, "nxeth10", 10, 1);  // sorts after 6 by number, not by text
    Write(dir.File("route"), std::string(kRouteHeading) +
                                 "nxeth1\t00000000\t0102000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    Write(dir.File("resolv.conf"), "nameserver 203.0.113.7\n");

    tag_IP_CONFIG_PATHS paths;
    paths.sysClassNet = net;
    paths.routeTable = dir.File("route");
    paths.resolvConf = dir.File("resolv.conf");
    CRealIpConfig real(paths);
    std::vector<tag_IP_ADAPTER> list;
    ASSERT_TRUE(real.GetAdapters(&list));

    // The rows follow the indexes 2, 3, 4, 5, 6, 10, while the folders were made in the order 1,
    // 4, 2, 3, 6, 5, 10, so neither creation order nor name order gives this result.
    struct Row {
        const char* name;
        bool ethernet;
        bool bluetooth;
        const char* gateway;
    } expected[] = {
        {"nxwlan0", false, false, ""}, {"nxwlan1", false, false, ""},
        {"nxeth1", true, false, "10.0.2.1"}, {"nxppp0", false, false, ""},
        {"nxbnep0", true, true, ""}, {"nxeth10", true, false, ""},
    };
    // This has to stop the test on a mismatch: the loop runs to the size of the list, and a longer
    // list would read past the end of expected.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].description, expected[i].name) << i;
        EXPECT_EQ(list[i].ethernet, expected[i].ethernet) << expected[i].name;
        EXPECT_EQ(list[i].bluetooth, expected[i].bluetooth) << expected[i].name;
        EXPECT_EQ(list[i].gateway, expected[i].gateway) << expected[i].name;
        // These names have no address in this machine's table.
        EXPECT_EQ(list[i].address, "") << expected[i].name;
        EXPECT_FALSE(list[i].dhcp) << expected[i].name;
    }
    std::string dns;
    EXPECT_TRUE(real.GetFirstDnsServer(&dns));
    EXPECT_EQ(dns, "203.0.113.7");
}

TEST(IpConfigReal, MissingFilesFailWithoutAnswers) {
    TestTempDir dir;
    tag_IP_CONFIG_PATHS paths;
    paths.sysClassNet = dir.File("absent");
    paths.routeTable = dir.File("absent-route");
    paths.resolvConf = dir.File("absent-resolv");
    CRealIpConfig real(paths);
    // Three entries here and "stale" below make the later checks prove that a failed call empties
    // its output instead of leaving it untouched.
    std::vector<tag_IP_ADAPTER> list(3);
    EXPECT_FALSE(real.GetAdapters(&list));
    EXPECT_TRUE(list.empty());
    std::string dns = "stale";
    EXPECT_FALSE(real.GetFirstDnsServer(&dns));
    EXPECT_EQ(dns, "");
}

TEST(IpConfigReal, ThisMachinesLoopbackIsNotListedAndAddressesAreDotted) {
    // Without paths the reader uses its defaults on the running machine. The adapters differ from
    // one machine to the next, so only rules that hold for all of them are checked, and an empty
    // list passes.
    CRealIpConfig real;
    std::vector<tag_IP_ADAPTER> list;
    ASSERT_TRUE(real.GetAdapters(&list));
    for (const tag_IP_ADAPTER& a : list) {
        EXPECT_NE(a.description, "lo");
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix "127." and not for the text elsewhere in the address.
        EXPECT_NE(a.address.rfind("127.", 0), 0u) << a.description;
        // An adapter has both an address and a mask or neither.
        EXPECT_EQ(a.address.empty(), a.mask.empty()) << a.description;
    }
}

TEST(IpConfigTable, FailureGivesNothing) {
    CTableIpConfig table;
    table.adapters.push_back(tag_IP_ADAPTER{"e0", true, false, true, "10.0.0.2", "255.0.0.0", "10.0.0.1"});
    table.dns = "10.0.0.53";
    std::vector<tag_IP_ADAPTER> list;
    std::string dns;
    ASSERT_TRUE(table.GetAdapters(&list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(table.GetFirstDnsServer(&dns));
    EXPECT_EQ(dns, "10.0.0.53");
    // list and dns still hold the answers of the successful calls, so the checks below show that a
    // failure clears them.
    table.fail = true;
    EXPECT_FALSE(table.GetAdapters(&list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(table.GetFirstDnsServer(&dns));
    EXPECT_EQ(dns, "");
}

}  // namespace
