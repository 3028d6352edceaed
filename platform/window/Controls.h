#pragma once
// Simple controls on Qt widgets: static text (QLabel), buttons, check boxes and radio
// buttons (QPushButton / QCheckBox / QRadioButton), edits (QLineEdit, or QPlainTextEdit for
// ES_MULTILINE) and progress bars. Clicks and edits notify the parent with WM_COMMAND
// (MAKEWPARAM(id, BN_CLICKED / EN_CHANGE), the control's handle). Texts are ANSI.
// UI thread only.

#include <QString>

#include "platform/window/CWnd.h"

class CStatic : public CWnd {
public:
    // SS_CENTER / SS_RIGHT align the text; SS_NOTIFY sends BN_CLICKED on a click.
    virtual BOOL Create(const char* textAnsi, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id);
    void SetTextColor(COLORREF c);

protected:
    void SetTextImpl(const QString& text) override;
    QString GetTextImpl() const override;
};

// BS_PUSHBUTTON / BS_DEFPUSHBUTTON, BS_(AUTO)CHECKBOX, BS_(AUTO)RADIOBUTTON, BS_GROUPBOX,
// BS_OWNERDRAW (painted by DrawItem of this object).
class CButton : public CWnd {
public:
    virtual BOOL Create(const char* textAnsi, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id);
    void SetCheck(int state);
    int GetCheck() const;
    // Whether the button is held down now (owner-drawn buttons paint it).
    bool IsPressed() const;

protected:
    void SetTextImpl(const QString& text) override;
    QString GetTextImpl() const override;
};

class CEdit : public CWnd {
public:
    // ES_PASSWORD hides the text, ES_READONLY, ES_MULTILINE (a plain-text area),
    // ES_NUMBER (digits only).
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // At most `maxChars` characters (0: no limit).
    void SetLimitText(UINT maxChars);
    void LimitText(UINT maxChars) { SetLimitText(maxChars); }
    UINT GetLimitText() const;
    void SetReadOnly(BOOL readOnly = TRUE);
    void SetSel(int start, int end);
    // Appends at the end (multi-line logs).
    void ReplaceSel(const char* textAnsi);
    BOOL IsPassword() const;

protected:
    void SetTextImpl(const QString& text) override;
    QString GetTextImpl() const override;

private:
    void EnforceLimit();
    UINT m_nLimit = 0;
};

class CProgressCtrl : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(int lower, int upper);
    int SetPos(int pos);
    int GetPos() const;
};
