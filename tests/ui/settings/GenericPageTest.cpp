// The general page against its settings file: each key's default and stored value reach its
// control, saving writes what the controls show, closing stores exactly what saving does,
// and Enter toggles the check boxes and saves on the save button.
#include "libs/mevik/core/MevikIni.h"
#include "libs/uxora/Language.h"
#include "platform/window/Controls.h"
#include "platform/window/ListControls.h"
#include "ui/settings/SettingFixture.h"
#include "ui/settings/CDialogSettingGeneric.h"
#include "ui/settings/GeneralSettings.h"

namespace {

using settingtest::DataFolderTest;
using settingtest::RecordingOwner;

constexpr const char* kIni = "data\\nuvro.ini";

class GenericPage : public DataFolderTest {
protected:
    void TearDown() override {
        Close();
        DataFolderTest::TearDown();
    }
    void Open() {
        // The keyboard walks only controls that can be seen.
        m_owner.ShowWindow(SW_SHOW);
        m_page = std::make_unique<CDialogSettingGeneric>(&m_owner);
        ASSERT_TRUE(m_page->CreatePage());
        m_page->ShowPage();
    }
    void Close() {
        if (m_page) {
            m_page->DestroyWindow();
            m_page.reset();
        }
    }
    CButton* Box(UINT id) { return dynamic_cast<CButton*>(m_page->GetDlgItem(id)); }
    CComboBox* Combo(UINT id) { return dynamic_cast<CComboBox*>(m_page->GetDlgItem(id)); }
    // A check box as 0/1, a combo box as its selection + 1 (the value it stands for).
    int Shown(UINT id) {
        if (CButton* b = Box(id)) {
            return b->GetCheck() == BST_CHECKED ? 1 : 0;
        }
        CComboBox* c = Combo(id);
        return c != nullptr ? c->GetCurSel() + 1 : -100;
    }
    void SetShown(UINT id, int value) {
        if (CButton* b = Box(id)) {
            b->SetCheck(value != 0 ? BST_CHECKED : BST_UNCHECKED);
        } else if (CComboBox* c = Combo(id)) {
            c->SetCurSel(value - 1);
        }
    }

