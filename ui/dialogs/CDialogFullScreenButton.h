#pragma once
// The small button that stays on the screen while the main window is in full-screen mode: a
// click leaves full screen, Esc leaves it and tells the meeting. Its face is a bitmap whose
// colour-key pixels are cut out of the window.
//
// UI thread only.

#include "platform/window/CDialog.h"

constexpr UINT IDD_FULLSCREEN_BUTTON = 17076;

class IFullScreenOwner {
public:
    // The leave-full-screen operation of the video-wall layer; syncMeeting tells the meeting.
    virtual void LeaveFullScreen(bool syncMeeting) = 0;

protected:
    ~IFullScreenOwner() = default;
};

class CDialogFullScreenButton : public CDialog {
public:
    // The owner (borrowed; it outlives the button) is the main window.
    CDialogFullScreenButton(CWnd* parent, IFullScreenOwner* owner);

    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCancel() override;

private:
    IFullScreenOwner* m_pOwner;
};
