// The broadcast layer and its dialog against the fake management server, a fake relay and
// the fake relay station: start and stop records from peers (relay type 10) open, close or
// leave the dialog by length and by the sender's right, the own broadcast's records reach the
// server byte for byte, the station hears 1011 only for a broadcast that runs, and the level
// meter paints its colours by level.

#include "app/layers/MonitorFixture.h"

#include <thread>

#include <QScreen>
#include <QWindow>
#include <QWidget>

#include "app/frame/PrivateXServer.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "peers/FakeRelayServer.h"
#include "peers/FakeRelayStation.h"
#include "ui/dialogs/CDialogBroadcastAudio.h"

using namespace monitortest;

namespace {

constexpr uint32_t kRight = 1u << 26;
constexpr uint32_t kBroadcaster = 7002;
constexpr uint32_t kPlain = 7003;    // online, without the broadcast right
constexpr uint32_t kLate = 7004;     // comes online during the test
constexpr uint32_t kOffline = 7005;  // never online
constexpr uint32_t kHisKey = 0x51525354;
constexpr DWORD kStation = 502;
constexpr DWORD kStationServer = 9;

// A channel manager whose channels of one kind cannot be made.
bool g_failUserChannels = false;
bool g_failOwnChannels = false;
class FailingManager : public CAVChannelManager {
public:
    IAVChannelBase* CreateChannel(DWORD type, DWORD mode, DWORD owner, DWORD number, HWND notify, HWND video,
                                  const void* info, int size, IAVChannelBaseEvent* event) override {
        if ((type == AV_CHANNEL_USER && g_failUserChannels) || (type == AV_CHANNEL_MY && g_failOwnChannels)) {
            return nullptr;
        }
        return CAVChannelManager::CreateChannel(type, mode, owner, number, notify, video, info, size, event);
    }
};
CAVManager* NewFailingManager() { return new FailingManager; }

cmswire::User Online(uint32_t terminalId, const std::string& name, uint32_t rights) {
    cmswire::User u;
    u.terminalId = terminalId;
    u.userId = terminalId + 100000;
    u.account = name;
    u.name = name;
    u.rights = rights;
    return u;
}

// Relay frame (80011) to the terminal: u32 relay type, u8 call type 2, the record.
std::vector<uint8_t> Relay(uint32_t type, const std::vector<uint8_t>& record) {
    cmswire::Buf b;
    b.U32(type).U8(2).Bytes(record.data(), record.size());
    return b.b;
}

// A start record written at its offsets: 0 the byte 1, 1 the key, 5 the 172-byte relay block.
std::vector<uint8_t> StartRecord(uint32_t key, uint16_t relayPort, size_t length = 177) {
    std::vector<uint8_t> r(length, 0);
    r[0] = 1;
    Put32(r, 1, key);
    const std::vector<uint8_t> block = cmswire::VtduBlock(31, "127.0.0.1", relayPort);
    std::copy(block.begin(), block.begin() + std::min(block.size(), length - 5), r.begin() + 5);
    return r;
}

struct Options {
    bool ownRight = true;
    bool ownRelays = true;
};

class BroadcastLayer : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        g_failUserChannels = g_failOwnChannels = false;
        m_previousFactory = SetAVManagerFactory(&NewFailingManager);
        ASSERT_TRUE(m_relay.Start());
        m_relay.SetAnswers({FakeRelayServer::kSilent});
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        m_station.Stop();
        m_relay.Stop();
        SetAVManagerFactory(m_previousFactory);
        g_failUserChannels = g_failOwnChannels = false;
    }
    void Login(Options o = {}) {
        cmswire::LoginReply r;
        r.userId = kOwnTerminal + 100000;
        r.terminalId = kOwnTerminal;
        r.rights = o.ownRight ? kRight : 0;
        r.name = "op";
        m_server.SetLoginReply("op", kOwnTerminal, cmswire::BuildLoginReply(r));
        if (o.ownRelays) {
            m_ownBlock = cmswire::VtduBlock(21, "127.0.0.1", m_relay.GetPort());
            std::vector<uint8_t> both = m_ownBlock;
            both.insert(both.end(), m_ownBlock.begin(), m_ownBlock.end());
            m_server.AddFrameAfterLogin("op", 80013, 0, both);
        }
        for (const cmswire::User& u : {Online(kOwnTerminal, "op", r.rights), Online(kBroadcaster, "ann", kRight),
                                       Online(kPlain, "bob", 0)}) {
            m_server.AddFrameAfterLogin("op", 80001, 0, cmswire::UserFull(u));
        }
        WriteForm(true);
        m_dlg = std::make_unique<TestMainDlg>();
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
        ASSERT_TRUE(PumpUntil([this] { return m_dlg->FindUser(kPlain) && m_dlg->FindUser(kBroadcaster); }, kWaitMs));
        if (o.ownRelays) {
            ASSERT_TRUE(PumpUntil([this] { return m_dlg->GetVtduInfo2()->Address[0][0] != 0; }, kWaitMs));
        }
    }
    CDialogBroadcastAudio* Dialog() { return m_dlg->GetBroadcastDialog(); }
    // Sends a relay frame from `from` and waits until a later marker frame was handled.
    void FromPeer(uint32_t from, uint32_t type, const std::vector<uint8_t>& record) {
        ASSERT_TRUE(m_server.SendFrame(0, 80011, from, Relay(type, record)));
        Settle();
    }
    // Frames are handled in order: once a chat of the marker arrives, everything before it was.
    void Settle() {
        const size_t before = m_dlg->chats.size();
        ASSERT_TRUE(m_server.SendFrame(0, 80071, kPlain, {1}));
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->chats.size() > before; }, kWaitMs));
    }
    // The broadcast records the terminal sent: (peer, record after the call-type byte).
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Sent() {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        for (const PeerFrame& f : m_server.GetFrames(0)) {
            if (f.cmd == 80011 && f.payload.size() >= 5 && f.payload[0] == 10 && f.payload[1] == 0 &&
                f.payload[2] == 0 && f.payload[3] == 0) {
                EXPECT_EQ(f.payload[4], 2);
                out.emplace_back(f.peer, std::vector<uint8_t>(f.payload.begin() + 5, f.payload.end()));
            }
        }
        return out;
    }
    [[nodiscard]] bool WaitSent(size_t n) {
        return PumpUntil([&] { return Sent().size() >= n; }, kWaitMs);
    }
    void Listen() {
        FromPeer(kBroadcaster, 10, StartRecord(kHisKey, m_relay.GetPort()));
        ASSERT_NE(Dialog(), nullptr);
        ASSERT_TRUE(Dialog()->IsChannelOpen());
    }
    void StartOwn() {
        m_dlg->ShowBroadcastDialog();
        ASSERT_NE(Dialog(), nullptr);
        Dialog()->ToggleOwnBroadcast();
        ASSERT_TRUE(Dialog()->IsChannelOpen());
    }
    // The relay-station session, logged in at the fake station.
    void OpenStation() {
        ASSERT_TRUE(m_station.Start());
        m_station.ExpectLogin("wzqk452", kStation, kOwnTerminal);
        tag_VTDU_ADDRESS server{};
        server.ID = kStationServer;
        snprintf(server.Address[0], sizeof(server.Address[0]), "127.0.0.1");
        server.Port = m_station.GetPort();
        m_dlg->AddVtduServer(&server);
        m_dlg->AddDevice(kStationServer, kStation, 1, 0, 16, 0, 0.0, 0.0, 0, 0, "station", 1);
        std::vector<uint8_t> status(56, 0);
        m_dlg->OnDeviceStatus(kStation, status.data(), static_cast<int32_t>(status.size()));
        ASSERT_NE(m_dlg->OpenRelayStationCell(kStation, -1, -1, false), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return m_station.LoginMatched(0); }, kWaitMs));
    }
    // The broadcast commands the station received, in order.
    std::vector<uint32_t> StationCommands() {
        std::vector<uint32_t> out;
        for (const PeerFrame& f : m_station.GetFrames(0)) {
            if (f.cmd == 1011 || f.cmd == 1012) out.push_back(f.cmd);
        }
        return out;
    }

    AVManagerFactory m_previousFactory = nullptr;
    FakeRelayServer m_relay;
    FakeRelayStation m_station;
    std::vector<uint8_t> m_ownBlock;
};

