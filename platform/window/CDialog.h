#pragma once
// CDialog: a window built from a code-defined template (DialogTemplate.h), modeless with
// Create or modal with DoModal. DoModal runs a nested event loop, so timers, posted
// messages and other windows keep running while it waits; EndDialog ends it with a result.
// Enter and Esc reach OnOK and OnCancel (through IDOK / IDCANCEL commands), as does the
// window manager's close button (OnCancel). UI thread only.

#include <memory>
#include <vector>

#include "platform/window/CWnd.h"

class QEventLoop;

class CDialog : public CWnd {
public:
    CDialog();
    CDialog(UINT templateId, CWnd* parent);
    ~CDialog() override;

    // Modeless. False when the template is unknown, the window exists already or
    // OnInitDialog destroyed it. The dialog shows when its template or OnInitDialog says so
    // (WS_VISIBLE, or a ShowWindow call).
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Modal on the template given to the constructor: shows the dialog, runs the nested
    // loop until EndDialog, destroys the window and returns the result (-1 when the
    // template is unknown).
    virtual INT_PTR DoModal();
    // Ends a modal run with `result`; for a modeless dialog it only hides the window.
    void EndDialog(int result);
    bool IsModal() const { return m_bModalRun; }
    UINT GetTemplateId() const { return m_nTemplateId; }

    // Called once the controls exist; TRUE lets the layer give the first control the focus.
    virtual BOOL OnInitDialog();
    // Defaults: EndDialog(IDOK) / EndDialog(IDCANCEL).
    virtual void OnOK();
    virtual void OnCancel();

    BOOL DestroyWindow() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Enter and Esc become OnOK / OnCancel here (unless a derived class eats them first).
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // Makes `member` the object of control `id` of this dialog (the template's own object is
    // dropped). The member must be of the control's class or derive from it.
    BOOL SubclassDlgItem(UINT id, CWnd* member);

protected:
    BOOL CreateFromTemplate(UINT templateId, CWnd* parent, bool modal);

    UINT m_nTemplateId = 0;
    CWnd* m_pParentWnd = nullptr;

private:
    // Control objects built from the template; members that took a control over are not
    // in here.
    std::vector<std::unique_ptr<CWnd>> m_controls;
    QEventLoop* m_pLoop = nullptr;
    bool m_bModalRun = false;
    bool m_bEnded = false;
    int m_nResult = IDCANCEL;
};
