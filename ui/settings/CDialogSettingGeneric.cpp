/*
 * Edits the program-wide general options. OnInitDialog reads the stored values into the controls,
 * and OnOK writes them all back and passes the ones with an immediate effect to the main window
 * and its AV manager. DestroyWindow calls OnOK too, so closing the page saves it just as the save
 * button does. The main window pointer may be unset or outdated, so OnOK goes through
 * HasMainWindow before it uses that pointer.
 */
#include "ui/settings/CDialogSettingGeneric.h"

#include <cstdio>

#include "app/layers/CNUVRODlg.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/core/MevikIni.h"
#include "libs/uxora/Language.h"
#include "media/channels/api/CAVManager.h"
#include "media/settings/CaptureSettings.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
constexpr int kDefaultLogDays = 15;

// Rows advance by 34, with a gap of 6 after the check boxes: those run from 30 to 166, the channel
// combo is at 206 and the save button at 324. The day combo is created empty and filled in
// OnInitDialog.
void GenericTemplate(DialogTemplate& t) {
    SettingPageFrame(t);
    constexpr int x = 40, w = 420, h = 24, step = 34;
    int y = 30;
    t.Control(IDC_GENERIC_SHOW_TREE, CONTROL_CHECK, "显示功能导航", RECT{x, y, x + w, y + h});
    y += step;
    t.Control(IDC_GENERIC_SHOW_TITLE, CONTROL_CHECK, "显示标题条(视频窗口)", RECT{x, y, x + w, y + h});
    y += step;
    t.Control(IDC_GENERIC_NO_VIDEO, CONTROL_CHECK, "停止接收视频数据(只接收语音数据)", RECT{x, y, x + w, y + h});
    y += step;
    t.Control(IDC_GENERIC_AUTO_JOIN, CONTROL_CHECK, "自动登录会议室", RECT{x, y, x + w, y + h});
    y += step;
    t.Control(IDC_GENERIC_AUTO_RECORD, CONTROL_CHECK, "登录会议后,自动录像", RECT{x, y, x + w, y + h});
    y += step + 6;
    constexpr int labelW = 130, comboX = x + labelW, comboW = 150;
    t.Control(1203, CONTROL_STATIC, "视音频通道数:", RECT{x, y + 3, x + labelW, y + h});
    // Created disabled, so it displays the channel count without letting the user change it. Row n
    // stands for n + 1 channels.
    t.Combo(IDC_GENERIC_CHANNELS, RECT{comboX, y, comboX + comboW, y + h}, WS_DISABLED,
            {"1", "2", "3", "4", "5", "6", "7", "8"});
    y += step;
    t.Control(1200, CONTROL_STATIC, "日志自动保留:", RECT{x, y + 3, x + labelW, y + h});
    t.Combo(IDC_GENERIC_LOG_DAYS, RECT{comboX, y, comboX + comboW, y + h}, 0, {});
    t.Control(1201, CONTROL_STATIC, "天.", RECT{comboX + comboW + 8, y + 3, comboX + comboW + 60, y + h});
    y += step;
    t.Control(1202, CONTROL_STATIC, "界面显示语言:", RECT{x, y + 3, x + labelW, y + h});
    t.Combo(IDC_GENERIC_LANGUAGE, RECT{comboX, y, comboX + comboW, y + h}, 0,
            {"Chinese (PRC)", "Chinese (Big5)", "English (US)"});
    y += step + 16;
    t.Control(IDOK, CONTROL_BUTTON, "保存", RECT{comboX, y, comboX + 100, y + 30});
}
const DialogTemplateRegistrar kGenericTemplate(IDD_SETTING_GENERIC, GenericTemplate);

// The keyboard items, in walk order.
enum {
    // These values index m_pControls, so their order has to match the items array in OnInitDialog.
    kItemShowTree = 0,
    kItemShowTitle,
    kItemNoVideo,
    kItemAutoJoin,
    kItemAutoRecord,
    kItemChannels,
    kItemLogDays,
    kItemLanguage,
    kItemSave,
    kItemCount,
};

