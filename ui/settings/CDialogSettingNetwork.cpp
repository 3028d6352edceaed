/*
 * Builds the network page: its dialog template, the adapter list with its addressing, and the
 * login form. OnInitDialog loads the adapters, shows the stored one and then fills in the login;
 * later selections and radio clicks arrive through OnCommand and Enter through PressControl, both
 * ending in the same helpers. The radios and the encryption box are mirrored in m_nAddressMode and
 * m_bMD5Password. UpdateData copies them in either direction, so it has to run with true before
 * the members are read and with false after they are changed. OnOK alone writes the login, and
 * password strings are wiped once they have been used.
 */
#include "ui/settings/CDialogSettingNetwork.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/core/MevikIni.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/settings/NetworkPageLogic.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

void NetworkTemplate(DialogTemplate& t) {
    SettingPageFrame(t);
    constexpr int labelX = 40, labelW = 120, x = labelX + labelW, w = 300, h = 24, step = 32;
    int y = 20;
    t.Control(1220, CONTROL_STATIC, "网卡信息:", RECT{labelX, y + 3, x, y + h});
    t.Combo(IDC_NETWORK_ADAPTER, RECT{x, y, x + w, y + h}, 0, {});
    y += step;
    t.Control(IDC_NETWORK_AUTOMATIC, CONTROL_RADIO, "自动获取IP地址", RECT{labelX, y, labelX + 200, y + h});
    t.Control(IDC_NETWORK_FIXED, CONTROL_RADIO, "使用下面的IP地址：", RECT{labelX + 210, y, labelX + 460, y + h});
    const struct {
        UINT label;
        const char* caption;
        UINT edit;
    } rows[] = {{1221, "IP地址：", IDC_NETWORK_ADDRESS},
                {1222, "子网掩码：", IDC_NETWORK_MASK},
                {1223, "默认网关：", IDC_NETWORK_GATEWAY},
                {1224, "DNS服务器：", IDC_NETWORK_DNS}};
    // y moves down before each row is placed, so it still points at the DNS row after the loop and
    // the button below lands beside that edit: the rows sit at 84, 116, 148 and 180, and the
    // button takes 180 as well.
    for (const auto& r : rows) {
        y += step;
        t.Control(r.label, CONTROL_STATIC, r.caption, RECT{labelX, y + 3, x, y + h});
        // Enabled only for an adapter with fixed addressing.
        t.Control(r.edit, CONTROL_EDIT, "", RECT{x, y, x + 180, y + h}, WS_DISABLED);
    }
    t.Control(IDC_NETWORK_APPLY, CONTROL_BUTTON, "确定", RECT{x + 200, y, x + 290, y + 28});
    y += step + 14;
    const struct {
        UINT label;
        const char* caption;
        UINT edit;
        DWORD style;
    } login[] = {{1225, "服务器IP:", IDC_NETWORK_SERVER, 0},
                 {1226, "帐号:", IDC_NETWORK_ACCOUNT, 0},
                 {1227, "密码:", IDC_NETWORK_PASSWORD, ES_PASSWORD}};
    // Here y moves after each row, from 226 through 258 and 290, so it ends at 322, the free line
    // for the two check boxes.
    for (const auto& r : login) {
        t.Control(r.label, CONTROL_STATIC, r.caption, RECT{labelX, y + 3, x, y + h});
        t.Control(r.edit, CONTROL_EDIT, "", RECT{x, y, x + w, y + h}, r.style);
        y += step;
    }
    t.Control(IDC_NETWORK_AUTO_LOGIN, CONTROL_CHECK, "自动登录服务器", RECT{x, y, x + 170, y + h});
    t.Control(IDC_NETWORK_MD5, CONTROL_CHECK, "加密", RECT{x + 180, y, x + 260, y + h});
    y += step + 4;
    t.Control(IDOK, CONTROL_BUTTON, "保存", RECT{x, y, x + 100, y + 30});
}
const DialogTemplateRegistrar kSettingNetworkTemplate(IDD_SETTING_NETWORK, NetworkTemplate);

