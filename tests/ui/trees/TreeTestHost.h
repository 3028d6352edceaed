/*
 * Lets a test steer what the trees see and read back what they asked for. The test fills public
 * sets and flags, drives a tree, and then compares the recorded lines with the expected ones.
 * Opening and closing a device channel change a set by themselves; the other recorded calls leave
 * the answers as the test set them. The helpers borrow each other through raw pointers and
 * references, so the chain has to outlive the host and the window that use it.
 */
#pragma once
// The trees' tests: a management-server chain whose directory overrides fill a user tree and
// a device tree as the main window's do (each runs the layer below first), a recording
// stand-in for the main window and the layers above the chain, and a recording pane.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cms/CCMSSessionMgr.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/CWnd.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/navigation/INavigationPane.h"

class CUserTreeCtrl;
class CNodeTreeCtrl;

class TreeTestChain : public CCMSSessionMgr {
public:
    // Uninit is called here, while the object is still a TreeTestChain and its overrides are in
    // force; in the base destructor they would no longer be reached. A chain used with a
    // ChainWindow gets this call a second time, after the window's own.
    ~TreeTestChain() override { Uninit(); }
    // Both payloads are dropped, as neither tree is filled from them here.
    void OnEventTypeList(const BYTE*, int32_t) override {}
    void OnDeviceUrl(const BYTE*, int32_t) override {}

    void AddUser(const tag_CMS_USER_INFO* user, int32_t online) override;
    void RemoveUser(DWORD terminalId) override;
    void SetDeviceOnline(DWORD deviceId) override;
    void SetDeviceOffline(DWORD deviceId) override;
    void AddDepartment(DWORD id, DWORD parentId, const char* name, DWORD count1,
                       DWORD count2) override;
    void AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1, BYTE kind,
                   DWORD value2, double d1, double d2, DWORD value3, BYTE value4,
                   const char* name, BYTE online) override;
    void AddChannel(DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type,
                    DWORD value1, double d1, double d2, DWORD value2, BYTE value3,
                    const char* name) override;
    void AddUserGroup(DWORD id, DWORD parentId, const char* name, DWORD count) override;
    void AddUserInfo(tag_CMS_USER_INFO* user) override;
    void OnUserListEnd(const BYTE* data, int32_t len) override;
    void AddDeviceLink(DWORD parentId, DWORD deviceId) override;

    // The own identity without a login.
    void SetOwn(DWORD userId, DWORD terminalId) {
        // Tests can then tell the own item from other users' items without going through a login
        // exchange.
        m_dwOwnUserID = userId;
        m_dwOwnTerminalID = terminalId;
    }
    // Writes the state directly, so a test can pass BUSY_MEETING without joining a meeting.
    void SetBusy(int busy) { m_iBusyState = busy; }
    // Hands a command straight to the dispatcher, with no received frame behind it. An empty
    // payload goes in as null with length 0, because data() of an empty vector may or may not be
    // null.
    void Dispatch(DWORD cmd, const std::vector<BYTE>& payload) {
        DispatchPacket(cmd, 0, payload.empty() ? nullptr : payload.data(),
                       static_cast<int32_t>(payload.size()));
    }

    // Neither tree is owned. Null means no forwarding, and a tree that is destroyed before the
    // chain must be taken out here first, or the next directory change would use a dead pointer.
    CUserTreeCtrl* userTree = nullptr;
    CNodeTreeCtrl* nodeTree = nullptr;
};

// Keeps its lines in order in a public vector. It has no Take, so a test clears the vector itself
// between steps.
class RecordingPane : public INavigationPane {
public:
    void ShowControlBar(int kind, DWORD id, int sub) override {
        // Kind 1, id 100 and sub 0 are recorded as "bar 1 100 0".
        calls.push_back("bar " + std::to_string(kind) + " " + std::to_string(id) + " " +
                        std::to_string(sub));
    }
    void CloseControlBar() override { calls.push_back("close bar"); }
    void ActivatePane(BYTE onTabStrip) override {
        // The byte is promoted to an integer, so 1 is written as "activate 1" and not as a raw
        // character.
        calls.push_back("activate " + std::to_string(onTabStrip));
    }
    std::vector<std::string> calls;
};

// Records, as one line each ("OpenDeviceChannel 7 0 -1 -1 1 1 1"), the operations the trees'
// and the pane's tests look for; the questions answer from the sets below. Everything else
// keeps the interface's bodies (nothing happens, the answer is "no").
class RecordingNavHost : public INavigationHost {
public:
    // A null chain is accepted: GetSession then answers null, and OpenDeviceChannel and CallUser
    // only record.
    explicit RecordingNavHost(TreeTestChain* chain) : m_chain(chain) {}

