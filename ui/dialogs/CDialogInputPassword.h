#pragma once
// The program's small modal one-line prompt: a room password, a group name, a text for a
// relay station and other short texts. The caller may set the title, clear the short-text
// flag and change the countdown, then runs it with DoModal; after IDOK it reads m_strText.
// An empty text keeps the prompt open. The text is shown in plain characters unless the
// caller sets the masked flag (the room-password prompts do: a secret is never shown). While
// the prompt exists letter shortcuts are suspended (the keyboard manager's text-input flag).
//
// UI thread only.

#include <string>

#include "framework/window/CQZDialog.h"

constexpr UINT IDD_INPUT_PASSWORD = 17072;
constexpr UINT IDC_INPUT_PASSWORD_EDIT = 1047;
constexpr UINT IDC_INPUT_PASSWORD_OK = 1;
constexpr UINT IDC_INPUT_PASSWORD_CANCEL = 2;
// The edit's limit with and without the short-text flag, in characters.
constexpr UINT INPUT_PASSWORD_SHORT_CHARS = 11;
constexpr UINT INPUT_PASSWORD_LONG_CHARS = 200;

class CDialogInputPassword : public CQZDialog {
public:
    explicit CDialogInputPassword(CWnd* parent);
    ~CDialogInputPassword() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseButton() override;
    void PressControl(int index) override;
    BOOL DestroyWindow() override;

    // The typed text (ANSI), valid after IDOK.
    std::string m_strText;
    // Set: at most 11 characters, else at most 200.
    BYTE m_bShortText = 1;
    // Set before DoModal: every typed character shows as a mask character.
    BYTE m_bMasked = 0;

private:
    // (DLGCODE_INPUT_PASSWORD, result) to the main-window pointer, when one is set.
    void PostResult(int result);
    bool m_bTextInputSet = false;
};
