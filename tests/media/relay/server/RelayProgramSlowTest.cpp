// Real-time limits of the program nuvro-relay: the 5 s it gives its listener.

#include <gtest/gtest.h>

#include "media/relay/server/RelayProgramRunner.h"
#include "peers/LoopbackPeerServer.h"

using namespace relayservertest;

// Occupies a TCP port for the whole run, writes that port into the identity file and expects the
// spawned relay to exit with status 1 and name the port on stderr.
TEST(RelayProgramSlowTest, PortInUseExitsOneWithTheMessage) {
    uint16_t port = 0;
    const int holder = PeerListen("0.0.0.0", 0, 4, &port);
    ASSERT_GE(holder, 0);
    const std::string home = MakeInstallFolder("busy");
    WriteInstallation(home, "9905 127.0.0.1 9900 local_vtdu - " + std::to_string(port), 0);
    RelayProgram relay;
    ASSERT_TRUE(relay.Spawn({"--home", home}, home + "/stderr.txt"));
    int64_t took = 0;
    EXPECT_EQ(relay.WaitExit(30000, &took), 1);
    // The lower bound shows that the relay kept trying instead of exiting at its first failed
    // attempt.
    EXPECT_GE(took, 4000);
    const std::string err = ReadAll(home + "/stderr.txt");
    EXPECT_NE(err.find("nuvro-relay: not listening on port " + std::to_string(port) +
                       " after 5 s (is the port in use?)"),
              std::string::npos)
        << err;
    close(holder);
}
