/*
 * Lets the user edit one channel's network camera in a modal dialog whose layout is registered as
 * a template at static initialisation. OnInitDialog fills the lists first, then loads the values
 * either from the borrowed remote block or from the local settings, and finally hands the controls
 * to the base dialog for keyboard handling. OnOK takes the reverse path and picks its target by
 * the same test on m_pRemoteVideo, so that pointer and the channel index must be set before the
 * dialog opens. The order of kItems is shared by the keyboard methods.
 */
#include "ui/settings/CDialogSettingVideoIPC.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "media/settings/CaptureSettings.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/settings/NetworkPageLogic.h"
#include "ui/settings/VideoPageLogic.h"

namespace {

// Stacks seven label and input rows, then one row of buttons. Inputs run from x = 114 to 314. Rows
// start at y = 48, 32 apart, so the loop ends at 48 + 7 * 32 = 272; the extra 6 puts the buttons
// at 278 to 306, inside the height of 330. An added row needs a taller dialog.
void VideoIpcTemplate(DialogTemplate& t) {
    t.width = 360;
    t.height = 330;
    t.style = WS_POPUP;
    constexpr int labelX = 24, labelW = 90, x = labelX + labelW, w = 200, h = 24, step = 32;
    const struct {
        UINT label;
        const char* caption;
        UINT id;
        CONTROL_KIND kind;
        DWORD style;
    } rows[] = {{1401, "类型:", IDC_IPC_TYPE, CONTROL_COMBO, CBS_DROPDOWNLIST},
                {1402, "通道:", IDC_IPC_CHANNEL, CONTROL_COMBO, CBS_DROPDOWNLIST},
                {1403, "码流:", IDC_IPC_STREAM, CONTROL_COMBO, CBS_DROPDOWNLIST},
                {1404, "IP地址:", IDC_IPC_ADDRESS, CONTROL_EDIT, 0},
                {1405, "端口:", IDC_IPC_PORT, CONTROL_EDIT, ES_NUMBER},
                {1406, "帐号:", IDC_IPC_ACCOUNT, CONTROL_EDIT, 0},
                {1407, "密码:", IDC_IPC_PASSWORD, CONTROL_EDIT, ES_PASSWORD}};
    int y = 48;
    for (const auto& r : rows) {
        t.Control(r.label, CONTROL_STATIC, r.caption, RECT{labelX, y + 3, x, y + h});
        if (r.kind == CONTROL_COMBO) {
            t.Combo(r.id, RECT{x, y, x + w, y + h}, r.style, {});
        } else {
            t.Control(r.id, r.kind, "", RECT{x, y, x + w, y + h}, r.style);
        }
        y += step;
    }
    y += 6;
    t.Control(IDC_IPC_TEST, CONTROL_BUTTON, "测试", RECT{labelX, y, labelX + 80, y + 28});
    t.Control(IDOK, CONTROL_BUTTON, "确定", RECT{x + 10, y, x + 90, y + 28});
    t.Control(IDCANCEL, CONTROL_BUTTON, "取消", RECT{x + 110, y, x + 190, y + 28});
}
const DialogTemplateRegistrar kVideoIpcTemplate(IDD_SETTING_VIDEO_IPC, VideoIpcTemplate);

// Keyboard order of the controls. PressControl looks up an index here and WantLeftRightKeys relies
// on the edits being at 3 to 6, so a change of order must be carried over there. The test button
// is left out because OnInitDialog hides it.
constexpr UINT kItems[] = {IDC_IPC_TYPE, IDC_IPC_CHANNEL, IDC_IPC_STREAM,   IDC_IPC_ADDRESS,
                           IDC_IPC_PORT, IDC_IPC_ACCOUNT, IDC_IPC_PASSWORD, IDOK,
                           IDCANCEL};
constexpr int kItemCount = static_cast<int>(std::size(kItems));

// Null when the control is absent or is not a combo box, which is why callers check before use.
CComboBox* ComboOf(CWnd* dialog, UINT id) {
    return dynamic_cast<CComboBox*>(dialog->GetDlgItem(id));
}

// A missing combo gives -1, the same value as a combo with no selection, so callers handle both
// cases at once.
int Position(CWnd* dialog, UINT id) {
    CComboBox* combo = ComboOf(dialog, id);
    return combo != nullptr ? combo->GetCurSel() : -1;
}

void Limit(CWnd* dialog, UINT id, UINT chars) {
    if (auto* e = dynamic_cast<CEdit*>(dialog->GetDlgItem(id))) {
        e->SetLimitText(chars);
    }
}

}  // namespace

