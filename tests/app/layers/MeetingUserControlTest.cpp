// The member control panel in a room of the fake meeting server: what it sends for another
// member, what it shows after the room's answer (refreshes driven directly), the own member's
// desktop share, a controller's rights, and a member who left.
#include "app/layers/MeetingLayerFixture.h"
#include "cms/CMeetingCommands.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/settings/CaptureSettings.h"
#include "peers/MeetingWire.h"
#include "support/RecordingAVManager.h"
#include "ui/dialogs/CDialogMeetingUserControl.h"

using namespace meetingtest;

namespace {

// The window's own member id: opening the panel for it gives the case of oneself, where all rights
// are disabled.
constexpr DWORD kOwn = 11;
constexpr DWORD kMember = 12;      // an attendee
constexpr DWORD kController = 13;  // a controller

// Builds the join record on the shared wire builder and then patches it at fixed offsets. The
// first argument keeps the two numbers of a member apart: member 12 gets 5012. The patches reach
// up to byte 145, so the builder must return at least 146 bytes.
std::vector<uint8_t> Member(uint32_t memberId, uint8_t role) {
    std::vector<uint8_t> m = meetingwire::Member(5000 + memberId, memberId, 2, role, 0, 0, 1200);
    // Clearing all 30 bytes first leaves zeros behind the 9 characters copied next, so the text
    // ends properly whatever the builder put there.
    memset(m.data() + 24, 0, 30);
    memcpy(m.data() + 24, "127.0.0.1", 9);
    PutU16LE(m.data() + 144, 1);
    return m;
}

// 83022: u8 kind, u8 on, u32 member.
std::vector<uint8_t> Permission(uint8_t kind, uint8_t on, uint32_t member) {
    // The four zeros only reserve room for the id written next; Permission(3, 1, 12) becomes 03 01
    // 0C 00 00 00.
    std::vector<uint8_t> p = {kind, on, 0, 0, 0, 0};
    PutU32LE(p.data() + 2, member);
    return p;
}

class MeetingUserControl : public MeetingLayer {
protected:
    void SetUp() override {
        MeetingLayer::SetUp();
        // Relay blocks (of a closed port), so that cells can open.
        m_server.SetLoginReply("op", 7001, LoginReply(7001, 70010));
        // The two blocks differ in their id, 31 and 32, and travel back to back in a single frame.
        std::vector<uint8_t> relays = cmswire::VtduBlock(31, "127.0.0.1", 1);
        const std::vector<uint8_t> second = cmswire::VtduBlock(32, "127.0.0.1", 1);
        relays.insert(relays.end(), second.begin(), second.end());
        m_server.AddFrameAfterLogin("op", 80013, 0, relays);
    }
    // As a host, with an attendee and a controller in the room; the panel for `target`.
    CDialogMeetingUserControl* Open(DWORD target) {
        OpenMeetingWindow();
        // The order matters: the room is entered only once relay 31 is known, because the relay
        // frame comes some time after the login. If either wait fails the result is null, which is
        // why each test asserts the panel first.
        if (!PumpUntil([&] { return m_dlg->GetVtduAddress1()->ID == 31; }, kWaitMs) || !EnterRoomBy(4)) {
            return nullptr;
        }
        // The newest session is the room link just opened; with one session the index is 0.
        m_session = m_meeting.GetSessionCount() - 1;
        m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_JOIN, 0, Member(kMember, 5));
        m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_JOIN, 0, Member(kController, 3));
        // The controller's join was sent last on the same link, so once it is known the attendee's
        // join has been handled too.
        if (!PumpUntil([&] { return m_dlg->FindMember(kController) != nullptr; }, kWaitMs)) {
            return nullptr;
        }
        m_dlg->ShowMeetingUserControlDialog(target);
        return dynamic_cast<CDialogMeetingUserControl*>(m_dlg->GetMeetingDialog(MEETING_DLG_USER_CONTROL));
    }
    // Counts what the window has sent since the session began. Frames the test itself sends with
    // SendFrame are not included; the last test depends on this.
    size_t PermissionFrames() { return m_meeting.GetFrames(m_session, CMS_MSG_MEMBER_PERMISSION).size(); }

    RecordingAVManagerScope m_channels;  // outlives the window
    size_t m_session = 0;
};

TEST_F(MeetingUserControl, RemoteMuteIsAskedAndShownAfterTheRoomsAnswer) {
    CDialogMeetingUserControl* panel = Open(kMember);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetUser(), kMember);
    EXPECT_TRUE(panel->GetDlgItem(IDC_USER_CONTROL_REMOVE)->IsWindowEnabled());
    EXPECT_TRUE(panel->GetDlgItem(IDC_USER_CONTROL_MUTE)->IsWindowEnabled());
    EXPECT_EQ(panel->GetButton(IDC_USER_CONTROL_MUTE)->GetCheck(), 0);

    // Enter on "远程静音" (keyboard item 5) and a click send the same request.
    panel->PressControl(5);
    // Nothing has answered the first request yet, so the box is still clear and this click asks
    // for "on" again instead of toggling to "off".
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_USER_CONTROL_MUTE, BN_CLICKED), 0);
    ASSERT_TRUE(PumpUntil([&] { return PermissionFrames() == 2; }, kWaitMs));
    for (const auto& f : m_meeting.GetFrames(m_session, CMS_MSG_MEMBER_PERMISSION)) {
        EXPECT_EQ(f.payload, Permission(3, 1, kMember));
    }
    EXPECT_EQ(panel->GetButton(IDC_USER_CONTROL_MUTE)->GetCheck(), 0) << "the record, not the click";

    ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_PERMISSION, 0, Permission(3, 1, kMember)));
    // Kind 3 of the frame sets bit 0x20 in the member's record. The box is read from that record,
    // so the refresh has to come after this wait.
    ASSERT_TRUE(PumpUntil([&] { return (m_dlg->FindMember(kMember)->Permissions & 0x20) != 0; }, kWaitMs));
    panel->RefreshControls();
    EXPECT_EQ(panel->GetButton(IDC_USER_CONTROL_MUTE)->GetCheck(), 1);
}