    CCMSSessionMgr* GetSession() override { return m_chain; }
    void SelectVideoWindow(int kind, DWORD id, DWORD sub) override {
        Log("SelectVideoWindow", {kind, static_cast<long>(id), static_cast<long>(sub)});
    }
    // The set holds camera numbers. The user tree's tests insert 0 for the own camera.
    bool IsLocalChannelOpen(DWORD camera) override { return localOpen.count(camera) != 0; }
    bool OpenLocalChannel(DWORD camera, int screen, int cell, BYTE f1, BYTE f2) override {
        Log("OpenLocalChannel", {static_cast<long>(camera), screen, cell, f1, f2});
        // Success is reported but localOpen is not touched, so a test that needs the camera to
        // look open afterwards inserts it itself.
        return true;
    }
    void CloseLocalChannel(DWORD camera) override {
        Log("CloseLocalChannel", {static_cast<long>(camera)});
    }
    bool IsLocalChannelMuted(DWORD camera) override { return localMuted.count(camera) != 0; }
    void SetLocalChannelMute(DWORD camera, bool mute) override {
        // The requested state is written as 1 or 0. It does not reach localMuted, so a repeated
        // toggle asks for the same state again unless the test changes the set.
        Log("SetLocalChannelMute", {static_cast<long>(camera), mute});
    }
    bool IsUserChannelOpen(DWORD tid, DWORD camera) override {
        // userOpen covers a terminal whatever the camera, cameraOpen a single pair. With 100 in
        // userOpen, cameras 0 and 3 both count as open; with {100, 3} in cameraOpen, only camera 3
        // does.
        return userOpen.count(tid) != 0 || cameraOpen.count({tid, camera}) != 0;
    }
    bool IsUserChannelMuted(DWORD tid, DWORD camera) override {
        // Works as for open windows, but from separate sets, so a channel can be muted here
        // without being open.
        return userMuted.count(tid) != 0 || cameraMuted.count({tid, camera}) != 0;
    }
    void CloseUserChannel(DWORD tid, DWORD camera, bool sync) override {
        Log("CloseUserChannel", {static_cast<long>(tid), static_cast<long>(camera), sync});
    }
    bool IsMeetingChannelOpen(DWORD index) override { return meetingOpen.count(index) != 0; }
    bool IsMeetingChannelMuted(DWORD index) override { return meetingMuted.count(index) != 0; }
    void CloseMeetingChannel(DWORD index, bool sync) override {
        Log("CloseMeetingChannel", {static_cast<long>(index), sync});
    }
    bool IsGatewayChannelOpen(DWORD id, DWORD channel) override {
        // There is no set for a whole gateway, so each channel needs its own pair.
        return gatewayOpen.count({id, channel}) != 0;
    }
    void CloseGatewayChannel(DWORD id, DWORD channel, bool sync) override {
        Log("CloseGatewayChannel", {static_cast<long>(id), static_cast<long>(channel), sync});
    }
    void SetUserChannelMute(DWORD tid, DWORD camera, bool mute) override {
        Log("SetUserChannelMute", {static_cast<long>(tid), static_cast<long>(camera), mute});
    }
    void ShowChannelControlFor(int kind, DWORD id, DWORD sub) override {
        Log("ShowChannelControlFor", {kind, static_cast<long>(id), static_cast<long>(sub)});
    }
    void OpenDeviceChannel(DWORD ch, DWORD stream, int screen, int cell, BYTE a, BYTE b,
                           BYTE c) override;
    void CloseDeviceChannel(DWORD ch, bool sync) override;
    bool IsDeviceChannelOpen(DWORD ch) override { return channelOpen.count(ch) != 0; }
    bool IsDeviceChannelMuted(DWORD ch) override { return channelMuted.count(ch) != 0; }
    void SetDeviceChannelMute(DWORD ch, bool mute) override {
        Log("SetDeviceChannelMute", {static_cast<long>(ch), mute});
    }
    // The request for the whole device stays one line and is not spread over its channels: device
    // 5 opened gives "OpenDeviceChannels 5 1" and leaves channelOpen as it was.
    void OpenDeviceChannels(DWORD dev, bool open) override {
        Log("OpenDeviceChannels", {static_cast<long>(dev), open});
    }
    void SetDeviceChannelsMute(DWORD dev, bool mute) override {
        Log("SetDeviceChannelsMute", {static_cast<long>(dev), mute});
    }
    void BroadcastDeviceChannels(DWORD dev, bool on) override {
        Log("BroadcastDeviceChannels", {static_cast<long>(dev), on});
    }
    bool IsChannelBroadcasting(DWORD ch) override { return broadcasting.count(ch) != 0; }
    void SetChannelBroadcast(DWORD ch, bool on) override {
        Log("SetChannelBroadcast", {static_cast<long>(ch), on});
    }
    void OpenDeviceTrack(DWORD dev, int mode) override {
        Log("OpenDeviceTrack", {static_cast<long>(dev), mode});
    }
    bool IsDeviceTrackOpen(DWORD dev) override { return trackOpen.count(dev) != 0; }
    bool IsRelayStationOpen(DWORD st) override { return stationOpen.count(st) != 0; }
    void OpenRelayStationWindow(DWORD st, int screen, int cell, BYTE a, BYTE b) override {
        Log("OpenRelayStationWindow", {static_cast<long>(st), screen, cell, a, b});
    }
    // Nothing is taken out of stationOpen, so the station still counts as open after the hang-up
    // until the test erases it.
    void HangUpRelayStation(DWORD st) override { Log("HangUpRelayStation", {static_cast<long>(st)}); }
    void StartRelayStationCall(DWORD st, DWORD g, DWORD t) override {
        Log("StartRelayStationCall", {static_cast<long>(st), static_cast<long>(g), static_cast<long>(t)});
    }
    void SendRelayTextMessage(DWORD st, DWORD g, DWORD t) override {
        Log("SendRelayTextMessage", {static_cast<long>(st), static_cast<long>(g), static_cast<long>(t)});
    }
    void SendRelayAlarm(DWORD st, DWORD g) override {
        Log("SendRelayAlarm", {static_cast<long>(st), static_cast<long>(g)});
    }
    void StunRelayTerminal(DWORD st, DWORD t) override {
        Log("StunRelayTerminal", {static_cast<long>(st), static_cast<long>(t)});
    }
    void ReviveRelayTerminal(DWORD st, DWORD t) override {
        Log("ReviveRelayTerminal", {static_cast<long>(st), static_cast<long>(t)});
    }
    // The call request goes out through the chain, as the user-call layer sends it.
    void CallUser(DWORD tid, int type) override;
    void HangUpUser(DWORD tid) override { Log("HangUpUser", {static_cast<long>(tid)}); }
    void OpenUserChat(DWORD tid) override { Log("OpenUserChat", {static_cast<long>(tid)}); }
    bool IsMeetingManagerUser() override { return manager; }
    bool CheckMeetingRight() override { return right; }
    void OpenMemberVideo(DWORD member, DWORD camera, int screen, int cell, BYTE a, BYTE b) override {
        Log("OpenMemberVideo", {static_cast<long>(member), static_cast<long>(camera), screen, cell, a, b});
    }
    void ConfirmRemoveMeetingUser(DWORD member) override {
        Log("ConfirmRemoveMeetingUser", {static_cast<long>(member)});
    }
    void OpenMeetingChannel(DWORD index, BYTE stream, int screen, int cell, BYTE a, BYTE b) override {
        Log("OpenMeetingChannel", {static_cast<long>(index), stream, screen, cell, a, b});
    }
    void OpenGatewayChannel(DWORD id, DWORD channel, int screen, int cell, BYTE a, BYTE b) override {
        Log("OpenGatewayChannel", {static_cast<long>(id), static_cast<long>(channel), screen, cell, a, b});
    }
    // With no arguments the line is the bare operation name, without a trailing space.
    void AddH323Gateway() override { Log("AddH323Gateway", {}); }
    void EditH323Gateway(DWORD id) override { Log("EditH323Gateway", {static_cast<long>(id)}); }
    void RemoveH323Gateway(DWORD id) override { Log("RemoveH323Gateway", {static_cast<long>(id)}); }
    void ShowCallDialog(int mode) override { Log("ShowCallDialog", {mode}); }
    void ShowSendChannelEventDialog(int kind, DWORD a, DWORD b) override {
        Log("ShowSendChannelEventDialog", {kind, static_cast<long>(a), static_cast<long>(b)});
    }