CDialogSettingVideoIPC::CDialogSettingVideoIPC(CWnd* parent)
    : CQZDialog(IDD_SETTING_VIDEO_IPC, parent) {
    m_bkColor = 0xD9FFFF;
    m_clrBackground = 0xD9FFFF;
    // The first template row starts at y = 48, which leaves 12 pixels below this band.
    m_nTopBand = 36;
    m_nBottomCorner = 8;
    m_nCountdown = 180;
}

CDialogSettingVideoIPC::~CDialogSettingVideoIPC() = default;

BOOL CDialogSettingVideoIPC::OnInitDialog() {
    CQZDialog::OnInitDialog();
    if (m_pParentWnd != nullptr && m_pParentWnd->GetSafeHwnd() != 0) {
        CenterWindow(m_pParentWnd);
    }
    // The lists must be filled before the SetCurSel calls further down, since a selection needs an
    // existing row.
    if (CComboBox* types = ComboOf(this, IDC_IPC_TYPE)) {
        for (const auto& item : IpcTypeItems()) {
            types->AddString(item.label.c_str());
        }
    }
    if (CComboBox* channels = ComboOf(this, IDC_IPC_CHANNEL)) {
        // The rows read 1 to 16 but their positions are 0 to 15, and the position is what gets
        // stored: channel 4 in the settings appears as "5".
        for (int i = 1; i <= 16; ++i) {
            channels->AddString(std::to_string(i).c_str());
        }
    }
    if (CComboBox* streams = ComboOf(this, IDC_IPC_STREAM)) {
        streams->AddString(GetLanguageString("NUVRO", "setting_ipc_main_steamtype"));
        streams->AddString(GetLanguageString("NUVRO", "setting_ipc_sub_steamtype"));
    }
    // The text limits of 127, 29 and 19 are repeated in OnOK, where VideoCutAnsi applies them to
    // the ANSI text; keep both places equal. Five port digits still admit 99999, so the number
    // also goes through VideoPortValue when it is saved.
    Limit(this, IDC_IPC_ADDRESS, 127);
    Limit(this, IDC_IPC_PORT, 5);
    Limit(this, IDC_IPC_ACCOUNT, 29);
    Limit(this, IDC_IPC_PASSWORD, 19);
    if (CWnd* test = GetDlgItem(IDC_IPC_TEST)) {
        test->ShowWindow(SW_HIDE);
    }

    tag_VIDEO_PAGE_VALUES v;
    // A remote block takes precedence, and the channel index is then not used for loading.
    if (m_pRemoteVideo != nullptr) {
        v = VideoValuesFromBlock(*m_pRemoteVideo);
    } else {
        tag_IPC_SETTING ipc = ReadIPCSetting(m_nChannelIndex);
        v.ipcType = ipc.nType;
        v.ipcAddress = ipc.szAddress;
        v.ipcPort = VideoPortValue(ipc.nPort);
        v.ipcAccount = ipc.szAccount;
        v.ipcPassword = ipc.szPassword;
        v.ipcChannel = ipc.nChannel;
        v.ipcStream = ipc.nStream;
        memset(ipc.szPassword, 0, sizeof(ipc.szPassword));
    }
    if (CComboBox* c = ComboOf(this, IDC_IPC_TYPE)) {
        c->SetCurSel(IpcTypePosition(v.ipcType));
    }
    if (CComboBox* c = ComboOf(this, IDC_IPC_CHANNEL)) {
        // A stored channel outside 0 to 15 selects the first row, so a list with no selection is
        // not shown for it.
        c->SetCurSel(v.ipcChannel >= 0 && v.ipcChannel < 16 ? v.ipcChannel : 0);
    }
    if (CComboBox* c = ComboOf(this, IDC_IPC_STREAM)) {
        // Only 1 means the sub stream; any other stored value selects the main stream.
        c->SetCurSel(v.ipcStream == 1 ? 1 : 0);
    }
    SetDlgItemText(IDC_IPC_ADDRESS, v.ipcAddress.c_str());
    SetDlgItemText(IDC_IPC_ACCOUNT, v.ipcAccount.c_str());
    SetDlgItemText(IDC_IPC_PASSWORD, v.ipcPassword.c_str());
    SetDlgItemText(IDC_IPC_PORT, std::to_string(v.ipcPort).c_str());
    // The edit has been filled by now, so this copy of the password is no longer needed.
    WipeSecretText(v.ipcPassword);
    if (CWnd* pw = GetDlgItem(IDC_IPC_PASSWORD)) {
        if (auto* line = qobject_cast<QLineEdit*>(pw->GetWidget())) {
            line->setEchoMode(QLineEdit::Password);
        }
    }

    // Slot i gets the control of kItems[i], so an index later passed to PressControl or
    // WantLeftRightKeys refers to the same control.
    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = GetDlgItem(kItems[i]);
    }
    SetItemCount(kItemCount);
    SetItemIndex(0);
    // Activation depends on a successful registration, which DestroyWindow undoes.
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_ANY, this)) {
        Activate();
    }
    return FALSE;
}

