// The dial pad and the H.323 endpoint dialog in a room joined at the fake meeting server:
// what reaches the room, and that the main window destroys each dialog after its notice.
#include "MainWindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "cms/CMeetingCommands.h"
#include "cms/CMeetingRecords.h"
#include "framework/window/core/HotkeyManager.h"
#include "ui/dialogs/CDialogCall.h"
#include "ui/dialogs/CDialogH323Manager.h"

namespace mainwindowtest {
namespace {

// The live window of one kind, found by its handle (handles are handed out from 0x10000).
template <typename T>
T* FindLive() {
    // The scan covers 400000 handles from 0x10000 and returns the lowest one whose window is a T.
    // A null or differently typed window fails the cast and is passed over. The tests read null as
    // proof that the dialog is gone, so they first find the dialog while it is open.
    for (HWND h = 0x10000; h < 0x10000 + 400000; ++h) {
        if (T* w = dynamic_cast<T*>(CWnd::FromHandle(h))) {
            return w;
        }
    }
    return nullptr;
}

// Reads a little-endian value: 0D 0C 0B 0A gives 0x0A0B0C0D. The top byte is cast before the shift
// because a uint8_t promotes to int, where a shift by 24 could reach the sign bit.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Cuts a fixed-size field at its first NUL. Without one, find returns npos and the whole field
// comes back, so a 32-byte field that lost its terminator shows up as 32 characters. The caller
// must have checked that at + size lies inside the payload.
std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t size) {
    std::string s(reinterpret_cast<const char*>(&b[at]), size);
    return s.substr(0, s.find('\0'));
}

// Offsets in the H.323 request: the op byte, then the 344-byte endpoint record.
constexpr size_t kAddress = 1 + 4, kPort = 1 + 68, kProtocol = 1 + 70, kVendor = 1 + 71, kName = 1 + 72,
                 kChannels = 1 + 104;

// Each test starts logged in and joined to the room, acts on a dialog, then reads the request from
// the frames the meeting server kept for connection 0.
class CallDialogsInMeeting : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The meeting server has to run first, because JoinRoom takes its address and port from
        // it.
        ASSERT_TRUE(m_meeting.Start());
        OpenLoggedIn();
        ASSERT_TRUE(JoinRoom(m_meeting));
    }
    void TearDown() override {
        // The window is missing if set-up failed before creating it. Otherwise the room is left
        // first and events are pumped, while both the window and the meeting server still exist.
        if (m_dlg) {
            m_dlg->LeaveMeeting();
            PumpFor(50);
        }
        MainWindowTest::TearDown();
        // Stopped only after the base class has destroyed the window that was its client.
        m_meeting.Stop();
    }
    // Here n is the total received since the start of the test, not the number of new frames, so a
    // second request would need WaitH323(2).
    [[nodiscard]] bool WaitH323(size_t n) {
        return PumpUntil([&] { return m_meeting.GetFrames(0, CMS_MSG_MEETING_H323).size() >= n; }, kWaitMs);
    }
    // Throws when frame i has not arrived, so WaitH323(i + 1) has to succeed first.
    std::vector<uint8_t> H323(size_t i) { return m_meeting.GetFrames(0, CMS_MSG_MEETING_H323).at(i).payload; }

    FakeMeetingServer m_meeting;
};

TEST_F(CallDialogsInMeeting, DialPadCallsNumberAtAddressAndTheWindowDestroysIt) {
    ASSERT_TRUE(m_dlg->ShowCallDialog(false));
    CDialogCall* pad = FindLive<CDialogCall>();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->m_nMode, 1) << "inside a meeting the pad calls H.323 addresses";
    // The star stands between number and address and arrives as an at sign, as the expected text
    // below shows.
    const std::string keys = "123*192.168.0.5";
    for (char k : keys) {
        for (UINT id = 1045; id <= 1061; ++id) {
            // PadChar maps a button id to its character, so the test needs no key table of its
            // own. A character without a button would be skipped here and then be missing from the
            // address compared below.
            if (CDialogCall::PadChar(id) == static_cast<char16_t>(k)) {
                QTest::mouseClick(pad->GetDlgItem(id)->GetWidget(), Qt::LeftButton);
            }
        }
    }
    QTest::mouseClick(pad->GetDlgItem(IDC_CALL_CALL)->GetWidget(), Qt::LeftButton);
    ASSERT_TRUE(WaitH323(1));
    const std::vector<uint8_t> add = H323(0);
    // One op byte and the 344-byte record make 345 bytes. This is an ASSERT because the checks
    // below index into the payload.
    ASSERT_EQ(add.size(), 1u + 344u);
    EXPECT_EQ(add[0], H323_OP_ADD);
    EXPECT_EQ(TextAt(add, kAddress, 64), "123@192.168.0.5");
    EXPECT_TRUE(PumpUntil([] { return FindLive<CDialogCall>() == nullptr; }, kWaitMs))
        << "the main window destroyed the pad after (6, 0)";
}

