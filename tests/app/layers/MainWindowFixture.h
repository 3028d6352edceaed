#pragma once
// The main window against the fake management server for its tests: a data folder of its
// own, the login form written to log in by itself, and the window with the events the tests
// look at recorded.


#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "app/wall/VideoLayoutManager.h"
#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "peers/FakeMeetingServer.h"
#include "platform/ByteOrder.h"
#include "platform/PathResolver.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/login/CDialogLoginServer.h"
#include "ui/login/core/LoginIni.h"

#include <gtest/gtest.h>

namespace mainwindowtest {

constexpr int kWaitMs = 15000;  // generous: the machine is shared

inline std::vector<uint8_t> LoginReply(uint32_t terminalId) {
    cmswire::LoginReply r;
    r.userId = terminalId + 100000;
    r.terminalId = terminalId;
    r.name = "op";
    return cmswire::BuildLoginReply(r);
}

// The main window with the events the tests look at recorded.
class TestMainDlg : public CNUVRODlg {
public:
    TestMainDlg() : CNUVRODlg(nullptr) {}
    std::vector<std::vector<BYTE>> chats;
    std::vector<int> popupResults;
    int quits = 0;
    bool realQuit = false;
    // The meeting states the window has handled, in order.
    std::vector<int32_t> states;

    void OnChatMessage(DWORD, const BYTE* d, int32_t n) override { chats.emplace_back(d, d + n); }
    void OnMeetingState(int32_t state) override {
        states.push_back(state);
        CNUVRODlg::OnMeetingState(state);
    }
    void OnPopupMessageResult(int result) override {
        popupResults.push_back(result);
        CNUVRODlg::OnPopupMessageResult(result);
    }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_QUIT) {
            ++quits;
            if (!realQuit) {
                return 0;
            }
        }
        return CNUVRODlg::WindowProc(msg, w, l);
    }
};

// The open modal message box, if any.
inline CDialogMessage* OpenBox() {
    return g_pHotkeyManager ? dynamic_cast<CDialogMessage*>(g_pHotkeyManager->GetSlotWindow(HOTKEY_SLOT_MESSAGE_BOX))
                            : nullptr;
}

// Runs `act` on the message box once it is open (inside its nested loop).
inline void WhenBoxOpens(std::function<void(CDialogMessage*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (CDialogMessage* box = OpenBox(); box && box->IsModal()) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start(10);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nuvro-main-XXXXXX";
        m_root = mkdtemp(pattern);
        SetDataRootOverride(m_root);
        ASSERT_TRUE(m_server.Start());
        m_server.SetLoginReply("op", 7001, LoginReply(7001));
    }
    void TearDown() override {
        if (m_dlg) {
            m_dlg->DestroyWindow();
            m_dlg.reset();
        }
        PumpFor(50);
        m_server.Stop();
        SetDataRootOverride("");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    void WriteForm(bool autoLogin) {
        const std::string server = "127.0.0.1:" + std::to_string(m_server.GetPort());
        WriteLoginServer(server.c_str());
        WriteLoginAccount("op");
        WriteLoginPassword("secret");
        WriteIsMD5Password(false);
        WriteAutoLoginServer(autoLogin ? 1 : 0);
    }
    void Open(bool autoLogin, UINT reconnectMs = 100) {
        WriteForm(autoLogin);
        m_dlg = std::make_unique<TestMainDlg>();
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{reconnectMs});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
    }
    [[nodiscard]] bool WaitLoggedIn() {
        return PumpUntil([this] { return m_dlg->GetState() == CMS_STATE_LOGGED_IN && !m_dlg->GetLoginDialog(); },
                         kWaitMs);
    }
    void OpenLoggedIn() {
        Open(true);
        ASSERT_TRUE(WaitLoggedIn());
    }
    // Joins room 4242 on the started `meeting` as its controller; true once the window has
    // handled the entry (its layout, its pop-ups).
    [[nodiscard]] bool JoinRoom(FakeMeetingServer& meeting) {
        const DWORD ips[4] = {meeting.GetIP(), 0, 0, 0};
        tag_MEETING_ROOM_INFO* room = m_dlg->GetJoinedRoom();
        room->RoomID = 4242;
        room->OwnUserType = 3;
        memcpy(room->ServerIP, ips, 16);
        m_dlg->states.clear();
        return m_dlg->JoinMeeting(m_dlg->GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, 4242, "pw", ips,
                                  meeting.GetPort()) &&
               PumpUntil([this] { return !m_dlg->states.empty() && m_dlg->states.back() == 2; }, kWaitMs);
    }

    std::string m_root;
    FakeCmsServer m_server;
    std::unique_ptr<TestMainDlg> m_dlg;
};

}  // namespace mainwindowtest
