// The program's resident memory with a large directory, as a process under an X server of
// its own: 500 areas, 10,000 devices with 40,000 channels, 50 user groups and 5,000 users (500
// of them online) from the fake management server. The figure is the resident set 10 s after
// the logged-in window appeared, against the same process at the login form (its login held
// unanswered until it had been measured); target at most 100 MB more.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program/ProgramProcess.h"
#include "peers/CmsWire.h"

namespace {

constexpr uint32_t kAreas = 500;
constexpr uint32_t kDevices = 10000;
constexpr uint32_t kChannelsPerDevice = 4;
constexpr uint32_t kGroups = 50;
constexpr uint32_t kUsers = 5000;
constexpr uint32_t kOnlineEvery = 10;

// VmRSS of a process in kB; -1 when it cannot be read.
long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The lists in frames of at most `per` entries each, as a server sends a large directory.
void QueueDirectory(FakeCmsServer& server) {
    auto send = [&server](uint32_t cmd, const cmswire::Buf& b) {
        server.AddFrameAfterLogin("op", cmd, 0, b.b);
    };
    {
        cmswire::Buf b;
        b.U32(kAreas);
        for (uint32_t a = 1; a <= kAreas; ++a) {
            const std::string name = "area" + std::to_string(a);
            b.U32(a).U32(a <= 20 ? 0 : 1 + a % 20).U32(static_cast<uint32_t>(name.size())).Str(name);
        }
        send(80046, b);
    }
    for (uint32_t first = 0; first < kDevices; first += 500) {
        cmswire::Buf b;
        b.U32(500);
        for (uint32_t i = first; i < first + 500; ++i) {
            const std::string name = "device" + std::to_string(i);
            const uint8_t kind = i % 100 == 0 ? 16 : 1;
            b.U32(0).U32(100000 + i).U32(1 + i % kAreas).U32(0).F64(0).F64(0).U32(0).U32(0).U8(0).U8(1);
            b.U8(static_cast<uint8_t>(name.size())).U8(kind).U32(0).Str(name);
        }
        send(80047, b);
    }
    const uint32_t channels = kDevices * kChannelsPerDevice;
    for (uint32_t first = 0; first < channels; first += 1000) {
        cmswire::Buf b;
        b.U32(1000);
        for (uint32_t c = first; c < first + 1000; ++c) {
            const std::string name = "channel" + std::to_string(c % kChannelsPerDevice);
            b.U32(1000000 + c).U32(100000 + c / kChannelsPerDevice).F64(0).F64(0).U32(0).U32(0).U32(0);
            b.U8(static_cast<uint8_t>(c % kChannelsPerDevice)).U8(2).U8(0);
            b.U8(static_cast<uint8_t>(name.size())).Str(name);
        }
        send(80048, b);
    }
    {
        cmswire::Buf b;
        b.U32(kGroups);
        for (uint32_t g = 1; g <= kGroups; ++g) {
            const std::string name = "group" + std::to_string(g);
            b.U32(g).U32(0).U32(kUsers / kGroups).U32(0).U32(static_cast<uint32_t>(name.size())).Str(name);
        }
        send(82005, b);
    }
    auto user = [](uint32_t i, uint32_t terminalId) {
        cmswire::User u;
        u.terminalId = terminalId;
        u.userId = 1 + i;
        u.groupId = 1 + i % kGroups;
        u.name = "user" + std::to_string(i);
        u.account = "a" + std::to_string(i);
        u.userType = 1;
        return u;
    };
    for (uint32_t first = 0; first < kUsers; first += 500) {
        cmswire::Buf b;
        b.U32(500);
        for (uint32_t i = first; i < first + 500; ++i) {
            const std::vector<uint8_t> r = cmswire::UserFull(user(i, 0));
            b.Bytes(r.data(), r.size());
        }
        send(82003, b);
    }
    server.AddFrameAfterLogin("op", 82004, 0, {});
    for (uint32_t i = 0; i < kUsers; i += kOnlineEvery) {
        server.AddFrameAfterLogin("op", 80001, 0, cmswire::UserFull(user(i, 20000 + i)));
    }
}

}  // namespace

int main() {
    ProgramProcess p;
    if (p.GetDisplay() == nullptr) {
        fprintf(stderr, "needs Xvfb\n");
        return 1;
    }
    QueueDirectory(p.Server());
    // The first login stays unanswered: the process waits at its form.
    p.Server().SetSilent(true);
    p.WriteAutoLogin();
    const pid_t pid = p.Start();
    if (pid <= 0 || !p.Server().WaitForLoginPacket(0, 20000)) {
        fprintf(stderr, "the program did not log in\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long formKb = ResidentKb(pid);
    // The form gives up after its 10-s limit and logs in again after its 6-s countdown.
    p.Server().SetSilent(false);
    XWindowInfo main;
    if (!p.Server().WaitForLoginPacket(1, 40000) || !p.WaitForWindow("XELT", 20000, &main)) {
        fprintf(stderr, "the second login did not reach the main window\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long loggedKb = ResidentKb(pid);
    p.Kill(pid, SIGKILL);
    p.WaitExit(pid, 10000);
    printf("resident memory: at the login form %.1f MB, 10 s after login with %u devices, %u "
           "channels and %u users %.1f MB: %.1f MB more, ratio %.2f (target: at most 100 MB more)\n",
           formKb / 1024.0, kDevices, kDevices * kChannelsPerDevice, kUsers, loggedKb / 1024.0,
           (loggedKb - formKb) / 1024.0, formKb > 0 ? static_cast<double>(loggedKb) / formKb : -1.0);
    return 0;
}
