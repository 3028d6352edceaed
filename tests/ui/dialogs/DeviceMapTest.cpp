// The device map windows against a recording browser: the map URL, the manager's pages, the
// window's loading state and its own close; and through the main window, the request for the
// map object and the server's answer.
#include <QTest>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <map>

#include "app/layers/MainWindowFixture.h"
#include "RecordingWebBrowser.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogWeb.h"
#include "ui/dialogs/CDialogWebMgr.h"
#include "ui/dialogs/CDialogWebUrl.h"

#include <gtest/gtest.h>

namespace {

// Drives the map pages from their open call to the navigated URL, with a browser that records each
// address instead of loading it. OpenWeb makes a page through the manager's factory, and the page
// first shows about:blank; NavigateWeb later supplies the object id, and the server setting is
// read at that moment to build the URL. Pages report their end through a PageEnd that outlives
// them, so tests can tell removal from the manager apart from deletion of the object. The last
// test puts the server's answer in place of the direct NavigateWeb call.
const char* const kRealtime = "/WebGIS/TrackRealTimeDefault.jsp?MapType=2&ObjectID=";
const char* const kHistory = "/WebGIS/TrackHistoryDefault.jsp?MapType=2&ObjectID=";

TEST(DeviceMapUrl, PathsHostPortAndEncodedObjectId) {
    struct Row {
        const char* what;
        const char* host;
        int port;
        DWORD mode;
        std::string objectId;
        std::string url;
    };
    // Mode 1 alone selects the history path; 0 and 2 give real-time. The object id is encoded byte
    // by byte, with letters, digits and "-._~" kept: "a b&c#" becomes "a%20b%26c%23", and byte
    // 0xB6 becomes "%B6" without any change of character set. A missing host, a port outside 1 to
    // 65535 or an empty id gives an empty URL.
    const Row rows[] = {
        {"real-time", "10.0.0.5", 54080, 0, "obj7", std::string("http://10.0.0.5:54080") + kRealtime + "obj7"},
        {"history", "10.0.0.5", 54080, 1, "obj7", std::string("http://10.0.0.5:54080") + kHistory + "obj7"},
        {"mode 2 is real-time", "map", 80, 2, "x", std::string("http://map:80") + kRealtime + "x"},
        {"blank, ampersand, hash", "h", 1, 0, "a b&c#", std::string("http://h:1") + kRealtime + "a%20b%26c%23"},
        {"unreserved kept", "h", 65535, 0, "Az09-._~", std::string("http://h:65535") + kRealtime + "Az09-._~"},
        {"query, slash, percent, bytes above 127", "h", 2, 0, "?=/%\x01\xB6\xAB",
         std::string("http://h:2") + kRealtime + "%3F%3D%2F%25%01%B6%AB"},
        {"no host", "", 54080, 0, "obj7", ""},
        {"port 0", "h", 0, 0, "obj7", ""},
        {"port 65536", "h", 65536, 0, "obj7", ""},
        {"empty object id", "h", 54080, 0, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        tag_WEB_MAP_SERVER server;
        server.host = row.host;
        server.port = row.port;
        EXPECT_EQ(BuildDeviceMapUrl(server, row.mode, row.objectId), row.url);
    }
}

// A data folder of the test's own.
class DeviceMapTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/nuvro-webmap-XXXXXX";
        m_root = mkdtemp(pattern);
        SetDataRootOverride(m_root);
    }
    void TearDown() override {
        // Lets queued events run while the folder and the override still exist.
        PumpFor(20);
        SetDataRootOverride("");
        // With an error code remove_all doesn't throw, so a failed cleanup can't end the test run.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // A null port leaves the Port key unwritten, which is how tests reach the default port.
    static void WriteServer(const char* host, const char* port) {
        ASSERT_TRUE(IniWriteString(ResolvePath("data\\nuvro.ini"), "WebMap", "Host", host));
        if (port != nullptr) {
            ASSERT_TRUE(IniWriteString(ResolvePath("data\\nuvro.ini"), "WebMap", "Port", port));
        }
    }
    std::string m_root;
};

// The setting is read again on each call: the host written between two calls shows at once, and so
// does the port. No restart or reload step is involved.
TEST_F(DeviceMapTestBase, ServerSettingDefaultsAndIsReadAtEachNavigation) {
    tag_WEB_MAP_SERVER none = ReadWebMapServer();
    EXPECT_EQ(none.host, "");
    EXPECT_EQ(none.port, WEB_MAP_DEFAULT_PORT);
    WriteServer("maps.local", nullptr);
    EXPECT_EQ(ReadWebMapServer().host, "maps.local");
    EXPECT_EQ(ReadWebMapServer().port, 54080);
    WriteServer("maps.local", "8080");
    EXPECT_EQ(ReadWebMapServer().port, 8080);
}

// A map window that records its own end, so a test sees whether the object was deleted
// while its cancel handler still ran.
struct PageEnd {
    bool deleted = false;
    bool deletedInsideCancel = false;
    int cancels = 0;
};
class WatchedWeb : public CDialogWeb {
public:
    WatchedWeb(CWnd* parent, PageEnd* end) : CDialogWeb(parent, nullptr), m_end(end) {}
    ~WatchedWeb() override { m_end->deleted = true; }
    void OnCancel() override {
        PageEnd* end = m_end;  // `this` may be gone after the base's cancel
        ++end->cancels;
        CDialogWeb::OnCancel();
        // Uses the local pointer alone. Had the base deleted the page at once, the destructor
        // would already have set deleted, and this line would record it.
        end->deletedInsideCancel = end->deleted;
    }

private:
    // Owned by the test; it must outlive the page because the destructor still writes to it.
    PageEnd* m_end;
};

class DeviceMapPageTest : public DeviceMapTestBase {
protected:
    void SetUp() override {
        DeviceMapTestBase::SetUp();
        // The factory stands in for the usual page creation, so that each page is a WatchedWeb.
        // The map's entries keep their addresses when others are added, so the pointer handed to
        // the page stays valid. Pages opened in turn for the same device share one PageEnd.
        m_mgr.SetPageFactory([this](DWORD device, DWORD key, DWORD mode) -> std::unique_ptr<IWebPage> {
            auto page = std::make_unique<WatchedWeb>(nullptr, &m_ends[device]);
            page->SetOwner(&m_mgr);
            // On failure the unique_ptr frees the half-made page and the manager gets null.
            if (!page->Create(device, key, mode)) {
                return nullptr;
            }
            return page;
        });
    }
    void TearDown() override {
        // Pages go first, before the base class pumps events and removes the data folder.
        m_mgr.CloseAllWeb();
        DeviceMapTestBase::TearDown();
    }
    CDialogWeb* Page(DWORD device) { return dynamic_cast<CDialogWeb*>(m_mgr.FindWeb(device, 0)); }
    static std::vector<std::string>& Urls() { return RecordedBrowsing().urls; }

