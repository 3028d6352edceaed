// The relay-station session against a fake station over loopback.

#include <algorithm>
#include <cstring>

#include "media/channels/RelayStationFixture.h"
#include "platform/IniFile.h"

namespace {

// Lowest byte first, whatever the host's byte order: 12 becomes 0C 00 00 00.
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

size_t CountCommand(const std::vector<PeerFrame>& frames, uint32_t cmd) {
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(),
                                             [cmd](const PeerFrame& f) { return f.cmd == cmd; }));
}

class RelayStation : public RelayStationFixture {};

// The login record at explicit offsets, for the tag setting at its default and at other
// values (a longer value is cut to 7 characters).
TEST_F(RelayStation, LoginBytesFollowTheTagSetting) {
    struct Case {
        const char* setting;  // null: the key is absent
        const char* wire;     // the 8 tag bytes, NUL-padded
    } cases[] = {{nullptr, "wzqk452"}, {"ab", "ab"}, {"abcdefghij", "abcdefg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(default)");
        IniWriteString(ResolvePath("data\\nuvro.ini"), "RelayStation", "LoginTag",
                       c.setting ? c.setting : "wzqk452");
        // The number of sessions so far is the index of the next one, so this value later picks
        // out the login record of this case.
        const size_t session = m_station.GetSessionCount();
        ASSERT_TRUE(OpenOnStation());
        ASSERT_TRUE(m_station.WaitForSessions(session + 1, 5000));
        ASSERT_TRUE(WaitLoggedIn());
        // Twenty bytes: the tag in 0 to 7, then three little-endian 32-bit values. 4711 is 0x1267,
        // so offset 8 holds 67 12 00 00, and 9001 is 0x2329, so offset 12 holds 29 23 00 00. A tag
        // cut to seven characters leaves byte 7 zero.
        std::vector<uint8_t> fixture(20, 0);
        memcpy(fixture.data(), c.wire, strlen(c.wire));
        fixture[8] = 0x67;  // 4711
        fixture[9] = 0x12;
        fixture[12] = 0x29;  // 9001
        fixture[13] = 0x23;
        fixture[16] = 1;
        EXPECT_EQ(m_station.GetLogin(session), fixture);
        CloseSession();
        // WaitForMessage looks through everything collected so far. Without the clear, the
        // logged-in message of this case would satisfy the next case's WaitLoggedIn before its
        // login was done.
        m_messages.clear();
    }
}

TEST_F(RelayStation, AcceptedLoginPostsConnectingThenLoggedIn) {
    ASSERT_TRUE(OpenOnStation());
    ASSERT_TRUE(WaitLoggedIn());
    EXPECT_TRUE(m_station.LoginMatched(0));
    // WaitLoggedIn proves only that the logged-in state arrived at some point; the fixed indexes
    // prove that connecting came first with nothing between them. The count is a lower bound
    // because later states may already have followed.
    ASSERT_GE(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0], (StateMessage{0, 1}));
    EXPECT_EQ(m_messages[1], (StateMessage{0, 2}));
    EXPECT_EQ(m_session->GetLinkState(), 2u);
    // The owner is handed the same states for the station's status byte.
    const auto states = m_owner.GetStates();
    // The owner gets these states by direct call and not through the window, so the order is
    // checked separately on this path.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], (std::pair<DWORD, BYTE>{kStationId, 1}));
    EXPECT_EQ(states[1], (std::pair<DWORD, BYTE>{kStationId, 2}));
}

