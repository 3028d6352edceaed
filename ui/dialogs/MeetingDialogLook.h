#pragma once
// The look the meeting dialogs share: pale yellow face, a 36-pixel skin title, an 8-pixel
// bottom margin, the keyboard focus kept inside, the main window as the one they report to.
//
// UI thread only.

#include "app/NuvroMessages.h"
#include "framework/window/CQZDialog.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/UxoraControls.h"
#include "ui/dialogs/MeetingDialogRules.h"

inline void ApplyMeetingDialogLook(CQZDialog& dialog, CWnd* mainWnd, const char* titleKey) {
    constexpr COLORREF kBackground = 0xD9FFFF;
    dialog.m_bkColor = kBackground;
    dialog.m_clrBackground = kBackground;
    dialog.m_nTopBand = 36;
    dialog.m_nBottomCorner = 8;
    dialog.m_bKeepFocus = 1;
    dialog.m_pMainWnd = mainWnd;
    dialog.m_strTitle = GetLanguageString("NUVRO", titleKey);
}

// The tally and status label of votes and roll-calls: red face, yellow bold text, size 20.
inline void StyleTallyLabel(CLabel& label) {
    label.SetBkColor(RGB(255, 0, 0)).SetTextColor(RGB(255, 255, 0)).SetFontBold(TRUE).SetFontSize(20);
}

// "vote_status" with the agree, oppose and abstain counts.
inline std::string VoteTallyText(const tag_VOTE_TALLY& t) {
    return FormatLanguageString("NUVRO", "vote_status", "ddd", t.agree, t.oppose, t.abstain);
}

// The close notification (WM_USER+1, code, 0) to the main window the dialog reports to.
inline void PostMeetingDialogClosed(const CQZDialog& dialog, int code) {
    if (dialog.m_pMainWnd != nullptr && dialog.m_pMainWnd->GetSafeHwnd() != 0) {
        ::PostMessage(dialog.m_pMainWnd->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, static_cast<WPARAM>(code), 0);
    }
}