TEST_F(MeetingUserControl, AControllersRightsCannotBeChangedButHeMayBeRemoved) {
    CDialogMeetingUserControl* panel = Open(kController);
    ASSERT_NE(panel, nullptr);
    for (UINT id : {IDC_USER_CONTROL_FLOOR, IDC_USER_CONTROL_PTZ, IDC_USER_CONTROL_MUTE, IDC_USER_CONTROL_DESKTOP}) {
        EXPECT_FALSE(panel->GetDlgItem(id)->IsWindowEnabled()) << id;
    }
    for (UINT id : {IDC_USER_CONTROL_VIDEO, IDC_USER_CONTROL_SCREEN, IDC_USER_CONTROL_REMOVE}) {
        EXPECT_TRUE(panel->GetDlgItem(id)->IsWindowEnabled()) << id;
    }
    // The button is disabled, so the action is called directly: it must refuse by itself and not
    // rely on the greyed control.
    panel->DoAction(IDC_USER_CONTROL_MUTE);
    // A frame that should not come cannot be waited for; the pause gives a wrong one time to
    // arrive before the count.
    PumpFor(200);
    EXPECT_EQ(PermissionFrames(), 0u);
}

TEST_F(MeetingUserControl, ForOneselfRightsAreOffAndTheScreenSharesTheDesktop) {
    // Stored beforehand with values that differ from each other, so the reads after the action
    // show that size, rate and bit rate (640, 480, 15, 512) survive the start of the share.
    WriteVideoCaptureSetting(7, 0, 2, 4, 1, 6, 640, 480, 15, 512);
    CDialogMeetingUserControl* panel = Open(kOwn);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->GetDlgItem(IDC_USER_CONTROL_REMOVE)->IsWindowEnabled());
    for (UINT id : {IDC_USER_CONTROL_FLOOR, IDC_USER_CONTROL_PTZ, IDC_USER_CONTROL_MUTE, IDC_USER_CONTROL_DESKTOP}) {
        EXPECT_FALSE(panel->GetDlgItem(id)->IsWindowEnabled()) << id;
    }
    EXPECT_EQ(panel->GetDlgItem(IDC_USER_CONTROL_SCREEN)->GetWindowTextString(),
              GetLanguageString("NUVRO", "open_screen"));
    panel->DoAction(IDC_USER_CONTROL_SCREEN);
    const tag_VIDEO_CAPTURE_SETTING s = ReadVideoCaptureSetting(7);
    EXPECT_EQ(s.nCaptureType, 6);
    EXPECT_EQ(s.nDeviceIndex, 2);
    EXPECT_EQ(s.nDeinterlace, 1);
    EXPECT_EQ(s.nWidth, 640);
    EXPECT_EQ(s.nHeight, 480);
    EXPECT_EQ(s.nFPS, 15);
    EXPECT_EQ(s.nKBPS, 512);
    // No pumping in between: the action has opened local channel 7 by the time it returns.
    ASSERT_TRUE(m_dlg->IsLocalChannelOpen(7));
    panel->RefreshControls();
    EXPECT_EQ(panel->GetDlgItem(IDC_USER_CONTROL_SCREEN)->GetWindowTextString(),
              GetLanguageString("NUVRO", "close_screen"));
    // The test closes the share it opened, so the window is not torn down with the channel still
    // running.
    m_dlg->CloseLocalChannel(7, false);
}

TEST_F(MeetingUserControl, AMemberWhoLeftKeepsTheBoxesAndGetsNothing) {
    CDialogMeetingUserControl* panel = Open(kMember);
    ASSERT_NE(panel, nullptr);
    // Kind 0 sets bit 0x01, which the PTZ box shows. The box has to be ticked before the member
    // leaves, otherwise a refresh that cleared it would go unnoticed.
    ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_PERMISSION, 0, Permission(0, 1, kMember)));
    ASSERT_TRUE(PumpUntil([&] { return (m_dlg->FindMember(kMember)->Permissions & 0x01) != 0; }, kWaitMs));
    panel->RefreshControls();
    ASSERT_EQ(panel->GetButton(IDC_USER_CONTROL_PTZ)->GetCheck(), 1);
    ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_LEAVE, kMember, {}));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->FindMember(kMember) == nullptr; }, kWaitMs));
    // With no record left to read, the refresh leaves the boxes as they were, so the tick stays.
    panel->RefreshControls();
    EXPECT_EQ(panel->GetButton(IDC_USER_CONTROL_PTZ)->GetCheck(), 1);
    // Items 3 to 6 include the remote mute, item 5, which sends a request while the member is
    // present.
    for (int item = 3; item < 7; ++item) {
        panel->PressControl(item);
    }
    PumpFor(200);
    // Zero although the test sent a permission frame above, since only the window's frames count.
    EXPECT_EQ(PermissionFrames(), 0u);
    EXPECT_TRUE(m_meeting.GetFrames(m_session, CMS_MSG_MEMBER_SPEAK).empty());
}

}  // namespace
