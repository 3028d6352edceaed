#pragma once
// The in-process relay of the relay-server tests: the relay manager in local mode on a free
// port, its watchdog going to a listener of the test's, and the test as the upstream of a
// pulling source.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayServerMode.h"
#include "media/relay/server/RelayServerTestUtil.h"
#include "media/relay/server/VideoSourceManager.h"
#include "peers/FakeWatchdogListener.h"
#include "peers/PeerConnectionServer.h"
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

// The test as the upstream relay of pulling sources: a listener on a 127.0.0.x address whose
// connections wait, in the order they came, until the test takes one (AcceptPull). The links
// taken stay open until this object stops, even when the RelayPeerClient holding one closes:
// the relay's side ends them, or the end of the test does.
//
// Threads: the test's thread; the connections are queued on the server's own.
class PullUpstream {
public:
    PullUpstream() = default;
    ~PullUpstream() { m_server.Stop(); }
    PullUpstream(const PullUpstream&) = delete;
    PullUpstream& operator=(const PullUpstream&) = delete;

    // Listens on ip with a port of the system's choosing.
    bool Start(const char* ip) {
        return m_server.Start(ip, 0, 4, [this](int fd) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back(fd);
            m_cond.notify_all();
            return std::function<void()>();  // served by the test's thread
        });
    }
    uint16_t GetPort() const { return m_server.GetPort(); }

    // Takes the next connection within timeoutMs into upstream, reads the subscribe
    // handshake into handshake and answers 0.
    [[nodiscard]] bool AcceptPull(RelayPeerClient* upstream, std::vector<uint8_t>* handshake,
                                  int timeoutMs) {
        int fd = -1;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !m_pending.empty(); })) {
                return false;
            }
            fd = m_pending.front();
            m_pending.pop_front();
        }
        // The server keeps its descriptor; the client gets one of its own on the same link.
        const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) {
            return false;
        }
        upstream->Adopt(own);
        return upstream->ReadExactly(4 + relaywire::kRequestSize, handshake, timeoutMs) &&
               upstream->Send({0});
    }

private:
    PeerConnectionServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex: accepted descriptors nobody took yet.
    std::deque<int> m_pending;
};

}  // namespace relayservertest