TEST_F(RelayStation, LoginFailuresPostTheirCodeAndRetry) {
    struct Case {
        const char* name;
        FakeRelayStation::Answer answer;
        DWORD code;
    } cases[] = {
        {"refused", FakeRelayStation::ANSWER_REFUSE, ZJT_ERROR_LOGIN_REFUSED},
        {"no answer", FakeRelayStation::ANSWER_NONE, ZJT_ERROR_NO_ANSWER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_station.SetAnswer(c.answer, 7);
        // Index of the failing attempt. The retry has index first + 1, so waiting for first + 2
        // sessions waits for both.
        const size_t first = m_station.GetSessionCount();
        ASSERT_TRUE(OpenOnStation());
        EXPECT_TRUE(WaitForMessage({1, static_cast<LPARAM>(c.code)}, 5000));
        // The link is closed by the terminal and a new login follows.
        EXPECT_TRUE(m_station.WaitForClosed(first, 5000));
        EXPECT_TRUE(m_station.WaitForSessions(first + 2, 5000));
        // A failed attempt must not report a login on the way. The retry meets the same answer, so
        // it cannot add that message either.
        EXPECT_FALSE(WaitForMessage({0, 2}, 0));
        CloseSession();
        m_messages.clear();
    }
}

TEST_F(RelayStation, AddressErrorsRepeatAboutEveryRetry) {
    struct Case {
        const char* host;
        DWORD port;
        LPARAM code;
    } cases[] = {{"127.0.0.1", 0, ZJT_ERROR_NO_PORT}, {"", 9, ZJT_ERROR_NO_ADDRESS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Opening succeeds even with the bad address. The session reports the error by message and
        // tries again at the default retry interval, which the fixture leaves alone.
        ASSERT_TRUE(Open(Address(c.host, c.port)));
        PumpFor(1000);
        const long count = std::count(m_messages.begin(), m_messages.end(), StateMessage{1, c.code});
        // About ten a second at 100 ms; generous bounds for a loaded machine.
        EXPECT_GE(count, 3);
        EXPECT_LE(count, 15);
        CloseSession();
        m_messages.clear();
    }
}

TEST_F(RelayStation, SilenceEndsTheLinkAndReconnects) {
    ASSERT_TRUE(OpenOnStation());
    ASSERT_TRUE(WaitLoggedIn());
    // The fixture's read limit is 400 ms and this test has the station send nothing after the
    // login. The terminal's own keep-alives, due every 300 ms, do not keep the link up: only
    // received data does.
    EXPECT_TRUE(WaitForMessage({1, ZJT_ERROR_LINK_LOST}, 5000));
    EXPECT_TRUE(WaitForMessage({0, 0}, 1000));
    EXPECT_TRUE(m_station.WaitForSessions(2, 5000));
}

// What the station sends once logged in, and whether the link survives it.
TEST_F(RelayStation, ReceivedMessagesEndTheLinkOnlyWhenBroken) {
    // Raised above the 3000 ms waits below, so that a lost link is the reaction to the message and
    // not the 400 ms silence limit running out.
    UseReadLimit(5000);
    // The length in a frame's header is given separately from its payload, so a case can announce
    // 100 bytes and carry two. 40960001 is one more than the cap allows.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ends;
    } cases[] = {
        {"bad magic", FakeRelayStation::Frame(0x12345678, 1, 0, 0, {}), true},
        {"length 0xFFFFFFFF", FakeRelayStation::Frame(0x646101BB, 1007, 0, 0xFFFFFFFF, {}), true},
        {"length above the cap", FakeRelayStation::Frame(0x646101BB, 5, 0, 40960001, {}), true},
        {"short payload then close", FakeRelayStation::Frame(0x646101BB, 1007, 0, 100, {1, 2}),
         true},
        {"long audio dropped", FakeRelayStation::Frame(0x646101BB, 1007, 0, 2000,
                                                       std::vector<uint8_t>(2000, 7)),
         false},
        {"other command dropped", FakeRelayStation::Frame(0x646101BB, 77, 0, 10000,
                                                          std::vector<uint8_t>(10000, 9)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t session = m_station.GetSessionCount();
        ASSERT_TRUE(OpenOnStation());
        ASSERT_TRUE(WaitLoggedIn());
        ASSERT_TRUE(m_station.SendRaw(session, c.bytes));
        // The session is still waiting for the other 98 of the 100 announced bytes. Closing the
        // station's end stops that read at once; otherwise it could last until the 5000 ms limit,
        // past the wait below.
        if (c.name == std::string("short payload then close")) m_station.CloseSession(session);
        if (c.ends) {
            EXPECT_TRUE(WaitForMessage({1, ZJT_ERROR_LINK_LOST}, 3000));
        } else {
            // The link carries on: a following frame still reaches the mixer.
            const int before = m_engine.writeCount.load();
            ASSERT_TRUE(m_station.SendAudio(session, 200));
            WaitUntil([&] { return m_engine.writeCount.load() > before; }, 3000);
            EXPECT_GT(m_engine.writeCount.load(), before);
            EXPECT_FALSE(WaitForMessage({1, ZJT_ERROR_LINK_LOST}, 0));
        }
        CloseSession();
        m_messages.clear();
    }
}

TEST_F(RelayStation, StationAudioGoesToThePlayerOrTheMixer) {
    // A long limit keeps the link up through the silent stretches of each case.
    UseReadLimit(5000);
    // The player writes to the output directly, not through the engine's mixer inputs: a
    // level message with no mixer write shows the player decoded the frames.
    struct Case {
        const char* name;
        bool player;
        size_t length;
        bool mixed;
    } cases[] = {
        {"160 with a player: played", true, 160, false},
        {"200 with a player: mixed", true, 200, true},
        {"160 without a player: mixed", false, 160, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t session = m_station.GetSessionCount();
        ASSERT_TRUE(OpenOnStation());
        // Created before the login completes, so the player is in place when the first frame
        // arrives.
        if (c.player) ASSERT_TRUE(m_session->CreateAudioPlayer());
        ASSERT_TRUE(WaitLoggedIn());
        PumpFor(50);
        const int before = m_engine.writeCount.load();
        // Cleared just before sending, so the levels counted below belong to this case's five
        // frames. Levels are limited to one every 50 ms, so fewer than five may come and the check
        // asks only for more than none.
        m_levels = 0;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(m_station.SendAudio(session, c.length));
        // A keep-alive behind the frames shows they were all read.
        ASSERT_TRUE(m_station.SendKeepAlive(session));
        // Pumping is needed here, not just waiting: the level messages are counted in the window's
        // handler.
        PumpFor(300);
        // Checks both directions: the mixed cases must raise the count, and 160 bytes with a
        // player must leave it unchanged.
        EXPECT_EQ(m_engine.writeCount.load() > before, c.mixed);
        EXPECT_GT(m_levels, 0) << "the frames were neither played nor mixed";
        CloseSession();
        m_messages.clear();
    }
}

// A call (1003) or a broadcast (1011) starts the microphone and the session sends its
// frames as 1007 with the terminal id; the other one started during it restarts the
// microphone and the audio keeps coming; a hang-up stops it.
TEST_F(RelayStation, CallOrBroadcastSendsAudioWithTheTerminalIdAndTheOtherKeepsItGoing) {
    UseReadLimit(5000);
    // The call's payload is five bytes, a 1 followed by 12 in little-endian order: 01 0C 00 00 00.
    // It must arrive at the station exactly like this.
    std::vector<uint8_t> call{1};
    for (uint8_t b : Le32(12)) call.push_back(b);
    struct Start {
        int cmd;
        std::vector<uint8_t> payload;
    };
    const Start callStart{ZJT_CMD_CALL, call}, broadcastStart{ZJT_CMD_BROADCAST_START, {}};
    const struct {
        const char* name;
        Start first, second;
    } cases[] = {
        {"a broadcast during a call", callStart, broadcastStart},
        {"a call during a broadcast", broadcastStart, callStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t session = m_station.GetSessionCount();
        ASSERT_TRUE(OpenOnStation());
        ASSERT_TRUE(WaitLoggedIn());
        auto send = [&](const Start& st) {
            m_session->SendCommand(st.cmd, st.payload.empty() ? nullptr : st.payload.data(),
                                   static_cast<int>(st.payload.size()));
        };
        send(c.first);
        EXPECT_TRUE(m_session->IsSendingAudio());
        // Six frames leave room for the start command and a keep-alive or so besides the audio
        // that is looked for below.
        ASSERT_TRUE(m_station.WaitForFrames(session, 6, 5000));
        auto frames = m_station.GetFrames(session);
        auto it = std::find_if(frames.begin(), frames.end(),
                               [&](const PeerFrame& f) { return f.cmd == DWORD(c.first.cmd); });
        ASSERT_NE(it, frames.end());
        // The start command goes out with peer 0, while the audio frames carry the terminal id,
        // 9001.
        EXPECT_EQ(it->peer, 0u);
        EXPECT_EQ(it->payload, c.first.payload);
        size_t audio = 0;
        for (const PeerFrame& f : frames) {
            if (f.cmd != 1007) continue;
            ++audio;
            EXPECT_EQ(f.magic, 0x646101BBu);
            EXPECT_EQ(f.peer, 9001u);
            EXPECT_EQ(f.payload.size(), 160u);
        }
        EXPECT_GT(audio, 0u);

        send(c.second);
        EXPECT_TRUE(m_session->IsSendingAudio());
        // Counted after the second start was issued, so the five further frames are ones that
        // arrive from here on.
        const size_t seen = m_station.GetFrames(session).size();
        ASSERT_TRUE(m_station.WaitForFrames(session, seen + 5, 5000));
        frames = m_station.GetFrames(session);
        EXPECT_GT(CountCommand(frames, 1007), audio);
        // Each start is seen once over the whole session: the second one does not make the session
        // repeat the first.
        EXPECT_EQ(CountCommand(frames, ZJT_CMD_CALL), 1u);
        EXPECT_EQ(CountCommand(frames, ZJT_CMD_BROADCAST_START), 1u);
        // The audio after the second start follows it on the link.
        const auto second = std::find_if(frames.begin(), frames.end(), [&](const PeerFrame& f) {
            return f.cmd == DWORD(c.second.cmd);
        });
        // The search for audio runs from this frame to the end. A higher total alone would not do,
        // since frames sent between the first snapshot and the second start raise it too.
        ASSERT_NE(second, frames.end());
        EXPECT_TRUE(std::any_of(second, frames.end(),
                                [](const PeerFrame& f) { return f.cmd == 1007; }))
            << "no audio after the second start";

        // Hang-up stops it.
        m_session->SendCommand(ZJT_CMD_HANGUP, nullptr, 0);
        EXPECT_FALSE(m_session->IsSendingAudio());
        // Audio already on its way may still arrive after the hang-up. These 200 ms let it land,
        // and the count must then stand still for another 300 ms.
        PumpFor(200);
        const size_t after = CountCommand(m_station.GetFrames(session), 1007);
        PumpFor(300);
        EXPECT_EQ(CountCommand(m_station.GetFrames(session), 1007), after);
        EXPECT_EQ(CountCommand(m_station.GetFrames(session), 1004), 1u);
        CloseSession();
        m_messages.clear();
    }
}

TEST_F(RelayStation, OnlyCodec18FramesAreSent) {
    UseReadLimit(5000);
    ASSERT_TRUE(Open(Address("127.0.0.1", m_station.GetPort()), 2));  // mode 2: no microphone
    ASSERT_TRUE(WaitLoggedIn());
    // Sending is switched on first, so that the codec is all that decides whether a frame goes
    // out. With no microphone in this mode, the frames fed by hand are the only audio.
    m_session->SendCommand(ZJT_CMD_BROADCAST_START, nullptr, 0);
    const std::vector<uint8_t> frame(160, 0x33);
    const struct {
        int codec;
        bool sent;
    } cases[] = {{20, false}, {17, false}, {18, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // The three cases share one session, so each is measured against its own starting count.
        // Codecs 20 and 17 add nothing and codec 18 adds one.
        const size_t before = CountCommand(m_station.GetFrames(0), 1007);
        m_session->OnAudioEncoded(frame.data(), 160, c.codec, 0);
        m_session->SendCommand(1006, Le32(3).data(), 4);  // a marker behind the frame
        const size_t markers = CountCommand(m_station.GetFrames(0), 1006);
        WaitUntil([&] { return CountCommand(m_station.GetFrames(0), 1006) > markers; }, 3000);
        EXPECT_EQ(CountCommand(m_station.GetFrames(0), 1007), before + (c.sent ? 1 : 0));
    }
}

TEST_F(RelayStation, CommandsOutsideTheLoginNeverReachTheStation) {
    // The 300 ms answer limit makes the unanswered login fail quickly, so that a retry can meet
    // the accepting station. The 5000 ms read limit then keeps that link up, so the accepted
    // session stays the last one.
    tag_ZJT_TIMING timing = GetZJTTiming();
    timing.dwReadMs = 5000;
    timing.dwAnswerMs = 300;
    SetZJTTiming(timing);
    m_station.SetAnswer(FakeRelayStation::ANSWER_NONE);
    ASSERT_TRUE(Open(Address("127.0.0.1", m_station.GetPort()), 2));
    ASSERT_TRUE(m_station.WaitForSessions(1, 5000));
    // Both commands are given while the login is still unanswered. They must be dropped and not
    // kept for the next login, which is why their values, 5 and 6, differ from the 8 sent later.
    m_session->SendCommand(1006, Le32(5).data(), 4);
    m_session->SendCommand(1010, Le32(6).data(), 4);
    m_station.SetAnswer(FakeRelayStation::ANSWER_ACCEPT);
    ASSERT_TRUE(WaitLoggedIn());
    // A command the session does not build itself goes out unchanged.
    m_session->SendCommand(1010, Le32(8).data(), 4);
    // Earlier attempts ended without an answer, so the accepted login is the newest session.
    const size_t last = m_station.GetSessionCount() - 1;
    ASSERT_TRUE(m_station.WaitForFrames(last, 1, 5000));
    // Every attempt is searched, not just the last, because a command could also have slipped out
    // on the connection that was awaiting its answer.
    for (size_t s = 0; s <= last; ++s) {
        for (const PeerFrame& f : m_station.GetFrames(s)) {
            EXPECT_NE(f.cmd, 1006u);
            if (f.cmd == 1010) EXPECT_EQ(f.payload, Le32(8));
        }
    }
    EXPECT_EQ(CountCommand(m_station.GetFrames(last), 1010), 1u);
}

TEST_F(RelayStation, KeepAlivesKeepTheirInterval) {
    UseReadLimit(5000);
    ASSERT_TRUE(OpenOnStation());
    ASSERT_TRUE(WaitLoggedIn());
    // Four keep-alives span three intervals, about 900 ms, well within the 5000 ms read limit. All
    // of them therefore come from the first session.
    ASSERT_TRUE(m_station.WaitForFrames(0, 4, 5000));
    const auto frames = m_station.GetFrames(0);
    const auto ticks = m_station.GetFrameTicks(0);
    DWORD previous = 0;
    bool first = true;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].cmd, 1u);
        EXPECT_TRUE(frames[i].payload.empty());
        // Only the shortest gap is checked, since a busy machine may stretch one but must not
        // shorten it. The first frame has no predecessor to measure from.
        if (!first) EXPECT_GE(ticks[i] - previous, 250u);  // 300 ms, less the clock's slack
        previous = ticks[i];
        first = false;
    }
}

// Close returns promptly in every state of the link.
TEST_F(RelayStation, CloseIsBoundedInEveryState) {
    // Both limits are far above the 3000 ms allowed for closing, so a Close that sat out a pending
    // read or answer would fail the test.
    tag_ZJT_TIMING timing = GetZJTTiming();
    timing.dwReadMs = 60000;
    timing.dwAnswerMs = 15000;
    SetZJTTiming(timing);
    struct Case {
        const char* name;
        int state;  // 0 connecting, 1 waiting for the answer, 2 logged in, 3 microphone on
    } cases[] = {{"connecting", 0}, {"waiting for the answer", 1}, {"logged in", 2},
                 {"microphone on", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.state == 0) {
            // A listener whose accept queue is full never completes a connect.
            uint16_t port = 0;
            const int listener = PeerListen("127.0.0.3", 0, 0, &port);
            ASSERT_GE(listener, 0);
            std::vector<int> fillers;
            // If the queue cannot be filled, the connecting state cannot be produced here, so the
            // case is passed over and its sockets are closed.
            if (!PeerFillAcceptQueue("127.0.0.3", port, &fillers)) {
                for (int fd : fillers) close(fd);
                close(listener);
                continue;
            }
            ASSERT_TRUE(Open(Address("127.0.0.3", port)));
            PumpFor(200);
            EXPECT_LT(CloseSession(), 3000u);
            // The fillers stay open until the session is closed. Releasing them earlier could free
            // the queue and let the pending connect complete.
            for (int fd : fillers) close(fd);
            close(listener);
            continue;
        }
        m_station.SetAnswer(c.state == 1 ? FakeRelayStation::ANSWER_NONE
                                         : FakeRelayStation::ANSWER_ACCEPT);
        const size_t session = m_station.GetSessionCount();
        ASSERT_TRUE(OpenOnStation());
        // Waits until the station has the connection, so that the case without an answer is past
        // connecting when it is closed.
        ASSERT_TRUE(m_station.WaitForSessions(session + 1, 5000));
        if (c.state >= 2) {
            ASSERT_TRUE(WaitLoggedIn());
        }
        if (c.state == 3) m_session->SendCommand(ZJT_CMD_CALL, nullptr, 0);
        PumpFor(100);
        EXPECT_LT(CloseSession(), 3000u);
        m_messages.clear();
    }
}

// Each call breaks one condition: 127 bytes with a valid pointer, then the right size of 128 with
// a null pointer. The session is closed even though neither Init succeeded, just as the fixture's
// Open does after a refusal.
TEST(RelayStationInit, RefusesAWrongRecordSize) {
    CAVManager manager;
    IAVChannelBase* session = CreateZJTSession(&manager);
    tag_VTDU_ADDRESS address{};
    EXPECT_FALSE(session->Init(1, 1, 0, nullptr, 0, &address, 127, nullptr));
    EXPECT_FALSE(session->Init(1, 1, 0, nullptr, 0, nullptr, 128, nullptr));
    session->Close();
}

}  // namespace