// A missing box counts as unchecked, so callers need no null test.
int Checked(const CButton* b) { return b != nullptr && b->GetCheck() == BST_CHECKED ? 1 : 0; }
void SetChecked(CButton* b, bool on) {
    if (b != nullptr) {
        b->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    }
}
// Gives -1 for a missing combo, the same value as for one without a selection.
int Selection(const CComboBox* c) { return c != nullptr ? c->GetCurSel() : -1; }

}  // namespace

// Keeps a stored value within the 30 rows of the day combo: 0 becomes 1 and 45 becomes 30.
int ClampLogDays(int days) {
    if (days < 1) {
        return 1;
    }
    return days > 30 ? 30 : days;
}

CDialogSettingGeneric::CDialogSettingGeneric(CWnd* parent) : CDialogSettingPage(IDD_SETTING_GENERIC, parent) {}

// A control that is missing or of another type leaves its pointer null, which the helpers above
// and the checks below tolerate. The base class runs first, before the controls are looked up.
BOOL CDialogSettingGeneric::OnInitDialog() {
    CDialogSettingPage::OnInitDialog();
    m_pAutoRecord = dynamic_cast<CButton*>(GetDlgItem(IDC_GENERIC_AUTO_RECORD));
    m_pAutoJoin = dynamic_cast<CButton*>(GetDlgItem(IDC_GENERIC_AUTO_JOIN));
    m_pNoVideo = dynamic_cast<CButton*>(GetDlgItem(IDC_GENERIC_NO_VIDEO));
    m_pShowTitle = dynamic_cast<CButton*>(GetDlgItem(IDC_GENERIC_SHOW_TITLE));
    m_pLogDays = dynamic_cast<CComboBox*>(GetDlgItem(IDC_GENERIC_LOG_DAYS));
    m_pChannels = dynamic_cast<CComboBox*>(GetDlgItem(IDC_GENERIC_CHANNELS));
    m_pLanguage = dynamic_cast<CComboBox*>(GetDlgItem(IDC_GENERIC_LANGUAGE));
    m_pShowTree = dynamic_cast<CButton*>(GetDlgItem(IDC_GENERIC_SHOW_TREE));
    m_pSave = GetDlgItem(IDOK);

    const int days = ClampLogDays(ReadIniInt("Generic", "AutoDeleteLogDays", kDefaultLogDays, kIni));
    if (m_pLogDays != nullptr) {
        m_pLogDays->ResetContent();
        for (int i = 1; i <= 30; ++i) {
            char text[8];
            snprintf(text, sizeof(text), "%d", i);
            m_pLogDays->AddString(text);
        }
        // Day 1 is row 0, so the default of 15 days selects row 14.
        m_pLogDays->SetCurSel(days - 1);
    }

    SetChecked(m_pShowTree, ReadShowMainTree());
    SetChecked(m_pShowTitle, ReadShowVideoTitle());
    // The box is the inverse of the setting: it is checked when receiving video is off, stored as
    // 0.
    SetChecked(m_pNoVideo, ReadReceiveVideoData() == 0);
    SetChecked(m_pAutoJoin, ReadAutoJoinMeeting());
    SetChecked(m_pAutoRecord, ReadAutoMeetingRecord());

    if (m_pLanguage != nullptr) {
        // The language number is used directly as the row, so the order of the names in the
        // template must follow the numbering of GetLanguage and SetLanguage.
        m_pLanguage->SetCurSel(GetLanguage());
    }
    if (m_pChannels != nullptr) {
        // A grant of 4 selects row 3; a grant below 1, or no main window, selects row 0.
        const int granted = m_pMainWnd != nullptr ? m_pMainWnd->GetVideoChannelNumber() : 1;
        m_pChannels->SetCurSel((granted < 1 ? 1 : granted) - 1);
    }

    CWnd* items[kItemCount] = {m_pShowTree, m_pShowTitle, m_pNoVideo, m_pAutoJoin, m_pAutoRecord,
                               m_pChannels, m_pLogDays,  m_pLanguage, m_pSave};
    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = items[i];
    }
    SetItemCount(kItemCount);
    return TRUE;
}

