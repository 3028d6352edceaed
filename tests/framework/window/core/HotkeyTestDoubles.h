/*
 * Each fake gets a pointer to one EventLog owned by the test, which must keep it alive while they
 * are in use. The pane notes a call and then passes it to its CHotkeyWindow base, so the real
 * walking and handing over still happen behind the log. The sink answers the manager's questions
 * from plain flags that its own actions change, so a second press of a toggle key sees what the
 * first one did; a test can also set the flags directly.
 */
#pragma once
// Tiny recorders for the keyboard tests: panes that log what the manager does to them, and a
// sink that logs the shortcut actions and keeps the toggled states.

#include <string>

#include "framework/window/core/HotkeyManager.h"
#include "framework/window/core/HotkeySink.h"
#include "framework/window/core/HotkeyWindow.h"

class EventLog {
public:
    // Entries are joined by one space with none in front, so act:2/0 and key:2/13 become "act:2/0
    // key:2/13" and a test can compare the whole text.
    void Add(const std::string& e) {
        if (!m_text.empty()) {
            m_text += ' ';
        }
        m_text += e;
    }
    const std::string& Text() const { return m_text; }
    void Clear() { m_text.clear(); }

private:
    std::string m_text;
};

class FakePane : public CHotkeyWindow {
public:
    explicit FakePane(EventLog* log, bool canActivate = true)
        : m_log(log), m_canActivate(canActivate) {}

    bool CanActivate(int) override { return m_canActivate; }
    void OnActivate(int slot, UINT direction) override {
        m_log->Add("act:" + std::to_string(slot) + "/" + std::to_string(direction));
        CHotkeyWindow::OnActivate(slot, direction);
    }
    void OnDeactivate(int slot) override {
        m_log->Add("deact:" + std::to_string(slot));
        CHotkeyWindow::OnDeactivate(slot);
    }
    void OnHotkey(int slot, UINT key) override {
        // The entry is written before the base runs, because the base may hand over to another
        // pane at once; the deact and act entries then follow the key that caused them.
        m_log->Add("key:" + std::to_string(slot) + "/" + std::to_string(key));
        CHotkeyWindow::OnHotkey(slot, key);
    }

    EventLog* m_log;
    bool m_canActivate;
};

class RecordingSink : public IHotkeySink {
public:
    explicit RecordingSink(EventLog* log) : m_log(log) {}

    bool IsLoggedIn() override { return loggedIn; }
    bool IsPTZBarOpen() override { return ptzBar; }
    bool IsLayoutSettingOpen() override { return layoutSetting; }
    bool IsSettingWindowOpen() override { return settingWindow; }
    bool IsMainWindowVisible() override { return mainVisible; }
    bool IsFullScreen() override { return fullScreen; }
    bool IsMeetingListOpen() override { return meetingList; }
    bool IsMeetingManagerOpen() override { return meetingManager; }
    bool IsVideoManagerOpen() override { return videoManager; }
    bool IsAudioManagerOpen() override { return audioManager; }
    bool ReadShowVideoTitle() override { return videoTitle; }
    void WriteShowVideoTitle(bool show) override {
        // The value is stored so that the next read returns it; without this a second press would
        // write 1 again.
        videoTitle = show;
        Add("WriteShowVideoTitle", show);
    }
    bool ReadShowMainTree() override { return mainTree; }
    void WriteShowMainTree(bool show) override {
        mainTree = show;
        Add("WriteShowMainTree", show);
    }

    // The cast to char picks the overload that prints a letter, so 65 is logged as (A). An uncast
    // UINT would fit the bool and the char overload equally well and not compile.
    void OnVoteHotkey(UINT key) override { Add("OnVoteHotkey", static_cast<char>(key)); }
    void ToggleMeetingFullScreen() override { m_log->Add("ToggleMeetingFullScreen"); }
    void OnMeetingTreeHotkey(UINT key) override {
        Add("OnMeetingTreeHotkey", static_cast<char>(key));
    }
    void ShowVideoTitles(bool show) override { Add("ShowVideoTitles", show); }
    void ToggleChannelControlDialog() override { m_log->Add("ToggleChannelControlDialog"); }
    void ToggleMoveToDialog() override { m_log->Add("ToggleMoveToDialog"); }
    void ShowPTZBar(bool show) override {
        ptzBar = show;
        Add("ShowPTZBar", show);
    }
    void OnMainCancel() override { m_log->Add("OnMainCancel"); }
    void OnRegisterHotkey() override { m_log->Add("OnRegisterHotkey"); }
    void CloseLayoutSettingDialog() override { Set(layoutSetting, false, "CloseLayoutSettingDialog"); }
    void ShowLayoutSettingDialog() override { Set(layoutSetting, true, "ShowLayoutSettingDialog"); }
    void CloseSettingDialog() override { Set(settingWindow, false, "CloseSettingDialog"); }
    void ShowSettingDialog() override { Set(settingWindow, true, "ShowSettingDialog"); }
    // This only logs. The setting behind it changes in WriteShowMainTree, so the log shows storing
    // and applying as two steps.
    void SetShowMainTree(bool show) override { Add("SetShowMainTree", show); }
    void ShowMainWindow(bool show) override {
        mainVisible = show;
        Add("ShowMainWindow", show);
    }
    void LeaveFullScreen(bool all) override {
        // The flag is cleared whatever the argument says; the argument is only logged.
        fullScreen = false;
        Add("LeaveFullScreen", all);
    }
    void EnterFullScreen(bool all) override {
        fullScreen = true;
        Add("EnterFullScreen", all);
    }
    void ToggleBroadcastDialog() override { m_log->Add("ToggleBroadcastDialog"); }
    void CloseMeetingListDialog() override { Set(meetingList, false, "CloseMeetingListDialog"); }
    void ShowMeetingListDialog() override { Set(meetingList, true, "ShowMeetingListDialog"); }
    void CloseMeetingManagerDialog() override {
        Set(meetingManager, false, "CloseMeetingManagerDialog");
    }
    void ShowMeetingManagerDialog() override {
        Set(meetingManager, true, "ShowMeetingManagerDialog");
    }
    void CloseVideoManagerDialog() override { Set(videoManager, false, "CloseVideoManagerDialog"); }
    void ShowVideoManagerDialog() override { Set(videoManager, true, "ShowVideoManagerDialog"); }
    void CloseAudioManagerDialog() override { Set(audioManager, false, "CloseAudioManagerDialog"); }
    void ShowAudioManagerDialog() override { Set(audioManager, true, "ShowAudioManagerDialog"); }

    // The first press of each toggle in the shortcut table depends on these starting values:
    // logged in, main window and main tree visible, everything else closed or off.
    bool loggedIn = true;
    bool ptzBar = false, layoutSetting = false, settingWindow = false, mainVisible = true;
    bool fullScreen = false, meetingList = false, meetingManager = false;
    bool videoManager = false, audioManager = false, videoTitle = false, mainTree = true;

private:
    void Add(const char* what, bool v) { m_log->Add(std::string(what) + (v ? "(1)" : "(0)")); }
    void Add(const char* what, char key) { m_log->Add(std::string(what) + "(" + key + ")"); }
    // Takes the flag by reference, so one body serves opening and closing for each dialog. The
    // entry carries no (1) or (0), as the logged name already tells the direction.
    void Set(bool& state, bool v, const char* what) {
        state = v;
        m_log->Add(what);
    }
    EventLog* m_log;
};
