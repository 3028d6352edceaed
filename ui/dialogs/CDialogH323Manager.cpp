/*
 * Collects the settings of one conference endpoint and turns them into a fixed-size record that
 * goes to the meeting as an add or a modify. The object starts in add mode; SetEditRecord switches
 * it to edit mode, and OnInitDialog fills the controls from m_Info to match. OnOK builds a new
 * record on top of m_Info, sends it and then closes along the same path as Cancel, where m_bClosed
 * lets a single closing notice out. The text-input flag raised in OnInitDialog is lowered again in
 * DestroyWindow.
 */
#include "ui/dialogs/CDialogH323Manager.h"

#include <QString>

#include <cstring>

#include "app/NuvroMessages.h"
#include "cms/CCMSMeetingMgr.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/CodePage.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"

namespace {

// The order matters: it is the row order of the vendor combo, and the row number itself is stored
// as the record's Vendor. Moving an entry changes what existing records show.
constexpr const char* kVendorKeys[] = {"h323_type_xelt", "h323_type_huawei", "h323_type_zte", "h323_type_polycom",
                                       "h323_type_cisco"};

// The label of the hidden MCU stream combo, hidden with it.
constexpr UINT kMcuStreamLabel = 1147;

// Labels on the left, fields on the right, OK and Cancel at the bottom right.
void H323ManagerTemplate(DialogTemplate& t) {
    t.width = 340;
    t.height = 300;
    t.style = WS_POPUP;
    const int lx = 16, fx = 130, fw = 194, h = 24;
    // Rows are 34 apart from 48 on: row 5 spans 218 to 242, above the buttons at 260. Row 6, the
    // hidden stream row, spans 252 to 276 and would overlap them if it were shown.
    auto row = [](int i) { return 48 + i * 34; };
    t.Control(0, CONTROL_STATIC, "会议终端协议:", RECT{lx, row(0) + 4, fx - 4, row(0) + h})
        .Combo(IDC_H323_PROTOCOL, RECT{fx, row(0), fx + fw, row(0) + h}, 0, {"XELT", "H323", "SIP"})
        .Control(0, CONTROL_STATIC, "终端名称:", RECT{lx, row(1) + 4, fx - 4, row(1) + h})
        .Control(IDC_H323_NAME, CONTROL_EDIT, "", RECT{fx, row(1), fx + fw, row(1) + h})
        .Control(0, CONTROL_STATIC, "终端地址:", RECT{lx, row(2) + 4, fx - 4, row(2) + h})
        .Control(IDC_H323_ADDRESS, CONTROL_EDIT, "", RECT{fx, row(2), fx + fw, row(2) + h})
        .Control(0, CONTROL_STATIC, "端口:", RECT{lx, row(3) + 4, fx - 4, row(3) + h})
        .Control(IDC_H323_PORT, CONTROL_EDIT, "", RECT{fx, row(3), fx + fw, row(3) + h})
        .Control(0, CONTROL_STATIC, "会议终端厂家:", RECT{lx, row(4) + 4, fx - 4, row(4) + h})
        .Combo(IDC_H323_VENDOR, RECT{fx, row(4), fx + fw, row(4) + h}, 0, {})
        .Control(0, CONTROL_STATIC, "终端通道数:", RECT{lx, row(5) + 4, fx - 4, row(5) + h})
        .Combo(IDC_H323_CHANNELS, RECT{fx, row(5), fx + fw, row(5) + h}, 0, {"1", "2", "3", "4"})
        .Control(kMcuStreamLabel, CONTROL_STATIC, "MCU码流类型:", RECT{lx, row(6) + 4, fx - 4, row(6) + h})
        .Combo(IDC_H323_MCU_STREAM, RECT{fx, row(6), fx + fw, row(6) + h}, 0, {})
        .Control(IDOK, CONTROL_BUTTON, "添加", RECT{160, 260, 240, 288})
        .Control(IDCANCEL, CONTROL_BUTTON, "取消", RECT{246, 260, 326, 288});
}
const DialogTemplateRegistrar kH323ManagerTemplate(IDD_H323_MANAGER, H323ManagerTemplate);

// The first `chars` characters of a UTF-8 text.
std::u16string FirstChars(const std::string& utf8, int chars) {
    // The cut counts UTF-16 units, so a character outside the basic plane uses two of them. A
    // shorter text comes back whole.
    std::u16string s = Utf8ToUtf16String(utf8);
    return s.substr(0, static_cast<size_t>(chars));
}

// Null both for a missing control and for one that is not a combo, so callers need a single test.
CComboBox* Combo(CWnd& dlg, UINT id) { return dynamic_cast<CComboBox*>(dlg.GetDlgItem(id)); }

}  // namespace

