#pragma once
// The general page of the settings window: the navigation tree and video titles shown,
// video received at all, automatic meeting join and recording, the log retention, the
// interface language and the video channel count, in "data\nuvro.ini" (the language in the
// UI library's own file). The save button and the page's destruction both store every value
// and apply the visible ones at once; the page stays open after saving.
//
// UI thread only.

#include "ui/settings/CDialogSettingPage.h"

class CButton;
class CComboBox;
class CNUVRODlg;

constexpr UINT IDD_SETTING_GENERIC = 17094;
constexpr UINT IDC_GENERIC_SHOW_TREE = 1005;
constexpr UINT IDC_GENERIC_SHOW_TITLE = 1006;
constexpr UINT IDC_GENERIC_NO_VIDEO = 1007;
constexpr UINT IDC_GENERIC_AUTO_JOIN = 1008;
constexpr UINT IDC_GENERIC_AUTO_RECORD = 1009;
constexpr UINT IDC_GENERIC_LANGUAGE = 3016;
constexpr UINT IDC_GENERIC_CHANNELS = 3017;
constexpr UINT IDC_GENERIC_LOG_DAYS = 3018;

// The log retention as the page shows it: 1..30 days.
int ClampLogDays(int days);

class CDialogSettingGeneric : public CDialogSettingPage {
public:
    explicit CDialogSettingGeneric(CWnd* parent);

    BOOL OnInitDialog() override;
    // Save: button 1, Enter on it, and the page's destruction.
    void OnOK() override;
    BOOL DestroyWindow() override;
    // Enter toggles the five check boxes and saves on the save button.
    void PressControl(int index) override;

    // Borrowed; null until the settings window hands it over before creating the page.
    CNUVRODlg* m_pMainWnd = nullptr;

private:
    // The page also saves when it is destroyed, and that can happen in the main window's
    // teardown or a logout, after the screens are gone: the file is always written, the tree
    // flag goes to the main window while it is still the program's one (the next login lays
    // out with it), the video titles only to screens that still exist.
    bool HasMainWindow() const;
    bool HasScreens() const;

    CButton* m_pAutoRecord = nullptr;  // these are borrowed: children of this page
    CButton* m_pAutoJoin = nullptr;
    CButton* m_pNoVideo = nullptr;
    CButton* m_pShowTitle = nullptr;
    CComboBox* m_pLogDays = nullptr;
    CComboBox* m_pChannels = nullptr;
    CComboBox* m_pLanguage = nullptr;
    CButton* m_pShowTree = nullptr;
    CWnd* m_pSave = nullptr;
};