TEST_F(BroadcastLayer, StartFromABroadcasterListensWithHisKeyAtHisRelay) {
    Login();
    Listen();
    EXPECT_FALSE(Dialog()->IsSendMode());
    EXPECT_EQ(Dialog()->GetStreamKey(), kHisKey);
    EXPECT_EQ(Dialog()->GetButtonText(),
              FormatLanguageString("NUVRO", "you_recv_broadcasting_audio", "s", "ann"));
    // His stream is asked for at the relay named in his record.
    ASSERT_TRUE(PumpUntil([&] { return m_relay.FindConnection(false, kHisKey) != SIZE_MAX; }, kWaitMs));
    // A listener cannot be closed by the user.
    Dialog()->OnCancel();
    Settle();
    EXPECT_NE(Dialog(), nullptr);
}

TEST_F(BroadcastLayer, MalformedOrUnentitledStartsAreIgnored) {
    Login();
    struct Row {
        const char* what;
        uint32_t from;
        size_t length;
    };
    const Row rows[] = {{"one byte short", kBroadcaster, 176},
                        {"one byte long", kBroadcaster, 178},
                        {"sender without the right", kPlain, 177},
                        {"sender not online", kOffline, 177}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FromPeer(r.from, 10, StartRecord(kHisKey, m_relay.GetPort(), r.length));
        EXPECT_EQ(Dialog(), nullptr);
    }
    // An empty record after the call-type byte: nothing either.
    FromPeer(kBroadcaster, 10, {});
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(BroadcastLayer, StopsCloseOnlyFromBroadcastersAndTheSendersLeavingCloses) {
    Login();
    struct Row {
        const char* what;
        bool sending;
        uint32_t stopFrom;  // 0: the sender goes offline instead
        bool closes;
    };
    const Row rows[] = {{"listening, stop from a broadcaster", false, kBroadcaster, true},
                        {"sending, stop from a broadcaster", true, kBroadcaster, true},
                        {"listening, stop without the right", false, kPlain, false},
                        {"sending, stop without the right", true, kPlain, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const size_t before = Sent().size();
        if (r.sending) {
            StartOwn();
            ASSERT_TRUE(WaitSent(before + 1));
        } else {
            Listen();
        }
        const size_t sent = Sent().size();
        FromPeer(r.stopFrom, 10, {0});
        EXPECT_EQ(Dialog() == nullptr, r.closes);
        if (r.closes && r.sending) {
            // The own broadcast ended: everybody hears the stop notice.
            ASSERT_TRUE(WaitSent(sent + 1));
            EXPECT_EQ(Sent().back(), (std::pair<uint32_t, std::vector<uint8_t>>{0, {0}}));
        }
        m_dlg->CloseBroadcastDialog();
    }
    // The sender goes offline without a stop.
    Listen();
    std::vector<uint8_t> offline(4, 0);
    Put32(offline, 0, kBroadcaster);
    ASSERT_TRUE(m_server.SendFrame(0, 80003, 0, offline));
    Settle();
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(BroadcastLayer, OwnBroadcastSendsOneStartAndOneStopAndTellsUsersComingOnline) {
    Login();
    StartOwn();
    const DWORD key = Dialog()->GetStreamKey();
    ASSERT_NE(key, 0u);
    ASSERT_TRUE(WaitSent(1));
    // The start record, to everybody: 1, the key, the first own relay block as the server sent it.
    std::vector<uint8_t> start(177, 0);
    start[0] = 1;
    Put32(start, 1, key);
    std::copy(m_ownBlock.begin(), m_ownBlock.end(), start.begin() + 5);
    EXPECT_EQ(Sent()[0], (std::pair<uint32_t, std::vector<uint8_t>>{0, start}));
    // The own microphone is published to the own relay under the key.
    EXPECT_TRUE(PumpUntil([&] { return m_relay.FindConnection(true, key) != SIZE_MAX; }, kWaitMs));

    // A user coming online hears of it; one already online does not again.
    ASSERT_TRUE(m_server.SendFrame(0, 80001, 0, cmswire::UserFull(Online(kLate, "late", 0))));
    ASSERT_TRUE(m_server.SendFrame(0, 80001, 0, cmswire::UserFull(Online(kPlain, "bob", 0))));
    Settle();
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(Sent()[1], (std::pair<uint32_t, std::vector<uint8_t>>{kLate, start}));

    Dialog()->ToggleOwnBroadcast();
    EXPECT_FALSE(Dialog()->IsChannelOpen());
    EXPECT_EQ(Dialog()->GetButtonText(), GetLanguageString("NUVRO", "start_broadcast_audio"));
    ASSERT_TRUE(WaitSent(3));
    Settle();
    EXPECT_EQ(Sent().size(), 3u);
    EXPECT_EQ(Sent()[2], (std::pair<uint32_t, std::vector<uint8_t>>{0, {0}}));
    // Closing an idle dialog sends nothing more.
    m_dlg->CloseBroadcastDialog();
    Settle();
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(BroadcastLayer, TheUserClosesARunningOwnBroadcastWithItsStopNotice) {
    Login();
    StartOwn();
    ASSERT_TRUE(WaitSent(1));
    Dialog()->OnCancel();  // Esc: the main window is asked to close it
    ASSERT_TRUE(PumpUntil([&] { return Dialog() == nullptr; }, kWaitMs));
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(Sent()[1], (std::pair<uint32_t, std::vector<uint8_t>>{0, {0}}));
}

TEST_F(BroadcastLayer, TwoBroadcastsStartedAtOnceBothEnd) {
    Login();
    StartOwn();
    ASSERT_TRUE(WaitSent(1));
    // His start, sent before ours reached him: our broadcast ends with its stop notice, and we
    // listen to him.
    FromPeer(kBroadcaster, 10, StartRecord(kHisKey, m_relay.GetPort()));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(Dialog()->IsSendMode());
    EXPECT_TRUE(Dialog()->IsChannelOpen());
    ASSERT_TRUE(WaitSent(2));
    EXPECT_EQ(Sent()[1], (std::pair<uint32_t, std::vector<uint8_t>>{0, {0}}));
    // Ours did the same to him: his stop notice follows, and closes our listener.
    FromPeer(kBroadcaster, 10, {0});
    EXPECT_EQ(Dialog(), nullptr);
    Settle();
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(BroadcastLayer, F6OpensStopsAndCloses) {
    Login();
    auto f6 = [&] { m_dlg->GetHotkeyManager().OnHotKey(HK_F6, 0); };
    f6();  // idle: opens
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_TRUE(Dialog()->IsSendMode());
    EXPECT_FALSE(Dialog()->IsChannelOpen());
    Dialog()->ToggleOwnBroadcast();
    ASSERT_TRUE(Dialog()->IsChannelOpen());
    f6();  // sending: stops, the dialog stays
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(Dialog()->IsChannelOpen());
    f6();  // idle dialog: closes
    EXPECT_EQ(Dialog(), nullptr);

    Listen();
    f6();  // listening: stops listening, the dialog stays
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(Dialog()->IsChannelOpen());
    f6();
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(BroadcastLayer, WithoutTheRightThePopUpOpensAndNoDialog) {
    Login({.ownRight = false});
    m_dlg->GetHotkeyManager().OnHotKey(HK_F6, 0);
    EXPECT_EQ(Dialog(), nullptr);
    ASSERT_NE(m_dlg->GetPopup(), nullptr);
}

// With the own right or without it: the button starts an own broadcast only with it.
class BroadcastFailedListen : public BroadcastLayer, public ::testing::WithParamInterface<bool> {};

TEST_P(BroadcastFailedListen, KeepsTheOwnKeyAndStartsOnlyWithTheRight) {
    const bool ownRight = GetParam();
    Login({.ownRight = ownRight});
    g_failUserChannels = true;
    FromPeer(kBroadcaster, 10, StartRecord(kHisKey, m_relay.GetPort()));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(Dialog()->IsChannelOpen());
    EXPECT_TRUE(Dialog()->IsSendMode());
    EXPECT_NE(Dialog()->GetStreamKey(), kHisKey);
    EXPECT_EQ(Dialog()->GetButtonText(),
              FormatLanguageString("NUVRO", "you_recv_broadcasting_audio_is_error", "s", "ann"));
    Dialog()->ToggleOwnBroadcast();
    EXPECT_EQ(Dialog()->IsChannelOpen(), ownRight);
    Settle();
    if (ownRight) {
        // What the terminal sent may reach the server after the marker came back.
        ASSERT_TRUE(WaitSent(1));
        PumpFor(100);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(GetU32LE(Sent()[0].second.data() + 1), Dialog()->GetStreamKey());
    } else {
        EXPECT_TRUE(Sent().empty());
    }
}
INSTANTIATE_TEST_SUITE_P(OwnRight, BroadcastFailedListen, ::testing::Bool());

TEST_F(BroadcastLayer, TheStationHearsTheStartOnlyOfABroadcastThatRuns) {
    Login();
    OpenStation();
    m_dlg->ShowBroadcastDialog();
    ASSERT_NE(Dialog(), nullptr);
    g_failOwnChannels = true;
    Dialog()->ToggleOwnBroadcast();  // fails: no channel
    EXPECT_FALSE(Dialog()->IsChannelOpen());
    g_failOwnChannels = false;
    Dialog()->ToggleOwnBroadcast();
    ASSERT_TRUE(Dialog()->IsChannelOpen());
    ASSERT_TRUE(PumpUntil([&] { return StationCommands().size() >= 1; }, kWaitMs));
    Dialog()->ToggleOwnBroadcast();
    ASSERT_TRUE(PumpUntil([&] { return StationCommands().size() >= 2; }, kWaitMs));
    // A running broadcast whose dialog closes stops at the station too.
    Dialog()->ToggleOwnBroadcast();
    m_dlg->CloseBroadcastDialog();
    ASSERT_TRUE(PumpUntil([&] { return StationCommands().size() >= 4; }, kWaitMs));
    PumpFor(200);
    EXPECT_EQ(StationCommands(), (std::vector<uint32_t>{1011, 1012, 1011, 1012}));
}

TEST_F(BroadcastLayer, AStatusTextFromAChannelThreadIsTakenOnTheUiThreadAndCut) {
    Login();
    StartOwn();
    PumpFor(300);  // the channel's own first texts
    const std::string text(300, 'x');
    std::thread channel([&] { Dialog()->OnChannelStatus(text.c_str()); });
    channel.join();
    // Nothing of it is written while the UI thread may paint the text: it waits for the
    // posted message.
    EXPECT_NE(Dialog()->GetStatusText(), text.substr(0, 254));
    EXPECT_TRUE(PumpUntil([&] { return Dialog()->GetStatusText() == text.substr(0, 254); }, kWaitMs));
}

TEST_F(BroadcastLayer, BannerTablesComeFromTheServerOrABroadcaster) {
    Login();
    // {u32 count 1, one 276-byte record}: value 0-3, start 4-11, end 12-19, text 20-274,
    // enabled 275.
    std::vector<uint8_t> table(4 + 276, 0);
    table[0] = 1;
    memcpy(&table[4 + 20], "notice", 6);
    table[4 + 275] = 1;
    const std::vector<uint8_t> empty = {0, 0, 0, 0};
    struct Row {
        const char* what;
        uint32_t cmd;
        uint32_t from;
        bool taken;
    };
    const Row rows[] = {{"the server's list", 81036, 0, true},
                        {"a broadcaster's relay", 80011, kBroadcaster, true},
                        {"a relay from a user without the right", 80011, kPlain, false},
                        {"a relay from a user not online", 80011, kOffline, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(m_server.SendFrame(0, 81036, 0, empty));
        Settle();
        ASSERT_EQ(m_dlg->GetMessageCount(), 0);
        ASSERT_TRUE(m_server.SendFrame(0, r.cmd, r.from, r.cmd == 80011 ? Relay(11, table) : table));
        Settle();
        EXPECT_EQ(m_dlg->GetMessageCount(), r.taken ? 1 : 0);
    }
}

// The meter, grabbed from the X server: the bar band's row in the middle of its 30 px.
class BroadcastMeter : public BroadcastLayer {
protected:
    struct Span {
        int green = 0, yellow = 0, red = 0;
    };
    Span Measure(LPARAM level) {
        QWidget* window = Dialog()->GetWidget();
        EXPECT_TRUE(PumpUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, kWaitMs));
        PumpFor(100);
        // The meter is drawn straight to the window, and the next paint of the dialog draws over
        // it: the pixels as the X server holds them at once, with no event handled in between.
        Dialog()->SendMessage(WM_AUDIO_LEVEL, 0, level);
        const QImage img = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        RECT client;
        Dialog()->GetClientRect(&client);
        m_width = client.right - 2 - 2 - 2;
        const int y = client.bottom - BROADCAST_BOTTOM_HEIGHT - BROADCAST_METER_HEIGHT / 2;
        Span s;
        for (int x = 3; x < client.right - 3; ++x) {
            const QRgb p = img.pixel(x, y);
            if (p == qRgb(0, 255, 0)) ++s.green;
            if (p == qRgb(255, 255, 0)) ++s.yellow;
            if (p == qRgb(255, 0, 0)) ++s.red;
        }
        return s;
    }
    int m_width = 0;
};

TEST_F(BroadcastMeter, ColoursFollowTheLevel) {
    ASSERT_TRUE(frametest::PrivateXServerRunning()) << "no Xvfb";
    Login();
    StartOwn();
    struct Row {
        const char* what;
        LPARAM level;
        int green, yellow, red;  // in percent of the band
    };
    const Row rows[] = {{"full", 32768, 50, 30, 20}, {"half", 16384, 50, 0, 0}, {"level 1 counts as 0", 328, 0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Span s = Measure(r.level);
        EXPECT_NEAR(s.green, m_width * r.green / 100, 2);
        EXPECT_NEAR(s.yellow, m_width * r.yellow / 100, 2);
        EXPECT_NEAR(s.red, m_width * r.red / 100, 2);
    }
    // Muted: even a full level draws nothing.
    Dialog()->GetChannel()->SetAudioMute(true);
    const Span muted = Measure(32768);
    EXPECT_EQ(muted.green + muted.yellow + muted.red, 0);
}

}  // namespace
