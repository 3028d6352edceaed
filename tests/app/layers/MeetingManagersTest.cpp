// The meeting manager and audio manager dialogs in a room of the fake meeting server: what
// each role may use, what the buttons and boxes send and write.
#include <QCheckBox>
#include <QtTest/QTest>

#include "app/layers/MeetingLayerFixture.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/channels/CAVChannelManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CMeetingCommands.h"
#include "peers/MeetingWire.h"
#include "support/RecordingAVManager.h"
#include "ui/dialogs/CDialogAudioManager.h"
#include "ui/dialogs/CDialogMeetingManager.h"
#include "platform/window/ListControls.h"

using namespace meetingtest;

namespace {

// Lets a test hold the manager dialog itself, in any role, on top of the room and servers of the
// base class. The dialog has m_dlg as its parent, so it must be gone before the base class tears
// that window down.
class MeetingManagers : public MeetingLayer {
protected:
    // The main window opens the manager for controllers and hosts only; the dialog itself
    // serves every role, so the tests of other roles make it themselves.
    CDialogMeetingManager* OpenManager() {
        m_own = std::make_unique<CDialogMeetingManager>(m_dlg.get(), m_dlg.get());
        // If creation fails the object stays in m_own and CloseManager clears it up later; callers
        // only have to check for null.
        if (!m_own->Create(IDD_MEETING_MANAGER_FORM, m_dlg.get())) {
            return nullptr;
        }
        m_own->ShowWindow(SW_SHOW);
        return m_own.get();
    }
    // Does nothing but pump when no dialog is held, so a test may close the manager itself and
    // TearDown may still call this again.
    void CloseManager() {
        if (m_own) {
            // The window is destroyed while its C++ object still exists; only then is the object
            // released.
            m_own->DestroyWindow();
            m_own.reset();
        }
        PumpFor(5);
    }
    void TearDown() override {
        CloseManager();
        MeetingLayer::TearDown();
    }
    std::unique_ptr<CDialogMeetingManager> m_own;
    // Sends a real mouse click, so the control's own handling runs. The id must exist in the
    // dialog, since the lookup is followed without a check, and a failed ASSERT leaves only this
    // helper, not the calling test.
    static void Click(CDialog* dialog, UINT id) {
        QWidget* w = dialog->GetDlgItem(id)->GetWidget();
        ASSERT_NE(w, nullptr);
        const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
        // A check box reacts to clicks on its mark and label only. In a wide box the centre can
        // lie past the label, so the click goes 8 pixels from the left edge, onto the mark.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, check ? QPoint(8, w->height() / 2) : w->rect().center());
        PumpFor(5);
    }
};

TEST_F(MeetingManagers, OnlyControllerAndHostMayVoteRollCallAndSwitchFullScreen) {
    OpenMeetingWindow();
    const struct {
        // Roles 3 and 4 lead the meeting; for role 5 the same buttons exist but are disabled.
        uint8_t role;
        bool lead;
    } rows[] = {{3, true}, {4, true}, {5, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.role));
        ASSERT_TRUE(EnterRoomBy(row.role));
        CDialogMeetingManager* manager = OpenManager();
        ASSERT_NE(manager, nullptr);
        for (UINT id : {IDC_MEETING_MANAGER_VOTE, IDC_MEETING_MANAGER_REGISTER, IDC_MEETING_MANAGER_FULL_SCREEN}) {
            EXPECT_EQ(manager->GetDlgItem(id)->IsWindowEnabled() != 0, row.lead) << id;
        }
        // Recording and rotation act on this terminal, so every role can use them.
        for (UINT id : {IDC_MEETING_MANAGER_RECORD, IDC_MEETING_MANAGER_ROTATION}) {
            EXPECT_TRUE(manager->GetDlgItem(id)->IsWindowEnabled()) << id;
        }
        // These three stay hidden in all the roles tried, leaders included.
        for (UINT id : {IDC_MEETING_MANAGER_BOARD, IDC_MEETING_MANAGER_AV_SYNC, IDC_MEETING_MANAGER_LAYOUT_SYNC}) {
            EXPECT_FALSE(manager->GetDlgItem(id)->IsWindowVisible()) << id;
        }
        EXPECT_TRUE(manager->GetDlgItem(IDC_MEETING_MANAGER_ROTATION)->IsWindowVisible());
        CloseManager();
    }
}