constexpr const char* kProgramIni = "data\\nuvro.ini";
constexpr UINT kAddressEdits[] = {IDC_NETWORK_ADDRESS, IDC_NETWORK_MASK, IDC_NETWORK_GATEWAY, IDC_NETWORK_DNS};
// The keyboard items, in walk order.
constexpr UINT kItems[] = {IDC_NETWORK_ADAPTER, IDC_NETWORK_AUTOMATIC, IDC_NETWORK_FIXED,
                           IDC_NETWORK_ADDRESS, IDC_NETWORK_MASK,      IDC_NETWORK_GATEWAY,
                           IDC_NETWORK_DNS,     IDC_NETWORK_APPLY,     IDC_NETWORK_SERVER,
                           IDC_NETWORK_ACCOUNT, IDC_NETWORK_PASSWORD,  IDC_NETWORK_AUTO_LOGIN,
                           IDOK};
constexpr int kItemCount = static_cast<int>(std::size(kItems));
// Positions in kItems, which PressControl receives as its index. Adding, removing or moving an
// entry there means changing these too; the hidden apply button still takes position 7, so
// automatic login is 11 and save is 12.
constexpr int kItemAutomatic = 1;
constexpr int kItemFixed = 2;
constexpr int kItemAutoLogin = 11;
constexpr int kItemSave = 12;

}  // namespace

CDialogSettingNetwork::CDialogSettingNetwork(CWnd* parent) : CDialogSettingPage(IDD_SETTING_NETWORK, parent) {}

BOOL CDialogSettingNetwork::OnInitDialog() {
    CDialogSettingPage::OnInitDialog();
    LoadAdapters();
    // The stored index can be out of date when the adapters have changed, so it is fitted to the
    // current count first. This must come before the login part: ShowAdapter reads the encryption
    // box back into m_bMD5Password and would overwrite the loaded value with the box's earlier
    // state.
    ShowAdapter(NetworkClampAdapterIndex(ReadIniInt("network", "IPAdapterIndex", 0, kProgramIni),
                                         m_nAdapterCount));

    tag_NETWORK_LOGIN_STORED stored = NetworkLoginRead();
    tag_NETWORK_LOGIN_FORM form = NetworkLoginFromStored(stored);
    WipeSecretText(stored.password);
    for (UINT id : {IDC_NETWORK_SERVER, IDC_NETWORK_ACCOUNT, IDC_NETWORK_PASSWORD}) {
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) {
            e->SetLimitText(static_cast<UINT>(NETWORK_LOAD_LIMIT));
        }
    }
    SetDlgItemText(IDC_NETWORK_SERVER, form.server.c_str());
    SetDlgItemText(IDC_NETWORK_ACCOUNT, form.account.c_str());
    SetDlgItemText(IDC_NETWORK_PASSWORD, form.password.c_str());
    WipeSecretText(form.password);
    CheckDlgButton(IDC_NETWORK_AUTO_LOGIN, form.autoLogin ? BST_CHECKED : BST_UNCHECKED);
    // Goes into the member only; the UpdateData(false) at the end ticks the box.
    m_bMD5Password = form.md5 ? 1 : 0;
    m_bPasswordEdited = form.passwordEdited ? 1 : 0;
    // Only the user's own typing marks the password as edited; loading it above does not,
    // so a stored hash is not hashed again.
    if (CWnd* pw = GetDlgItem(IDC_NETWORK_PASSWORD)) {
        if (auto* le = qobject_cast<QLineEdit*>(pw->GetWidget())) {
            // The handler keeps the window handle and looks the page up at each edit, so it holds
            // no pointer to the page object. QLineEdit emits textEdited for typing but not for
            // setText.
            const HWND self = GetSafeHwnd();
            QObject::connect(le, &QLineEdit::textEdited, le, [self](const QString&) {
                if (auto* page = dynamic_cast<CDialogSettingNetwork*>(CWnd::FromHandle(self))) {
                    page->m_bPasswordEdited = 1;
                }
            });
        }
    }
    if (CWnd* apply = GetDlgItem(IDC_NETWORK_APPLY)) {
        apply->ShowWindow(SW_HIDE);
    }
    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = GetDlgItem(kItems[i]);
    }
    SetItemCount(kItemCount);
    UpdateData(false);
    return TRUE;
}

