#pragma once
// The in-process relay of the relay-server tests: the relay manager in local mode on a free
// port, its watchdog going to a listener of the test's, and the test's side of a pulled
// upstream link.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayServerMode.h"
#include "media/relay/server/RelayServerTestUtil.h"
#include "media/relay/server/VideoSourceManager.h"
#include "peers/FakeWatchdogListener.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

namespace relayservertest {

class LocalRelayTest : public ::testing::Test {
protected:
    void StartRelay(const tag_RELAY_TIMING& t) {
        ASSERT_TRUE(watchdog.Start());
        home = MakeInstallFolder("inproc");
        port = FreeTcpPort();
        WriteFile(home + "/conf/vtdu_config.ini",
                  "9905 127.0.0.1 9900 local_vtdu - " + std::to_string(port) + "\n");
        manager = new VideoMCUManager(t);
        tag_RELAY_SERVER_SETUP setup;
        setup.installFolder = home;
        setup.usWatchdogPort = watchdog.GetPort();
        manager->SetServerSetup(setup);
        ASSERT_TRUE(manager->Start(0, 1, 0, 1));
        ASSERT_EQ(manager->GetListenPort(), port);
        ASSERT_TRUE(WaitFor([&] { return manager->IsListening(); }, 5000));
    }
    void TearDown() override {
        if (manager != nullptr) manager->Stop();
    }
    VideoSourceManager* Sources() { return manager->GetServerMode()->GetSourceManager(); }

    FakeWatchdogListener watchdog;
    std::string home;
    VideoMCUManager* manager = nullptr;  // deletes itself in Stop
    uint16_t port = 0;
};

// The test as the upstream relay of a pulling source: takes the next connection on
// listener within timeoutMs, reads the subscribe handshake into handshake and answers 0.
[[nodiscard]] inline bool AcceptPull(int listener, RelayPeerClient* upstream,
                                     std::vector<uint8_t>* handshake, int timeoutMs) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) {
        return false;
    }
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
        return false;
    }
    upstream->Adopt(fd);
    return upstream->ReadExactly(4 + relaywire::kRequestSize, handshake, timeoutMs) &&
           upstream->Send({0});
}

}  // namespace relayservertest