    // The order of these members matters. They are destroyed in reverse, so the manager and its
    // pages go first, then the PageEnd records they write to, and the recording browser last.
    RecordingWebBrowserScope m_browser;
    std::map<DWORD, PageEnd> m_ends;
    CDialogWebMgr m_mgr;
};

TEST_F(DeviceMapPageTest, PageWaitsOffsideUntilAMapUrlIsNavigated) {
    WriteServer("127.0.0.1", "8080");
    ASSERT_TRUE(m_mgr.OpenWeb(5, 0, 0));
    CDialogWeb* page = Page(5);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Urls(), std::vector<std::string>{"about:blank"});
    // The device is not in any directory: the name part stays empty.
    EXPECT_EQ(page->GetWindowTextString(), AnsiLiteral("设备()的实时位置"));
    EXPECT_EQ(page->GetLoadingText(), AnsiLiteral("正在载入设备()的地图..."));
    RECT client, browser;
    page->GetClientRect(&client);
    page->GetBrowser().GetWindowRect(&browser);
    page->ScreenToClient(&browser);
    // Until a map is navigated the browser sits up and to the left by its parent's full size: with
    // a client area of 400 × 300 it would start at (-400, -300). That leaves the loading text
    // uncovered.
    EXPECT_EQ(browser.left, -client.right);
    EXPECT_EQ(browser.top, -client.bottom);

    m_mgr.NavigateWeb(5, "");
    EXPECT_EQ(Urls().size(), 1u) << "an empty object id is ignored";
    m_mgr.NavigateWeb(6, "obj");
    EXPECT_EQ(Urls().size(), 1u) << "no page for device 6";
    m_mgr.NavigateWeb(5, "a b&c#");
    ASSERT_EQ(Urls().size(), 2u);
    // The second address recorded; the first is still about:blank from the page's creation.
    EXPECT_EQ(Urls().back(), std::string("http://127.0.0.1:8080") + kRealtime + "a%20b%26c%23");
    EXPECT_TRUE(page->IsLoaded());
    // Navigation brings the browser back from its offside place to cover the client area exactly.
    page->GetBrowser().GetWindowRect(&browser);
    page->ScreenToClient(&browser);
    EXPECT_EQ(browser.left, 0);
    EXPECT_EQ(browser.top, 0);
    EXPECT_EQ(browser.right, client.right);
    EXPECT_EQ(browser.bottom, client.bottom);

