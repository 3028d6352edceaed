// The user-call layer through the whole chain: the main window logged in at the fake
// management server, the other users scripted peers whose call relays the tests write byte by
// byte, and what the terminal answered read back from the server's record.

#include "app/layers/UserCallFixture.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cms/CCMSUserCallMgr.h"
#include "libs/uxora/Language.h"

namespace usercalltest {
namespace {

// Each test puts the terminal into a call state, lets a scripted user's relay or a local action
// meet it, and checks the relays sent, the phase, the pop-up, the camera cells and the sounds.
// OpenCalls comes first, and Sync must succeed between an action and the reading of its effects. A
// test that cares only about the reaction notes the size of the sent record beforehand and reads
// from there on. The single cases cover outgoing, incoming and three-party calls, while the value
// tables run one body over many rows, the largest crossing phases, senders and relays.
constexpr uint32_t kSharedChannel = 5001;  // shared into the call before each sender case
constexpr uint32_t kFreshChannel = 5002;   // what a share case shares

// Compares the whole relay, payload included. An empty data argument therefore demands a relay
// without payload and does not mean that the payload is unchecked.
bool SentMatches(const SentRelay& r, uint32_t peer, uint32_t relay, uint8_t type, const std::vector<uint8_t>& data) {
    return r.peer == peer && r.relay == relay && r.type == type && r.data == data;
}

// ---------------------------------------------------------------------------------------
// Outgoing calls.

TEST_F(UserCallTest, OutgoingInvitationRingsBackUntilAnswered) {
    OpenCalls();
    m_dlg->CallUser(kPeer, CMS_CALL_VIDEO);
    ASSERT_TRUE(Sync());
    const std::vector<SentRelay> sent = Sent();
    // Stops the test unless exactly one relay went out, since the next line indexes the first
    // element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(SentMatches(sent[0], kPeer, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO, {}));
    EXPECT_EQ(Dlg().sounds, std::vector<std::string>{"wav\\callwait.wav loop"});
    EXPECT_EQ(PopupKind(), POPUP_CALL_OUT);
    const CDialogMessage* popup = m_dlg->GetPopup();
    // The pop-up carries the call it belongs to: type first, then the other user, then two zero
    // words. An incoming call's pop-up repeats the type in the third word instead.
    EXPECT_EQ(std::vector<DWORD>(popup->m_dwContext, popup->m_dwContext + 4),
              (std::vector<DWORD>{CMS_CALL_VIDEO, kPeer, 0, 0}));
    EXPECT_EQ(popup->m_nCountdown, 3);  // the test's invitation countdown
    EXPECT_EQ(popup->m_nExtraWidth, 20);
    EXPECT_EQ(popup->m_strTitle, GetLanguageString("NUVRO", "call_invite_message_title"));
    EXPECT_EQ(m_dlg->GetBusyState(), 1);
    EXPECT_EQ(m_dlg->GetCallPeer(), kPeer);
}

// Five attempts must leave one relay. The first three (a user who is not online, ourselves, an
// unknown type 7) have to be turned down without leaving the idle state, or the valid audio call
// after them would be refused too. The last comes from a busy terminal. Checking that the one
// relay is the audio request shows which attempt got through.
TEST_F(UserCallTest, CallsOnlyOnlineOthersWhileIdle) {
    OpenCalls();
    m_dlg->CallUser(kOffline, CMS_CALL_VIDEO);
    m_dlg->CallUser(kOwn, CMS_CALL_VIDEO);
    m_dlg->CallUser(kPeer, 7);
    m_dlg->CallUser(kPeer, CMS_CALL_AUDIO);
    m_dlg->CallUser(kMember, CMS_CALL_VIDEO);  // a second call while the first is out
    ASSERT_TRUE(Sync());
    const std::vector<SentRelay> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(SentMatches(sent[0], kPeer, CMS_RELAY_CALL_REQUEST, CMS_CALL_AUDIO, {}));
}

// One reply to our video invitation and the state it must leave. A row whose reply is to be
// ignored expects the calling phase, no cell and no relay back.
struct AnswerRow {
    const char* name;
    uint32_t from;
    uint32_t relay;
    std::vector<uint8_t> data;
    int phase;         // after it
    bool peerCell;     // the callee's camera-0 cell is open
    bool connectBack;  // our 348-byte block went back as a connect
    const char* sound; // the last sound, "" when nothing new played
};
void PrintTo(const AnswerRow& r, std::ostream* os) { *os << r.name; }

class UserCallAnswerTest : public UserCallTest, public ::testing::WithParamInterface<AnswerRow> {};

TEST_P(UserCallAnswerTest, AnswerToOurVideoInvitation) {
    const AnswerRow& row = GetParam();
    OpenCalls();
    m_dlg->CallUser(kPeer, CMS_CALL_VIDEO);
    ASSERT_TRUE(Sync());
    // Taken after our own request has gone out, so the slice read later holds just what the reply
    // caused.
    const size_t before = Sent().size();
    Relay(row.from, row.relay, CMS_CALL_VIDEO, row.data);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Phase(), row.phase);
    EXPECT_EQ(CellOf(kPeer), row.peerCell);
    const std::vector<SentRelay> sent = Sent(before);
    // Looks for the connect anywhere in the slice instead of at a fixed position. It counts only
    // when addressed to the callee and carrying our whole block.
    bool connect = false;
    for (const SentRelay& r : sent) {
        connect = connect || SentMatches(r, kPeer, CMS_RELAY_CALL_CONNECT, CMS_CALL_VIDEO, OwnBlock());
    }
    EXPECT_EQ(connect, row.connectBack);
    // Without a connect nothing at all may go out: a busy or a reject is taken without a reply,
    // and an ignored relay is not answered either.
    if (!row.connectBack) {
        EXPECT_TRUE(sent.empty());
    }
    // Where the row names no new sound, the looping ringback must still be the latest entry, which
    // shows that the ignored reply did not stop it.
    EXPECT_EQ(Dlg().sounds.back(), std::string(*row.sound ? row.sound : "wav\\callwait.wav loop"));
    // The busy state does not tell calling from talking: it is 1 in both, so the phase has to be
    // checked separately.
    EXPECT_EQ(m_dlg->GetBusyState(), row.phase == CALL_PHASE_IDLE ? 0 : 1);
    if (row.phase == CALL_PHASE_IN_CALL) {
        EXPECT_TRUE(OwnCamera());
        EXPECT_EQ(PopupKind(), POPUP_INFORMATION);
    }
    if (row.phase == CALL_PHASE_IDLE) {
        EXPECT_EQ(m_dlg->GetCallPeer(), 0u);
        EXPECT_FALSE(OwnCamera());
    }
}

// The accept block counts at exactly 348 bytes: 347 and 349 are ignored alike, and so is the
// 176-byte form, although a member's connect may carry that one. A well-formed accept, busy or
// reject from anyone but the called user leaves the invitation standing.
INSTANTIATE_TEST_SUITE_P(
    Answers, UserCallAnswerTest,
    ::testing::Values(
        AnswerRow{"Accept348", kPeer, 2, PeerBlock(0x7020, 7100), CALL_PHASE_IN_CALL, true, true, "wav\\accept.wav"},
        AnswerRow{"Accept347Ignored", kPeer, 2, PeerBlock(0x7020, 7100, 347), CALL_PHASE_CALLING, false, false, ""},
        AnswerRow{"Accept349Ignored", kPeer, 2, PeerBlock(0x7020, 7100, 349), CALL_PHASE_CALLING, false, false, ""},
        AnswerRow{"AcceptShortIgnored", kPeer, 2, PeerBlock(0x7020, 7100, 176), CALL_PHASE_CALLING, false, false, ""},
        AnswerRow{"AcceptFromAnotherIgnored", kMember, 2, PeerBlock(0x7030, 7100), CALL_PHASE_CALLING, false, false,
                  ""},
        AnswerRow{"Busy", kPeer, 4, {}, CALL_PHASE_IDLE, false, false, "wav\\busy.wav"},
        AnswerRow{"BusyFromAnotherIgnored", kStranger, 4, {}, CALL_PHASE_CALLING, false, false, ""},
        AnswerRow{"Reject", kPeer, 3, {}, CALL_PHASE_IDLE, false, false, "wav\\reject.wav"},
        AnswerRow{"RejectFromAnotherIgnored", kStranger, 3, {}, CALL_PHASE_CALLING, false, false, ""}),
    [](const ::testing::TestParamInfo<AnswerRow>& info) { return std::string(info.param.name); });

TEST_F(UserCallTest, CancelledInvitationIsWithdrawnWithHangUp) {
    OpenCalls();
    m_dlg->CallUser(kPeer, CMS_CALL_VIDEO);
    ASSERT_TRUE(Sync());
    Answer(0);  // the countdown's end answers the same
    ASSERT_TRUE(Sync());
    const std::vector<SentRelay> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // The withdrawal names the called user in its payload. Ending a running call sends the same
    // relay with our own id instead, so the id is what tells the two apart. The first relay in the
    // record is the request itself.
    EXPECT_TRUE(SentMatches(sent[1], kPeer, CMS_RELAY_CALL_HANGUP, CMS_CALL_VIDEO, U32(kPeer)));
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
    EXPECT_EQ(m_dlg->GetCallPeer(), 0u);
    EXPECT_FALSE(OwnCamera());
    EXPECT_EQ(Dlg().sounds.back(), "");
}

// Until the call dialog exists its creation fails cleanly and a close finds nothing.
TEST_F(UserCallTest, CallDialogOpensOnceAndItsCloseNoticeDestroysIt) {
    OpenCalls();
    ASSERT_TRUE(m_dlg->ShowCallDialog(false));
    EXPECT_TRUE(m_dlg->ShowCallDialog(false)) << "a second show keeps the open pad";
    ASSERT_TRUE(m_dlg->IsCallDialogOpen());
    // The notice is posted, so the dialog is still there when the call returns and the test has to
    // pump messages until it is gone. CloseCallDialog further down works at once and is checked
    // without pumping.
    PostMessage(m_dlg->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, DLGCODE_CALL, 0);
    EXPECT_TRUE(PumpUntil([this] { return !m_dlg->IsCallDialogOpen(); }, kWaitMs));
    m_dlg->CloseCallDialog();  // without one: nothing
    EXPECT_TRUE(m_dlg->ShowCallDialog(true));
    m_dlg->CloseCallDialog();
    EXPECT_FALSE(m_dlg->IsCallDialogOpen());
}

// The call dialog's third type: every path that ends our invitation ends it for it too.
struct ThirdTypeRow {
    const char* name;
    // Runs once the invitation is out, and gets the fixture so that it can act as the called user
    // or answer our own pop-up.
    std::function<void(UserCallTest&)> end;
    const char* sound;
};
void PrintTo(const ThirdTypeRow& r, std::ostream* os) { *os << r.name; }

class UserCallThirdTypeTest : public UserCallTest, public ::testing::WithParamInterface<ThirdTypeRow> {};

TEST_P(UserCallThirdTypeTest, EndsLikeAudioAndVideo) {
    OpenCalls();
    m_dlg->CallUser(kPeer, CMS_CALL_THIRD);
    ASSERT_TRUE(Sync());
    // Shows that the third type was accepted for an outgoing call; without this the idle state
    // checked below would prove nothing. The same type in an incoming request is rejected.
    ASSERT_EQ(m_dlg->GetBusyState(), 1);
    GetParam().end(*this);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
    EXPECT_EQ(m_dlg->GetCallPeer(), 0u);
    EXPECT_EQ(Dlg().sounds.back(), GetParam().sound);
    // Only the calling pop-up has to be gone. Another kind may be open after a reject or a busy,
    // so the test does not ask for none.
    EXPECT_NE(PopupKind(), POPUP_CALL_OUT);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, UserCallThirdTypeTest,
    ::testing::Values(
        ThirdTypeRow{"Rejected",
                     [](UserCallTest& t) { t.Relay(kPeer, CMS_RELAY_CALL_REJECT, CMS_CALL_THIRD); },
                     "wav\\reject.wav"},
        ThirdTypeRow{"Busy",
                     [](UserCallTest& t) { t.Relay(kPeer, CMS_RELAY_CALL_BUSY, CMS_CALL_THIRD); },
                     "wav\\busy.wav"},
        ThirdTypeRow{"Cancelled", [](UserCallTest& t) { t.Answer(0); }, ""}),
    [](const ::testing::TestParamInfo<ThirdTypeRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Incoming calls.

struct IncomingRow {
    const char* name;
    uint32_t caller;
    uint8_t type;
    // Puts the terminal into the state the request meets.
    std::function<void(UserCallTest&)> before;
    // 1 accepts and 0 refuses. A row with either value also requires that the request really rang.
    int answer;  // -1: the pop-up is left open
    // What went to the caller: relay type, or 0 for nothing.
    uint32_t reply;
    int popup;  // kind of the open pop-up afterwards, -1 none
    int busy;
    bool ownCamera;
    // Set while a call merely rings, when busy is still 0. The RingsWithPopup row, for example,
    // expects busy 0 together with kPeer as call peer.
    uint32_t callPeer;
};
void PrintTo(const IncomingRow& r, std::ostream* os) { *os << r.name; }

class UserCallIncomingTest : public UserCallTest, public ::testing::WithParamInterface<IncomingRow> {};

TEST_P(UserCallIncomingTest, RequestIsAnsweredByState) {
    const IncomingRow& row = GetParam();
    OpenCalls();
    if (row.before) {
        row.before(*this);
        ASSERT_TRUE(Sync());
    }
    // Read after the preparation has been synced, so that a request sent by the preparation, as in
    // the row that is already calling a stranger, is not taken for the reply.
    const size_t before = Sent().size();
    Relay(row.caller, CMS_RELAY_CALL_REQUEST, row.type);
    ASSERT_TRUE(Sync());
    // Ringing has to be confirmed before the answer, since the answer is meant for the
    // incoming-call pop-up.
    if (row.answer >= 0) {
        ASSERT_EQ(PopupKind(), POPUP_CALL_IN);
        EXPECT_EQ(Dlg().sounds.back(), "wav\\ring.wav loop");
        Answer(row.answer);
        ASSERT_TRUE(Sync());
        EXPECT_EQ(Dlg().sounds.back(), "");
    }
    const std::vector<SentRelay> sent = Sent(before);
    if (row.reply == 0) {
        EXPECT_TRUE(sent.empty());
    } else {
        ASSERT_EQ(sent.size(), 1u);
        // An accept carries our whole block, while a reject or a busy carries nothing. The reply
        // goes to the caller under the type he asked for, even when that type is one we refuse.
        const std::vector<uint8_t> data = row.reply == CMS_RELAY_CALL_ACCEPT ? OwnBlock() : std::vector<uint8_t>{};
        EXPECT_TRUE(SentMatches(sent[0], row.caller, row.reply, row.type, data));
    }
    EXPECT_EQ(PopupKind(), row.popup);
    // The open pop-up may belong to someone else. In WhileAnotherRingsBusy it is kMember's while
    // the row's caller is kPeer, so its context must not be compared with the row.
    if (row.popup == POPUP_CALL_IN && row.callPeer == row.caller) {
        const CDialogMessage* popup = m_dlg->GetPopup();
        EXPECT_EQ(std::vector<DWORD>(popup->m_dwContext, popup->m_dwContext + 4),
                  (std::vector<DWORD>{row.type, row.caller, row.type, 0}));
        EXPECT_EQ(popup->m_nExtraWidth, 20);
    }
    EXPECT_EQ(m_dlg->GetBusyState(), row.busy);
    EXPECT_EQ(OwnCamera(), row.ownCamera);
    EXPECT_EQ(m_dlg->GetCallPeer(), row.callPeer);
}

// Leaves an invitation of ours unanswered, so that the request under test meets the calling phase.
// The test syncs after it.
void CallingStranger(UserCallTest& t) { t.Dlg().CallUser(kStranger, CMS_CALL_VIDEO); }

// A request with a type other than audio or video is rejected even when idle, and one from a user
// who is not online gets no reply. A second caller gets busy both while we call and while another
// user rings, and the first call's pop-up and peer stay. The auto-answer user is accepted without
// a pop-up, with the same end state as an answered call.
INSTANTIATE_TEST_SUITE_P(
    Requests, UserCallIncomingTest,
    ::testing::Values(
        IncomingRow{"ThirdTypeRejected", kPeer, 3, nullptr, -1, CMS_RELAY_CALL_REJECT, -1, 0, false, 0},
        IncomingRow{"OtherTypeRejected", kPeer, 9, nullptr, -1, CMS_RELAY_CALL_REJECT, -1, 0, false, 0},
        IncomingRow{"WhileCallingBusy", kPeer, 2, CallingStranger, -1, CMS_RELAY_CALL_BUSY, POPUP_CALL_OUT, 1, false,
                    kStranger},
        IncomingRow{"WhileAnotherRingsBusy", kPeer, 2,
                    [](UserCallTest& t) { t.Relay(kMember, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO); }, -1,
                    CMS_RELAY_CALL_BUSY, POPUP_CALL_IN, 0, false, kMember},
        IncomingRow{"FromUserNotOnlineIgnored", kOffline, 2, nullptr, -1, 0, -1, 0, false, 0},
        IncomingRow{"AutoAnswerRightAccepts", kAuto, 2, nullptr, -1, CMS_RELAY_CALL_ACCEPT, -1, 1, true, kAuto},
        IncomingRow{"RingsWithPopup", kPeer, 2, nullptr, -1, 0, POPUP_CALL_IN, 0, false, kPeer},
        IncomingRow{"AnsweredAccepts", kPeer, 2, nullptr, 1, CMS_RELAY_CALL_ACCEPT, -1, 1, true, kPeer},
        IncomingRow{"AudioAnsweredAccepts", kPeer, 1, nullptr, 1, CMS_RELAY_CALL_ACCEPT, -1, 1, true, kPeer},
        IncomingRow{"RefusedRejectsAndClears", kPeer, 2, nullptr, 0, CMS_RELAY_CALL_REJECT, -1, 0, false, 0}),
    [](const ::testing::TestParamInfo<IncomingRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Stale call peer: whenever ringing ends without a call nothing of it stays recorded, so a
// meeting invitation that follows is shown instead of being answered "in call".

struct StaleRow {
    const char* name;
    // Starts from idle and has to bring the ringing up as well as end it. The unknown caller's row
    // only sends the request, as that one must never ring.
    std::function<void(UserCallTest&)> end;
};
void PrintTo(const StaleRow& r, std::ostream* os) { *os << r.name; }

class UserCallStaleTest : public UserCallTest, public ::testing::WithParamInterface<StaleRow> {};

TEST_P(UserCallStaleTest, RingingEndedLeavesNoPeer) {
    OpenCalls();
    GetParam().end(*this);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(m_dlg->GetCallPeer(), 0u);
    EXPECT_EQ(m_dlg->GetCallType(), 0);
    EXPECT_EQ(Phase(), CALL_PHASE_IDLE);
    EXPECT_NE(PopupKind(), POPUP_CALL_IN);
    // The record may still be empty when the caller was unknown, and back() on an empty vector is
    // undefined, hence the test before the access.
    EXPECT_NE(Dlg().sounds.empty() ? std::string() : Dlg().sounds.back(), "wav\\ring.wav loop");
    // A meeting invitation (relay 12: invite type, then the 200-byte room) gets its pop-up
    // instead of the "in call" reply.
    const size_t before = Sent().size();
    std::vector<uint8_t> room(200, 0);
    room[0] = 0x42;  // room id 0x42
    // The inviter is a different user from the caller, so a call peer left behind by the ringing
    // would show up here as a refusal.
    Relay(kMember, 12, 5, room);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(PopupKind(), POPUP_MEETING_INVITE);
    EXPECT_TRUE(Sent(before).empty());
}

// Waits until the call really rings, so that the step after it ends a ringing call and not one
// still on its way. It returns void because the ASSERT macros need that.
void RingFromPeer(UserCallTest& t) {
    t.Relay(kPeer, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO);
    ASSERT_TRUE(t.Sync());
    ASSERT_EQ(t.PopupKind(), POPUP_CALL_IN);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, UserCallStaleTest,
    ::testing::Values(StaleRow{"OurReject",
                               [](UserCallTest& t) {
                                   RingFromPeer(t);
                                   t.Answer(0);
                               }},
                      StaleRow{"CallersCancel",
                               [](UserCallTest& t) {
                                   RingFromPeer(t);
                                   t.Hangup(kPeer, kPeer);
                               }},
                      StaleRow{"CallerOffline",
                               [](UserCallTest& t) {
                                   RingFromPeer(t);
                                   t.UserOffline(kPeer);
                               }},
                      StaleRow{"UnknownCaller",
                               [](UserCallTest& t) { t.Relay(kOffline, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO); }}),
    [](const ::testing::TestParamInfo<StaleRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Sender rules: every call relay but the request, from each kind of sender, in each phase.

enum SenderKind { kByPeer, kByMember, kByAnnounced, kByStranger };

struct SenderCase {
    int phase;
    SenderKind who;
    uint32_t relay;
    // Whether the relay must have a visible effect; worked out by ActsOn, not listed by hand.
    bool acted;
};

// Each role has one fixed user. The auto-answer user plays the one who is announced but has not
// connected, and the default branch covers the stranger.
uint32_t SenderId(SenderKind who) {
    switch (who) {
    case kByPeer:
        return kPeer;
    case kByMember:
        return kMember;
    case kByAnnounced:
        return kAuto;
    default:
        return kStranger;
    }
}

// The expected rule, written out apart from the terminal so that the two can be compared. Answers
// count only from the called user while we call. A hang-up counts from any member in a call, but
// only from the other party before one: in Ringing, kPeer's hang-up acts as the caller's cancel
// and a stranger's does nothing.
bool ActsOn(int phase, SenderKind who, uint32_t relay) {
    const bool peer = who == kByPeer;
    const bool member = who == kByPeer || who == kByMember;
    switch (relay) {
    case CMS_RELAY_CALL_ACCEPT:
    case CMS_RELAY_CALL_REJECT:
    case CMS_RELAY_CALL_BUSY:
        return phase == CALL_PHASE_CALLING && peer;
    case CMS_RELAY_CALL_CONNECT:
        // The one relay an announced user may send with effect, as his connect is what makes him a
        // member. A stranger's connect is ignored even during a call.
        return phase == CALL_PHASE_IN_CALL && who != kByStranger;
    case CMS_RELAY_CALL_HANGUP:
        return (phase == CALL_PHASE_IN_CALL && member) ||
               ((phase == CALL_PHASE_CALLING || phase == CALL_PHASE_RINGING) && peer);
    default:  // member list, share, unshare
        return phase == CALL_PHASE_IN_CALL && member;
    }
}

// Builds 80 cases: three phases with two senders and eight relays give 48, and the running call
// with four senders gives 32. The request is left out because anyone online may send it; it has
// its own table.
std::vector<SenderCase> AllSenderCases() {
    std::vector<SenderCase> out;
    const uint32_t relays[] = {CMS_RELAY_CALL_ACCEPT,  CMS_RELAY_CALL_REJECT,   CMS_RELAY_CALL_BUSY,
                               CMS_RELAY_CALL_CONNECT, CMS_RELAY_CALL_HANGUP,   CMS_RELAY_CALL_MEMBERS,
                               CMS_RELAY_CHANNELS_SHARE, CMS_RELAY_CHANNELS_UNSHARE};
    for (int phase : {CALL_PHASE_IDLE, CALL_PHASE_CALLING, CALL_PHASE_RINGING, CALL_PHASE_IN_CALL}) {
        // Members and announced users exist only in a running call.
        const std::vector<SenderKind> senders = phase == CALL_PHASE_IN_CALL
                                                    ? std::vector<SenderKind>{kByPeer, kByMember, kByAnnounced,
                                                                              kByStranger}
                                                    : std::vector<SenderKind>{kByPeer, kByStranger};
        for (SenderKind who : senders) {
            for (uint32_t relay : relays) {
                out.push_back({phase, who, relay, ActsOn(phase, who, relay)});
            }
        }
    }
    return out;
}

class UserCallSenderTest : public UserCallTest, public ::testing::WithParamInterface<SenderCase> {
protected:
    // Everything a relay could change that the tests can see.
    struct Seen {
        size_t frames = 0;
        size_t sounds = 0;
        int phase = 0;
        DWORD peer = 0;
        std::vector<bool> cells;
        // Compares every field, so a field added here takes part in both the acted and the ignored
        // check without further code.
        bool operator==(const Seen&) const = default;
    };
    Seen Look() {
        Seen s;
        for (const FakeCmsServer::Frame& f : m_server.GetFrames(0)) {
            // Frames with command 1 and relays to the marker peer are left out. They are no
            // reaction to the relay under test, and counting them would make an ignored relay look
            // acted on.
            s.frames += f.cmd != 1 && !(f.cmd == kRelayPeer && f.peer == kMarkerPeer) ? 1 : 0;
        }
        s.sounds = Dlg().sounds.size();
        s.phase = Phase();
        s.peer = m_dlg->GetCallPeer();
        // The order is fixed, as two snapshots are compared position by position: four users, our
        // own camera, then the two channels. A share shows in the fresh channel's entry and an
        // unshare in the shared one's.
        for (uint32_t id : {kPeer, kMember, kAuto, kStranger}) {
            s.cells.push_back(CellOf(id));
        }
        s.cells.push_back(OwnCamera());
        for (uint32_t c : {kSharedChannel, kFreshChannel}) {
            s.cells.push_back(m_dlg->FindVideoWindow(VWK_DEVICE, c, 0) != nullptr);
        }
        return s;
    }
    // The state the case meets. In a call: we accepted tom's invitation, tom shared a channel
    // and announced ann and rob; ann sent her short block (her cell then closed again, so
    // that a further block from her shows), rob has not sent his yet.
    void Enter(int phase) {
        // The device and both channels are added in every phase, so a share sent outside a call is
        // ignored because of the phase and not because the channel is unknown.
        m_dlg->AddDevice(0, 500, 1, 0, 1, 0, 0.0, 0.0, 0, 0, "cam-box", 1);
        m_dlg->AddChannel(kSharedChannel, 500, 1, 2, 0, 0, 0.0, 0.0, 0, 0, "front");
        m_dlg->AddChannel(kFreshChannel, 500, 2, 2, 0, 0, 0.0, 0.0, 0, 0, "back");
        switch (phase) {
        case CALL_PHASE_CALLING:
            m_dlg->CallUser(kPeer, CMS_CALL_VIDEO);
            break;
        case CALL_PHASE_RINGING:
            Relay(kPeer, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO);
            break;
        case CALL_PHASE_IN_CALL:
            Relay(kPeer, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO);
            // Answer needs the open pop-up, so the ringing is awaited first.
            ASSERT_TRUE(PumpUntil([this] { return PopupKind() == POPUP_CALL_IN; }, kWaitMs));
            Answer(1);
            Ids(kPeer, CMS_RELAY_CHANNELS_SHARE, {kSharedChannel});
            // The list has to come before the member's connect, since a connect from someone not
            // yet announced is a stranger's and would be ignored.
            Ids(kPeer, CMS_RELAY_CALL_MEMBERS, {kMember, kAuto});
            Relay(kMember, CMS_RELAY_CALL_CONNECT, CMS_CALL_VIDEO, PeerBlock(0x7030, 7200, 176));
            ASSERT_TRUE(PumpUntil([this] { return CellOf(kMember); }, kWaitMs));
            // The qualified name calls CNUVROMeeting's own version without virtual dispatch. It
            // takes away the cell while she stays a member, which the later cases for her rely on.
            m_dlg->CNUVROMeeting::CloseUserChannel(kMember, 0, false);
            break;
        default:
            break;
        }
        ASSERT_TRUE(Sync());
        // Proves the starting point; otherwise an ignored relay could pass merely because the
        // phase was never reached.
        ASSERT_EQ(Phase(), phase);
    }
    // Picks a payload that must change something if the relay is acted on: a share names the
    // channel not yet shared, an unshare the one already shared, and a member list a user not yet
    // in the call. Reject and busy go out without payload.
    void Send(uint32_t relay, uint32_t from) {
        switch (relay) {
        case CMS_RELAY_CALL_ACCEPT:
            Relay(from, relay, CMS_CALL_VIDEO, PeerBlock(0x7040, 7300));
            break;
        case CMS_RELAY_CALL_CONNECT:
            // The announced user's block is the short form; the others send the whole one.
            Relay(from, relay, CMS_CALL_VIDEO, PeerBlock(0x7040, 7300, from == kAuto ? 176 : 348));
            break;
        case CMS_RELAY_CALL_HANGUP:
            // The sender names himself, which means he alone leaves. Naming us would end the whole
            // call.
            Hangup(from, from);
            break;
        case CMS_RELAY_CALL_MEMBERS:
            Ids(from, relay, {kStranger});
            break;
        case CMS_RELAY_CHANNELS_SHARE:
            Ids(from, relay, {kFreshChannel});
            break;
        case CMS_RELAY_CHANNELS_UNSHARE:
            Ids(from, relay, {kSharedChannel});
            break;
        default:
            Relay(from, relay, CMS_CALL_VIDEO);
            break;
        }
    }
};

TEST_P(UserCallSenderTest, RelayActsOnlyFromItsSendersInItsPhase) {
    const SenderCase& c = GetParam();
    OpenCalls();
    Enter(c.phase);
    // An ASSERT that fails inside Enter returns from Enter only, so the test has to stop itself
    // here.
    if (HasFatalFailure()) {
        return;
    }
    const Seen before = Look();
    Send(c.relay, SenderId(c.who));
    ASSERT_TRUE(Sync());
    const Seen after = Look();
    if (c.acted) {
        // Any difference will do here. What exactly each relay changes is checked by the other
        // tests.
        EXPECT_FALSE(after == before) << "nothing changed";
    } else {
        EXPECT_TRUE(after == before) << "frames " << before.frames << " -> " << after.frames << ", phase "
                                     << before.phase << " -> " << after.phase;
    }
}

// The phase, sender and relay values index the three arrays directly, so these must follow the
// constants' order. Relay numbers start at 1, which is why the first relay entry is blank. Relay 3
// from kByPeer while calling gives "Calling_RejectFromPeer". The text also serves as test name, so
// it has to stay unique and free of characters other than letters, digits and underscores.
std::string SenderCaseText(const SenderCase& c) {
    const char* phases[] = {"Idle", "Calling", "Ringing", "InCall"};
    const char* who[] = {"Peer", "Member", "Announced", "Stranger"};
    const char* relays[] = {"", "Request", "Accept", "Reject", "Busy", "Connect", "Hangup", "Members", "Share", "Unshare"};
    return std::string(phases[c.phase]) + "_" + relays[c.relay] + "From" + who[c.who];
}

void PrintTo(const SenderCase& c, std::ostream* os) { *os << SenderCaseText(c) << (c.acted ? " acted" : " ignored"); }

std::string SenderCaseName(const ::testing::TestParamInfo<SenderCase>& info) { return SenderCaseText(info.param); }

INSTANTIATE_TEST_SUITE_P(All, UserCallSenderTest, ::testing::ValuesIn(AllSenderCases()), SenderCaseName);

// ---------------------------------------------------------------------------------------
// Three parties: tom, as another terminal would, brings ann into our call with him.

class UserCallGroupTest : public UserCallTest {
protected:
    // Builds the call in the order the terminal requires: first the two-party call, then the
    // announcement, then ann's own connect. Her open cell is the sign that she has been taken in.
    void InGroupCall() {
        OpenCalls();
        InCallWithPeer();
        Ids(kPeer, CMS_RELAY_CALL_MEMBERS, {kMember});
        Relay(kMember, CMS_RELAY_CALL_CONNECT, CMS_CALL_VIDEO, PeerBlock(0x7030, 7200, 176));
        ASSERT_TRUE(PumpUntil([this] { return CellOf(kMember); }, kWaitMs));
        ASSERT_TRUE(Sync());
    }
};

TEST_F(UserCallGroupTest, AnnouncedMemberGetsOurShortBlock) {
    InGroupCall();
    bool shortBlock = false;
    // Searches the whole record, because the block went out while the group call was being built.
    for (const SentRelay& r : Sent()) {
        shortBlock = shortBlock || SentMatches(r, kMember, CMS_RELAY_CALL_CONNECT, CMS_CALL_VIDEO, OwnBlock(176));
    }
    EXPECT_TRUE(shortBlock);
}

struct LeaveRow {
    const char* name;
    uint32_t first;  // leaves first: the call goes on
    uint32_t last;   // then leaves: the call ends
    // Applies to both who leave, so a row never mixes going offline with hanging up.
    bool offline;    // they go offline instead of hanging up
};
void PrintTo(const LeaveRow& r, std::ostream* os) { *os << r.name; }

class UserCallLeaveTest : public UserCallGroupTest, public ::testing::WithParamInterface<LeaveRow> {
protected:
    void Leave(uint32_t who) {
        if (GetParam().offline) {
            UserOffline(who);
        } else {
            Hangup(who, who);
        }
    }
};

TEST_P(UserCallLeaveTest, CallEndsWithTheLastMember) {
    const LeaveRow& row = GetParam();
    InGroupCall();
    Leave(row.first);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Phase(), CALL_PHASE_IN_CALL);
    EXPECT_EQ(m_dlg->GetBusyState(), 1);
    EXPECT_FALSE(CellOf(row.first));
    EXPECT_TRUE(CellOf(row.last));
    EXPECT_TRUE(OwnCamera());
    // The remaining member becomes the call peer. In PeerThenMember the user we first talked to
    // leaves and kMember takes his place; in MemberThenPeer kPeer simply stays.
    EXPECT_EQ(m_dlg->GetCallPeer(), row.last);
    Leave(row.last);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Phase(), CALL_PHASE_IDLE);
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
    EXPECT_EQ(m_dlg->GetCallPeer(), 0u);
    EXPECT_FALSE(CellOf(row.last));
    EXPECT_FALSE(OwnCamera());
}

INSTANTIATE_TEST_SUITE_P(Orders, UserCallLeaveTest,
                         ::testing::Values(LeaveRow{"MemberThenPeer", kMember, kPeer, false},
                                           LeaveRow{"PeerThenMember", kPeer, kMember, false},
                                           LeaveRow{"MemberOfflineThenPeer", kMember, kPeer, true},
                                           LeaveRow{"PeerOfflineThenMember", kPeer, kMember, true}),
                         [](const ::testing::TestParamInfo<LeaveRow>& info) { return std::string(info.param.name); });

TEST_F(UserCallGroupTest, HostsByeEndsTheWholeCall) {
    InGroupCall();
    // Differs from a member leaving only in the id: it names us and not the sender, and so the
    // call ends although ann has not left.
    Hangup(kPeer, kOwn);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Phase(), CALL_PHASE_IDLE);
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
    EXPECT_FALSE(CellOf(kPeer));
    EXPECT_FALSE(CellOf(kMember));
    EXPECT_FALSE(OwnCamera());
    EXPECT_EQ(Dlg().sounds.back(), "wav\\handup.wav");
}

TEST_F(UserCallGroupTest, ClosingOwnCameraAsksBeforeEndingTheCall) {
    InGroupCall();
    // Taken once for both attempts, so the single relay found at the end also shows that the
    // declined question sent nothing.
    const size_t before = Sent().size();
    Dlg().answerOk = false;
    m_dlg->CloseLocalCamera(0);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Dlg().questions.size(), 1u);
    EXPECT_TRUE(OwnCamera());
    EXPECT_EQ(Phase(), CALL_PHASE_IN_CALL);
    EXPECT_TRUE(Sent(before).empty());

    Dlg().answerOk = true;
    m_dlg->CloseLocalCamera(0);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Dlg().questions.size(), 2u);
    const std::vector<SentRelay> sent = Sent(before);
    ASSERT_EQ(sent.size(), 1u);
    // Only kPeer is told, with our own id as payload. No relay goes to ann, though her cell closes
    // as well.
    EXPECT_TRUE(SentMatches(sent[0], kPeer, CMS_RELAY_CALL_HANGUP, CMS_CALL_VIDEO, U32(kOwn)));
    EXPECT_FALSE(OwnCamera());
    EXPECT_FALSE(CellOf(kPeer));
    EXPECT_FALSE(CellOf(kMember));
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
}

// The title band's hang-up button withdraws our invitation and ends the call as our hang-up
// does; idle it sends nothing.
TEST_F(UserCallGroupTest, HangUpButtonEndsTheCall) {
    OpenCalls();
    const auto click = [this] {
        // SendMessage returns only after the window has handled the click. The button is
        // identified by its address in the first parameter.
        m_dlg->SendMessage(WM_SKIN_TOOL_BUTTON, reinterpret_cast<WPARAM>(&m_dlg->GetHangUpButton()), 1);
    };
    click();
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Sent().empty());
    // Our invitation: withdrawn as its cancel does, its pop-up and ringback gone.
    m_dlg->CallUser(kPeer, CMS_CALL_VIDEO);
    ASSERT_TRUE(Sync());
    click();
    ASSERT_TRUE(Sync());
    // Counts the whole record: the request and its withdrawal. The idle click before them must
    // have added nothing.
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_TRUE(SentMatches(Sent()[1], kPeer, CMS_RELAY_CALL_HANGUP, CMS_CALL_VIDEO, U32(kPeer)));
    EXPECT_NE(PopupKind(), POPUP_CALL_OUT);
    EXPECT_EQ(Dlg().sounds.back(), "");
    EXPECT_EQ(Phase(), CALL_PHASE_IDLE);
    InCallWithPeer();
    Ids(kPeer, CMS_RELAY_CALL_MEMBERS, {kMember});
    Relay(kMember, CMS_RELAY_CALL_CONNECT, CMS_CALL_VIDEO, PeerBlock(0x7030, 7200, 176));
    ASSERT_TRUE(PumpUntil([this] { return CellOf(kMember); }, kWaitMs));
    ASSERT_TRUE(Sync());
    // The record already holds the withdrawn invitation and the relays from building the group
    // call, so only what follows the last click is looked at.
    const size_t before = Sent().size();
    click();
    ASSERT_TRUE(Sync());
    const std::vector<SentRelay> sent = Sent(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(SentMatches(sent[0], kPeer, CMS_RELAY_CALL_HANGUP, CMS_CALL_VIDEO, U32(kOwn)));
    EXPECT_FALSE(CellOf(kPeer));
    EXPECT_FALSE(CellOf(kMember));
    EXPECT_FALSE(OwnCamera());
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
}

TEST_F(UserCallGroupTest, ClosingMembersCameraRemovesOnlyHim) {
    InGroupCall();
    const size_t before = Sent().size();
    Dlg().answerOk = true;
    m_dlg->CloseRemoteCamera(kMember, 0);
    ASSERT_TRUE(Sync());
    const std::vector<SentRelay> sent = Sent(before);
    ASSERT_EQ(sent.size(), 1u);
    // Unlike our own hang-up, this goes to the member himself and carries his id, so he is dropped
    // while the call with kPeer goes on.
    EXPECT_TRUE(SentMatches(sent[0], kMember, CMS_RELAY_CALL_HANGUP, CMS_CALL_VIDEO, U32(kMember)));
    EXPECT_FALSE(CellOf(kMember));
    EXPECT_TRUE(CellOf(kPeer));
    EXPECT_EQ(Phase(), CALL_PHASE_IN_CALL);
    EXPECT_EQ(m_dlg->GetCallPeer(), kPeer);
}

TEST_F(UserCallGroupTest, OurHangUpTellsThePeerAndClosesEverything) {
    InGroupCall();
    m_dlg->AddDevice(0, 500, 1, 0, 1, 0, 0.0, 0.0, 0, 0, "cam-box", 1);
    m_dlg->AddChannel(kSharedChannel, 500, 1, 2, 0, 0, 0.0, 0.0, 0, 0, "front");
    Ids(kPeer, CMS_RELAY_CHANNELS_SHARE, {kSharedChannel});
    ASSERT_TRUE(Sync());
    // The shared channel's window must be open before the hang-up, or finding none afterwards
    // would say nothing.
    ASSERT_NE(m_dlg->FindVideoWindow(VWK_DEVICE, kSharedChannel, 0), nullptr);
    const size_t before = Sent().size();
    m_dlg->HangUpCall(true, true);
    ASSERT_TRUE(Sync());
    const std::vector<SentRelay> sent = Sent(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(SentMatches(sent[0], kPeer, CMS_RELAY_CALL_HANGUP, CMS_CALL_VIDEO, U32(kOwn)));
    EXPECT_EQ(m_dlg->FindVideoWindow(VWK_DEVICE, kSharedChannel, 0), nullptr);
    // The channel itself stays in the list; only its mark as shared into the call is cleared,
    // along with the window.
    EXPECT_EQ(m_dlg->FindChannel(kSharedChannel)->byCallShared, 0);
    EXPECT_FALSE(CellOf(kMember));
    EXPECT_FALSE(OwnCamera());
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
}

}  // namespace
}  // namespace usercalltest
