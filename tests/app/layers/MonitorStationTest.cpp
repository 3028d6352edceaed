// The monitoring layer's relay-station commands at the fake relay station (through the
// station's own channel, payloads byte for byte), the text prompt they use, the device-URL
// rule through a recording map page, and the pop-ups of the talk replies.

#include "app/layers/MonitorFixture.h"

#include <functional>

#include <QTimer>

#include "app/wall/VideoWallMenu.h"
#include "libs/uxora/Language.h"
#include "peers/FakeRelayStation.h"
#include "platform/CodePage.h"
#include "platform/window/CMenu.h"
#include "platform/window/Controls.h"
#include "ui/dialogs/CDialogInputPassword.h"

using namespace monitortest;
using cmswire::Buf;

namespace {

constexpr DWORD kStation = 502;
constexpr DWORD kStationServer = 9;

// The open prompt, once it runs modally.
CDialogInputPassword* OpenPrompt() {
    if (!g_pHotkeyManager) return nullptr;
    auto* prompt = dynamic_cast<CDialogInputPassword*>(g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_PASSWORD));
    return prompt && prompt->IsModal() ? prompt : nullptr;
}

// Runs `act` on the prompt once it is open (inside its nested loop).
void WhenPromptOpens(std::function<void(CDialogInputPassword*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (CDialogInputPassword* prompt = OpenPrompt()) {
            timer->stop();
            timer->deleteLater();
            act(prompt);
        }
    });
    timer->start(10);
}

void Type(CDialogInputPassword* prompt, const std::string& ansi) {
    prompt->GetDlgItem(IDC_INPUT_PASSWORD_EDIT)->SetWindowText(ansi.c_str());
}

struct Command {
    uint32_t cmd;
    std::vector<uint8_t> payload;
    bool operator==(const Command&) const = default;
};

class MonitorStationTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        ASSERT_TRUE(m_station.Start());
        m_station.ExpectLogin("wzqk452", kStation, kOwnTerminal);
    }
    void TearDown() override {
        MonitorTest::TearDown();
        m_station.Stop();
    }
    // Logged in, the station in the directory with its server and a status block, its
    // window open and its link logged in.
    void OpenStation() {
        OpenMonitor();
        tag_VTDU_ADDRESS server{};
        server.ID = kStationServer;
        snprintf(server.Address[0], sizeof(server.Address[0]), "127.0.0.1");
        server.Port = m_station.GetPort();
        m_dlg->AddVtduServer(&server);
        m_dlg->AddDevice(kStationServer, kStation, 1, 0, 16, 0, 0.0, 0.0, 0, 0, "station", 1);
        SetStatus(0, 0);
        ASSERT_NE(m_dlg->OpenRelayStationCell(kStation, -1, -1, false), nullptr);
        ASSERT_TRUE(m_dlg->IsRelayStationOpen(kStation));
        ASSERT_TRUE(PumpUntil([&] { return m_station.LoginMatched(0); }, kWaitMs));
    }
    void SetStatus(uint32_t word9, uint32_t word11) {
        std::vector<uint8_t> status(56, 0);
        Put32(status, 36, word9);
        Put32(status, 44, word11);
        m_dlg->OnDeviceStatus(kStation, status.data(), static_cast<int32_t>(status.size()));
    }
    // The commands the station received, keep-alives and audio left out.
    std::vector<Command> Commands() {
        std::vector<Command> out;
        for (const PeerFrame& f : m_station.GetFrames(0)) {
            if (f.cmd != 1 && f.cmd != 1007) out.push_back({f.cmd, f.payload});
        }
        return out;
    }
    [[nodiscard]] bool WaitCommands(size_t n) {
        return PumpUntil([&] { return Commands().size() >= n; }, kWaitMs);
    }

    FakeRelayStation m_station;
};

