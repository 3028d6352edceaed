// The application object's start-up failures: sockets that do not start show string 104 and
// end the start, a main window whose template does not load leaves nothing behind, and a
// second copy ends silently while the first holds the lock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/layers/CNUVROApp.h"
#include "app/layers/CNUVRODlg.h"
#include "framework/window/core/HotkeyManager.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/FakeOwner.h"
#include "platform/PathResolver.h"
#include "platform/WindowRegistry.h"
#include "support/QtTestEnvironment.h"

#include <QApplication>
#include <QWidget>

namespace {

// A handle of the registry's own, taken to mark a point in its numbering: handles are
// numbered upwards and never reused, so every handle given out between two marks lies
// between them.
HWND MarkRegistry() {
    struct Mark : IMessageTarget {
        bool Post(UINT, WPARAM, LPARAM) override { return true; }
        LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    };
    const HWND mark = RegisterMessageTarget(std::make_shared<Mark>());
    UnregisterMessageTarget(mark);
    return mark;
}

// The handles given out after `from` that are still alive.
std::vector<HWND> LiveHandlesSince(HWND from) {
    std::vector<HWND> live;
    for (HWND h = from + 1, end = MarkRegistry(); h < end; ++h) {
        if (IsWindow(h)) {
            live.push_back(h);
        }
    }
    return live;
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nuvro-app-XXXXXX";
        m_root = mkdtemp(pattern);
        SetDataRootOverride(m_root);
        std::filesystem::create_directories(m_root + "/run");
        std::filesystem::permissions(m_root + "/run", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
    }
    void TearDown() override {
        SetDataRootOverride("");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // An application whose failure box only records.
    void Prepare(CNUVROApp& app) {
        app.m_strInstanceName = "nuvro-app-test";
        app.m_fnShowError = [this](const char* text) { errors.emplace_back(text); };
    }

    std::string m_root;
    std::vector<std::string> errors;
};

TEST_F(ApplicationTest, SocketsThatDoNotStartShowString104AndEndTheStart) {
    CNUVROApp app;
    Prepare(app);
    app.m_fnSocketInit = [] { return false; };
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(errors, std::vector<std::string>{"/"});
    EXPECT_EQ(app.GetMainDlg(), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(ApplicationTest, MainTemplateThatDoesNotLoadLeavesNothingBehind) {
    const HWND before = MarkRegistry();
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    CNUVROApp app;
    Prepare(app);
    app.m_nMainTemplate = 4242;  // no such template
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(errors.empty()) << "the failure is silent";
    EXPECT_EQ(app.GetMainDlg(), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(g_pMainDlg, nullptr);
    EXPECT_EQ(g_pHotkeyManager, nullptr);
    // Windows go through deferred deletes: the loop runs them.
    PumpFor(50);
    EXPECT_EQ(LiveHandlesSince(before), std::vector<HWND>{}) << "the failed start left live handles";
    EXPECT_EQ(QApplication::topLevelWidgets(), windowsBefore) << "the failed start left windows";
    app.ExitInstance();
}

// The start-up registers the real channel manager: the monitoring layer's manager creates a
// local capture channel (audio only, so no camera is needed) and destroys it again.
TEST_F(ApplicationTest, StartUpRegistersTheChannelManager) {
    SetAVManagerFactory(nullptr);
    CNUVROApp app;
    Prepare(app);
    app.m_nMainTemplate = 4242;  // the start ends after the registration
    EXPECT_FALSE(app.InitInstance());
    app.ExitInstance();
    CAVManager* manager = CreateAVManager();
    ASSERT_NE(manager, nullptr);
    FakeOwner owner;
    ASSERT_TRUE(manager->Init(&owner));
    tag_MEDIA_ADDRESS_INFO record{};
    record.StreamID = 0x5151;
    IAVChannelBase* channel =
        manager->CreateChannel(AV_CHANNEL_MY, 1, 0, 3, 0, 0, &record, sizeof(record), nullptr);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetChannelType(), static_cast<DWORD>(AV_CHANNEL_MY));
    EXPECT_TRUE(manager->DestroyChannel(AV_CHANNEL_MY, 0, 3));
    manager->Uninit();
    delete manager;
    SetAVManagerFactory(nullptr);
}

TEST_F(ApplicationTest, SecondCopyEndsSilentlyWhileTheFirstHoldsTheLock) {
    CNUVROApp first;
    Prepare(first);
    // The first copy gets past the lock and stops at the sockets; it keeps the lock.
    first.m_fnSocketInit = [] { return false; };
    EXPECT_FALSE(first.InitInstance());
    ASSERT_EQ(errors.size(), 1u);
    {
        CNUVROApp second;
        Prepare(second);
        second.m_fnSocketInit = [] { return false; };
        EXPECT_FALSE(second.InitInstance());
        EXPECT_EQ(errors.size(), 1u) << "the second copy showed something";
    }
    first.ExitInstance();
    CNUVROApp third;
    Prepare(third);
    third.m_fnSocketInit = [] { return false; };
    EXPECT_FALSE(third.InitInstance());
    EXPECT_EQ(errors.size(), 2u) << "the lock was not released with the first copy";
}

}  // namespace
