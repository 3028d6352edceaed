#pragma once
// What the keyboard manager's shortcut table needs of the main window: the conditions the
// table reads and the operations its keys run. The main window implements it; tests use a
// recorder.

#include "platform/Win32Types.h"

class IHotkeySink {
public:
    virtual ~IHotkeySink() = default;

    // All called on the UI thread, from CHotkeyManager::OnHotKey.
    // Whether the operator is logged in to the management server.
    virtual bool IsLoggedIn() = 0;

    // Conditions of the toggling keys.
    virtual bool IsPTZBarOpen() = 0;
    virtual bool IsLayoutSettingOpen() = 0;
    virtual bool IsSettingWindowOpen() = 0;
    virtual bool IsMainWindowVisible() = 0;
    virtual bool IsFullScreen() = 0;
    virtual bool IsMeetingListOpen() = 0;
    virtual bool IsMeetingManagerOpen() = 0;
    virtual bool IsVideoManagerOpen() = 0;
    virtual bool IsAudioManagerOpen() = 0;

    // Settings the I and F2 keys invert.
    virtual bool ReadShowVideoTitle() = 0;
    virtual void WriteShowVideoTitle(bool show) = 0;
    virtual bool ReadShowMainTree() = 0;
    virtual void WriteShowMainTree(bool show) = 0;

    // Actions.
    virtual void OnVoteHotkey(UINT key) = 0;         // A, B, D, E
    virtual void ToggleMeetingFullScreen() = 0;      // F
    virtual void OnMeetingTreeHotkey(UINT key) = 0;  // H, O, U
    virtual void ShowVideoTitles(bool show) = 0;     // I
    virtual void ToggleChannelControlDialog() = 0;   // L
    virtual void ToggleMoveToDialog() = 0;           // M
    virtual void ShowPTZBar(bool show) = 0;          // P
    virtual void OnMainCancel() = 0;                 // Q: the main window's Esc action
    virtual void OnRegisterHotkey() = 0;             // R
    virtual void CloseLayoutSettingDialog() = 0;     // S, F11
    virtual void ShowLayoutSettingDialog() = 0;
    virtual void CloseSettingDialog() = 0;           // T, F1
    virtual void ShowSettingDialog() = 0;
    virtual void SetShowMainTree(bool show) = 0;     // F2
    virtual void ShowMainWindow(bool show) = 0;      // F4
    virtual void LeaveFullScreen(bool all) = 0;      // F5
    virtual void EnterFullScreen(bool all) = 0;
    virtual void ToggleBroadcastDialog() = 0;        // F6
    virtual void CloseMeetingListDialog() = 0;       // F7
    virtual void ShowMeetingListDialog() = 0;
    virtual void CloseMeetingManagerDialog() = 0;    // F8
    virtual void ShowMeetingManagerDialog() = 0;
    virtual void CloseVideoManagerDialog() = 0;      // F9
    virtual void ShowVideoManagerDialog() = 0;
    virtual void CloseAudioManagerDialog() = 0;      // F10
    virtual void ShowAudioManagerDialog() = 0;
};