    // A resize keeps the browser over the whole client area.
    page->MoveWindow(10, 10, 500, 400);
    // Gives the resize time to reach the page before the sizes are read again.
    PumpFor(20);
    page->GetClientRect(&client);
    page->GetBrowser().GetWindowRect(&browser);
    page->ScreenToClient(&browser);
    EXPECT_EQ(browser.right - browser.left, client.right);
    EXPECT_EQ(browser.bottom - browser.top, client.bottom);
}

TEST_F(DeviceMapPageTest, HistoryModeAndTitle) {
    WriteServer("maps", nullptr);
    ASSERT_TRUE(m_mgr.OpenWeb(9, 0, 1));
    EXPECT_EQ(Page(9)->GetWindowTextString(), AnsiLiteral("设备()的历史轨迹"));
    m_mgr.NavigateWeb(9, "obj");
    EXPECT_EQ(Urls().back(), std::string("http://maps:54080") + kHistory + "obj");
}

// Without a host the URL is empty, so the call changes nothing and the page stays open. The same
// page can navigate later, because the setting isn't kept from its opening.
TEST_F(DeviceMapPageTest, WithoutHostNothingIsNavigatedAndTheLoadingTextStays) {
    ASSERT_TRUE(m_mgr.OpenWeb(5, 0, 0));
    m_mgr.NavigateWeb(5, "obj");
    EXPECT_EQ(Urls(), std::vector<std::string>{"about:blank"});
    EXPECT_FALSE(Page(5)->IsLoaded());
    // The host set later applies to the next navigation.
    WriteServer("late", nullptr);
    m_mgr.NavigateWeb(5, "obj");
    EXPECT_EQ(Urls().back(), std::string("http://late:54080") + kRealtime + "obj");
}

// The mode isn't part of the lookup: opening device 5 for history replaces its real-time page, and
// does not add a second one.
TEST_F(DeviceMapPageTest, SameDeviceTwiceLeavesOnePage) {
    ASSERT_TRUE(m_mgr.OpenWeb(5, 0, 0));
    CDialogWeb* first = Page(5);
    ASSERT_TRUE(m_mgr.OpenWeb(5, 0, 1));
    EXPECT_EQ(m_mgr.GetCount(), 1u);
    EXPECT_NE(Page(5), first);
    EXPECT_EQ(Page(5)->GetMode(), 1u);
    // The old page is out of the manager at once, but its object may go later from the event loop,
    // hence the wait.
    EXPECT_TRUE(PumpUntil([this] { return m_ends[5].deleted; }, 3000)) << "the replaced page is freed";
    EXPECT_EQ(RecordedBrowsing().views, 2);
    EXPECT_FALSE(m_mgr.OpenWeb(0, 0, 0)) << "device 0";
    EXPECT_EQ(m_mgr.GetCount(), 1u);
}

// The key press runs OnCancel on the page itself. The manager must drop the page straight away and
// yet delete it later, because code of the page is still on the call stack; deleting it there
// would leave the handler running on freed memory.
TEST_F(DeviceMapPageTest, EscRemovesThePageAfterItsHandlerReturned) {
    WriteServer("maps", nullptr);
    ASSERT_TRUE(m_mgr.OpenWeb(5, 0, 0));
    QWidget* widget = Page(5)->GetWidget();
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, Qt::Key_Escape);
    EXPECT_EQ(m_ends[5].cancels, 1);
    EXPECT_FALSE(m_ends[5].deletedInsideCancel) << "the page was deleted inside its own handler";
    EXPECT_EQ(m_mgr.FindWeb(5, 0), nullptr);
    EXPECT_EQ(m_mgr.GetCount(), 0u);
    EXPECT_TRUE(PumpUntil([this] { return m_ends[5].deleted; }, 3000));
    // With the page gone, a late answer for its device must do nothing.
    m_mgr.NavigateWeb(5, "obj");
    EXPECT_EQ(Urls(), std::vector<std::string>{"about:blank"});
}

