// The call pop-ups' countdowns in real time: an unanswered invitation is withdrawn when its
// countdown ends, and an invitation left ringing is rejected, with nothing of it kept.

#include "app/layers/UserCallFixture.h"

#include "cms/CCMSUserCallMgr.h"

namespace usercalltest {
namespace {

[[nodiscard]] bool Withdrawn(UserCallTest& t) {
    const std::vector<SentRelay> sent = t.Sent();
    return sent.size() == 2 && sent[1].peer == kPeer && sent[1].relay == CMS_RELAY_CALL_HANGUP &&
           sent[1].type == CMS_CALL_VIDEO && sent[1].data == U32(kPeer);
}

// The system's own 60 s: withdrawn after it, with generous slack, and not long before.
TEST_F(UserCallTest, UnansweredInvitationIsWithdrawnAfterSixtySeconds) {
    OpenCalls(tag_USER_CALL_TIMING{});
    const auto start = std::chrono::steady_clock::now();
    m_dlg->CallUser(kPeer, CMS_CALL_VIDEO);
    PumpFor(50000);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(Sent().size(), 1u) << "withdrawn before its time";
    ASSERT_TRUE(PumpUntil([this] { return Withdrawn(*this); }, 40000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(55));
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
    EXPECT_EQ(m_dlg->GetCallPeer(), 0u);
    EXPECT_FALSE(OwnCamera());
    EXPECT_EQ(Dlg().sounds.back(), "");
}

// The shortest countdown the box runs (3 s): a ringing invitation nobody answers is rejected
// and leaves no peer, so the next caller rings.
TEST_F(UserCallTest, RingingLeftAloneIsRejectedAndForgotten) {
    OpenCalls(tag_USER_CALL_TIMING{3, 3, 3});
    Relay(kPeer, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO);
    ASSERT_TRUE(PumpUntil([this] { return PopupKind() == POPUP_CALL_IN; }, kWaitMs));
    ASSERT_TRUE(PumpUntil(
        [this] {
            const std::vector<SentRelay> sent = Sent();
            return !sent.empty() && sent.back().relay == CMS_RELAY_CALL_REJECT && sent.back().peer == kPeer;
        },
        kWaitMs));
    EXPECT_EQ(m_dlg->GetCallPeer(), 0u);
    EXPECT_EQ(m_dlg->GetCallType(), 0);
    Relay(kMember, CMS_RELAY_CALL_REQUEST, CMS_CALL_VIDEO);
    ASSERT_TRUE(Sync());
    EXPECT_EQ(PopupKind(), POPUP_CALL_IN);
    EXPECT_EQ(m_dlg->GetPopup()->m_dwContext[1], kMember);
}

TEST_F(UserCallTest, OutgoingInvitationTimesOutWithItsCountdown) {
    OpenCalls(tag_USER_CALL_TIMING{3, 3, 3});
    m_dlg->CallUser(kPeer, CMS_CALL_VIDEO);
    ASSERT_TRUE(PumpUntil([this] { return Withdrawn(*this); }, kWaitMs));
    EXPECT_EQ(m_dlg->GetBusyState(), 0);
    EXPECT_FALSE(OwnCamera());
}

}  // namespace
}  // namespace usercalltest