// The loop time is kept within 5 to 60 seconds: 2 becomes 5000 ms, 100 becomes 60000 ms, 30 passes
// unchanged, and a missing key gives 10 seconds.
TEST_F(MeetingManagers, RotationStartsWithTheClampedLoopTime) {
    OpenMeetingWindow();
    const struct {
        int loopTimeSec;  // -1: the key is missing
        DWORD ms;
    } rows[] = {{-1, 10000}, {2, 5000}, {100, 60000}, {30, 30000}};
    ASSERT_TRUE(EnterRoomBy(5));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loopTimeSec);
        // The missing key comes first, while the test's data root has none.
        if (row.loopTimeSec >= 0) {
            WriteIniInt2("Meeting", "LoopTimeSec", row.loopTimeSec, "data\\nuvro.ini");
        }
        // Made anew for each row, after the setting has been written, so no manager from an
        // earlier loop time is reused.
        CDialogMeetingManager* manager = OpenManager();
        ASSERT_NE(manager, nullptr);
        Click(manager, IDC_MEETING_MANAGER_ROTATION);
        ASSERT_TRUE(m_dlg->IsMemberVideoRotationOn());
        EXPECT_EQ(m_dlg->GetMeetingLink()->GetRotationInterval(), row.ms);
        EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_ROTATION)->GetCheck(), 1);
        // Besides checking the way back, the second click leaves the rotation off, so the next
        // row's first click starts it with its own loop time and does not stop it.
        Click(manager, IDC_MEETING_MANAGER_ROTATION);
        EXPECT_FALSE(m_dlg->IsMemberVideoRotationOn());
        EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_ROTATION)->GetCheck(), 0);
        CloseManager();
    }
}

TEST_F(MeetingManagers, FullScreenSendsTheButtonsStateAndVoteClosesTheManager) {
    OpenMeetingWindow();
    ASSERT_TRUE(EnterRoomBy(4));
    ASSERT_TRUE(m_meeting.WaitForLogin(0, kWaitMs));
    // Opened by the main window here, which role 4 allows, so the main window owns it and m_own
    // stays empty.
    m_dlg->ShowMeetingManagerDialog();
    auto* manager = dynamic_cast<CDialogMeetingManager*>(m_dlg->GetMeetingDialog(MEETING_DLG_MANAGER));
    ASSERT_NE(manager, nullptr);
    Click(manager, IDC_MEETING_MANAGER_FULL_SCREEN);
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(0, 83017, kWaitMs, &f));
    ASSERT_EQ(f.payload.size(), 1u);
    // The room starts outside full screen, so the first click checks the button and the frame
    // carries 1.
    EXPECT_EQ(f.payload[0], 1);

    Click(manager, IDC_MEETING_MANAGER_VOTE);
    // The vote button ends the manager, so the pointer taken above must not be used from here on;
    // the main window is asked instead.
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg->IsMeetingDialogOpen(MEETING_DLG_MANAGER); }, kWaitMs));
}

TEST_F(MeetingManagers, RecordButtonStartsAndStopsTheLocalRecording) {
    SetAVManagerFactory(&CreateDefaultAVManager);
    OpenMeetingWindow();
    // Reports a fixed amount of free space, so the real disk does not decide whether the button
    // can start a recording.
    m_dlg->SetRecordSpaceQuery([](const std::string&) -> uint64_t { return 100000; });
    ASSERT_TRUE(EnterRoomBy(5));
    CDialogMeetingManager* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_RECORD)->GetCheck(), 0);
    Click(manager, IDC_MEETING_MANAGER_RECORD);
    // The recording and the button's mark are checked as a pair after each click, since either
    // could change without the other.
    EXPECT_TRUE(m_dlg->IsRecording());
    EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_RECORD)->GetCheck(), 1);
    Click(manager, IDC_MEETING_MANAGER_RECORD);
    EXPECT_FALSE(m_dlg->IsRecording());
    EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_RECORD)->GetCheck(), 0);
    // The dialog is closed and the recording already stopped before the process-wide factory goes
    // back to null.
    CloseManager();
    SetAVManagerFactory(nullptr);
}

