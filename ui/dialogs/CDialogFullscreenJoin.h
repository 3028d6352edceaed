#pragma once
// A black window that covers one display while a video cell spreads its picture over all
// displays; Esc in it asks that cell to end the spread.
//
// UI thread only.

#include "platform/window/CDialog.h"

constexpr UINT IDD_FULLSCREEN_JOIN = 17120;

class CDialogFullscreenJoin : public CDialog {
public:
    explicit CDialogFullscreenJoin(CWnd* parent);

    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnCancel() override;

    // The cell to tell (a handle, so a cell that is gone gets nothing); 0 for none.
    HWND m_hNotifyWnd = 0;
};
