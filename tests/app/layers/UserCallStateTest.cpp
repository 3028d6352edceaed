// The call phase's relay rules and transitions, and the media address block written and read
// at its byte offsets: plain functions, no window, no server.

#include "app/layers/CallMediaBlock.h"
#include "app/layers/UserCallState.h"

#include <cstring>
#include <string>
#include <vector>

#include "cms/CCMSUserCallMgr.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kPeer = 7002, kMember = 7003, kAnnounced = 7004, kStranger = 7005;

enum Phase { kIdle, kCalling, kRinging, kInCall };
enum Who { kFromPeer, kFromMember, kFromAnnounced, kFromStranger };

tag_USER_CALL_STATE StateOf(Phase p) {
    switch (p) {
    case kCalling:
        return CallStarted(kPeer, CMS_CALL_VIDEO);
    case kRinging:
        return CallRinging(kPeer, CMS_CALL_VIDEO);
    case kInCall:
        return CallAnnounced(CallJoined(CallStarted(kPeer, CMS_CALL_VIDEO)), kAnnounced);
    default:
        return tag_USER_CALL_STATE{};
    }
}

// In a running call the peer and the member have their in-call bytes set; the announced
// user has not sent his block yet, so his is clear.
tag_CALL_SENDER SenderOf(Who w, Phase p) {
    const DWORD ids[] = {kPeer, kMember, kAnnounced, kStranger};
    tag_CALL_SENDER s;
    s.id = ids[w];
    s.online = true;
    s.inCall = p == kInCall && (w == kFromPeer || w == kFromMember);
    return s;
}

struct Acts {
    Phase phase;
    Who who;
};

// For each relay that is not a request: the (state, sender) pairs that are acted on. Every
// other pair of the 4 x 4 is dropped.
struct RelayRule {
    const char* name;
    DWORD relay;
    std::vector<Acts> acts;
};

TEST(UserCallRules, EachRelayActsOnlyForItsStatesAndSenders) {
    const RelayRule rules[] = {
        {"accept", CMS_RELAY_CALL_ACCEPT, {{kCalling, kFromPeer}}},
        {"reject", CMS_RELAY_CALL_REJECT, {{kCalling, kFromPeer}}},
        {"busy", CMS_RELAY_CALL_BUSY, {{kCalling, kFromPeer}}},
        {"connect", CMS_RELAY_CALL_CONNECT, {{kInCall, kFromPeer}, {kInCall, kFromMember}, {kInCall, kFromAnnounced}}},
        {"members", CMS_RELAY_CALL_MEMBERS, {{kInCall, kFromPeer}, {kInCall, kFromMember}}},
        {"share", CMS_RELAY_CHANNELS_SHARE, {{kInCall, kFromPeer}, {kInCall, kFromMember}}},
        {"unshare", CMS_RELAY_CHANNELS_UNSHARE, {{kInCall, kFromPeer}, {kInCall, kFromMember}}},
        {"hangup",
         CMS_RELAY_CALL_HANGUP,
         {{kCalling, kFromPeer}, {kRinging, kFromPeer}, {kInCall, kFromPeer}, {kInCall, kFromMember}}},
    };
    const char* phases[] = {"idle", "calling", "ringing", "in call"};
    const char* senders[] = {"peer", "member", "announced", "stranger"};
    for (const RelayRule& r : rules) {
        for (int p = kIdle; p <= kInCall; ++p) {
            for (int w = kFromPeer; w <= kFromStranger; ++w) {
                SCOPED_TRACE(std::string(r.name) + " from " + senders[w] + " while " + phases[p]);
                bool expected = false;
                for (const Acts& a : r.acts) {
                    expected = expected || (a.phase == p && a.who == w);
                }
                const CALL_VERDICT v = JudgeCallRelay(StateOf(static_cast<Phase>(p)), false, r.relay, CMS_CALL_VIDEO,
                                                      SenderOf(static_cast<Who>(w), static_cast<Phase>(p)));
                EXPECT_EQ(v, expected ? CALL_VERDICT_ACT : CALL_VERDICT_IGNORE);
                // In a meeting no call relay is acted on.
                EXPECT_EQ(JudgeCallRelay(StateOf(static_cast<Phase>(p)), true, r.relay, CMS_CALL_VIDEO,
                                         SenderOf(static_cast<Who>(w), static_cast<Phase>(p))),
                          CALL_VERDICT_IGNORE);
            }
        }
    }
}