// ---- the audio manager ---------------------------------------------------------------------

constexpr DWORD kOther = 12;

// Adds the audio manager to the base class, which supplies the room, the clicks and the rest of
// the clean-up.
class AudioManager : public MeetingManagers {
protected:
    CDialogAudioManager* OpenAudio() {
        m_audio = std::make_unique<CDialogAudioManager>(m_dlg.get(), m_dlg.get());
        if (!m_audio->Create(IDD_AUDIO_MANAGER_FORM, m_dlg.get())) {
            return nullptr;
        }
        m_audio->ShowWindow(SW_SHOW);
        return m_audio.get();
    }
    // The audio manager goes first because its parent window is destroyed by the base class. A
    // test that has already reset m_audio, or never opened it, skips the block.
    void TearDown() override {
        if (m_audio) {
            m_audio->DestroyWindow();
            m_audio.reset();
        }
        MeetingManagers::TearDown();
    }
    std::unique_ptr<CDialogAudioManager> m_audio;
    // The cells' channels only record; the scope outlives the window.
    RecordingAVManagerScope m_channels;
};

TEST_F(AudioManager, RolesDecideWhichBoxesAreUsable) {
    OpenMeetingWindow();
    const struct {
        uint8_t role;
        // Role 3 may use the voice switching and the meeting-wide controls, role 4 the voice
        // switching only, and role 5 neither.
        bool voice, meeting;
    } rows[] = {{3, true, true}, {4, true, false}, {5, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.role));
        ASSERT_TRUE(EnterRoomBy(row.role));
        CDialogAudioManager* audio = OpenAudio();
        ASSERT_NE(audio, nullptr);
        // The four mute boxes are not tied to a role and stay usable even where everything below
        // is disabled.
        for (UINT id : {IDC_AUDIO_ALL_VIDEO_MUTE, IDC_AUDIO_ALL_MONITOR_MUTE, IDC_AUDIO_ALL_HOST_MUTE,
                        IDC_AUDIO_ALL_ATTENDEE_MUTE}) {
            EXPECT_TRUE(audio->GetDlgItem(id)->IsWindowEnabled()) << id;
        }
        EXPECT_EQ(audio->GetDlgItem(IDC_AUDIO_VOICE_SWITCHING)->IsWindowEnabled() != 0, row.voice);
        for (UINT id : {IDC_AUDIO_MEETING_MUTE, IDC_AUDIO_HOSTS_SPEAK, IDC_AUDIO_ATTENDEES_SPEAK,
                        IDC_AUDIO_MAX_SPEAKERS}) {
            EXPECT_EQ(audio->GetDlgItem(id)->IsWindowEnabled() != 0, row.meeting) << id;
        }
        audio->DestroyWindow();
        // Released in each pass, so the next role gets a dialog built for that role.
        m_audio.reset();
    }
}

TEST_F(AudioManager, MeetingBoxesAndComboSendTheirRequests) {
    OpenMeetingWindow();
    ASSERT_TRUE(EnterRoomBy(3));
    // The newest session is the one just entered; its index is the count less one.
    const size_t s = m_meeting.GetSessionCount() - 1;
    // The main window opens it for a controller, from the key's host.
    m_dlg->GetHotkeySink().ShowAudioManagerDialog();
    ASSERT_TRUE(m_dlg->IsAudioManagerOpen());
    CDialogAudioManager* audio = m_dlg->GetAudioManagerDialog();
    Click(audio, IDC_AUDIO_MEETING_MUTE);
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(s, 83022, kWaitMs, &f));
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{3, 1, 0, 0, 0, 0}));

    auto* combo = dynamic_cast<CComboBox*>(audio->GetDlgItem(IDC_AUDIO_MAX_SPEAKERS));
    ASSERT_NE(combo, nullptr);
    // The entries start at "0", so an entry's position equals its number: "7" is found at index 7,
    // and 32 entries run up to "31".
    ASSERT_EQ(combo->GetCount(), 32);
    const int seven = combo->FindStringExact(-1, "7");
    ASSERT_EQ(seven, 7);
    combo->SetCurSel(seven);
    // Setting the selection from code sends no change notification, so the test sends the one a
    // user's choice would cause.
    audio->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AUDIO_MAX_SPEAKERS, CBN_SELCHANGE), 0);
    ASSERT_TRUE(m_meeting.WaitForFrame(s, 83009, kWaitMs, &f));
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{7}));
    // The extra time would let a repeated request arrive; each control must have sent exactly one.
    PumpFor(200);
    EXPECT_EQ(m_meeting.GetFrames(s, 83022).size(), 1u);
    EXPECT_EQ(m_meeting.GetFrames(s, 83009).size(), 1u);

    // Its close notification ends it.
    audio->OnCancel();
    // The dialog goes away through a notification to the main window, so messages have to be
    // pumped before it counts as closed.
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg->IsAudioManagerOpen(); }, kWaitMs));
}

