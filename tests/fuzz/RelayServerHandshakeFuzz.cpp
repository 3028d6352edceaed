// The relay-server mode's dispatch of a handshake: the input's first bytes decoded as the
// accept path decodes them, then handed to a running relay in local mode on one end of a
// socket pair, whose other end reads the answer. Publishes register sources, subscribes
// find them, a control connection is adopted; whatever comes back is at most one answer
// byte of the table. Upstream addresses are kept on the loopback network.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayServerMode.h"

namespace {

VideoMCUManager* Relay() {
    static VideoMCUManager* relay = [] {
        char dir[] = "/tmp/nuvro-fuzz-relay-XXXXXX";
        std::string home = mkdtemp(dir) != nullptr ? dir : "/tmp";
        mkdir((home + "/conf").c_str(), 0700);
        // A free port: the listener is not used, the handshakes come from here.
        uint16_t port = 0;
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        socklen_t len = sizeof(a);
        if (bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
        }
        close(probe);
        std::ofstream(home + "/conf/vtdu_config.ini") << "9905 127.0.0.1 9900 fuzz - " << port
                                                      << "\n";
        tag_RELAY_TIMING t;
        t.dwConnectMs = 1000;
        t.dwUpstreamAnswerMs = 200;
        t.dwSourceRetryMs = 100;
        auto* m = new VideoMCUManager(t);
        tag_RELAY_SERVER_SETUP setup;
        setup.installFolder = home;
        setup.usWatchdogPort = 9;  // discard
        m->SetServerSetup(setup);
        if (!m->Start(0, 1, 0, 1)) __builtin_trap();
        while (m->GetServerMode()->GetSourceManager() == nullptr) usleep(1000);
        return m;
    }();
    return relay;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VideoMCUManager* relay = Relay();
    tag_RELAY_HANDSHAKE h;
    size_t need = 0;
    if (DecodeRelayHandshake(data, size, &h, &need) != RelayHandshakeStatus::Complete) {
        return 0;
    }
    if (h.kind == RelayHandshakeKind::Subscribe) {
        // No name lookups and no outside hosts: an address slot becomes a loopback address.
        for (auto& a : h.request.Address) {
            if (a[0] != '\0') {
                snprintf(a, RELAY_ADDRESS_SIZE, "127.0.%u.%u", static_cast<uint8_t>(a[0]),
                         static_cast<uint8_t>(a[1]) | 1u);
            }
        }
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return 0;
    }
    ZRTcpSocket socket;
    socket.Attach(fds[0]);
    const int answer = relay->GetServerMode()->OnRelayConnection(&socket, 0x7F000001, 40000, h, -1);
    if (answer > 255) __builtin_trap();
    if (IsRelayAnswerSuccess(answer) && socket.GetHandle() >= 0) __builtin_trap();
    uint8_t byte = 0xFF;
    const ssize_t n = recv(fds[1], &byte, 1, MSG_DONTWAIT);
    if (IsRelayAnswerSuccess(answer) && h.kind != RelayHandshakeKind::Control &&
        (n != 1 || byte != 0)) {
        __builtin_trap();
    }
    close(fds[1]);
    return 0;
}
