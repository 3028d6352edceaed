// The H.323 endpoint dialog on its own: the record OK builds (name cut on a character
// boundary, the vendor kept, port 1720 and two channels), the refusal of an empty name or
// address, and what edit mode shows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/window/ListControls.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogH323Manager.h"
#include "ui/dialogs/NoticeRecorder.h"

namespace {

// Checks BuildH323Record as a plain function first, then the dialog that lets a user fill in the
// same fields. The record tests pass a base record and the chosen values and look at the output
// struct, reading names back through NameOf as UTF-8. The dialog tests open the window in add or
// edit mode through the fixture, work its real controls with Qt and catch what it sends to its
// owner in a NoticeRecorder.
std::string NameOf(const tag_H323_ENDPOINT_INFO& r) {
    return AnsiToUtf8String(std::string(r.Name, strnlen(r.Name, sizeof(r.Name))));
}

TEST(H323Record, EmptyNameOrAddressBuildsNothing) {
    const struct {
        const char* name;
        const char* address;
    } cases[] = {{"", "10.0.0.1"}, {"room", ""}, {"", ""}};
    for (const auto& c : cases) {
        tag_H323_ENDPOINT_INFO out{};
        // A marker value: if it is still there after the refusal, the output wasn't touched.
        out.ID = 77;
        EXPECT_FALSE(BuildH323Record(tag_H323_ENDPOINT_INFO{}, 1, 3, c.name, c.address, &out)) << c.name << "|" << c.address;
        EXPECT_EQ(out.ID, 77u) << "untouched";
    }
}

// The id comes from the base record, while protocol and vendor come from the arguments. The base's
// 4 channels are replaced by 2.
TEST(H323Record, KeepsVendorAndProtocolWithPortAndTwoChannels) {
    tag_H323_ENDPOINT_INFO base{};
    base.ID = 9;
    base.ChannelCount = 4;
    tag_H323_ENDPOINT_INFO out{};
    ASSERT_TRUE(BuildH323Record(base, 2, 3, "polycom", "10.1.2.3", &out));
    EXPECT_EQ(out.ID, 9u);
    EXPECT_EQ(out.Protocol, 2);
    EXPECT_EQ(out.Vendor, 3) << "the chosen make is stored";
    EXPECT_EQ(out.Port, 1720);
    EXPECT_EQ(out.ChannelCount, 2u);
    EXPECT_EQ(NameOf(out), "polycom");
    EXPECT_STREQ(out.Address, "10.1.2.3");
}

// 30 characters take 60 bytes in the local code page and the name field holds 31 plus the NUL. As
// each character takes two bytes, the cut must fall on an even length, 30 at most, and not at 31.
TEST(H323Record, LongTextsAreCutWithinTheirFields) {
    std::string chinese;
    for (int i = 0; i < 30; ++i) {
        chinese += "研";
    }
    const std::string address(80, '7');
    tag_H323_ENDPOINT_INFO out{};
    ASSERT_TRUE(BuildH323Record(tag_H323_ENDPOINT_INFO{}, 0, 0, chinese, address, &out));
    const size_t n = strnlen(out.Name, sizeof(out.Name));
    ASSERT_LE(n, 31u);
    EXPECT_EQ(out.Name[31], 0);
    EXPECT_EQ(n % 2, 0u) << "never half a double-byte character";
    // rfind from position 0 tests for a prefix. The name was converted back to UTF-8 first, so a
    // broken last character would fail the match.
    EXPECT_EQ(chinese.rfind(NameOf(out), 0), 0u) << "a prefix of the name";
    EXPECT_EQ(strnlen(out.Address, sizeof(out.Address)), 62u) << "62 characters and the terminator";
}

class H323Dialog : public ::testing::Test {
protected:
    void Open(const tag_H323_ENDPOINT_INFO* edit) {
        m_dlg = std::make_unique<CDialogH323Manager>(&m_owner);
        // The record is handed over before Create, so it is in place when the window and its
        // controls are made.
        if (edit != nullptr) {
            m_dlg->SetEditRecord(*edit);
        }
        ASSERT_TRUE(m_dlg->Create(IDD_H323_MANAGER, &m_owner));
        m_dlg->ShowWindow(SW_SHOW);
        // Clicks and visibility checks need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg->GetWidget(), 5000));
    }
    void TearDown() override {
        // The window is destroyed while its owner still exists. The pointer is null if a test
        // ended before Open made a dialog.
        if (m_dlg) {
            m_dlg->DestroyWindow();
        }
        PumpFor(20);
    }
    QComboBox* ComboOf(UINT id) { return qobject_cast<QComboBox*>(m_dlg->GetDlgItem(id)->GetWidget()); }
    QLineEdit* EditOf(UINT id) { return qobject_cast<QLineEdit*>(m_dlg->GetDlgItem(id)->GetWidget()); }