TEST(UserCallRules, RequestsRingOnlyWhileIdleAndAnswerTheRest) {
    struct Case {
        const char* name;
        Phase phase;
        bool inMeeting;
        DWORD from;
        int type;
        CALL_VERDICT verdict;
    };
    const Case cases[] = {
        {"idle video rings", kIdle, false, kStranger, CMS_CALL_VIDEO, CALL_VERDICT_ACT},
        {"idle audio rings", kIdle, false, kStranger, CMS_CALL_AUDIO, CALL_VERDICT_ACT},
        {"third type rejected", kIdle, false, kStranger, CMS_CALL_THIRD, CALL_VERDICT_REJECT},
        {"unknown type rejected", kIdle, false, kStranger, 9, CALL_VERDICT_REJECT},
        {"third type rejected even when busy", kInCall, false, kStranger, CMS_CALL_THIRD, CALL_VERDICT_REJECT},
        {"in a meeting busy", kIdle, true, kStranger, CMS_CALL_VIDEO, CALL_VERDICT_BUSY},
        {"calling busy", kCalling, false, kStranger, CMS_CALL_VIDEO, CALL_VERDICT_BUSY},
        {"in call busy", kInCall, false, kStranger, CMS_CALL_VIDEO, CALL_VERDICT_BUSY},
        {"another caller while ringing busy", kRinging, false, kStranger, CMS_CALL_VIDEO, CALL_VERDICT_BUSY},
        {"the ringing caller again ignored", kRinging, false, kPeer, CMS_CALL_VIDEO, CALL_VERDICT_IGNORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tag_CALL_SENDER from;
        from.id = c.from;
        from.online = true;
        EXPECT_EQ(JudgeCallRelay(StateOf(c.phase), c.inMeeting, CMS_RELAY_CALL_REQUEST, c.type, from), c.verdict);
    }
}

TEST(UserCallRules, OneselfAndOfflineUsersAreNeverHeard) {
    tag_CALL_SENDER self;
    self.id = 7001;
    self.self = true;
    self.online = true;
    tag_CALL_SENDER offline;
    offline.id = kPeer;  // even the call peer, once he is gone
    const DWORD relays[] = {CMS_RELAY_CALL_REQUEST, CMS_RELAY_CALL_ACCEPT, CMS_RELAY_CALL_HANGUP, CMS_RELAY_CALL_CONNECT};
    for (DWORD relay : relays) {
        for (Phase p : {kIdle, kCalling, kRinging, kInCall}) {
            SCOPED_TRACE(relay * 10 + p);
            EXPECT_EQ(JudgeCallRelay(StateOf(p), false, relay, CMS_CALL_VIDEO, self), CALL_VERDICT_IGNORE);
            EXPECT_EQ(JudgeCallRelay(StateOf(p), false, relay, CMS_CALL_VIDEO, offline), CALL_VERDICT_IGNORE);
        }
    }
}

TEST(UserCallRules, CallGoesOnWhileMembersRemainAndAMemberTakesTheLeavingPeersPlace) {
    const tag_USER_CALL_STATE running = CallJoined(CallStarted(kPeer, CMS_CALL_VIDEO));
    // A member other than the peer left; the peer stays.
    tag_USER_CALL_STATE s = CallMemberLeft(running, {kPeer});
    EXPECT_EQ(s.phase, CALL_PHASE_IN_CALL);
    EXPECT_EQ(s.peer, kPeer);
    // The peer left with a member remaining: the member becomes the peer, the call runs on.
    s = CallMemberLeft(running, {kMember});
    EXPECT_EQ(s.phase, CALL_PHASE_IN_CALL);
    EXPECT_EQ(s.peer, kMember);
    EXPECT_EQ(CallBusyState(s), 1);
    // The last one left: idle, nothing recorded.
    s = CallMemberLeft(s, {});
    EXPECT_EQ(s.phase, CALL_PHASE_IDLE);
    EXPECT_EQ(s.peer, 0u);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(CallBusyState(s), 0);
}

TEST(UserCallRules, RingingIsNotBusyAndJoiningNeedsAPeer) {
    EXPECT_EQ(CallBusyState(CallRinging(kPeer, CMS_CALL_AUDIO)), 0);
    EXPECT_EQ(CallBusyState(CallStarted(kPeer, CMS_CALL_AUDIO)), 1);
    EXPECT_EQ(CallJoined(tag_USER_CALL_STATE{}).phase, CALL_PHASE_IDLE);
    const tag_USER_CALL_STATE twice = CallAnnounced(CallAnnounced(StateOf(kInCall), kMember), kMember);
    EXPECT_EQ(twice.announced, (std::vector<DWORD>{kAnnounced, kMember}));
}

// ---- the media address block ------------------------------------------------------------

uint32_t At32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

TEST(CallMediaBlock, WritesEveryFieldAtItsOffset) {
    tag_VTDU_INFO one{}, two{};
    one.ID = 0x11223344;
    strcpy(one.Address[0], "10.0.0.1");
    strcpy(one.Address[3], "relay-d");
    one.Reserved1[0] = 0xA1;
    one.Port = 0x2A3B;
    one.Reserved2[15] = 0xB2;
    two.ID = 0x55;
    two.Port = 9000;
    BYTE out[348];
    memset(out, 0xEE, sizeof(out));
    WriteCallMediaBlock(0xCAFE0010, one, two, out);
    EXPECT_EQ(At32(out + 0), 0xCAFE0010u);
    EXPECT_EQ(At32(out + 4), 0x11223344u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 8)), "10.0.0.1");
    EXPECT_EQ(out[37], 0);  // the slot is zero-filled after its text
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 8 + 90)), "relay-d");
    EXPECT_EQ(out[128], 0xA1);   // first reserved byte
    EXPECT_EQ(out[158], 0x3B);   // port, low byte first
    EXPECT_EQ(out[159], 0x2A);
    EXPECT_EQ(out[175], 0xB2);   // last byte of the first relay block
    EXPECT_EQ(At32(out + 176), 0x55u);
    EXPECT_EQ(out[176 + 154], 9000 & 0xFF);
    EXPECT_EQ(out[176 + 155], 9000 >> 8);
}

