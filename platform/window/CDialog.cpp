/*
 * Builds a dialog window and its child controls from a template, then runs it modeless or in a
 * nested event loop. Create and DoModal both go through CreateFromTemplate, which builds the
 * controls, sends WM_INITDIALOG and shows the window last. Enter and Esc are turned into
 * WM_COMMAND, which OnCommand routes to OnOK or OnCancel and so, by default, to EndDialog.
 * EndDialog only records the result, hides the window and quits the loop; DoModal destroys the
 * window once the loop has returned. The flags m_bEnded and m_bModalRun tie these steps together,
 * since a dialog can end before its loop starts.
 */
#include "platform/window/CDialog.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/CodePage.h"
#include "platform/window/Controls.h"
#include "platform/window/CWndBridge.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"

namespace {

// Returns null when the control's window can't be created; the caller then leaves that control out
// and carries on. An unrecognised kind becomes a plain CWnd, which SubclassDlgItem can later
// replace with a member object.
std::unique_ptr<CWnd> CreateControl(const DialogControlTemplate& c, CWnd* dialog) {
    const std::string caption = Utf8ToAnsiString(c.captionUtf8);
    const DWORD style = c.style | WS_CHILD | WS_VISIBLE;
    switch (c.kind) {
    case CONTROL_STATIC: {
        auto w = std::make_unique<CStatic>();
        return w->Create(caption.c_str(), style, c.rect, dialog, c.id) ? std::move(w) : nullptr;
    }
    case CONTROL_BUTTON:
    case CONTROL_CHECK:
    case CONTROL_RADIO:
    case CONTROL_GROUPBOX: {
        // The control kind wins over the button type in the template style. A CONTROL_CHECK whose
        // type bits are 0 becomes BS_AUTOCHECKBOX, while an explicit BS_CHECKBOX is kept;
        // CONTROL_BUTTON keeps its type bits unchanged.
        DWORD type = c.style & BS_TYPEMASK;
        if (c.kind == CONTROL_CHECK && type != BS_CHECKBOX) {
            type = BS_AUTOCHECKBOX;
        } else if (c.kind == CONTROL_RADIO && type != BS_RADIOBUTTON) {
            type = BS_AUTORADIOBUTTON;
        } else if (c.kind == CONTROL_GROUPBOX) {
            type = BS_GROUPBOX;
        }
        auto w = std::make_unique<CButton>();
        return w->Create(caption.c_str(), (style & ~BS_TYPEMASK) | type, c.rect, dialog, c.id)
                   ? std::move(w)
                   : nullptr;
    }
    case CONTROL_EDIT: {
        auto w = std::make_unique<CEdit>();
        if (!w->Create(style, c.rect, dialog, c.id)) {
            return nullptr;
        }
        if (!caption.empty()) {
            w->SetWindowText(caption.c_str());
        }
        return w;
    }
    case CONTROL_COMBO: {
        auto w = std::make_unique<CComboBox>();
        DWORD s = style;
        // The low two bits select the combo type. A template that leaves them at 0 gets a
        // drop-down list.
        if ((s & 0x3) == 0) {
            s |= CBS_DROPDOWNLIST;
        }
        if (!w->Create(s, c.rect, dialog, c.id)) {
            return nullptr;
        }
        for (const auto& item : c.itemsUtf8) {
            w->AddString(Utf8ToAnsiString(item).c_str());
        }
        return w;
    }
    case CONTROL_SLIDER: {
        auto w = std::make_unique<CSliderCtrl>();
        return w->Create(style, c.rect, dialog, c.id) ? std::move(w) : nullptr;
    }
    case CONTROL_LIST: {
        auto w = std::make_unique<CListCtrl>();
        return w->Create(style, c.rect, dialog, c.id) ? std::move(w) : nullptr;
    }
    case CONTROL_PROGRESS: {
        auto w = std::make_unique<CProgressCtrl>();
        return w->Create(style, c.rect, dialog, c.id) ? std::move(w) : nullptr;
    }
    case CONTROL_CUSTOM:
    default: {
        auto w = std::make_unique<CWnd>();
        return w->CWnd::Create(caption.c_str(), style, c.rect, dialog, c.id) ? std::move(w)
                                                                           : nullptr;
    }
    }
}

}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nTemplateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    // The controls go first: their windows are children of this one.
    m_controls.clear();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nTemplateId = templateId;
    m_pParentWnd = parent;
    return CreateFromTemplate(templateId, parent, false);
}