// Works on a local copy and writes *out only on success, so a refused input leaves the caller's
// record as it was.
bool BuildH323Record(const tag_H323_ENDPOINT_INFO& base, int protocol, int vendor, const std::string& nameUtf8,
                     const std::string& addressUtf8, tag_H323_ENDPOINT_INFO* out) {
    const std::u16string name = FirstChars(nameUtf8, H323_NAME_CHARS);
    const std::u16string address = FirstChars(addressUtf8, H323_ADDRESS_CHARS);
    if (name.empty() || address.empty()) {
        return false;
    }
    tag_H323_ENDPOINT_INFO r = base;
    // A combo without a selection reports -1, which becomes row 0 here instead of wrapping to 255
    // in the BYTE.
    r.Protocol = static_cast<BYTE>(protocol < 0 ? 0 : protocol);
    r.Vendor = static_cast<BYTE>(vendor < 0 ? 0 : vendor);
    // The field is cleared first and the conversion gets one byte less than its size, so the last
    // byte stays zero. In a double-byte code page 30 wide characters need 60 bytes, and only 15 of
    // them fit into the 31 available.
    std::memset(r.Name, 0, sizeof(r.Name));
    Utf16ToAnsi(name.data(), name.size(), r.Name, sizeof(r.Name) - 1);
    std::memset(r.Address, 0, sizeof(r.Address));
    Utf16ToAnsi(address.data(), address.size(), r.Address, sizeof(r.Address) - 1);
    r.Port = H323_DEFAULT_PORT;
    // Port and channel count are set here whatever `base` held, so an edit replaces them too.
    r.ChannelCount = 2;
    *out = r;
    return true;
}

CDialogH323Manager::CDialogH323Manager(CWnd* mainWnd) : CQZDialog(IDD_H323_MANAGER, mainWnd) {
    m_bkColor = 0xD9FFFF;
    m_clrBackground = 0xD9FFFF;
    m_nTopBand = 36;
    m_nBottomCorner = 8;
    m_pMainWnd = mainWnd;
    m_strTitle = GetLanguageString("NUVRO", "h323_add");
}

CDialogH323Manager::~CDialogH323Manager() = default;

// The copy is also the base of the record OnOK builds, so fields the dialog does not show survive
// an edit.
void CDialogH323Manager::SetEditRecord(const tag_H323_ENDPOINT_INFO& info) {
    m_bAddMode = 0;
    m_Info = info;
}

