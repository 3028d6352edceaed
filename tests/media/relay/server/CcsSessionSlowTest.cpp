// Real-time limit of the centre-server session: the system's 5 s pause after a refusal.

#include <gtest/gtest.h>

#include <string>

#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayServerMode.h"
#include "media/relay/server/RelayServerTestUtil.h"
#include "peers/FakeCcsServer.h"
#include "peers/FakeWatchdogListener.h"

using namespace relayservertest;

// The fake centre server answers the first login with result 3 and the second with 0. The relay
// runs on an unchanged tag_RELAY_TIMING, so the full refusal pause really passes before the second
// login, and the gap between the two recorded connection times is checked.
TEST(CcsSessionSlow, RefusedLoginIsTriedAgainAfterFiveSeconds) {
    FakeCcsServer ccs;
    ccs.SetResults({3, 0});
    ASSERT_TRUE(ccs.Start());
    FakeWatchdogListener watchdog;
    ASSERT_TRUE(watchdog.Start());
    const std::string home = MakeInstallFolder("ccs-slow");
    WriteFile(home + "/conf/vtdu_config.ini", "9911 127.0.0.1 " + std::to_string(ccs.GetPort()) +
                                                  " vtdu pw " + std::to_string(FreeTcpPort()));
    const tag_RELAY_TIMING defaults;
    auto* manager = new VideoMCUManager(defaults);
    tag_RELAY_SERVER_SETUP setup;
    setup.installFolder = home;
    setup.usWatchdogPort = watchdog.GetPort();
    manager->SetServerSetup(setup);
    ASSERT_TRUE(manager->Start(0, 1, 1, 1));
    const bool second = ccs.WaitForLogin(1, 20000);
    // Stop runs before the result is asserted, so a missing second login still ends the relay;
    // times[1] is read only once that login was seen.
    manager->Stop();
    ASSERT_TRUE(second);
    const auto times = ccs.GetConnectionTimes();
    // With a pause of 5000 ms the gap must lie from 4950 ms to below 10000 ms.
    EXPECT_GE(times[1] - times[0], static_cast<int64_t>(defaults.dwCcsRefusedRetryMs) - 50);
    EXPECT_LT(times[1] - times[0], static_cast<int64_t>(defaults.dwCcsRefusedRetryMs) + 5000);
    ccs.Stop();
}