// A provider set before creation wins; otherwise one reader of this machine, created at the first
// call and shared by all pages, is used.
IIpConfigProvider* CDialogSettingNetwork::Provider() {
    static CRealIpConfig machine;
    return m_pIpConfig != nullptr ? m_pIpConfig : &machine;
}

void CDialogSettingNetwork::LoadAdapters() {
    IIpConfigProvider* provider = Provider();
    m_Adapters.clear();
    m_nAdapterCount = 0;
    // The table points into m_Adapters, so it is emptied together with the vector; a failed query
    // then leaves count 0 and no stale pointers.
    std::fill(std::begin(m_pAdapterTable), std::end(m_pAdapterTable), nullptr);
    if (!provider->GetAdapters(&m_Adapters)) {
        // The upper half stays empty; the login part works as usual.
        m_Adapters.clear();
        return;
    }
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_NETWORK_ADAPTER));
    // Table slot and combo position advance together, so a combo selection is used directly as the
    // table index. m_Adapters must not grow or shrink after this, or the stored pointers would
    // dangle.
    for (size_t i : NetworkListedAdapters(m_Adapters)) {
        m_pAdapterTable[m_nAdapterCount++] = &m_Adapters[i];
        if (combo != nullptr) {
            combo->AddString(m_Adapters[i].description.c_str());
        }
    }
}

void CDialogSettingNetwork::ShowAdapter(int index) {
    if (index < 0 || index >= m_nAdapterCount) {
        return;
    }
    const tag_IP_ADAPTER& a = *m_pAdapterTable[index];
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_NETWORK_ADAPTER))) {
        combo->SetCurSel(index);
    }
    // UpdateData(false) below writes the encryption box as well as the radios, so the user's
    // unsaved tick is read first, and then the address mode is replaced. An adapter with DHCP
    // gives mode 0 and disabled edits.
    UpdateData(true);
    m_nAddressMode = a.dhcp ? 0 : 1;
    EnableAddressEdits(!a.dhcp);
    UpdateData(false);
    std::string dns;
    Provider()->GetFirstDnsServer(&dns);
    SetDlgItemText(IDC_NETWORK_DNS, dns.c_str());
    SetDlgItemText(IDC_NETWORK_ADDRESS, a.address.c_str());
    SetDlgItemText(IDC_NETWORK_MASK, a.mask.c_str());
    SetDlgItemText(IDC_NETWORK_GATEWAY, a.gateway.c_str());
}

