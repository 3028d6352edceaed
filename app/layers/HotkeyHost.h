#pragma once
// The main window as the keyboard manager's shortcut sink: the conditions the shortcut table
// reads and the operations its keys run, each on the layer that owns it, and the two settings
// the I and F2 keys invert ("data\nuvro.ini" [Generic] ShowVideoTitle, ShowMainTree).
//
// A member of the main window, which it borrows; the keyboard manager borrows this one from
// the main window's start-up until its teardown.
// UI thread only.

#include "framework/window/core/HotkeySink.h"

class CNUVRODlg;

class CHotkeyHost final : public IHotkeySink {
public:
    explicit CHotkeyHost(CNUVRODlg& main) : m_Main(main) {}

    bool IsLoggedIn() override;
    bool IsPTZBarOpen() override;
    bool IsLayoutSettingOpen() override;
    bool IsSettingWindowOpen() override;
    bool IsMainWindowVisible() override;
    bool IsFullScreen() override;

    bool ReadShowVideoTitle() override;
    void WriteShowVideoTitle(bool show) override;
    bool ReadShowMainTree() override;
    void WriteShowMainTree(bool show) override;

    void ShowVideoTitles(bool show) override;
    void ToggleChannelControlDialog() override;
    void ToggleMoveToDialog() override;
    void ShowPTZBar(bool show) override;
    void OnMainCancel() override;
    void CloseLayoutSettingDialog() override;
    void ShowLayoutSettingDialog() override;
    void ShowSettingDialog() override;
    void CloseSettingDialog() override;
    void SetShowMainTree(bool show) override;
    // F4 hides the main window with its separate screens, and shows them again.
    void ShowMainWindow(bool show) override;
    void LeaveFullScreen(bool all) override;
    void EnterFullScreen(bool all) override;
    void ToggleBroadcastDialog() override;

    // The meeting layer.
    bool IsMeetingListOpen() override;
    void OnVoteHotkey(UINT key) override;
    void ToggleMeetingFullScreen() override;
    void OnMeetingTreeHotkey(UINT key) override;
    void OnRegisterHotkey() override;
    void CloseMeetingListDialog() override;
    void ShowMeetingListDialog() override;
    bool IsMeetingManagerOpen() override;
    void CloseMeetingManagerDialog() override;
    void ShowMeetingManagerDialog() override;
    bool IsAudioManagerOpen() override;
    void CloseAudioManagerDialog() override;
    void ShowAudioManagerDialog() override;
    bool IsVideoManagerOpen() override;
    void CloseVideoManagerDialog() override;
    void ShowVideoManagerDialog() override;

private:
    CNUVRODlg& m_Main;
};
