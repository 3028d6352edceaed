// The program nuvro-relay, spawned with a temporary installation folder: its listening line,
// a publisher served to eight subscribers, a clean stop on SIGTERM with links, a handshake
// and a centre-server login in progress, and its command line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/relay/server/RelayProgramRunner.h"
#include "peers/FakeCcsServer.h"
#include "peers/PeerProcess.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

using namespace relayservertest;


// Runs the relay as a separate process on a temporary folder and judges it from outside, by its
// sockets, output and exit status. The first test builds up its state in order: the listening
// line, a publisher, subscribers, media, then a half-sent handshake and a pending login, so that
// SIGTERM meets them together. The second spawns the program once for each row of a command-line
// table.
TEST(RelayProgramTest, ServesEightSubscribersAndStopsOnSigtermWithEverythingInProgress) {
    FakeCcsServer ccs;
    ccs.SetResults({FakeCcsServer::kSilent});  // the login stays pending
    ASSERT_TRUE(ccs.Start());
    const std::string home = MakeInstallFolder("program");
    const uint16_t port = FreeTcpPort();
    WriteInstallation(home,
                      "9905 127.0.0.1 " + std::to_string(ccs.GetPort()) +
                          " relay_account s3cretpw " + std::to_string(port) + "\n",
                      1);
    RelayProgram relay;
    ASSERT_TRUE(relay.Spawn({"--home", home}, home + "/stderr.txt"));
    // Read before the first connection, because the port accepts nobody until the relay listens;
    // the line also shows that the port was taken from the identity file.
    ASSERT_EQ(relay.ReadLine(10000), "nuvro-relay: listening on port " + std::to_string(port));

    RelayPeerClient publisher;
    ASSERT_TRUE(Publish(publisher, port, 77));
    constexpr int kSubscribers = 8;
    std::vector<std::unique_ptr<RelayPeerClient>> subscribers;
    for (int i = 0; i < kSubscribers; ++i) {
        subscribers.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_EQ(Subscribe(*subscribers.back(), port, RequestFor(77, 500 + i)), 0) << i;
    }
    // The relay asks its publisher for everything once subscribers are there.
    std::vector<uint8_t> mode;
    ASSERT_TRUE(WaitForCommand(publisher, 15, &mode, 5000));
    EXPECT_EQ(mode, std::vector<uint8_t>{1});
    constexpr uint16_t kPackets = 30;
    // Media starts only after the mode request, when the eight subscribers are already in place,
    // so each of them can be held to the full run from sequence 0.
    for (uint16_t seq = 0; seq < kPackets; ++seq) {
        ASSERT_TRUE(publisher.Send(VideoPacket(seq)));
    }
    for (int i = 0; i < kSubscribers; ++i) {
        std::vector<std::vector<uint8_t>> payloads;
        const auto got = ReadMedia(*subscribers[i], kPackets, 10000, &payloads);
        ASSERT_EQ(got.size(), kPackets) << "subscriber " << i;
        for (uint16_t seq = 0; seq < kPackets; ++seq) {
            EXPECT_EQ(got[seq].seq, seq);
            EXPECT_EQ(got[seq].type, 101);
            // 25 << 3 is 200, and with 6 it makes 206; the lowest bit is added on every tenth
            // packet, so sequences 0, 10 and 20 carry 207.
            EXPECT_EQ(got[seq].flags, static_cast<uint8_t>(25 << 3 | 6 | (seq % 10 == 0)));
            EXPECT_EQ(got[seq].timestamp, 1000u + 40u * seq);
            EXPECT_EQ(payloads[seq], std::vector<uint8_t>(200, static_cast<uint8_t>(seq)));
        }
    }

    // A handshake half sent, and the centre server holding the login without an answer.
    RelayPeerClient halfway;
    ASSERT_TRUE(halfway.Connect(port));
    ASSERT_TRUE(halfway.SendThenStall(relaywire::PublishHandshake(78), 6));
    // The signal must not go out before the login has reached the silent server, or the stop would
    // be tested without a login in progress.
    ASSERT_TRUE(ccs.WaitForLogin(0, 10000));
    EXPECT_EQ(ccs.GetLogin(0), FakeCcsServer::ExpectedLogin(9905, "relay_account", "s3cretpw"));

    relay.Signal(SIGTERM);
    int64_t took = 0;
    // Waiting 10 s beyond the limit lets a late stop still report its status, so that the duration
    // check below is what fails.
    EXPECT_EQ(relay.WaitExit(kStopLimitMs + 10000, &took), 0);
    EXPECT_LT(took, kStopLimitMs);
    EXPECT_TRUE(publisher.WaitClosed(2000));
    EXPECT_TRUE(subscribers[0]->WaitClosed(2000));
    EXPECT_TRUE(halfway.WaitClosed(2000));

    const std::string err = ReadAll(home + "/stderr.txt");
    // The password stands in the identity file and was sent in the login, but must not appear in
    // what the program logs.
    EXPECT_EQ(err.find("s3cretpw"), std::string::npos) << err;
    ccs.Stop();
}

TEST(RelayProgramTest, CommandLine) {
    const std::string home = MakeInstallFolder("cmdline");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inStdout;  // null: stdout empty
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: nuvro-relay [--home DIR]"},
        {{"--bogus"}, 2, nullptr},
        {{"--home"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        RelayProgram relay;
        ASSERT_TRUE(relay.Spawn(c.args, home + "/stderr.txt"));
        std::string out;
        // Stdout is drained before the exit is awaited; the first empty result ends the loop, so
        // text after a blank line would not be compared.
        for (std::string line; !(line = relay.ReadLine(2000)).empty();) {
            out += line + "\n";
        }
        EXPECT_EQ(relay.WaitExit(10000), c.status) << c.args[0];
        if (c.inStdout != nullptr) {
            EXPECT_NE(out.find(c.inStdout), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "") << c.args[0];
        }
    }
}