void CDialogSettingNetwork::UpdateData(bool fromControls) {
    if (fromControls) {
        // If both radios were checked, automatic would win; with neither, the mode is -1, and
        // writing that back leaves both clear.
        if (IsDlgButtonChecked(IDC_NETWORK_AUTOMATIC) == BST_CHECKED) {
            m_nAddressMode = 0;
        } else if (IsDlgButtonChecked(IDC_NETWORK_FIXED) == BST_CHECKED) {
            m_nAddressMode = 1;
        } else {
            m_nAddressMode = -1;
        }
        m_bMD5Password = IsDlgButtonChecked(IDC_NETWORK_MD5) == BST_CHECKED ? 1 : 0;
        return;
    }
    CheckDlgButton(IDC_NETWORK_AUTOMATIC, m_nAddressMode == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_NETWORK_FIXED, m_nAddressMode == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_NETWORK_MD5, m_bMD5Password != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void CDialogSettingNetwork::EnableAddressEdits(bool enable) {
    for (UINT id : kAddressEdits) {
        if (CWnd* e = GetDlgItem(id)) {
            e->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

void CDialogSettingNetwork::OnAddressRadio(UINT id) {
    if (id == IDC_NETWORK_AUTOMATIC || id == IDC_NETWORK_FIXED) {
        // Both radios are set by hand, because PressControl comes here without a mouse click and
        // the pair must still end with one checked.
        CheckDlgButton(id, BST_CHECKED);
        CheckDlgButton(id == IDC_NETWORK_AUTOMATIC ? IDC_NETWORK_FIXED : IDC_NETWORK_AUTOMATIC, BST_UNCHECKED);
    }
    UpdateData(true);
    // Nothing is applied to the system: the edits only follow the choice.
    if (id == IDC_NETWORK_AUTOMATIC && m_nAddressMode == 0) {
        EnableAddressEdits(false);
    } else if (id == IDC_NETWORK_FIXED && m_nAddressMode == 1) {
        EnableAddressEdits(true);
    }
}

void CDialogSettingNetwork::OnOK() {
    ZR_ASSERT_UI_THREAD();
    if (GetSafeHwnd() == 0) {
        return;
    }
    UpdateData(true);
    tag_NETWORK_LOGIN_FORM form;
    form.server = GetDlgItemText(IDC_NETWORK_SERVER);
    form.account = GetDlgItemText(IDC_NETWORK_ACCOUNT);
    form.password = GetDlgItemText(IDC_NETWORK_PASSWORD);
    form.md5 = m_bMD5Password != 0;
    form.passwordEdited = m_bPasswordEdited != 0;
    form.autoLogin = IsDlgButtonChecked(IDC_NETWORK_AUTO_LOGIN) == BST_CHECKED;
    // The edited flag goes along with the text, so that a newly typed password can be told from a
    // stored one. It is not cleared after saving: the edit box still holds the typed text, and a
    // second save has to treat it the same way.
    tag_NETWORK_LOGIN_STORED values = NetworkLoginToStore(form);
    WipeSecretText(form.password);
    if (!NetworkLoginWrite(values)) {
        fprintf(stderr, "settings: the login settings could not all be saved\n");
    }
    WipeSecretText(values.password);
}

BOOL CDialogSettingNetwork::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (code == BN_CLICKED && (id == IDC_NETWORK_AUTOMATIC || id == IDC_NETWORK_FIXED)) {
        OnAddressRadio(id);
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == IDC_NETWORK_ADAPTER) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_NETWORK_ADAPTER))) {
            // ShowAdapter ignores -1, the result of GetCurSel with no selection.
            ShowAdapter(combo->GetCurSel());
        }
        return TRUE;
    }
    return CDialogSettingPage::OnCommand(wParam, lParam);
}

// Items without a case, such as the edits and the adapter combo, do nothing here.
void CDialogSettingNetwork::PressControl(int index) {
    switch (index) {
    case kItemAutomatic:
        OnAddressRadio(IDC_NETWORK_AUTOMATIC);
        break;
    case kItemFixed:
        OnAddressRadio(IDC_NETWORK_FIXED);
        break;
    case kItemAutoLogin:
        CheckDlgButton(IDC_NETWORK_AUTO_LOGIN,
                       IsDlgButtonChecked(IDC_NETWORK_AUTO_LOGIN) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case kItemSave:
        OnOK();
        break;
    default:
        break;
    }
}

bool CDialogSettingNetwork::WantUpDownKeys(int index) { return index >= 0 && index < kItemCount; }

bool CDialogSettingNetwork::WantLeftRightKeys(int /*index*/) { return false; }

BOOL CDialogSettingNetwork::DestroyWindow() {
    // Unregistering forgets the manager: keep it for the text-input flag.
    if (CHotkeyManager* manager = m_pManager != nullptr ? m_pManager : Manager()) {
        manager->UnregisterWindow(this);
        manager->SetTextInput(false);
    }
    // The pointers go first, since clearing m_Adapters destroys what they point at.
    std::fill(std::begin(m_pAdapterTable), std::end(m_pAdapterTable), nullptr);
    m_nAdapterCount = 0;
    m_Adapters.clear();
    m_Adapters.shrink_to_fit();
    return CDialogSettingPage::DestroyWindow();
}
