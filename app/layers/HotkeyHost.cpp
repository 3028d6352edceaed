/*
 * Hands the shortcut conditions and actions on to the main window, one call each, and keeps no
 * state of its own, so an answer is as fresh as the window's. The two stored settings take another
 * way, through free functions of the same names. Open, close and query are separate calls here,
 * which leaves the choice between them to the caller, while the toggles leave it to the main
 * window.
 */
#include "app/layers/HotkeyHost.h"

#include "app/layers/CNUVRODlg.h"
#include "ui/settings/GeneralSettings.h"

bool CHotkeyHost::IsLoggedIn() {
    return m_Main.IsLoggedIn();
}

bool CHotkeyHost::IsPTZBarOpen() {
    return m_Main.IsPTZBarOpen();
}

bool CHotkeyHost::IsLayoutSettingOpen() {
    return m_Main.IsLayoutSettingOpen();
}

bool CHotkeyHost::IsSettingWindowOpen() {
    return m_Main.IsSettingDialogOpen();
}

bool CHotkeyHost::IsMainWindowVisible() {
    return m_Main.IsMainWindowVisible();
}

bool CHotkeyHost::IsFullScreen() {
    return m_Main.IsFullScreen();
}

bool CHotkeyHost::ReadShowVideoTitle() {
    // The leading colons pick the free function; without them the name would mean this member,
    // which would call itself without end.
    return ::ReadShowVideoTitle();
}

// Calls no method of the main window; ShowVideoTitles is the separate call that does.
void CHotkeyHost::WriteShowVideoTitle(bool show) {
    ::WriteShowVideoTitle(show);
}

bool CHotkeyHost::ReadShowMainTree() {
    return ::ReadShowMainTree();
}

// As with the titles, this goes to the setting alone, and SetShowMainTree is the call that reaches
// the window.
void CHotkeyHost::WriteShowMainTree(bool show) {
    ::WriteShowMainTree(show);
}

void CHotkeyHost::ShowVideoTitles(bool show) {
    m_Main.ShowVideoTitles(show);
}

void CHotkeyHost::ToggleChannelControlDialog() {
    m_Main.ToggleChannelControlDialog();
}

void CHotkeyHost::ToggleMoveToDialog() {
    m_Main.ToggleMoveToDialog();
}

void CHotkeyHost::ShowPTZBar(bool show) {
    m_Main.ShowPTZBar(show);
}

void CHotkeyHost::OnMainCancel() {
    m_Main.OnCancel();
}

void CHotkeyHost::CloseLayoutSettingDialog() {
    m_Main.CloseLayoutSettingDialog();
}

void CHotkeyHost::ShowLayoutSettingDialog() {
    m_Main.CreateLayoutSettingDialog();
}

void CHotkeyHost::ShowSettingDialog() {
    m_Main.ShowSettingDialog();
}

void CHotkeyHost::CloseSettingDialog() {
    m_Main.CloseSettingDialog();
}

void CHotkeyHost::SetShowMainTree(bool show) {
    // Passed as 1 or 0, the same form the main window's constructor gives its own tree flag.
    m_Main.SetShowMainTree(show ? 1 : 0);
}

void CHotkeyHost::ShowMainWindow(bool show) {
    m_Main.ShowMainWindow(show);
}

void CHotkeyHost::LeaveFullScreen(bool all) {
    m_Main.LeaveFullScreen(all);
}

void CHotkeyHost::EnterFullScreen(bool all) {
    m_Main.EnterFullScreen(all);
}

bool CHotkeyHost::IsMeetingListOpen() {
    return m_Main.IsMeetingListOpen();
}

void CHotkeyHost::OnVoteHotkey(UINT key) {
    m_Main.OnVoteHotkey(key);
}

void CHotkeyHost::ToggleMeetingFullScreen() {
    m_Main.ToggleMeetingFullScreen();
}

void CHotkeyHost::OnMeetingTreeHotkey(UINT key) {
    m_Main.OnMeetingTreeHotkey(key);
}

void CHotkeyHost::OnRegisterHotkey() {
    m_Main.OnRegisterHotkey();
}

void CHotkeyHost::CloseMeetingListDialog() {
    m_Main.CloseMeetingListDialog();
}

void CHotkeyHost::ShowMeetingListDialog() {
    m_Main.ShowMeetingListDialog();
}

bool CHotkeyHost::IsMeetingManagerOpen() {
    // The query and the close below must name the same dialog id, or a key would test one dialog
    // and close another.
    return m_Main.IsMeetingDialogOpen(MEETING_DLG_MANAGER);
}

void CHotkeyHost::CloseMeetingManagerDialog() {
    m_Main.CloseMeetingDialog(MEETING_DLG_MANAGER);
}

void CHotkeyHost::ShowMeetingManagerDialog() {
    m_Main.ShowMeetingManagerDialog();
}

bool CHotkeyHost::IsAudioManagerOpen() { return m_Main.IsAudioManagerOpen(); }

void CHotkeyHost::CloseAudioManagerDialog() { m_Main.CloseAudioManagerDialog(); }

void CHotkeyHost::ShowAudioManagerDialog() { m_Main.ShowAudioManagerDialog(); }

void CHotkeyHost::ToggleBroadcastDialog() { m_Main.ToggleBroadcastDialog(); }

bool CHotkeyHost::IsVideoManagerOpen() { return m_Main.IsVideoManagerOpen(); }

void CHotkeyHost::CloseVideoManagerDialog() { m_Main.CloseVideoManagerDialog(); }

void CHotkeyHost::ShowVideoManagerDialog() { m_Main.ShowVideoManagerDialog(); }