TEST_F(MonitorStationTest, CommandsReachTheStationByteForByte) {
    OpenStation();
    // A status answer repaints the device tree.
    Dlg()->treeUpdates.clear();
    SetStatus(0, 0);
    EXPECT_EQ(Dlg()->treeUpdates, std::vector<DWORD>{kStation});
    m_dlg->StartRelayStationCall(kStation, 40, 77);  // the group wins
    m_dlg->StartRelayStationCall(kStation, 0, 77);
    m_dlg->StartRelayStationCall(kStation, 0, 0);  // neither: nothing
    SetStatus(1, 0);
    m_dlg->StartRelayStationCall(kStation, 40, 0);  // status word 9 set: nothing
    SetStatus(0, 1);
    m_dlg->StartRelayStationCall(kStation, 40, 0);  // status word 11 set: nothing
    SetStatus(0, 0);
    m_dlg->HangUpRelayStation(kStation);
    m_dlg->SendRelayAlarm(kStation, 40);
    m_dlg->StunRelayTerminal(kStation, 77);
    m_dlg->StartRelayStationCall(9999, 40, 0);  // no such station channel: nothing
    m_dlg->ReviveRelayTerminal(kStation, 0x01020304);
    ASSERT_TRUE(WaitCommands(6));
    const std::vector<Command> expected = {
        {1003, {1, 40, 0, 0, 0}},
        {1003, {0, 77, 0, 0, 0}},
        {1004, {}},
        {1006, {40, 0, 0, 0}},
        {1008, {77, 0, 0, 0}},
        {1009, {4, 3, 2, 1}},
    };
    EXPECT_EQ(Commands().size(), 6u);
    EXPECT_EQ(Commands(), expected);
}

TEST_F(MonitorStationTest, MenuCommandsReachTheStationByteForByte) {
    OpenStation();
    SetStatus(40, 0);  // in a group call: the menu keeps its PTT entries
    VideoLayoutWindow* cell = m_dlg->FindVideoWindow(VWK_RELAY_STATION, kStation, 0);
    ASSERT_NE(cell, nullptr);
    struct Row {
        UINT entry;
        Command sent;
    };
    const Row rows[] = {
        {IDM_CELL_PTT_REQUEST, {1011, {}}},
        {IDM_CELL_PTT_END, {1012, {}}},
        {IDM_CELL_REREGISTER, {1010, {}}},
        {IDM_CELL_HANG_UP, {1004, {}}},
    };
    std::vector<Command> expected;
    for (const Row& row : rows) {
        // The entry chosen in the cell's menu, as a right click shows it.
        CMenu::SetTestChoice(static_cast<int>(row.entry));
        cell->SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(cell->GetSafeHwnd()), MAKELPARAM(10, 10));
        CMenu::SetTestChoice(-1);
        expected.push_back(row.sent);
        ASSERT_TRUE(WaitCommands(expected.size())) << "entry " << row.entry;
    }
    PumpFor(200);
    EXPECT_EQ(Commands(), expected);
}

TEST_F(MonitorStationTest, TextIsAskedAndSentAsTyped) {
    OpenStation();
    // "hello" to a group, through the prompt as the layer sets it up.
    WhenPromptOpens([](CDialogInputPassword* prompt) {
        EXPECT_EQ(prompt->m_strTitle, GetLanguageString("NUVRO", "input_message_title"));
        EXPECT_EQ(prompt->m_bShortText, 0);
        auto* edit = dynamic_cast<CEdit*>(prompt->GetDlgItem(IDC_INPUT_PASSWORD_EDIT));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetLimitText(), 200u);
        EXPECT_FALSE(edit->IsPassword());
        EXPECT_TRUE(g_pHotkeyManager->IsTextInput());
        Type(prompt, "hello");
        prompt->OnOK();
    });
    m_dlg->SendRelayTextMessage(kStation, 40, 77);
    EXPECT_FALSE(g_pHotkeyManager->IsTextInput());

    // An empty OK keeps the prompt; the cancel after it sends nothing.
    WhenPromptOpens([](CDialogInputPassword* prompt) {
        prompt->OnOK();
        EXPECT_EQ(OpenPrompt(), prompt);
        prompt->OnCancel();
    });
    m_dlg->SendRelayTextMessage(kStation, 40, 0);

    // 301 bytes: one letter and 150 double-byte characters, cut to 253 bytes so that no
    // character is split.
    std::string utf8 = "a";
    for (int i = 0; i < 150; ++i) utf8 += "中";
    const std::string ansi = Utf8ToAnsiString(utf8);
    ASSERT_EQ(ansi.size(), 301u);
    WhenPromptOpens([&](CDialogInputPassword* prompt) {
        Type(prompt, ansi);
        prompt->OnOK();
    });
    m_dlg->SendRelayTextMessage(kStation, 0, 77);

    // 300 bytes of double-byte characters: the first 254.
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "中";
    const std::string ansiEven = Utf8ToAnsiString(wide);
    ASSERT_EQ(ansiEven.size(), 300u);
    WhenPromptOpens([&](CDialogInputPassword* prompt) {
        Type(prompt, ansiEven);
        prompt->OnOK();
    });
    m_dlg->SendRelayTextMessage(kStation, 0, 77);

    // Neither a group nor a terminal: no prompt, nothing sent.
    m_dlg->SendRelayTextMessage(kStation, 0, 0);
    m_dlg->HangUpRelayStation(kStation);  // the marker

    ASSERT_TRUE(WaitCommands(4));
    const std::vector<Command> got = Commands();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (Command{1005, Buf().U8(1).U32(40).U8(5).Str("hello").b}));
    EXPECT_EQ(got[1], (Command{1005, Buf().U8(0).U32(77).U8(253).Str(ansi.substr(0, 253)).b}));
    EXPECT_EQ(got[2], (Command{1005, Buf().U8(0).U32(77).U8(254).Str(ansiEven.substr(0, 254)).b}));
    EXPECT_EQ(got[3], (Command{1004, {}}));
}