TEST_F(AudioManager, AllVideoMuteIsWrittenAndMutesOpenAndLaterCells) {
    // Relay blocks (of a closed port), so that member cells can open.
    m_server.SetLoginReply("op", 7001, LoginReply(7001, 70010));
    std::vector<uint8_t> relays = cmswire::VtduBlock(31, "127.0.0.1", 1);
    const std::vector<uint8_t> second = cmswire::VtduBlock(32, "127.0.0.1", 1);
    // Both relay blocks travel in one frame, one after the other.
    relays.insert(relays.end(), second.begin(), second.end());
    m_server.AddFrameAfterLogin("op", 80013, 0, relays);
    OpenMeetingWindow();
    // The member's cells need a relay address, so the room is entered only once the first block
    // has been taken in.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetVtduAddress1()->ID == 31; }, kWaitMs));
    ASSERT_TRUE(EnterRoomBy(5));
    const size_t s = m_meeting.GetSessionCount() - 1;
    std::vector<uint8_t> other = meetingwire::Member(5012, kOther, 2, 5, 0, 0, 1200);
    // Clears the whole 30-byte address field first, so nothing of the old address remains behind
    // the 9 bytes copied in and the text ends in a zero.
    memset(other.data() + 24, 0, 30);
    memcpy(other.data() + 24, "127.0.0.1", 9);
    PutU16LE(other.data() + 144, 1);
    ASSERT_TRUE(m_meeting.SendFrame(s, CMS_MSG_MEMBER_JOIN, 0, other));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->FindMember(kOther) != nullptr; }, kWaitMs));
    // A layout has to be applied before the member's videos are opened, so that there are cells to
    // hold them.
    tag_VIDEO_WINDOWS_LAYOUT grid{};
    grid.Type = 1;
    grid.Number = 3;
    m_dlg->ApplyLayout(&grid, false);
    ASSERT_TRUE(m_dlg->OpenMemberVideo(kOther, 0, 0, 0, 0, 0));
    VideoLayoutWindow* open = m_dlg->FindVideoWindow(VWK_USER, kOther, 0);
    ASSERT_NE(open, nullptr);
    // Shows that the cell starts with sound, so the mute seen after the click was caused by the
    // box.
    EXPECT_FALSE(open->IsMuted());

    CDialogAudioManager* audio = OpenAudio();
    ASSERT_NE(audio, nullptr);
    Click(audio, IDC_AUDIO_ALL_VIDEO_MUTE);
    // The default of -1 tells a key that was never written apart from a stored 0 or 1.
    EXPECT_EQ(ReadIniInt2("AudioManager", "AllVideoMute", -1, "data\\nuvro.ini"), 1);
    EXPECT_TRUE(ReadAllVideoMute());
    EXPECT_TRUE(open->IsMuted());

    // Opened after the box was ticked, this second video of the same member never sees the click
    // and has to take its mute from the stored setting.
    ASSERT_TRUE(m_dlg->OpenMemberVideo(kOther, 1, 0, 1, 0, 0));
    VideoLayoutWindow* later = m_dlg->FindVideoWindow(VWK_USER, kOther, 1);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->IsMuted());

    // Enter on the box works as a click: it is switched off again.
    audio->PressControl(0);
    EXPECT_EQ(ReadIniInt2("AudioManager", "AllVideoMute", -1, "data\\nuvro.ini"), 0);
    EXPECT_FALSE(open->IsMuted());
}

}  // namespace
