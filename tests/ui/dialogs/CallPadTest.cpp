// The dial pad on its own: pad presses and keys build the dial string (never past its 24
// characters, caret at the end), Call turns the first "*" into an at sign, mode 0 dials
// nothing, and closing tells the main window (6, 0).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "support/QtTestEnvironment.h"
#include "ui/dialogs/NoticeRecorder.h"
#include "ui/dialogs/CDialogCall.h"
#include "ui/dialogs/core/DialPad.h"

namespace {

TEST(DialPadText, CallTextMakesFirstStarAnAtSign) {
    const struct {
        std::u16string text;
        std::u16string call;
    } cases[] = {
        {u"", u""},
        {u"123*192.168.0.5", u"123@192.168.0.5"},
        {u"1*2*3", u"1@2*3"},
        {u"#99", u"#99"},
        // Only the first 24 characters are dialled.
        {u"123456789012345678901234567", u"123456789012345678901234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialPadCallText(c.text), c.call) << std::string(c.text.begin(), c.text.end());
    }
}

class CallPad : public ::testing::Test {
protected:
    void SetUp() override {
        m_pad = std::make_unique<CDialogCall>(&m_owner);
        ASSERT_TRUE(m_pad->Create(IDD_CALL_PAD, &m_owner));
        m_pad->ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pad->GetWidget(), 5000));
        m_edit = qobject_cast<QLineEdit*>(m_pad->GetDlgItem(IDC_CALL_EDIT)->GetWidget());
        ASSERT_NE(m_edit, nullptr);
    }
    void TearDown() override {
        if (m_pad) {
            m_pad->DestroyWindow();
        }
        PumpFor(20);
    }
    // Presses the pad button of `key` with the mouse.
    void Press(char key) {
        UINT id = 0;
        for (UINT c : {IDC_CALL_DOT, IDC_CALL_BACK, IDC_CALL_STAR, IDC_CALL_HASH, IDC_CALL_DIGIT0, IDC_CALL_DIGIT1,
                       1049u, 1050u, 1051u, 1052u, 1053u, 1054u, 1055u, 1056u}) {
            if (CDialogCall::PadChar(c) == static_cast<char16_t>(key)) {
                id = c;
            }
        }
        ASSERT_NE(id, 0u) << key;
        QTest::mouseClick(m_pad->GetDlgItem(id)->GetWidget(), Qt::LeftButton);
    }
    // Runs a sequence: pad keys, 'B' for the Backspace key.
    void Run(const std::string& seq) {
        for (char k : seq) {
            if (k == 'B') {
                QTest::keyClick(m_edit, Qt::Key_Backspace);
            } else {
                Press(k);
            }
        }
    }

    NoticeRecorder m_owner;
    std::unique_ptr<CDialogCall> m_pad;
    QLineEdit* m_edit = nullptr;
};

TEST_F(CallPad, PressesAndKeysBuildTheDialString) {
    const struct {
        const char* seq;
        const char* text;
    } cases[] = {
        {"<", ""},
        {"B", ""},
        {"123*#.0", "123*#.0"},
        {"12<3", "13"},
        {"123BB", "1"},
        // The 24-character cap: a 25th press appends nothing, "<" still removes.
        {"1234567890123456789012345", "123456789012345678901234"},
        {"123456789012345678901234<5", "123456789012345678901235"},
    };
    for (const auto& c : cases) {
        m_edit->clear();
        Run(c.seq);
        EXPECT_EQ(m_edit->text().toStdString(), c.text) << c.seq;
        EXPECT_EQ(m_edit->cursorPosition(), m_edit->text().size()) << "caret at the end after " << c.seq;
    }
}

TEST_F(CallPad, FocusGoesToTheEditAfterAPress) {
    m_pad->GetDlgItem(IDC_CALL_CALL)->SetFocus();
    Press('7');
    EXPECT_TRUE(PumpUntil([this] { return m_edit->hasFocus(); }, 5000));
}

TEST_F(CallPad, ModeZeroDialsNothingAndStaysOpen) {
    m_pad->m_nMode = 0;
    Run("123*1.2");
    QTest::mouseClick(m_pad->GetDlgItem(IDC_CALL_CALL)->GetWidget(), Qt::LeftButton);
    QTest::keyClick(m_edit, Qt::Key_Return);
    PumpFor(50);
    EXPECT_TRUE(m_owner.notices.empty());
    EXPECT_NE(m_pad->GetSafeHwnd(), 0u);
}

TEST_F(CallPad, ClosingPostsOnceToTheMainWindow) {
    m_pad->OnCloseButton();
    m_pad->OnCancel();
    EXPECT_TRUE(PumpUntil([this] { return !m_owner.notices.empty(); }, 5000));
    PumpFor(20);
    ASSERT_EQ(m_owner.notices.size(), 1u);
    EXPECT_EQ(m_owner.notices[0].first, static_cast<WPARAM>(DLGCODE_CALL));
    EXPECT_EQ(m_owner.notices[0].second, 0);
}

}  // namespace
