// The relay's centre-server session against FakeCcsServer: the login bytes, the retry
// pauses after a refusal and when the centre is unreachable, the status answers, the
// silence limit, and a password that shows nowhere.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/CCCSSession.h"
#include "media/relay/server/RelayServerMode.h"
#include "media/relay/server/RelayServerTestUtil.h"
#include "peers/FakeCcsServer.h"
#include "peers/FakeWatchdogListener.h"

using namespace relayservertest;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// A 24-byte login answer: server id at 0, a word at 4, a port at 20, other bytes marked.
Bytes LoginAnswer() {
    Bytes a(24, 0xEE);
    const Bytes id = U32(0x01020304), word = U32(0xAABBCCDD), port = U32(9123);
    std::copy(id.begin(), id.end(), a.begin());
    std::copy(word.begin(), word.end(), a.begin() + 4);
    std::copy(port.begin(), port.end(), a.begin() + 20);
    return a;
}

tag_RELAY_TIMING CcsLimits() {
    tag_RELAY_TIMING t;
    t.dwCcsRefusedRetryMs = 400;
    t.dwCcsUnreachableRetryMs = 1500;
    t.dwCcsSilenceMs = 600;
    return t;
}

// A relay in local mode whose identity points at a centre server of the test's.
class CcsSession : public ::testing::Test {
protected:
    void StartRelay(uint16_t ccsPort, const std::string& account, const std::string& password,
                    const tag_RELAY_TIMING& t = CcsLimits()) {
        ASSERT_TRUE(watchdog.Start());
        home = MakeInstallFolder("ccs");
        WriteFile(home + "/conf/vtdu_config.ini",
                  "9911 127.0.0.1 " + std::to_string(ccsPort) + " " + account + " " + password +
                      " " + std::to_string(FreeTcpPort()) + "\n");
        WriteFile(home + "/os-release", "NAME=Test\nPRETTY_NAME=\"Test OS 12 (fixture)\"\n");
        WriteFile(home + "/cpuinfo",
                  "processor\t: 0\nmodel name\t: Fixture CPU @ 3.00GHz\n\nprocessor\t: 1\n"
                  "model name\t: Other CPU\n");
        WriteFile(home + "/meminfo",
                  "MemTotal:        8000000 kB\nMemFree:          100000 kB\n"
                  "MemAvailable:    2000000 kB\n");
        manager = new VideoMCUManager(t);
        tag_RELAY_SERVER_SETUP setup;
        setup.installFolder = home;
        setup.usWatchdogPort = watchdog.GetPort();
        setup.hostInfo.osRelease = home + "/os-release";
        setup.hostInfo.cpuInfo = home + "/cpuinfo";
        setup.hostInfo.memInfo = home + "/meminfo";
        manager->SetServerSetup(setup);
        ASSERT_TRUE(manager->Start(0, 1, 1, 1));
    }
    void TearDown() override {
        if (manager != nullptr) manager->Stop();
        ccs.Stop();
    }
    CCCSSession* Session() { return manager->GetServerMode()->GetCcsSession(); }

    FakeCcsServer ccs;
    FakeWatchdogListener watchdog;
    std::string home;
    VideoMCUManager* manager = nullptr;  // deletes itself in Stop
};

}  // namespace

TEST_F(CcsSession, LoginBytesAreExactWithAccountAndPasswordCut) {
    ccs.SetResults({0});
    ccs.SetAnswer(LoginAnswer());
    ASSERT_TRUE(ccs.Start());
    StartRelay(ccs.GetPort(), "account_of_twenty_five_ch", "password12");
    ASSERT_TRUE(ccs.WaitForLogin(0, 10000));
    // Account cut to 19 characters, password to 9, each NUL-terminated in its field.
    EXPECT_EQ(ccs.GetLogin(0),
              FakeCcsServer::ExpectedLogin(9911, "account_of_twenty_f", "password1"));
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLoggedIn(); }, 5000));
    EXPECT_EQ(Session()->GetServerId(), 0x01020304u);
}