void CDialogSettingVideoIPC::OnOK() {
    tag_VIDEO_PAGE_VALUES v;
    v.ipcType = IpcTypeFromPosition(Position(this, IDC_IPC_TYPE));
    v.ipcAddress = VideoCutAnsi(GetDlgItemText(IDC_IPC_ADDRESS), 127);
    v.ipcAccount = VideoCutAnsi(GetDlgItemText(IDC_IPC_ACCOUNT), 29);
    // The full text is kept in a named string so that it can be wiped after the cut copy is taken;
    // a temporary would leave nothing to wipe.
    std::string typed = GetDlgItemText(IDC_IPC_PASSWORD);
    v.ipcPassword = VideoCutAnsi(typed, 19);
    WipeSecretText(typed);
    // An empty port edit yields 0 from atoi.
    v.ipcPort = VideoPortValue(atoi(GetDlgItemText(IDC_IPC_PORT).substr(0, 24).c_str()));
    // With no selection Position returns -1, which becomes 0: the first channel and the main
    // stream.
    v.ipcChannel = std::max(Position(this, IDC_IPC_CHANNEL), 0);
    v.ipcStream = std::max(Position(this, IDC_IPC_STREAM), 0);
    if (m_pRemoteVideo != nullptr) {
        // Only the camera fields of the member's block change.
        tag_REMOTE_VIDEO_SETTING block;
        // Only the camera members of v were set above, so the conversion goes into a scratch
        // block. Assigning that block whole would replace the member's other video settings with
        // defaults. The text arrays are copied at full size, so no tail of a longer old value
        // stays behind.
        VideoValuesToBlock(v, &block);
        m_pRemoteVideo->IPC_Type = block.IPC_Type;
        memcpy(m_pRemoteVideo->IPC_IP, block.IPC_IP, sizeof(block.IPC_IP));
        memcpy(m_pRemoteVideo->IPC_Account, block.IPC_Account, sizeof(block.IPC_Account));
        memcpy(m_pRemoteVideo->IPC_Password, block.IPC_Password, sizeof(block.IPC_Password));
        m_pRemoteVideo->IPC_Port = block.IPC_Port;
        m_pRemoteVideo->IPC_Channel = block.IPC_Channel;
        m_pRemoteVideo->IPC_Stream = block.IPC_Stream;
        memset(&block, 0, sizeof(block));
    } else if (!WriteIPCSetting(m_nChannelIndex, v.ipcType, v.ipcAddress.c_str(), v.ipcPort,
                                v.ipcAccount.c_str(), v.ipcPassword.c_str(), v.ipcChannel,
                                v.ipcStream)) {
        // A failed local save is reported here only, and the dialog closes with OK either way.
        fprintf(stderr, "settings: the network camera of channel %d could not be saved\n",
                m_nChannelIndex);
    }
    WipeSecretText(v.ipcPassword);
    CQZDialog::OnOK();
}

// Closing by the button takes the cancel path, so neither the block nor the file is changed.
void CDialogSettingVideoIPC::OnCloseButton() {
    OnCancel();
}

void CDialogSettingVideoIPC::PressControl(int index) {
    // The range test comes first because it guards the array access. Index 7 confirms and 8
    // cancels; the inputs at 0 to 6 do nothing here.
    if (index >= 0 && index < kItemCount && kItems[index] == IDOK) {
        OnOK();
    } else if (index >= 0 && index < kItemCount && kItems[index] == IDCANCEL) {
        OnCancel();
    }
}

bool CDialogSettingVideoIPC::WantLeftRightKeys(int index) {
    // The four edits: address, port, account, password.
    return index >= 3 && index <= 6;
}

// Unregistering and clearing the password edit come before the base call, because the window and
// its controls must still exist for them. The handle test covers a dialog whose window is already
// gone or was never created.
BOOL CDialogSettingVideoIPC::DestroyWindow() {
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->UnregisterWindow(this);
        g_pHotkeyManager->SetTextInput(false);
    }
    if (GetSafeHwnd() != 0) {
        SetDlgItemText(IDC_IPC_PASSWORD, "");
    }
    return CQZDialog::DestroyWindow();
}
