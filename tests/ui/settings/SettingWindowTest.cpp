// The settings window on its own: the stored tab opens its page and the selection is
// written back, the keyboard walks the tabs with wrap-around and hands over to a page, Esc
// and a page's cancel tell the owner, and closing takes the pages and the pane with it.
#include <QWidget>

#include "libs/mevik/core/MevikIni.h"
#include "ui/settings/SettingFixture.h"
#include "ui/settings/CDialogSetting.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

using settingtest::DataFolderTest;
using settingtest::RecordingOwner;

constexpr const char* kIni = "data\\nuvro.ini";

class SettingWindow : public DataFolderTest {
protected:
    void TearDown() override {
        Close();
        DataFolderTest::TearDown();
    }
    void Open() {
        m_dlg = std::make_unique<CDialogSetting>(&m_owner);
        m_dlg->m_pMainWnd = &m_owner;
        ASSERT_TRUE(m_dlg->Create(IDD_SETTING, &m_owner));
        m_dlg->ShowWindow(SW_SHOW);
    }
    void Close() {
        if (m_dlg) {
            m_dlg->DestroyWindow();
            m_dlg.reset();
        }
    }
    // The visible page, -1 for none; fails on more than one.
    int ShownPage() {
        int shown = -1;
        for (int i = 0; i < SETTING_TAB_COUNT; ++i) {
            CWnd* page = m_dlg->GetPage(i);
            if (page->GetWidget() != nullptr && !page->GetWidget()->isHidden()) {
                EXPECT_EQ(shown, -1) << "two pages shown";
                shown = i;
            }
        }
        return shown;
    }
    int StoredIndex() { return ReadIniInt("settting", "index", -100, kIni); }

    RecordingOwner m_owner;
    std::unique_ptr<CDialogSetting> m_dlg;
};

struct StoredCase {
    const char* what;
    const char* stored;  // null: no key
    int shown;
    int written;
};