TEST_F(CcsSession, StatusRequestsAreAnsweredWithTheHostsRecords) {
    ccs.SetResults({0});
    ccs.SetAnswer(LoginAnswer());
    ASSERT_TRUE(ccs.Start());
    StartRelay(ccs.GetPort(), "vtdu", "pw");
    ASSERT_TRUE(ccs.WaitForLogin(0, 10000));
    ASSERT_TRUE(WaitFor([&] { return Session()->IsLoggedIn(); }, 5000));

    // Requests that are not a 4-byte 101 or 102 are ignored.
    ccs.Send(0, 80303, 1, U32(103));
    ccs.Send(0, 80303, 2, {101, 0, 0, 0, 0});
    ccs.Send(0, 80303, 55, U32(101));
    FakeCcsServer::Frame f;
    ASSERT_TRUE(ccs.WaitForFrame(0, 80303, 5000, &f));
    EXPECT_EQ(f.magic, 0x646101BBu);
    EXPECT_EQ(f.param, 55u);
    ASSERT_EQ(f.payload.size(), 100u);
    EXPECT_EQ(Get32(f.payload, 0), 0x01020304u);  // lead word: the server id
    EXPECT_EQ(Get32(f.payload, 4), 101u);
    EXPECT_EQ(Get32(f.payload, 8), 0x01020304u);  // the static record from here
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.payload[12])), "Test OS 12 (fixture)");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.payload[52])),
              "Fixture CPU @ 3.00GHz");
    EXPECT_EQ(Get32(f.payload, 92), 8000000u / 1024u);
    EXPECT_EQ(Get32(f.payload, 96), 0u);

    ccs.Send(0, 80303, 56, U32(102));
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& g : ccs.GetFrames(0)) {
                if (g.cmd == 80303 && g.param == 56) {
                    f = g;
                    return true;
                }
            }
            return false;
        },
        5000));
    ASSERT_EQ(f.payload.size(), 32u);
    EXPECT_EQ(Get32(f.payload, 0), 0x01020304u);
    EXPECT_EQ(Get32(f.payload, 4), 102u);
    // The login answer with the server id at 0, the CPU load at 8 and the memory load at 9.
    Bytes dynamic(f.payload.begin() + 8, f.payload.end());
    Bytes expected = LoginAnswer();
    expected[8] = dynamic[8];
    expected[9] = 75;  // (8000000 - 2000000) / 8000000
    EXPECT_LE(dynamic[8], 100);
    EXPECT_EQ(dynamic, expected);
    size_t answers = 0;
    for (const auto& g : ccs.GetFrames(0)) answers += g.cmd == 80303 ? 1 : 0;
    EXPECT_EQ(answers, 2u);
}

TEST_F(CcsSession, RefusalWaitsTheRefusalPauseAndThePasswordShowsNowhere) {
    ccs.SetResults({1, 0});
    ccs.SetAnswer(LoginAnswer());
    ASSERT_TRUE(ccs.Start());
    testing::internal::CaptureStderr();
    StartRelay(ccs.GetPort(), "vtdu", "Zq7secret");
    const bool second = ccs.WaitForLogin(1, 10000);
    manager->Stop();
    manager = nullptr;
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second);
    const auto times = ccs.GetConnectionTimes();
    EXPECT_GE(times[1] - times[0], 400 - 20);
    EXPECT_EQ(log.find("Zq7secret"), std::string::npos) << log;
}

TEST_F(CcsSession, UnreachableCentreWaitsTheRetryPause) {
    const uint16_t closedPort = FreeTcpPort();
    StartRelay(closedPort, "vtdu", "pw");
    ASSERT_TRUE(WaitFor([&] { return Session()->GetLoginAttempts() >= 1; }, 5000));
    const auto start = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return Session()->GetLoginAttempts() >= 2; }, 10000));
    // The first attempt may have been seen late on a loaded machine: a wide margin, still
    // well above the refusal pause.
    EXPECT_GE(MsSince(start), 1500 - 500);
}

TEST_F(CcsSession, SilentCentreIsLeftAndLoggedInAgain) {
    ccs.SetResults({0});
    ccs.SetAnswer(LoginAnswer());
    ASSERT_TRUE(ccs.Start());
    StartRelay(ccs.GetPort(), "vtdu", "pw");
    ASSERT_TRUE(ccs.WaitForLogin(0, 10000));
    // The fake says nothing after the answer: past the silence limit the relay closes the
    // link and logs in again.
    ASSERT_TRUE(ccs.WaitForLogin(1, 10000));
    EXPECT_TRUE(WaitFor([&] { return ccs.IsClosedByPeer(0); }, 5000));
    const auto times = ccs.GetConnectionTimes();
    EXPECT_GE(times[1] - times[0], 600 - 20);
}

TEST_F(CcsSession, NoSessionWhenTheRelayIsStartedWithoutIt) {
    ASSERT_TRUE(ccs.Start());
    ASSERT_TRUE(watchdog.Start());
    home = MakeInstallFolder("ccs-off");
    WriteFile(home + "/conf/vtdu_config.ini", "9911 127.0.0.1 " + std::to_string(ccs.GetPort()) +
                                                  " vtdu pw " + std::to_string(FreeTcpPort()));
    manager = new VideoMCUManager(CcsLimits());
    tag_RELAY_SERVER_SETUP setup;
    setup.installFolder = home;
    setup.usWatchdogPort = watchdog.GetPort();
    manager->SetServerSetup(setup);
    ASSERT_TRUE(manager->Start(0, 1, 0, 1));
    EXPECT_TRUE(manager->GetServerMode()->IsConfigValid());
    EXPECT_EQ(Session(), nullptr);
    EXPECT_FALSE(ccs.WaitForConnections(1, 300));
}