TEST_F(MonitorStationTest, LogoutDuringThePromptSendsNothing) {
    OpenStation();
    WhenPromptOpens([this](CDialogInputPassword* prompt) {
        m_dlg->Logout();
        Type(prompt, "too late");
        prompt->OnOK();
    });
    m_dlg->SendRelayTextMessage(kStation, 40, 0);
    EXPECT_FALSE(m_dlg->IsRelayStationOpen(kStation));
    PumpFor(300);
    for (const Command& c : Commands()) EXPECT_NE(c.cmd, 1005u);
}

// The prompt on its own: the short-text limit and the notice to a main-window pointer.
class NotifyRecorder : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> got;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_CHILD_DIALOG_NOTIFY) got.push_back({w, l});
        return CWnd::WindowProc(msg, w, l);
    }
};

TEST_F(MonitorTest, PromptLimitsShortTextAndTellsOnlyItsMainWindow) {
    OpenMonitor();  // the keyboard manager the prompt registers with
    NotifyRecorder owner;
    ASSERT_TRUE(owner.Create("owner", WS_POPUP, RECT{0, 0, 50, 50}, nullptr));
    struct Row {
        const char* what;
        bool pointer;
        bool ok;
        std::vector<std::pair<WPARAM, LPARAM>> posted;
    };
    const Row rows[] = {
        {"OK with the pointer", true, true, {{DLGCODE_INPUT_PASSWORD, 1}}},
        {"cancel with the pointer", true, false, {{DLGCODE_INPUT_PASSWORD, 0}}},
        {"OK without it", false, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        owner.got.clear();
        CDialogInputPassword prompt(&owner);
        if (row.pointer) prompt.m_pMainWnd = &owner;
        WhenPromptOpens([&](CDialogInputPassword* p) {
            EXPECT_EQ(p->m_strTitle, GetLanguageString("NUVRO", "input_password_title"));
            EXPECT_EQ(p->m_nCountdown, 15);
            EXPECT_EQ(p->m_bkColor, 0xD9FFFFu);
            EXPECT_EQ(dynamic_cast<CEdit*>(p->GetDlgItem(IDC_INPUT_PASSWORD_EDIT))->GetLimitText(), 11u);
            Type(p, "123456789012");
            EXPECT_EQ(p->GetDlgItemText(IDC_INPUT_PASSWORD_EDIT), "12345678901");
            if (row.ok) p->OnOK(); else p->OnCancel();
        });
        const INT_PTR result = prompt.DoModal();
        EXPECT_EQ(result, row.ok ? IDOK : IDCANCEL);
        if (row.ok) {
            EXPECT_EQ(prompt.m_strText, "12345678901");
        }
        PumpFor(50);
        EXPECT_EQ(owner.got, row.posted);
    }
    owner.DestroyWindow();
}

// A map page that records what it is told.
struct PageLog {
    std::vector<std::string> navigated;
    int destroyed = 0;
};
class RecordingPage : public IWebPage {
public:
    RecordingPage(DWORD device, PageLog* log) : m_device(device), m_log(log) {}
    DWORD GetDeviceId() const override { return m_device; }
    DWORD GetKey() const override { return 0; }
    void NavigateObject(const char* objectId) override { m_log->navigated.push_back(objectId); }
    void DestroyPage() override { ++m_log->destroyed; }

private:
    DWORD m_device;
    PageLog* m_log;
};

TEST_F(MonitorTest, DeviceUrlIsTakenOnlyWhenItsLengthsHold) {
    OpenMonitor();
    m_dlg->OpenDeviceTrack(kDevice, 0);
    EXPECT_FALSE(m_dlg->IsDeviceTrackOpen(kDevice)) << "no map window in this build";
    PageLog log;
    m_dlg->GetWebMgr().SetPageFactory([&](DWORD device, DWORD, DWORD) {
        return std::make_unique<RecordingPage>(device, &log);
    });
    m_dlg->OpenDeviceTrack(kDevice, 1);
    EXPECT_TRUE(m_dlg->IsDeviceTrackOpen(kDevice));
    ASSERT_TRUE(WaitFrames(80031, 2));
    EXPECT_EQ(FramesOf(80031)[1].payload, Buf().U32(0).U32(kDevice).b);
    EXPECT_EQ(FramesOf(80031)[1].peer, 0u);

    // Each answer in a buffer of exactly its length, so a read past it is caught.
    auto answer = [](uint32_t word0, uint32_t n, size_t textBytes) {
        Buf b;
        b.U32(word0).U32(kDevice).U32(n);
        for (size_t i = 0; i < textBytes; ++i) b.U8(static_cast<uint8_t>('a' + i % 26));
        return b.b;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> payload;
        bool taken;
    };
    std::vector<uint8_t> eight = Buf().U32(0).U32(kDevice).b;
    std::vector<uint8_t> eleven = answer(0, 5, 0);
    eleven.resize(11);
    const Row rows[] = {
        {"8 bytes", eight, false},
        {"11 bytes", eleven, false},
        {"n = 89 with all its bytes", answer(0, 89, 89), true},
        {"n = 90", answer(0, 90, 90), false},
        {"n = 0", answer(0, 0, 4), false},
        {"word 0 = 1", answer(1, 5, 5), false},
        {"n = 5 with 4 bytes", answer(0, 5, 4), false},
        {"n = 5 with 5 bytes", answer(0, 5, 5), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t before = log.navigated.size();
        m_dlg->OnDeviceUrl(row.payload.data(), static_cast<int32_t>(row.payload.size()));
        ASSERT_EQ(log.navigated.size(), before + (row.taken ? 1 : 0));
        if (row.taken) {
            const uint32_t n = cmswire::Get32(row.payload.data() + 8);
            EXPECT_EQ(log.navigated.back(), std::string(row.payload.begin() + 12, row.payload.begin() + 12 + n));
        }
    }
    m_dlg->CloseDeviceTrack(kDevice);
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_FALSE(m_dlg->IsDeviceTrackOpen(kDevice));

    // A repeated open replaces the page; the main window's teardown closes what is open.
    m_dlg->OpenDeviceTrack(kDevice, 0);
    m_dlg->OpenDeviceTrack(kDevice, 1);
    EXPECT_EQ(log.destroyed, 2);
    EXPECT_EQ(m_dlg->GetWebMgr().GetCount(), 1u);
    m_dlg->DestroyWindow();
    EXPECT_EQ(log.destroyed, 3);
    EXPECT_EQ(m_dlg->GetWebMgr().GetCount(), 0u);
}

TEST_F(MonitorTest, TalkRepliesShowTheirPopups) {
    OpenMonitor();
    struct Row {
        const char* what;
        std::vector<uint8_t> payload;
        const char* key;
        int shown;  // the number in the text, or none for the OK text
        int seconds;
    };
    const Row rows[] = {
        {"result 0", Buf().U32(0).U32(kDevice).b, "start_talk_is_ok", 0, 5},
        {"result 7", Buf().U32(7).U32(kDevice).b, "start_talk_is_error", 7, 10},
        {"under 4 bytes", Buf().U8(1).U8(2).b, "start_talk_is_error", -1, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_dlg->OnDeviceTalkReply(row.payload.data(), static_cast<int32_t>(row.payload.size()));
        CDialogMessage* popup = m_dlg->GetPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->m_strTitle, GetLanguageString("NUVRO", "talk_msg_title"));
        EXPECT_EQ(popup->m_nCountdown, row.seconds);
        EXPECT_EQ(popup->m_textColor, 0x323232u);
        if (row.shown == 0) {
            EXPECT_EQ(popup->m_strText, GetLanguageString("NUVRO", row.key));
        } else {
            char expected[128];
            snprintf(expected, sizeof(expected), GetLanguageFormat("NUVRO", row.key, "d"), row.shown);
            EXPECT_EQ(popup->m_strText, expected);
            EXPECT_NE(popup->m_strText.find(std::to_string(row.shown)), std::string::npos);
        }
    }
    // Through the server: the reply of 8 bytes.
    m_dlg->ClosePopupMessage();
    m_server.SendFrame(0, 80024, 0, Buf().U32(0).U32(kDevice).b);
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetPopup() != nullptr; }, kWaitMs));
    EXPECT_EQ(m_dlg->GetPopup()->m_strText, GetLanguageString("NUVRO", "start_talk_is_ok"));
}

}  // namespace
