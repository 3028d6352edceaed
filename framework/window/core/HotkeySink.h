#pragma once
// What the keyboard manager's shortcut table needs of the main window: the conditions the
// table reads and the operations its keys run. The main window's adapter (app/layers'
// CHotkeyHost) implements it; tests use a recorder.
//
// Every method has a body: a condition answers "no" (nothing of that kind is open) and an
// operation does nothing, as a window without that dialog would. A key for a new dialog adds
// its condition and operations here with such bodies; only the host that has it overrides.

#include "platform/Win32Types.h"

class IHotkeySink {
public:
    virtual ~IHotkeySink() = default;

    // All called on the UI thread, from CHotkeyManager::OnHotKey.
    // Whether the operator is logged in to the management server.
    virtual bool IsLoggedIn() { return false; }

    // Conditions of the toggling keys.
    virtual bool IsPTZBarOpen() { return false; }
    virtual bool IsLayoutSettingOpen() { return false; }
    virtual bool IsSettingWindowOpen() { return false; }
    virtual bool IsMainWindowVisible() { return false; }
    virtual bool IsFullScreen() { return false; }
    virtual bool IsMeetingListOpen() { return false; }
    virtual bool IsMeetingManagerOpen() { return false; }
    virtual bool IsVideoManagerOpen() { return false; }
    virtual bool IsAudioManagerOpen() { return false; }

    // Settings the I and F2 keys invert.
    virtual bool ReadShowVideoTitle() { return false; }
    virtual void WriteShowVideoTitle(bool /*show*/) {}
    virtual bool ReadShowMainTree() { return false; }
    virtual void WriteShowMainTree(bool /*show*/) {}

    // Actions.
    virtual void OnVoteHotkey(UINT /*key*/) {}         // A, B, D, E
    virtual void ToggleMeetingFullScreen() {}          // F
    virtual void OnMeetingTreeHotkey(UINT /*key*/) {}  // H, O, U
    virtual void ShowVideoTitles(bool /*show*/) {}     // I
    virtual void ToggleChannelControlDialog() {}       // L
    virtual void ToggleMoveToDialog() {}               // M
    virtual void ShowPTZBar(bool /*show*/) {}          // P
    virtual void OnMainCancel() {}                     // Q: the main window's Esc action
    virtual void OnRegisterHotkey() {}                 // R
    virtual void CloseLayoutSettingDialog() {}         // S, F11
    virtual void ShowLayoutSettingDialog() {}
    virtual void CloseSettingDialog() {}  // T, F1
    virtual void ShowSettingDialog() {}
    virtual void SetShowMainTree(bool /*show*/) {}  // F2
    virtual void ShowMainWindow(bool /*show*/) {}   // F4
    virtual void LeaveFullScreen(bool /*all*/) {}   // F5
    virtual void EnterFullScreen(bool /*all*/) {}
    virtual void ToggleBroadcastDialog() {}   // F6
    virtual void CloseMeetingListDialog() {}  // F7
    virtual void ShowMeetingListDialog() {}
    virtual void CloseMeetingManagerDialog() {}  // F8
    virtual void ShowMeetingManagerDialog() {}
    virtual void CloseVideoManagerDialog() {}  // F9
    virtual void ShowVideoManagerDialog() {}
    virtual void CloseAudioManagerDialog() {}  // F10
    virtual void ShowAudioManagerDialog() {}
};
