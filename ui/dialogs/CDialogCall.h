#pragma once
// The dial pad: the operator types or clicks a dial string (digits, "*", "#", ".") and calls
// it. In mode 1 (inside a meeting) Call hands the string to the meeting's H.323 side
// (CCMSMeetingMgr::CallH323Address, reached through the main window) and closes; in mode 0
// Call sends nothing. Closing posts (DLGCODE_CALL, 0) to the main window, which destroys it.
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "libs/uxora/UxoraControls.h"

constexpr UINT IDD_CALL_PAD = 17069;
constexpr UINT IDC_CALL_EDIT = 1153;
constexpr UINT IDC_CALL_DOT = 1060;
constexpr UINT IDC_CALL_CALL = 1061;
constexpr UINT IDC_CALL_BACK = 1045;
constexpr UINT IDC_CALL_STAR = 1057;
constexpr UINT IDC_CALL_HASH = 1059;
// Digits 1..9 are 1046 and 1049..1056; 0 is 1058.
constexpr UINT IDC_CALL_DIGIT1 = 1046;
constexpr UINT IDC_CALL_DIGIT0 = 1058;
// Puts the focus into the edit 100 ms after a pad press, a key or the opening.
constexpr UINT_PTR CALL_FOCUS_TIMER = 1;

class CDialogCall : public CQZDialog {
public:
    explicit CDialogCall(CWnd* mainWnd);
    ~CDialogCall() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseButton() override;

    // Reads the dial string and calls it (mode 1); an empty string does nothing.
    void Call();
    // The pad character of a pad button, or 0 for any other control.
    static char16_t PadChar(UINT ctrlId);

    // 0 ordinary, 1 call an H.323 address in the meeting; set by the opener.
    int m_nMode = 0;

private:
    void WriteBack(const std::u16string& text);

    // Members in the template's order (children of this dialog once created).
    CEdit m_editNumber;
    CXPButton m_btnDot;
    CXPButton m_btnCall;
    CXPButton m_btnBack;
    CXPButton m_btnDigits[10];
    CXPButton m_btnHash;
    CXPButton m_btnStar;
    bool m_bClosed = false;
};