BOOL CDialog::CreateFromTemplate(UINT templateId, CWnd* parent, bool modal) {
    if (GetSafeHwnd()) {
        return FALSE;
    }
    DialogTemplate t;
    if (!BuildDialogTemplate(templateId, t)) {
        return FALSE;
    }
    DWORD style = t.style;
    // A modal dialog must be a top-level window, so it also takes the centring branch below.
    if (modal) {
        style &= ~WS_CHILD;
    }
    // WS_VISIBLE is remembered and removed, so that the window doesn't appear before its controls
    // exist and OnInitDialog has run.
    const bool visible = (style & WS_VISIBLE) != 0;
    style &= ~WS_VISIBLE;
    RECT rect{0, 0, t.width, t.height};
    if (!(style & WS_CHILD)) {
        // A top-level dialog starts centred over its parent, else on the primary screen.
        QRect area;
        if (parent && parent->GetWidget()) {
            QWidget* pw = parent->GetWidget();
            area = QRect(pw->mapToGlobal(QPoint(0, 0)), pw->size());
        } else if (QScreen* s = QGuiApplication::primaryScreen()) {
            area = s->availableGeometry();
        }
        // For an area of 1920x1080 at (0, 0), QRect::center() is (959, 539), so a 400x300 dialog
        // gets x = 759 and y = 389.
        int x = area.center().x() - t.width / 2;
        int y = area.center().y() - t.height / 2;
        rect = RECT{x, y, x + t.width, y + t.height};
    }
    // Reset before WM_INITDIALOG, because OnInitDialog may already call EndDialog. IDCANCEL stays
    // the result if the window is destroyed without EndDialog.
    m_bEnded = false;
    m_nResult = IDCANCEL;
    m_bSelfPaint = true;
    if (!AttachNewWidget(new QWidget, parent, 0, style, rect)) {
        return FALSE;
    }
    HWND h = GetSafeHwnd();
    SetTextImpl(QString::fromStdString(t.captionUtf8));
    m_controls.clear();
    for (const auto& c : t.controls) {
        if (auto w = CreateControl(c, this)) {
            m_controls.push_back(std::move(w));
        }
    }
    // The handle was saved in h because OnInitDialog may destroy the window; the lookup below then
    // no longer yields this object.
    DispatchWindowMessage(h, WM_INITDIALOG, 0, 0, false);
    if (FromHandle(h) != this) {
        return FALSE;  // OnInitDialog ended the dialog
    }
    if ((visible || modal) && !m_bEnded) {
        ShowWindow(SW_SHOW);
    }
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (GetSafeHwnd()) {
        return -1;
    }
    // Set before creation so that an EndDialog call from OnInitDialog takes the modal branch.
    m_bModalRun = true;
    if (!CreateFromTemplate(m_nTemplateId, m_pParentWnd, true)) {
        m_bModalRun = false;
        return -1;
    }
    if (QWidget* w = GetWidget()) {
        w->setWindowModality(Qt::ApplicationModal);
        if (!m_bEnded) {
            // Qt applies a changed modality only when a window is shown, and CreateFromTemplate
            // has already shown this one.
            w->hide();
            w->show();
        }
    }
    // Quitting a QEventLoop that isn't running has no effect, so a dialog that ended in
    // OnInitDialog must skip the loop or it would wait forever.
    if (!m_bEnded && GetSafeHwnd()) {
        QEventLoop loop;
        m_pLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        // The loop lives on the stack; clearing the pointer keeps the DestroyWindow call below
        // from touching it.
        m_pLoop = nullptr;
    }
    m_bModalRun = false;
    DestroyWindow();
    return m_nResult;
}

void CDialog::EndDialog(int result) {
    m_nResult = result;
    m_bEnded = true;
    if (m_bModalRun) {
        if (QWidget* w = GetWidget()) {
            w->hide();
        }
        if (m_pLoop) {
            m_pLoop->quit();
        }
    } else {
        // The window still exists after this, so Create returns FALSE until DestroyWindow is
        // called.
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::DestroyWindow() {
    // Destroying the window during a modal run also releases DoModal, which returns whatever
    // result was last set.
    if (m_pLoop) {
        m_bEnded = true;
        m_pLoop->quit();
    }
    BOOL r = CWnd::DestroyWindow();
    m_controls.clear();
    return r;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        return OnInitDialog();
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// TRUE means the key was consumed. Esc cancels from any control, a multi-line edit included.
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message != WM_KEYDOWN) {
        return FALSE;
    }
    if (pMsg->wParam == VK_ESCAPE) {
        DispatchWindowMessage(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0,
                              false);
        return TRUE;
    }
    if (pMsg->wParam == VK_RETURN) {
        // A multi-line edit takes its own Enter.
        CWnd* target = FromHandle(pMsg->hwnd);
        if (auto* e = dynamic_cast<CEdit*>(target)) {
            if (e->GetStyle() & ES_MULTILINE) {
                return FALSE;
            }
        }
        DispatchWindowMessage(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, false);
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
    // BN_CLICKED is 0, so a menu choice sent by CMenu with notification code 0 passes this test as
    // well.
    if (HIWORD(static_cast<DWORD>(wParam)) != BN_CLICKED) {
        return FALSE;
    }
    switch (LOWORD(static_cast<DWORD>(wParam))) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
    }
}

void CDialog::OnClose() { OnCancel(); }

BOOL CDialog::SubclassDlgItem(UINT id, CWnd* member) {
    if (!member) {
        return FALSE;
    }
    // Only controls still owned by the dialog are searched, so a second call for an id already
    // taken over fails, provided no other control shares that id. The template's object is erased
    // only after the takeover succeeds, and the member stays owned by the caller.
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        if ((*it)->GetDlgCtrlID() == id && (*it)->GetSafeHwnd()) {
            if (!member->TakeOverWindow(it->get())) {
                return FALSE;
            }
            m_controls.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}