// The close event has to end in the same cancel path as Esc, and to run it once.
TEST_F(DeviceMapPageTest, CloseBoxRemovesThePage) {
    ASSERT_TRUE(m_mgr.OpenWeb(5, 0, 0));
    // The window's own close event; the page ends it itself.
    Page(5)->GetWidget()->close();
    EXPECT_EQ(m_ends[5].cancels, 1);
    EXPECT_FALSE(m_ends[5].deletedInsideCancel);
    EXPECT_EQ(m_mgr.GetCount(), 0u);
    EXPECT_TRUE(PumpUntil([this] { return m_ends[5].deleted; }, 3000));
}

// Deferred deletion would leak here, so CloseAllWeb has to delete the objects before it returns.
// The checks below therefore don't pump events first.
TEST_F(DeviceMapPageTest, TeardownDeletesEveryPageAtOnce) {
    ASSERT_TRUE(m_mgr.OpenWeb(5, 0, 0));
    ASSERT_TRUE(m_mgr.OpenWeb(6, 0, 1));
    // No event loop runs after this, as in the program's end after its loop.
    m_mgr.CloseAllWeb();
    EXPECT_EQ(m_mgr.GetCount(), 0u);
    EXPECT_TRUE(m_ends[5].deleted);
    EXPECT_TRUE(m_ends[6].deleted);
}

// This fixture sets up no recording browser, so the page can't be created. OpenWeb must pass that
// on as false and keep no empty entry in the manager.
TEST_F(DeviceMapTestBase, NoBrowserNoPage) {
    CDialogWebMgr mgr;
    mgr.SetPageFactory([&mgr](DWORD device, DWORD key, DWORD mode) {
        return CDialogWeb::MakePage(nullptr, nullptr, &mgr, device, key, mode);
    });
    EXPECT_FALSE(mgr.OpenWeb(5, 0, 0));
    EXPECT_EQ(mgr.GetCount(), 0u);
}

// Through the main window: the tree's real-time position asks the server for the map
// object and opens the page; the server's answer navigates it.
class DeviceMapMainWindowTest : public mainwindowtest::MainWindowTest {
protected:
    RecordingWebBrowserScope m_browser;
};

TEST_F(DeviceMapMainWindowTest, RequestSentAndAnswerNavigates) {
    // Port isn't written, so the URL expected at the end carries the default 54080.
    ASSERT_TRUE(IniWriteString(ResolvePath("data\\nuvro.ini"), "WebMap", "Host", "127.0.0.1"));
    OpenLoggedIn();
    constexpr DWORD kDevice = 3301;
    m_dlg->AddDevice(0, kDevice, 1, 0, 16, 0, 0.0, 0.0, 0, 0, "car", 1);
    m_dlg->OpenDeviceTrack(kDevice, 0);
    FakeCmsServer::Frame request;
    ASSERT_TRUE(m_server.WaitForFrame(0, 80031, mainwindowtest::kWaitMs, &request));
    // Two little-endian numbers, 0 and the device: 3301 is 0x0CE5, sent as E5 0C 00 00.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0xE5, 0x0C, 0, 0};
    EXPECT_EQ(request.payload, expected);
    // The page exists before the server has answered, showing its loading text; unlike in the page
    // tests, the device is known here, so its name fills the brackets.
    auto* page = dynamic_cast<CDialogWeb*>(m_dlg->GetWebMgr().FindWeb(kDevice, 0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetWindowTextString(), AnsiLiteral("设备(car)的实时位置"));
    EXPECT_EQ(page->GetLoadingText(), AnsiLiteral("正在载入设备(car)的地图..."));

    // {u32 0, u32 device, u32 n, n bytes of text}; 18 and 31 bytes are other answers.
    std::vector<uint8_t> answer(12 + 7, 0);
    answer[4] = 0xE5;
    answer[5] = 0x0C;
    answer[8] = 7;
    memcpy(answer.data() + 12, "id 7&x#", 7);
    ASSERT_TRUE(m_server.SendFrame(0, 80033, 0, answer));
    // Two addresses are expected, about:blank from the opening and then the map, so a count of 2
    // marks the answer as handled.
    ASSERT_TRUE(PumpUntil([] { return RecordedBrowsing().urls.size() == 2; }, mainwindowtest::kWaitMs));
    EXPECT_EQ(RecordedBrowsing().urls[1], std::string("http://127.0.0.1:54080") + kRealtime + "id%207%26x%23");
    EXPECT_TRUE(page->IsLoaded());
}

}  // namespace
