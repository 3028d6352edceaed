#pragma once
// A meeting tree as the pane holds it, over a real meeting link: the session chain joins a
// room on the fake meeting server (room mode, own member 11 as host), the test sends the
// room's groups, users, members and endpoints as the server would, written byte by byte,
// and calls the tree's fill operations as the meeting layer does. The main window and the
// pane are recording doubles.

#include "ui/trees/TreeFixture.h"

#include <QCoreApplication>

#include <functional>
#include <tuple>

#include "cms/CMeetingCommands.h"
#include "peers/FakeMeetingServer.h"
#include "peers/MeetingWire.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/Tick.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"

namespace meetingtree {

constexpr DWORD kOwnUser = 1;
constexpr DWORD kOwnMember = 11;
constexpr DWORD kRoomGroup = 1;  // the fake's one group, holding the own user
constexpr DWORD kWaitMs = 5000;

// The chain with the main window's meeting messages: state notices reach OnMeetingState,
// data messages dispatch the meeting frames. The test thread pumps it.
class MeetingTreeChain : public TreeTestChain {
public:
    MeetingTreeChain()
        : m_window([this](UINT msg, WPARAM w, LPARAM l) {
              if (msg == WM_MEETING_DATA) {
                  ProcessMeetingPackets();
              } else if (msg == WM_MEETING_STATE && w == MEETING_NOTIFY_STATE) {
                  OnMeetingState(static_cast<int32_t>(l));
              }
              return LRESULT(0);
          }) {
        tag_MEETING_LINK_TIMING timing;
        timing.dwRetryMs = 600000;
        SetMeetingTiming(timing);
    }
    ~MeetingTreeChain() override { Uninit(); }

    bool Join(FakeMeetingServer& server, BYTE role) {
        const DWORD ips[4] = {server.GetIP(), 0, 0, 0};
        GetJoinedRoom()->RoomID = 4242;
        GetJoinedRoom()->OwnUserType = role;
        memcpy(GetJoinedRoom()->ServerIP, ips, sizeof(ips));
        return JoinMeeting(m_window.GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, 4242, "",
                           ips, server.GetPort());
    }
    // Pumps the meeting messages and the Qt events until pred holds; whether it did.
    [[nodiscard]] bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = kWaitMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            m_window.PumpMessages();
            QCoreApplication::processEvents();
            if (pred()) {
                return true;
            }
            if (TickElapsed(start, GetTickCount()) >= timeoutMs) {
                return false;
            }
            m_window.WaitAndPump(5);
        }
    }

private:
    MessageOnlyWindow m_window;
};

// The 348-byte member record with its address words: 0x7F000001 at offset 8 and
// 0xAABBCCDD at offset 12 (the label shows the second); every channel's flags (its speaking
// flag among them) set to `flags`.
inline std::vector<uint8_t> MemberRecord(uint32_t userId, uint32_t memberId, int8_t channels,
                                         uint8_t permissions = 0, uint8_t flags = 0) {
    return meetingwire::Member(userId, memberId, channels, 5, permissions, flags);
}

// The tree with the endpoint prompt answered by the test (the real one is modal).
class TestMeetingTree : public CMeetingUserTreeCtrl {
public:
    std::string answer;
    bool ok = false;
    int asked = 0;

protected:
    bool AskUserInputText(std::string* text) override {
        ++asked;
        *text = answer;
        return ok;
    }
};

class MeetingTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildTreeImageList());
        ASSERT_TRUE(m_parent.Create("", WS_POPUP, RECT{0, 0, 300, 600}, nullptr));
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, RECT{0, 0, 280, 600},
                                &m_parent, 1004));
        tree.Attach(&host, &pane);
        tree.ResetTree();
        chain.SetOwn(kOwnUser, 1000);
        ASSERT_TRUE(server.Start());
        server.SetRoomMode(true, kOwnMember);
        ASSERT_TRUE(chain.Join(server, 4));
        ASSERT_TRUE(chain.PumpUntil([this] {
            return chain.GetMeetingState() == 2 && chain.FindMember(kOwnMember) != nullptr &&
                   chain.GetAVChannel(1) != nullptr;
        }));
        chain.SetBusy(BUSY_MEETING);
        host.manager = true;
        host.right = true;
    }
    void TearDown() override {
        chain.LeaveMeeting();
        server.Stop();
    }

    // 83003: {u32 n; per group u32 id, u32 parent, u32 0, u8 name length, 3 bytes, name}.
    void SendGroups(const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& groups) {
        Buf b;
        b.U32(static_cast<uint32_t>(groups.size()));
        for (const auto& [id, parent, name] : groups) {
            b.U32(id).U32(parent).U32(0).U8(static_cast<uint8_t>(name.size())).Zeros(3).Str(name);
        }
        ASSERT_TRUE(server.SendFrame(0, CMS_MSG_MEETING_GROUPS, 0, b.b));
    }
    // 83004: {u32 n; per user u32 group, u32 user, u32 0, u8 0, u8 name length, u16, name}.
    void SendUsers(const std::vector<std::tuple<uint32_t, uint32_t, std::string>>& users) {
        Buf b;
        b.U32(static_cast<uint32_t>(users.size()));
        for (const auto& [group, user, name] : users) {
            b.U32(group).U32(user).U32(0).U8(0).U8(static_cast<uint8_t>(name.size())).U16(0).Str(name);
        }
        ASSERT_TRUE(server.SendFrame(0, CMS_MSG_MEETING_USERS, 0, b.b));
    }
    void SendMember(const std::vector<uint8_t>& record) {
        ASSERT_TRUE(server.SendFrame(0, CMS_MSG_MEMBER_JOIN, 0, record));
    }
    // 82903 op 1: the endpoint record follows the op byte.
    void SendEndpoint(uint32_t id, const std::string& address, const std::string& name,
                      uint8_t connected, uint8_t state2 = 0) {
        std::vector<uint8_t> p{1};
        std::vector<uint8_t> r = meetingwire::Endpoint(id, address, name, connected);
        r[339] = state2;
        p.insert(p.end(), r.begin(), r.end());
        ASSERT_TRUE(server.SendFrame(0, CMS_MSG_MEETING_H323, 0, p));
    }
    [[nodiscard]] bool WaitMember(DWORD memberId) {
        return chain.PumpUntil([&] { return chain.FindMember(memberId) != nullptr; });
    }
    [[nodiscard]] bool WaitUser(DWORD userId) {
        return chain.PumpUntil([&] { return chain.FindMeetingUser(userId) != nullptr; });
    }
    [[nodiscard]] bool WaitEndpoint(DWORD id) {
        return chain.PumpUntil([&] { return chain.FindH323Endpoint(id) != nullptr; });
    }

    std::vector<std::string> Children(HTREEITEM parent) {
        std::vector<std::string> out;
        for (HTREEITEM c = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); c != nullptr;
             c = tree.GetNextSiblingItem(c)) {
            out.push_back(tree.GetItemText(c));
        }
        return out;
    }
    int Image(HTREEITEM item) {
        int image = -1, selected = -1;
        tree.GetItemImage(item, image, selected);
        return image;
    }
    // The prepared context menu of an item (kept until the next call); null when none.
    CMenu* Prepare(HTREEITEM item) {
        CMenu* sub = nullptr;
        m_menu = std::make_unique<CMenu>();
        return tree.PrepareMenu(item, *m_menu, &sub) ? sub : nullptr;
    }
    CWnd& Parent() { return m_parent; }
    // Frames of cmd the server received from the terminal.
    std::vector<PeerFrame> Sent(uint32_t cmd) { return server.GetFrames(0, cmd); }

    MeetingTreeChain chain;
    RecordingNavHost host{&chain};
    RecordingPane pane;
    FakeMeetingServer server;
    TestMeetingTree tree;

private:
    std::unique_ptr<CMenu> m_menu;
    CWnd m_parent;
};

}  // namespace meetingtree
