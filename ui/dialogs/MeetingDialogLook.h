#pragma once
// The look the meeting dialogs share: pale yellow face, a 36-pixel skin title, an 8-pixel
// bottom margin, the keyboard focus kept inside, the main window as the one they report to.
//
// UI thread only.

#include "framework/window/CQZDialog.h"
#include "libs/uxora/Language.h"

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