// A hand-written block: key 0x0A0B0C0D, relay 1 id 7 at "127.0.0.1" port 5000, relay 2 id 9
// whose first text fills its whole 30-byte slot.
std::vector<BYTE> Fixture(size_t len) {
    std::vector<BYTE> b(348, 0);
    b[0] = 0x0D, b[1] = 0x0C, b[2] = 0x0B, b[3] = 0x0A;
    b[4] = 7;
    memcpy(&b[8], "127.0.0.1", 9);
    b[158] = 5000 & 0xFF, b[159] = 5000 >> 8;
    b[176] = 9;
    memset(&b[180], 'x', 30);
    b.resize(len);
    return b;
}

TEST(CallMediaBlock, ReadsTheWholeBlockAndTheShortOneOnlyWhenAsked) {
    struct Case {
        const char* name;
        size_t len;
        bool takeShort;
        bool ok;
    };
    const Case cases[] = {
        {"whole", 348, false, true},          {"whole, short allowed", 348, true, true},
        {"one byte short", 347, true, false}, {"one byte long", 349, true, false},
        {"short refused", 176, false, false}, {"short taken", 176, true, true},
        {"short minus one", 175, true, false}, {"empty", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> b = Fixture(c.len);
        tag_MEDIA_ADDRESS_INFO info;
        memset(&info, 0x5A, sizeof(info));
        ASSERT_EQ(ReadCallMediaBlock(b.data(), b.size(), c.takeShort, &info), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(info.StreamID, 0x0A0B0C0Du);
        EXPECT_EQ(info.VTDU[0].ID, 7u);
        EXPECT_STREQ(info.VTDU[0].Address[0], "127.0.0.1");
        EXPECT_EQ(info.VTDU[0].Port, 5000);
        if (c.len == 348) {
            EXPECT_EQ(info.VTDU[1].ID, 9u);
            EXPECT_EQ(strlen(info.VTDU[1].Address[0]), 29u);  // a full slot keeps a terminator
        } else {
            EXPECT_EQ(info.VTDU[1].ID, 0u);  // the short form has no second block
            EXPECT_EQ(info.VTDU[1].Address[0][0], 0);
        }
    }
    EXPECT_FALSE(ReadCallMediaBlock(nullptr, 348, true, nullptr));
}

}  // namespace
