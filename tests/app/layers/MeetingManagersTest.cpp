// The meeting manager and audio manager dialogs in a room of the fake meeting server: what
// each role may use, what the buttons and boxes send and write.
#include <QCheckBox>
#include <QtTest/QTest>

#include "app/layers/MeetingLayerFixture.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/channels/CAVChannelManager.h"
#include "ui/dialogs/CDialogMeetingManager.h"

using namespace meetingtest;

namespace {

class MeetingManagers : public MeetingLayer {
protected:
    // The main window opens the manager for controllers and hosts only; the dialog itself
    // serves every role, so the tests of other roles make it themselves.
    CDialogMeetingManager* OpenManager() {
        m_own = std::make_unique<CDialogMeetingManager>(m_dlg.get(), m_dlg.get());
        if (!m_own->Create(IDD_MEETING_MANAGER_FORM, m_dlg.get())) {
            return nullptr;
        }
        m_own->ShowWindow(SW_SHOW);
        return m_own.get();
    }
    void CloseManager() {
        if (m_own) {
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
    static void Click(CDialog* dialog, UINT id) {
        QWidget* w = dialog->GetDlgItem(id)->GetWidget();
        ASSERT_NE(w, nullptr);
        const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, check ? QPoint(8, w->height() / 2) : w->rect().center());
        PumpFor(5);
    }
};

TEST_F(MeetingManagers, OnlyControllerAndHostMayVoteRollCallAndSwitchFullScreen) {
    OpenMeetingWindow();
    const struct {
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
        for (UINT id : {IDC_MEETING_MANAGER_RECORD, IDC_MEETING_MANAGER_ROTATION}) {
            EXPECT_TRUE(manager->GetDlgItem(id)->IsWindowEnabled()) << id;
        }
        for (UINT id : {IDC_MEETING_MANAGER_BOARD, IDC_MEETING_MANAGER_AV_SYNC, IDC_MEETING_MANAGER_LAYOUT_SYNC}) {
            EXPECT_FALSE(manager->GetDlgItem(id)->IsWindowVisible()) << id;
        }
        EXPECT_TRUE(manager->GetDlgItem(IDC_MEETING_MANAGER_ROTATION)->IsWindowVisible());
        CloseManager();
    }
}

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
        CDialogMeetingManager* manager = OpenManager();
        ASSERT_NE(manager, nullptr);
        Click(manager, IDC_MEETING_MANAGER_ROTATION);
        ASSERT_TRUE(m_dlg->IsMemberVideoRotationOn());
        EXPECT_EQ(m_dlg->GetMeetingLink()->GetRotationInterval(), row.ms);
        EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_ROTATION)->GetCheck(), 1);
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
    m_dlg->ShowMeetingManagerDialog();
    auto* manager = dynamic_cast<CDialogMeetingManager*>(m_dlg->GetMeetingDialog(MEETING_DLG_MANAGER));
    ASSERT_NE(manager, nullptr);
    Click(manager, IDC_MEETING_MANAGER_FULL_SCREEN);
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(0, 83017, kWaitMs, &f));
    ASSERT_EQ(f.payload.size(), 1u);
    EXPECT_EQ(f.payload[0], 1);

    Click(manager, IDC_MEETING_MANAGER_VOTE);
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg->IsMeetingDialogOpen(MEETING_DLG_MANAGER); }, kWaitMs));
}

TEST_F(MeetingManagers, RecordButtonStartsAndStopsTheLocalRecording) {
    SetAVManagerFactory(&CreateDefaultAVManager);
    OpenMeetingWindow();
    m_dlg->SetRecordSpaceQuery([](const std::string&) -> uint64_t { return 100000; });
    ASSERT_TRUE(EnterRoomBy(5));
    CDialogMeetingManager* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_RECORD)->GetCheck(), 0);
    Click(manager, IDC_MEETING_MANAGER_RECORD);
    EXPECT_TRUE(m_dlg->IsRecording());
    EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_RECORD)->GetCheck(), 1);
    Click(manager, IDC_MEETING_MANAGER_RECORD);
    EXPECT_FALSE(m_dlg->IsRecording());
    EXPECT_EQ(manager->GetButton(IDC_MEETING_MANAGER_RECORD)->GetCheck(), 0);
    CloseManager();
    SetAVManagerFactory(nullptr);
}

}  // namespace
