#pragma once
// The frame half of the main window: the black skin with its 70-px title band, 65-px
// command bar and 8/9-px borders, the three title buttons (hide, full screen, exit), the
// title line with the system name and the focused screen, the bottom command bar and the
// status timer. The main window's logic is reached through the virtual hooks below, which
// CNUVRODlg implements.
//
// UI thread only.

#include "framework/window/CZRSkinDialog.h"

// Status timer of the frame, every 1000 ms.
constexpr UINT_PTR MAIN_TIMER_STATUS = 10;
// The frame's metrics.
constexpr int MAIN_TITLE_HEIGHT = 70;
constexpr int MAIN_BOTTOM_HEIGHT = 65;
constexpr int MAIN_LEFT_BORDER = 8;
constexpr int MAIN_RIGHT_BORDER = 9;
constexpr int MAIN_BAR_ENTRIES = 7;

class CDialogMainSkin : public CZRSkinDialog {
public:
    CDialogMainSkin(UINT templateId, CWnd* parent);
    ~CDialogMainSkin() override;

    // The command bar is shown (members of a meeting who do not manage it lose it).
    bool IsBottomBarShown() const { return m_bShowBottomBar != 0; }
    void SetBottomBarShown(bool shown) { m_bShowBottomBar = shown ? 1 : 0; }
    // Swaps bar entries 2 and 3 by the meeting state, then repaints.
    void UpdateBottomBar();
    const int* GetBarCommands() const { return m_nBarCommands; }

    BOOL OnInitDialog() override;
    void OnDraw(CDC* pDC) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

protected:
    // Hooks of the main window.
    // Title button 0 hides the windows, 1 enters full screen, 2 is the exit action.
    virtual void OnTitleButton(int index) = 0;
    // A command of the bar (MAIN_BAR_COMMAND).
    virtual void OnBarCommand(int command) = 0;
    // The title line: the state the frame cannot see itself.
    virtual bool IsFrameInMeeting() = 0;
    virtual bool IsFrameFullScreen() = 0;
    virtual int GetFrameFocusedScreen() = 0;
    virtual int GetFrameLinkState() = 0;
    // Whether the main window's logic exists yet (painting waits for it).
    virtual bool IsFrameReady() = 0;

private:
    void DrawTitleLine(CDC* pDC, const RECT& client);
    void DrawBottomBar(CDC* pDC, const RECT& client);

    BYTE m_bShowBottomBar = 1;
    int m_nBarCommands[9] = {14, 2, 5, 6, 7, 12, 13, 0, 0};
    RECT m_rcBar[9] = {};
    int m_nBarCount = MAIN_BAR_ENTRIES;
    int m_nPressedEntry = -1;
};
