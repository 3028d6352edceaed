#pragma once
// The main window with its meeting layer against the fake management and meeting servers:
// the password prompt answered by the test, waits for the meeting states handled, hand-made
// room records and last meeting files.

#include <fstream>
#include <iterator>

#include "app/layers/MainWindowFixture.h"
#include "libs/uxora/Language.h"
#include "ui/dialogs/CDialogMeetingRegisterManager.h"

namespace meetingtest {

using namespace mainwindowtest;

constexpr DWORD kRoomId = 4242;
constexpr DWORD kPeer = 7002;  // an inviting terminal

// The main window with the password prompt answered by the test.
class MeetingMainDlg : public TestMainDlg {
public:
    bool promptAnswer = true;
    std::string promptText;
    int prompts = 0;
    // The member-removal box: its answer, and what happens while it is open.
    bool removalAnswer = true;
    std::function<void()> whileRemovalBoxOpen;
    bool AskRoomPassword(std::string* password) override {
        ++prompts;
        *password = promptText;
        return promptAnswer;
    }
    bool ConfirmMemberRemoval() override {
        if (whileRemovalBoxOpen) {
            whileRemovalBoxOpen();
        }
        return removalAnswer;
    }
};

// The 200-byte room record at its offsets: id 0, name 4, addresses 156, port 172,
// own role 188, type 190, has-password 191.
inline std::vector<uint8_t> Room(uint32_t id, uint32_t ip0, uint16_t port, uint8_t role = 5, uint8_t hasPassword = 0,
                          const std::string& name = "room") {
    std::vector<uint8_t> r(200, 0);
    PutU32LE(r.data(), id);
    memcpy(r.data() + 4, name.data(), std::min<size_t>(name.size(), 59));
    PutU32LE(r.data() + 156, ip0);
    PutU16LE(r.data() + 172, port);
    r[188] = role;
    r[191] = hasPassword;
    return r;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MeetingLayer : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_meeting.Start());
        FakeMeetingServer::LoginScript script;
        script.memberId = 11;
        script.roomName = "room";
        m_meeting.SetLoginScript(script);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        m_meeting.Stop();
    }
    void OpenMeetingWindow(tag_MEETING_LAYER_TIMING timing = {}) {
        WriteForm(true);
        std::unique_ptr<MeetingMainDlg> dlg = NewMainDlg();
        m_main = dlg.get();
        m_dlg = std::move(dlg);
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        // The link's own retry stays out of the way of the layer's rejoin.
        tag_MEETING_LINK_TIMING link;
        link.dwRetryMs = 600000;
        m_dlg->SetMeetingTiming(link);
        m_dlg->SetMeetingLayerTiming(timing);
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
    }
    // The window OpenMeetingWindow makes; a suite may make one of its own kind.
    virtual std::unique_ptr<MeetingMainDlg> NewMainDlg() { return std::make_unique<MeetingMainDlg>(); }
    std::string LoginKey() const { return "127.0.0.1_" + std::to_string(m_server.GetPort()) + "_op"; }
    std::string LastPath() const { return m_root + "/data/lmp.dat"; }
    void WriteLast(const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(m_root + "/data");
        std::ofstream(LastPath(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }
    // key, room, u16 port, then the password bytes as given.
    std::vector<uint8_t> LastFile(const std::string& key, const std::vector<uint8_t>& room, uint16_t port,
                                  const std::vector<uint8_t>& tail) {
        std::vector<uint8_t> b(key.begin(), key.end());
        b.insert(b.end(), room.begin(), room.end());
        b.push_back(static_cast<uint8_t>(port));
        b.push_back(static_cast<uint8_t>(port >> 8));
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }
    // The server-ready message, as the management server sends it after each login.
    void SendServerReady() { ASSERT_TRUE(m_server.SendFrame(0, 80009, 0, {})); }
    // The terminal's invitation frame as the server forwards it: relay 12, type, room.
    void SendInvite(const std::vector<uint8_t>& room, uint8_t type = 5) {
        std::vector<uint8_t> p(4, 0);
        PutU32LE(p.data(), 12);
        p.push_back(type);
        p.insert(p.end(), room.begin(), room.end());
        ASSERT_TRUE(m_server.SendFrame(0, 80011, kPeer, p));
    }
    // The invitation replies the terminal sent (relay 13), their code bytes.
    std::vector<int> InviteReplies() {
        std::vector<int> codes;
        for (const auto& f : m_server.GetFrames(0)) {
            if (f.cmd == 80011 && f.payload.size() >= 5 && GetU32LE(f.payload.data()) == 13) {
                codes.push_back(f.payload[4]);
            }
        }
        return codes;
    }
    // True once the window has handled state `state` as its latest meeting state.
    [[nodiscard]] bool WaitHandledState(int32_t state) {
        return PumpUntil([&] { return !m_main->states.empty() && m_main->states.back() == state; }, kWaitMs);
    }
    // Joins the room (4242 unless given) on the fake with that own role; true once the window
    // is in the room.
    [[nodiscard]] bool EnterRoomBy(uint8_t role, DWORD roomId = kRoomId) {
        const std::vector<uint8_t> bytes = Room(roomId, m_meeting.GetIP(), m_meeting.GetPort(), role);
        memcpy(m_dlg->GetJoinedRoom(), bytes.data(), bytes.size());
        const DWORD ips[4] = {m_meeting.GetIP(), 0, 0, 0};
        m_main->states.clear();
        return m_dlg->JoinMeeting(m_dlg->GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, roomId, "", ips,
                                  m_meeting.GetPort()) &&
               WaitHandledState(2);
    }

    // With eight users in the room: opens the roll-call manager, which expects seven, and
    // starts the roll-call; the manager, or null after a failure.
    CDialogMeetingRegisterManager* StartRollCallOfEight() {
        EXPECT_EQ(m_dlg->GetMeetingUserCount(), 8);
        m_dlg->ShowRegisterManagerDialog();
        CDialogMeetingRegisterManager* manager = m_dlg->GetRegisterManagerDialog();
        EXPECT_NE(manager, nullptr);
        if (manager && m_dlg->GetMeetingUserCount() == 8) {
            EXPECT_EQ(manager->GetStatusText(), FormatLanguageString("NUVRO", "register_status", "dd", 0, 7));
            manager->OnButton();
            return manager;
        }
        return nullptr;
    }

    FakeMeetingServer m_meeting;
    MeetingMainDlg* m_main = nullptr;
};

}  // namespace meetingtest