    RecordingOwner m_owner;
    std::unique_ptr<CDialogSettingGeneric> m_page;
};

struct KeyCase {
    const char* what;
    const char* section;
    const char* key;
    const char* stored;  // null: absent
    UINT control;
    int shown;           // the control's value after opening
    int changeTo;        // set before saving
    int saved;           // the value in the file after saving
};

class GenericPageKeys : public GenericPage, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(GenericPageKeys, ShowsTheStoredValueAndSavesTheShownOne) {
    const KeyCase& c = GetParam();
    if (c.stored != nullptr) {
        WriteFile("nuvro.ini", std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
    }
    Open();
    EXPECT_EQ(Shown(c.control), c.shown);
    SetShown(c.control, c.changeTo);
    m_page->OnOK();
    EXPECT_EQ(ReadIniInt(c.section, c.key, -100, kIni), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GenericPageKeys,
    ::testing::Values(
        KeyCase{"tree_default_shown", "Generic", "ShowMainTree", nullptr, IDC_GENERIC_SHOW_TREE, 1, 0, 0},
        KeyCase{"tree_stored_hidden", "Generic", "ShowMainTree", "0", IDC_GENERIC_SHOW_TREE, 0, 1, 1},
        KeyCase{"title_default_shown", "Generic", "ShowVideoTitle", nullptr, IDC_GENERIC_SHOW_TITLE, 1, 0, 0},
        // The box says "stop receiving video": checked writes 0.
        KeyCase{"video_absent_box_cleared", "AVManager", "ReceiveVideoData", nullptr, IDC_GENERIC_NO_VIDEO, 0, 1, 0},
        KeyCase{"video_off_box_checked", "AVManager", "ReceiveVideoData", "0", IDC_GENERIC_NO_VIDEO, 1, 0, 1},
        KeyCase{"join_default_on", "Generic", "AutoJoinMeeting", nullptr, IDC_GENERIC_AUTO_JOIN, 1, 0, 0},
        KeyCase{"record_default_off", "Generic", "AutoMeetingRecord", nullptr, IDC_GENERIC_AUTO_RECORD, 0, 1, 1},
        KeyCase{"days_default_15", "Generic", "AutoDeleteLogDays", nullptr, IDC_GENERIC_LOG_DAYS, 15, 15, 15},
        KeyCase{"days_0_shows_1", "Generic", "AutoDeleteLogDays", "0", IDC_GENERIC_LOG_DAYS, 1, 1, 1},
        KeyCase{"days_negative_shows_1", "Generic", "AutoDeleteLogDays", "-4", IDC_GENERIC_LOG_DAYS, 1, 1, 1},
        KeyCase{"days_31_shows_30", "Generic", "AutoDeleteLogDays", "31", IDC_GENERIC_LOG_DAYS, 30, 30, 30},
        KeyCase{"days_changed", "Generic", "AutoDeleteLogDays", "7", IDC_GENERIC_LOG_DAYS, 7, 22, 22},
        // Without a main window the granted count is 1.
        KeyCase{"channels_granted", "Generic", "VideoChannelNumber", "6", IDC_GENERIC_CHANNELS, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(GenericPage, TheAccessorsReadWhatThePageSaved) {
    Open();
    EXPECT_TRUE(ReadShowMainTree());
    EXPECT_TRUE(ReadShowVideoTitle());
    EXPECT_TRUE(ReadAutoJoinMeeting());
    EXPECT_FALSE(ReadAutoMeetingRecord());
    SetShown(IDC_GENERIC_SHOW_TREE, 0);
    SetShown(IDC_GENERIC_SHOW_TITLE, 0);
    SetShown(IDC_GENERIC_AUTO_JOIN, 0);
    SetShown(IDC_GENERIC_AUTO_RECORD, 1);
    m_page->OnOK();
    EXPECT_FALSE(ReadShowMainTree());
    EXPECT_FALSE(ReadShowVideoTitle());
    EXPECT_FALSE(ReadAutoJoinMeeting());
    EXPECT_TRUE(ReadAutoMeetingRecord());
    EXPECT_TRUE(WriteShowMainTree(true));
    EXPECT_TRUE(WriteShowVideoTitle(true));
    EXPECT_TRUE(ReadShowMainTree());
    EXPECT_TRUE(ReadShowVideoTitle());
}

// A first start shows the locale's language (the tests run under zh_CN) and stores it; a
// stored index is shown instead.
TEST_F(GenericPage, LanguageComboShowsTheStoredIndexOrTheLocalesChoice) {
    Open();
    EXPECT_EQ(Combo(IDC_GENERIC_LANGUAGE)->GetCurSel(), 0);
    EXPECT_EQ(ReadIniInt("Language", "index", -1, "data\\uxora.ini"), 0);
    Close();
    WriteFile("uxora.ini", "[Language]\r\nindex=1\r\n");
    ReloadLanguage();
    Open();
    EXPECT_EQ(Combo(IDC_GENERIC_LANGUAGE)->GetCurSel(), 1);
}

TEST_F(GenericPage, LanguageShowsTheCurrentOneAndSavingChoosesIt) {
    Open();
    EXPECT_EQ(Combo(IDC_GENERIC_LANGUAGE)->GetCurSel(), GetLanguage());
    Combo(IDC_GENERIC_LANGUAGE)->SetCurSel(2);
    m_page->OnOK();
    EXPECT_EQ(GetLanguage(), 2);
    EXPECT_EQ(ReadIniInt("Language", "index", -1, "data\\uxora.ini"), 2);
    Close();
    Open();
    EXPECT_EQ(Combo(IDC_GENERIC_LANGUAGE)->GetCurSel(), 2);
}

// The same edits once saved with the button and once closed: the files match byte for byte.
TEST_F(GenericPage, ClosingStoresExactlyWhatSavingStores) {
    const std::string initial = "[Generic]\r\nAutoDeleteLogDays=40\r\nShowMainTree=1\r\n";
    auto edit = [this] {
        SetShown(IDC_GENERIC_SHOW_TREE, 0);
        SetShown(IDC_GENERIC_NO_VIDEO, 1);
        SetShown(IDC_GENERIC_AUTO_RECORD, 1);
        SetShown(IDC_GENERIC_LOG_DAYS, 9);
    };
    WriteFile("nuvro.ini", initial);
    Open();
    edit();
    m_page->OnOK();
    const std::string saved = ReadFile("nuvro.ini");
    Close();
    EXPECT_EQ(ReadFile("nuvro.ini"), saved) << "closing after saving changed the file";

    WriteFile("nuvro.ini", initial);
    Open();
    edit();
    Close();
    EXPECT_EQ(ReadFile("nuvro.ini"), saved);
    EXPECT_NE(saved.find("AutoDeleteLogDays=9"), std::string::npos) << saved;
}

TEST_F(GenericPage, EnterTogglesTheBoxesAndSavesOnTheButton) {
    Open();
    m_manager.ActivateWindow(m_page.get());
    ASSERT_EQ(m_manager.GetCurrentWindow(), m_page.get());
    ASSERT_EQ(m_page->GetItemIndex(), 0);
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(Shown(IDC_GENERIC_SHOW_TREE), 0);
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(Shown(IDC_GENERIC_SHOW_TREE), 1);
    // Down to the record box (item 4) and toggle it; the disabled channel combo is skipped.
    for (int i = 0; i < 4; ++i) {
        m_manager.OnHotKey(HK_DOWN, 0);
    }
    ASSERT_EQ(m_page->GetItemIndex(), 4);
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(Shown(IDC_GENERIC_AUTO_RECORD), 1);
    EXPECT_FALSE(std::filesystem::exists(DataFile("nuvro.ini")));
    // The save button is the last item: Up from the first item would leave, so walk there
    // with Down, over the combos (they keep Up/Down, so Right steps past them).
    m_manager.OnHotKey(HK_DOWN, 0);
    while (m_page->GetItemIndex() != 8) {
        const int before = m_page->GetItemIndex();
        m_manager.OnHotKey(HK_RIGHT, 0);
        ASSERT_NE(m_page->GetItemIndex(), before);
    }
    m_manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(ReadIniInt("Generic", "AutoMeetingRecord", -1, kIni), 1);
    // Right on the last item wraps to the first.
    m_manager.OnHotKey(HK_RIGHT, 0);
    EXPECT_EQ(m_page->GetItemIndex(), 0);
    EXPECT_EQ(m_manager.GetCurrentWindow(), m_page.get());
}

}  // namespace
