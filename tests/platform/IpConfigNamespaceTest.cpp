// The real adapter reader against real links: a child process with a network and mount
// namespace of its own (sysfs mounted again, so /sys/class/net shows that namespace) makes
// 12 veth pairs with addresses, one of them dynamic with a default route, reads them with
// CRealIpConfig and hands the answer back over a pipe. Without root, or where namespaces or
// veth links cannot be made, the test is skipped and says which.
#include "platform/IpConfig.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TestTempDir.h"

extern char** environ;

namespace {

constexpr int kPairs = 12;
constexpr int kDynamicPair = 2;

// Runs `ip` with an argument vector; true when it exited with 0.
bool Ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Send(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// The child's whole work; its answer is "SKIP <why>" or one line per adapter and a DNS line.
std::string InNamespace(const std::string& resolvConf) {
    if (geteuid() != 0) {
        return "SKIP not root: network namespaces need CAP_SYS_ADMIN";
    }
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return std::string("SKIP network and mount namespaces cannot be made: ") + strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        return std::string("SKIP sysfs cannot be mounted again in the namespace: ") + strerror(errno);
    }
    for (int i = 0; i < kPairs; ++i) {
        const std::string a = "nva" + std::to_string(i), b = "nvb" + std::to_string(i);
        if (!Ip({"link", "add", a, "type", "veth", "peer", "name", b})) {
            return "SKIP veth links cannot be made (ip link add ... type veth failed)";
        }
        std::vector<std::string> addA = {"addr", "add", "10." + std::to_string(i) + ".0.2/24", "dev", a};
        if (i == kDynamicPair) {
            // An address with a lifetime, as a DHCP client sets it.
            addA.insert(addA.end(), {"valid_lft", "300", "preferred_lft", "300"});
        }
        if (!Ip(addA) || !Ip({"addr", "add", "10." + std::to_string(i) + ".1.2/16", "dev", b})) {
            return "FAIL addresses cannot be added";
        }
    }
    const std::string dyn = "nva" + std::to_string(kDynamicPair);
    const std::string peer = "nvb" + std::to_string(kDynamicPair);
    if (!Ip({"link", "set", dyn, "up"}) || !Ip({"link", "set", peer, "up"}) ||
        !Ip({"route", "add", "default", "via", "10." + std::to_string(kDynamicPair) + ".0.1", "dev", dyn})) {
        return "FAIL the default route cannot be added";
    }
    tag_IP_CONFIG_PATHS paths;
    paths.resolvConf = resolvConf;
    CRealIpConfig real(paths);
    std::vector<tag_IP_ADAPTER> list;
    if (!real.GetAdapters(&list)) {
        return "FAIL GetAdapters";
    }
    std::ostringstream out;
    for (const tag_IP_ADAPTER& a : list) {
        out << a.description << ' ' << a.ethernet << a.bluetooth << a.dhcp << ' ' << a.address << ' '
            << a.mask << ' ' << (a.gateway.empty() ? "-" : a.gateway) << '\n';
    }
    std::string dns;
    real.GetFirstDnsServer(&dns);
    out << "DNS " << dns << '\n';
    return out.str();
}

struct Row {
    std::string name, flags, address, mask, gateway;
};

TEST(IpConfigNamespace, VethPairsListInOrderWithTheDynamicOneAutomatic) {
    TestTempDir dir;
    const std::string resolv = dir.File("resolv.conf");
    std::ofstream(resolv) << "# fixture\nsearch example\nnameserver 192.0.2.53\nnameserver 192.0.2.54\n";
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(p[0]);
        Send(p[1], InNamespace(resolv));
        close(p[1]);
        _exit(0);
    }
    close(p[1]);
    std::string answer;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(p[0], buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        answer.append(buf, static_cast<size_t>(n));
    }
    close(p[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (answer.rfind("SKIP ", 0) == 0) {
        GTEST_SKIP() << answer.substr(5);
    }
    ASSERT_NE(answer.rfind("FAIL ", 0), 0u) << answer;

    std::istringstream lines(answer);
    std::vector<Row> rows;
    std::string dns;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        Row r;
        f >> r.name;
        if (r.name == "DNS") {
            f >> dns;
            continue;
        }
        f >> r.flags >> r.address >> r.mask >> r.gateway;
        rows.push_back(r);
    }
    EXPECT_EQ(dns, "192.0.2.53");
    // 24 Ethernet links, loopback left out, in the kernel's order: each peer is made first.
    ASSERT_EQ(rows.size(), 2u * kPairs) << answer;
    for (int i = 0; i < kPairs; ++i) {
        const Row& b = rows[2 * i];
        const Row& a = rows[2 * i + 1];
        const std::string net = "10." + std::to_string(i);
        EXPECT_EQ(b.name, "nvb" + std::to_string(i));
        EXPECT_EQ(a.name, "nva" + std::to_string(i));
        EXPECT_EQ(b.flags, "100") << b.name;  // Ethernet, not Bluetooth, fixed
        EXPECT_EQ(b.address, net + ".1.2");
        EXPECT_EQ(b.mask, "255.255.0.0");
        EXPECT_EQ(b.gateway, "-");
        EXPECT_EQ(a.address, net + ".0.2");
        EXPECT_EQ(a.mask, "255.255.255.0");
        if (i == kDynamicPair) {
            EXPECT_EQ(a.flags, "101") << a.name;  // automatic
            EXPECT_EQ(a.gateway, net + ".0.1");
            // It is among the first ten, which the settings page lists.
            EXPECT_LT(2 * i + 1, 10);
        } else {
            EXPECT_EQ(a.flags, "100") << a.name;
            EXPECT_EQ(a.gateway, "-");
        }
    }
}

}  // namespace