class SettingWindowStoredIndex : public SettingWindow, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(SettingWindowStoredIndex, OpensItsPageAndStoresTheSelection) {
    const StoredCase& c = GetParam();
    if (c.stored != nullptr) {
        WriteFile("nuvro.ini", std::string("[settting]\r\nindex=") + c.stored + "\r\n");
    }
    Open();
    EXPECT_EQ(ShownPage(), c.shown);
    EXPECT_EQ(StoredIndex(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingWindowStoredIndex,
    ::testing::Values(StoredCase{"absent_general", nullptr, 0, 0},
                      // -1 equals the selection before the first one: nothing is shown or written.
                      StoredCase{"minus_one_none", "-1", -1, -1},
                      StoredCase{"minus_three_general", "-3", 0, 0}, StoredCase{"zero", "0", 0, 0},
                      StoredCase{"one", "1", 1, 1}, StoredCase{"two", "2", 2, 2},
                      StoredCase{"three", "3", 3, 3}, StoredCase{"four", "4", 4, 4},
                      StoredCase{"five_none", "5", -1, 5}, StoredCase{"seven_none", "7", -1, 5}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SettingWindow, ReselectingNeitherHidesNorStores) {
    WriteFile("nuvro.ini", "[settting]\r\nindex=2\r\n");
    Open();
    ASSERT_EQ(ShownPage(), 2);
    std::filesystem::remove(DataFile("nuvro.ini"));
    m_dlg->OnTabClick(2);
    EXPECT_EQ(ShownPage(), 2);
    EXPECT_FALSE(std::filesystem::exists(DataFile("nuvro.ini")));
    m_dlg->OnTabClick(3);
    EXPECT_EQ(ShownPage(), 3);
    EXPECT_EQ(StoredIndex(), 3);
}

TEST_F(SettingWindow, UpAndDownWrapAroundTheTabs) {
    Open();
    ASSERT_EQ(m_manager.GetCurrentWindow(), m_dlg.get());
    m_manager.OnHotKey(HK_UP, 0);
    EXPECT_EQ(m_dlg->GetSelectedTab(), 4);
    EXPECT_EQ(ShownPage(), 4);
    EXPECT_EQ(StoredIndex(), 4);
    m_manager.OnHotKey(HK_DOWN, 0);
    EXPECT_EQ(m_dlg->GetSelectedTab(), 0);
    EXPECT_EQ(StoredIndex(), 0);
    m_manager.OnHotKey(HK_DOWN, 0);
    EXPECT_EQ(m_dlg->GetSelectedTab(), 1);
    EXPECT_EQ(m_dlg->GetItemIndex(), 1);
}

TEST_F(SettingWindow, ReopeningShowsTheLastTab) {
    Open();
    m_dlg->OnTabClick(3);
    Close();
    Open();
    EXPECT_EQ(m_dlg->GetSelectedTab(), 3);
    EXPECT_EQ(ShownPage(), 3);
}

TEST_F(SettingWindow, RightHandsTheKeyboardToThePageAndLeftBringsItBack) {
    Open();
    m_manager.OnHotKey(HK_RIGHT, 0);
    EXPECT_EQ(m_manager.GetCurrentWindow(), &m_dlg->GetGenericPage());
    // The general page's first item: Left hands the keyboard back to the window.
    m_manager.OnHotKey(HK_LEFT, 0);
    EXPECT_EQ(m_manager.GetCurrentWindow(), m_dlg.get());
    // The system information page takes no keyboard.
    m_dlg->OnTabClick(4);
    m_manager.OnHotKey(HK_RIGHT, 0);
    EXPECT_EQ(m_manager.GetCurrentWindow(), m_dlg.get());
}

TEST_F(SettingWindow, EscapeAndAPageCancelTellTheOwner) {
    Open();
    m_manager.OnHotKey(HK_ESCAPE, 0);
    ASSERT_TRUE(PumpUntil([this] { return m_owner.notices.size() == 1; }));
    EXPECT_EQ(m_owner.notices[0].first, static_cast<WPARAM>(DLGCODE_SETTING));
    EXPECT_EQ(m_owner.notices[0].second, 0);
    // The window never ends itself.
    EXPECT_TRUE(m_dlg->IsWindowVisible());
    // A page's cancel posts WM_CLOSE to the window, which ends on the same path.
    m_manager.OnHotKey(HK_RIGHT, 0);
    ASSERT_EQ(m_manager.GetCurrentWindow(), &m_dlg->GetGenericPage());
    m_manager.OnHotKey(HK_ESCAPE, 0);
    ASSERT_TRUE(PumpUntil([this] { return m_owner.notices.size() == 2; }));
    EXPECT_EQ(m_owner.notices[1].first, static_cast<WPARAM>(DLGCODE_SETTING));
    EXPECT_TRUE(m_dlg->IsWindowVisible());
}

TEST_F(SettingWindow, ClosingTakesThePagesAndThePanes) {
    Open();
    m_manager.OnHotKey(HK_RIGHT, 0);
    m_manager.SetTextInput(true);
    m_dlg->DestroyWindow();
    for (int i = 0; i < SETTING_TAB_COUNT; ++i) {
        EXPECT_EQ(m_dlg->GetPage(i)->GetSafeHwnd(), 0u) << i;
    }
    EXPECT_EQ(m_manager.FindSlot(m_dlg.get()), -1);
    EXPECT_EQ(m_manager.FindSlot(&m_dlg->GetGenericPage()), -1);
    EXPECT_FALSE(m_manager.IsTextInput());
}

TEST_F(SettingWindow, SizeFollowsTheVideoPage) {
    Open();
    RECT window;
    m_dlg->GetWindowRect(&window);
    EXPECT_EQ(window.right - window.left, SETTING_PAGE_WIDTH + 120);
    EXPECT_EQ(window.bottom - window.top, std::max(SETTING_PAGE_HEIGHT + 50, 450));
    // The pages fill the area right of the tab strip.
    RECT page;
    m_dlg->GetPage(0)->GetWindowRect(&page);
    m_dlg->ScreenToClient(&page);
    EXPECT_EQ(page.left, m_dlg->m_nLeftEdgeWidth + SETTING_PAGE_OFFSET);
    EXPECT_EQ(page.top, 36);
}

}  // namespace