TEST_F(CallDialogsInMeeting, EndpointAddSendsVendorPortChannelsAndUtf8Name) {
    m_dlg->AddH323Gateway();
    CDialogH323Manager* dlg = FindLive<CDialogH323Manager>();
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(g_pHotkeyManager, nullptr);
    EXPECT_TRUE(g_pHotkeyManager->IsTextInput()) << "letter shortcuts are suspended while it is open";
    qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_H323_NAME)->GetWidget())->setText(QString::fromUtf8("东门终端"));
    qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_H323_ADDRESS)->GetWidget())->setText("10.0.0.9");
    // The combo indexes chosen here are expected unchanged in the record: 1 as the protocol byte
    // and 3 as the vendor byte.
    qobject_cast<QComboBox*>(dlg->GetDlgItem(IDC_H323_PROTOCOL)->GetWidget())->setCurrentIndex(1);
    qobject_cast<QComboBox*>(dlg->GetDlgItem(IDC_H323_VENDOR)->GetWidget())->setCurrentIndex(3);
    dlg->OnOK();
    ASSERT_TRUE(WaitH323(1));
    const std::vector<uint8_t> add = H323(0);
    ASSERT_EQ(add.size(), 1u + 344u);
    EXPECT_EQ(add[0], H323_OP_ADD);
    EXPECT_EQ(add[kVendor], 3) << "the chosen make";
    EXPECT_EQ(add[kProtocol], 1);
    // The port is 16 bits, low byte first: 1720 is 0x06B8, sent as B8 06. The test never enters a
    // port or a channel count, so both values come from the dialog.
    EXPECT_EQ(add[kPort] | (add[kPort + 1] << 8), 1720);
    EXPECT_EQ(U32At(add, kChannels), 2u);
    EXPECT_EQ(TextAt(add, kName, 32), "东门终端");
    EXPECT_EQ(TextAt(add, kAddress, 64), "10.0.0.9");
    EXPECT_TRUE(PumpUntil([] { return FindLive<CDialogH323Manager>() == nullptr; }, kWaitMs))
        << "the main window destroyed it after (25, 0)";
    EXPECT_FALSE(m_dlg->IsMeetingDialogOpen(MEETING_DLG_H323_MANAGER));
    EXPECT_FALSE(g_pHotkeyManager->IsTextInput()) << "letter shortcuts work again";
}

TEST_F(CallDialogsInMeeting, LongChineseNameArrivesCutOnACharacterBoundary) {
    m_dlg->AddH323Gateway();
    CDialogH323Manager* dlg = FindLive<CDialogH323Manager>();
    ASSERT_NE(dlg, nullptr);
    std::string name;
    // Each character takes three bytes in UTF-8, so the name is 90 bytes against a field of 32.
    // With the terminator 31 are usable, and at most ten whole characters (30 bytes) fit.
    for (int i = 0; i < 30; ++i) {
        name += "终";
    }
    qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_H323_NAME)->GetWidget())->setText(QString::fromUtf8(name.c_str()));
    qobject_cast<QLineEdit*>(dlg->GetDlgItem(IDC_H323_ADDRESS)->GetWidget())->setText("10.0.0.9");
    dlg->OnOK();
    ASSERT_TRUE(WaitH323(1));
    const std::string sent = TextAt(H323(0), kName, 32);
    EXPECT_LE(sent.size(), 31u);
    // An empty text would pass both the multiple-of-three check and the prefix check below.
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(sent.size() % 3, 0u) << "whole UTF-8 characters only";
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // sent text is a prefix of the name.
    EXPECT_EQ(name.rfind(sent, 0), 0u);
}

TEST_F(CallDialogsInMeeting, EditSendsAModifyOfTheRecord) {
    // The port stays 0 and the channel count is set to 3, so the 1720 and the 2 expected in the
    // request cannot be copies of this record.
    tag_H323_ENDPOINT_INFO r{};
    r.ID = 0x0A0B0C0D;
    r.Protocol = 2;
    r.Vendor = 4;
    std::strcpy(r.Name, "cisco");
    std::strcpy(r.Address, "10.1.1.1");
    r.ChannelCount = 3;
    // This dialog is the test's own object, not one opened through the main window, so the test
    // also destroys its window at the end. The record is handed over before Create, so it is in
    // place when the window is built.
    CDialogH323Manager dlg(m_dlg.get());
    dlg.SetEditRecord(r);
    ASSERT_TRUE(dlg.Create(IDD_H323_MANAGER, m_dlg.get()));
    dlg.OnOK();
    ASSERT_TRUE(WaitH323(1));
    const std::vector<uint8_t> mod = H323(0);
    ASSERT_EQ(mod.size(), 1u + 344u);
    EXPECT_EQ(mod[0], H323_OP_MODIFY);
    // Four different bytes in the ID make any swap of byte order visible.
    EXPECT_EQ(U32At(mod, 1), 0x0A0B0C0Du);
    EXPECT_EQ(mod[kProtocol], 2);
    EXPECT_EQ(mod[kVendor], 4);
    EXPECT_EQ(mod[kPort] | (mod[kPort + 1] << 8), 1720);
    EXPECT_EQ(U32At(mod, kChannels), 2u);
    EXPECT_EQ(TextAt(mod, kName, 32), "cisco");
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace mainwindowtest