BOOL CDialogH323Manager::OnInitDialog() {
    if (m_bAddMode == 0) {
        m_strTitle = GetLanguageString("NUVRO", "h323_edit");
    }
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->SetTextInput(true);
        // Remembers that this dialog raised the flag, so DestroyWindow lowers it only in that
        // case.
        m_bTextInputSet = true;
    }
    CQZDialog::OnInitDialog();
    // Filled in both modes and ahead of the edit branch below, which selects m_Info.Vendor by row
    // and needs the rows to exist.
    if (CComboBox* vendor = Combo(*this, IDC_H323_VENDOR)) {
        for (const char* key : kVendorKeys) {
            vendor->AddString(GetLanguageString("NUVRO", key));
        }
        vendor->SetCurSel(0);
    }
    SetDlgItemText(IDC_H323_PORT, "1720");
    if (CWnd* port = GetDlgItem(IDC_H323_PORT)) {
        port->EnableWindow(FALSE);
    }
    if (CComboBox* stream = Combo(*this, IDC_H323_MCU_STREAM)) {
        stream->AddString(AnsiLiteral("主码流"));
        stream->AddString(AnsiLiteral("子码流"));
        stream->SetCurSel(0);
        stream->ShowWindow(SW_HIDE);
    }
    if (CWnd* label = GetDlgItem(kMcuStreamLabel)) {
        label->ShowWindow(SW_HIDE);
    }
    CComboBox* protocol = Combo(*this, IDC_H323_PROTOCOL);
    CComboBox* channels = Combo(*this, IDC_H323_CHANNELS);
    if (m_bAddMode != 0) {
        // The combo row below is the count minus 1. The zero record of add mode would give -1, no
        // selection; a count of 1 gives row 0, which reads "1".
        m_Info.ChannelCount = 1;
        if (protocol != nullptr) {
            protocol->SetCurSel(0);
        }
    } else {
        if (protocol != nullptr) {
            protocol->SetCurSel(m_Info.Protocol);
        }
        if (CComboBox* vendor = Combo(*this, IDC_H323_VENDOR)) {
            vendor->SetCurSel(m_Info.Vendor);
        }
        // strnlen bounds the read to the field, so a name that fills it to the last byte without a
        // terminator does not run on into the next field.
        SetDlgItemText(IDC_H323_NAME, std::string(m_Info.Name, strnlen(m_Info.Name, sizeof(m_Info.Name))).c_str());
        SetDlgItemText(IDC_H323_ADDRESS,
                       std::string(m_Info.Address, strnlen(m_Info.Address, sizeof(m_Info.Address))).c_str());
        SetDlgItemText(IDOK, AnsiLiteral("修改"));
    }
    if (channels != nullptr) {
        channels->SetCurSel(static_cast<int>(m_Info.ChannelCount) - 1);
        // OK always sends two channels: the combo shows the record's count and offers no choice.
        channels->EnableWindow(FALSE);
    }
    if (CWnd* name = GetDlgItem(IDC_H323_NAME)) {
        name->SetFocus();
    }
    // FALSE keeps the focus just set on the name edit; TRUE would let the dialog give it to its
    // default control.
    return FALSE;
}

void CDialogH323Manager::OnOK() {
    // The window lives on until the main window handles the posted notice, so a second OK in that
    // time must not send the request again.
    if (m_bClosed) {
        return;
    }
    CComboBox* protocol = Combo(*this, IDC_H323_PROTOCOL);
    CComboBox* vendor = Combo(*this, IDC_H323_VENDOR);
    const std::string name = AnsiToUtf8String(GetDlgItemText(IDC_H323_NAME));
    const std::string address = AnsiToUtf8String(GetDlgItemText(IDC_H323_ADDRESS));
    tag_H323_ENDPOINT_INFO record{};
    if (!BuildH323Record(m_Info, protocol != nullptr ? protocol->GetCurSel() : 0,
                         vendor != nullptr ? vendor->GetCurSel() : 0, name, address, &record)) {
        // The dialog stays open and m_Info is untouched, because the result was built in a
        // separate record.
        return;
    }
    m_Info = record;
    // When the main window has no meeting side the cast gives null: nothing is sent, but the
    // dialog still closes.
    if (auto* meeting = dynamic_cast<CCMSMeetingMgr*>(m_pMainWnd)) {
        if (m_bAddMode != 0) {
            meeting->AddH323Endpoint(&m_Info);
        } else {
            meeting->ModifyH323Endpoint(&m_Info);
        }
    }
    OnCloseButton();
}

void CDialogH323Manager::OnCancel() {
    if (m_bClosed) {
        return;
    }
    // Set before anything else, as OK, Cancel and the close button all end here. The notice is
    // posted, not sent, so the main window destroys the dialog only after this handler has
    // returned.
    m_bClosed = true;
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0) {
        ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, DLGCODE_H323_MANAGER, 0);
    }
    CQZDialog::OnCancel();
}

void CDialogH323Manager::OnCloseButton() { OnCancel(); }

BOOL CDialogH323Manager::DestroyWindow() {
    if (m_bTextInputSet && g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->SetTextInput(false);
    }
    // Cleared so that a second call does not lower the flag again.
    m_bTextInputSet = false;
    return CQZDialog::DestroyWindow();
}