// The pointer is compared with g_pMainDlg before it is used, so a main window that the global no
// longer names is not dereferenced.
bool CDialogSettingGeneric::HasMainWindow() const {
    return m_pMainWnd != nullptr && g_pMainDlg == m_pMainWnd && m_pMainWnd->GetSafeHwnd() != 0;
}

// True as soon as one screen slot is filled; slots can be null even when the count is above 0.
bool CDialogSettingGeneric::HasScreens() const {
    if (!HasMainWindow()) {
        return false;
    }
    for (int i = 0; i < m_pMainWnd->GetScreenCount(); ++i) {
        if (m_pMainWnd->GetScreen(i) != nullptr) {
            return true;
        }
    }
    return false;
}

// Saves and applies but does not close the page. It needs the controls, so it does nothing once
// the window is gone. Each value is written before the running program is told of it, so the file
// is already current when the main window reacts.
void CDialogSettingGeneric::OnOK() {
    ZR_ASSERT_UI_THREAD();
    if (GetSafeHwnd() == 0) {
        return;
    }
    // Turns the row back into days: row 14 is stored as 15.
    WriteIniInt("Generic", "AutoDeleteLogDays", Selection(m_pLogDays) + 1, kIni);
    const bool showTree = Checked(m_pShowTree) != 0;
    WriteShowMainTree(showTree);
    if (HasMainWindow()) {
        m_pMainWnd->SetShowMainTree(showTree ? 1 : 0);
    }
    const bool showTitle = Checked(m_pShowTitle) != 0;
    WriteShowVideoTitle(showTitle);
    // Screens made later read the setting themselves.
    if (HasScreens()) {
        m_pMainWnd->ShowVideoTitles(showTitle);
    }
    // Inverts the box again, mirroring OnInitDialog: checked stores 0.
    const int receiveVideo = Checked(m_pNoVideo) != 0 ? 0 : 1;
    WriteReceiveVideoData(receiveVideo);
    // This and the next setting go to the file only; the running main window is not told.
    WriteIniInt("Generic", "AutoJoinMeeting", Checked(m_pAutoJoin), kIni);
    WriteIniInt("Generic", "AutoMeetingRecord", Checked(m_pAutoRecord), kIni);
    SetLanguage(Selection(m_pLanguage));
    // A count the list does not hold (more than 8 granted) selects nothing: the stored
    // value stays rather than becoming 0.
    if (const int channels = Selection(m_pChannels); channels >= 0) {
        WriteVideoChannelNumber(channels + 1);
    }
    if (HasMainWindow()) {
        // Without an AV manager the new value is only in the file.
        if (CAVManager* av = m_pMainWnd->GetAVManager()) {
            av->SetReceiveVideoData(receiveVideo);
        }
    }
}

// OnOK has to run before the base class destroys the window, because afterwards it would find no
// window and save nothing. There is no way to leave the page and discard the changes.
BOOL CDialogSettingGeneric::DestroyWindow() {
    if (m_pManager != nullptr) {
        m_pManager->UnregisterWindow(this);
    }
    OnOK();
    return CDialogSettingPage::DestroyWindow();
}

// Flipping a box changes only the control; the setting is stored by the next OnOK. The switch
// accepts known item values only, so an index outside the list never reaches m_pControls.
void CDialogSettingGeneric::PressControl(int index) {
    switch (index) {
    case kItemShowTree:
    case kItemShowTitle:
    case kItemNoVideo:
    case kItemAutoJoin:
    case kItemAutoRecord:
        if (auto* box = dynamic_cast<CButton*>(m_pControls[index])) {
            box->SetCheck(box->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        }
        break;
    case kItemSave:
        OnOK();
        break;
    default:
        break;
    }
}
