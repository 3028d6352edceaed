#pragma once
// The program's one message and confirmation box. Modeless it is the main window's pop-up
// and answers its owner with a posted (DLGCODE_MESSAGE, answer); modal it returns through
// DoModal (IDOK for OK) and, for the exit box, through the first context word (1 logoff,
// 2 quit). Its kind (POPUP_KIND) selects the buttons; a countdown of 3 to 60 seconds always
// ends it as a cancel.
//
// UI thread only.

#include <string>

#include "framework/window/CQZDialog.h"

constexpr UINT IDD_MESSAGE_BOX = 140;
constexpr UINT IDC_MESSAGE_OK = 1;
constexpr UINT IDC_MESSAGE_CANCEL = 2;
constexpr UINT IDC_MESSAGE_QUIT = 3;
// The countdown is clamped into this range when the box opens.
constexpr int MESSAGE_BOX_MIN_SECONDS = 3;
constexpr int MESSAGE_BOX_MAX_SECONDS = 60;

class CDialogMessage : public CQZDialog {
public:
    explicit CDialogMessage(CWnd* parent);
    ~CDialogMessage() override;

    // The countdown the box runs with for a requested one.
    static int ClampCountdown(int seconds);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseButton() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PressControl(int index) override;
    void LayoutSkin() override;
    void DrawContent(CDC* pDC) override;
    BOOL DestroyWindow() override;

    // Set by the caller before Create or DoModal. The owner (CQZDialog::m_pMainWnd) gets
    // the answer; without one nothing is posted.
    int m_nKind = 0;  // POPUP_KIND; other values act as 0
    std::string m_strText;  // ANSI, drawn on one line
    DWORD m_dwContext[4] = {};
    int m_nExtraWidth = 0;  // pixels added to the template width
    // Names this pop-up in its answer; 0 for a box that answers no pop-up service.
    WORD m_wSerial = 0;

private:
    // The close-button path: cancel, Esc, the title close button, the countdown end and,
    // with `quit`, the exit box's quit button.
    void CloseAnswer(bool quit);
    void PostAnswer(int result);
    bool m_bAnswered = false;
};
