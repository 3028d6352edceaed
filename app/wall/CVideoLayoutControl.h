#pragma once
// The stand-in of a screen that lives on a display of its own: a black child of the main
// window that names the screen ("<2 meeting screen>"). UI thread only.

#include "platform/window/CDialog.h"

constexpr UINT IDD_VIDEO_SCREEN_PLACEHOLDER = 17117;

class CVideoLayoutControl : public CDialog {
public:
    explicit CVideoLayoutControl(int screen) : m_nScreenIndex(screen) {}
    ~CVideoLayoutControl() override;

    int GetScreenIndex() const { return m_nScreenIndex; }
    // "<%d%s>": screen index + 1 and the language text "meeting_screen_index".
    std::string GetLabel() const;

    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;

private:
    int m_nScreenIndex;
};