    // DWORD arguments need a cast to long, since a braced list does not allow narrowing; int, bool
    // and BYTE fit as they are. Where long has 32 bits, 0xFFFFFFFF is recorded as -1.
    void Log(const char* op, std::initializer_list<long> args);
    // The lines recorded since the last Take, and forgets them.
    std::vector<std::string> Take();

    // Lines stay in call order, so an expected list checks the sequence as well as the content.
    std::vector<std::string> calls;
    std::set<DWORD> localOpen, localMuted, userOpen, userMuted, channelOpen, channelMuted,
        broadcasting, trackOpen, stationOpen, meetingOpen, meetingMuted;
    // (member or endpoint id, camera or channel)
    std::set<std::pair<DWORD, DWORD>> cameraOpen, cameraMuted, gatewayOpen;
    // The defaults describe a user who does not manage the meeting but passes the right check.
    // Tests of the other cases flip these flags before they drive the tree.
    bool manager = false;
    bool right = true;

private:
    // Not owned, and possibly null.
    TreeTestChain* m_chain;
};

// The main window's message side for tests that log in: the chain's notify window (data
// messages drain the receive queue into the dispatcher, state notices set the state) and the
// keyboard manager's target (WM_HOTKEY). It makes itself the program's keyboard manager.
class ChainWindow : public CWnd {
public:
    explicit ChainWindow(TreeTestChain& chain);
    ~ChainWindow() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The global keyboard manager pointer refers to this member. Two windows alive at once would
    // disturb each other: the later one takes the global over, and whichever is destroyed first
    // clears it.
    CHotkeyManager manager;

private:
    // The destructor still calls Uninit through this reference, so the chain must be destroyed
    // after the window.
    TreeTestChain& m_chain;
};