    // Declared before the dialog, so it is destroyed after it; the dialog keeps using its owner
    // until its own end.
    NoticeRecorder m_owner;
    std::unique_ptr<CDialogH323Manager> m_dlg;
};

TEST_F(H323Dialog, AddModeShowsItsDefaults) {
    Open(nullptr);
    EXPECT_TRUE(m_dlg->IsAddMode());
    EXPECT_EQ(ComboOf(IDC_H323_PROTOCOL)->count(), 3);
    EXPECT_EQ(ComboOf(IDC_H323_PROTOCOL)->itemText(1), "H323");
    EXPECT_EQ(ComboOf(IDC_H323_VENDOR)->count(), 5);
    EXPECT_EQ(ComboOf(IDC_H323_VENDOR)->currentIndex(), 0);
    EXPECT_EQ(ComboOf(IDC_H323_CHANNELS)->currentText(), "1");
    // The list is filled with its two entries although it isn't shown.
    EXPECT_FALSE(ComboOf(IDC_H323_MCU_STREAM)->isVisible());
    EXPECT_EQ(ComboOf(IDC_H323_MCU_STREAM)->count(), 2);
    EXPECT_EQ(EditOf(IDC_H323_PORT)->text(), "1720");
    // The port can be seen but not edited, in line with the fixed 1720 in the built record.
    EXPECT_FALSE(EditOf(IDC_H323_PORT)->isEnabled());
    EXPECT_EQ(m_dlg->GetDlgItemText(IDOK), AnsiLiteral("添加"));
}

// Protocol and vendor are indexes into their lists, counted from 0: protocol 2 shows "SIP" and
// vendor 4 selects the last of the five. The channel count is matched by its text.
TEST_F(H323Dialog, EditModeShowsTheRecord) {
    tag_H323_ENDPOINT_INFO r{};
    r.ID = 31;
    r.Protocol = 2;
    r.Vendor = 4;
    // The record holds names in the local code page, while the edit field must show them as
    // Unicode.
    std::strcpy(r.Name, AnsiLiteral("会议室"));
    std::strcpy(r.Address, "10.9.8.7");
    r.ChannelCount = 3;
    Open(&r);
    EXPECT_EQ(ComboOf(IDC_H323_PROTOCOL)->currentText(), "SIP");
    EXPECT_EQ(ComboOf(IDC_H323_VENDOR)->currentIndex(), 4);
    EXPECT_EQ(EditOf(IDC_H323_NAME)->text(), QString::fromUtf8("会议室"));
    EXPECT_EQ(EditOf(IDC_H323_ADDRESS)->text(), "10.9.8.7");
    EXPECT_EQ(ComboOf(IDC_H323_CHANNELS)->currentText(), "3");
    EXPECT_EQ(m_dlg->GetDlgItemText(IDOK), AnsiLiteral("修改"));
}

// The first pass leaves both fields empty, the second fills just the name; both clicks must leave
// the window open and send nothing.
TEST_F(H323Dialog, OkWithoutNameOrAddressStaysOpen) {
    Open(nullptr);
    for (const char* name : {"", "endpoint"}) {
        EditOf(IDC_H323_NAME)->setText(name);
        QTest::mouseClick(qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDOK)->GetWidget()), Qt::LeftButton);
        // Gives a wrongly sent notice time to arrive before the check that there is none.
        PumpFor(30);
        EXPECT_TRUE(m_owner.notices.empty()) << name;
        EXPECT_TRUE(m_dlg->GetWidget()->isVisible());
    }
    // The name is still "endpoint" from the last pass, so the address alone completes the entry
    // and OK now goes through.
    EditOf(IDC_H323_ADDRESS)->setText("10.0.0.1");
    QTest::mouseClick(qobject_cast<QPushButton*>(m_dlg->GetDlgItem(IDOK)->GetWidget()), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([this] { return !m_owner.notices.empty(); }, 5000));
    // The notice carries the dialog's own code first, by which the owner can tell who sent it.
    EXPECT_EQ(m_owner.notices[0].first, static_cast<WPARAM>(DLGCODE_H323_MANAGER));
    EXPECT_EQ(m_owner.notices[0].second, 0);
}

}  // namespace
