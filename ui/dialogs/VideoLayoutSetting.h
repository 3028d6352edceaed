#pragma once
// The modeless panel in which the operator arranges the video wall: the screen being set and
// its layout (type, size, full screen or picture in picture, with an outline preview and
// eighteen quick buttons), full screen of the main window, the screen-management mode, the
// meeting's screen and its show-in-one-screen mode. Every change goes straight to the
// video-wall layer, which stores and applies it. The combo model is LayoutSettingModel.h.
//
// UI thread only.

#include "framework/window/CQZDialog.h"

class CNUVROVWL;

constexpr UINT IDD_VIDEO_LAYOUT_SETTING = 17100;
constexpr UINT IDC_LAYOUT_SHOW_IN_ONE = 1089;
constexpr UINT IDC_LAYOUT_FULL_SCREEN = 1085;
constexpr UINT IDC_LAYOUT_PREVIEW = 1052;
constexpr UINT IDC_LAYOUT_TYPE = 451;
constexpr UINT IDC_LAYOUT_NUMBER = 3048;
constexpr UINT IDC_LAYOUT_PINP = 3049;
constexpr UINT IDC_LAYOUT_AUTO = 1074;
constexpr UINT IDC_LAYOUT_MANUAL = 1075;
constexpr UINT kLayoutScreenButtons[4] = {1064, 1066, 1067, 1068};
constexpr UINT kLayoutMeetingScreenButtons[4] = {1065, 1070, 1071, 1072};
constexpr int LAYOUT_SETTING_KEY_ITEMS = 34;

class VideoLayoutSetting : public CQZDialog {
public:
    // The wall (borrowed; it outlives the dialog) is the main window's chain.
    VideoLayoutSetting(CWnd* parent, CNUVROVWL* wall);
    ~VideoLayoutSetting() override;

    void SelectScreen(int screen);
    void SelectMeetingScreen(int screen);
    // A quick layout button's layout to the current screen.
    void ApplyQuickLayout(UINT id);
    int GetType() const { return m_nType; }
    int GetNumber() const { return m_nNumber; }
    int GetPinp() const { return m_nPinp; }
    int GetCurrentScreen() const { return m_nCurrentScreen; }

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseButton() override;
    void PressControl(int index) override;
    bool WantUpDownKeys(int index) override;
    void DrawContent(CDC* pDC) override;

private:
    void FillNumberCombo();
    void SelectCombos();
    void ToggleFullScreen();
    void SetMode(int mode);
    void SetShowInOne(bool on);
    // Outside a meeting, or as its controller or host.
    bool MayManageMeeting() const;

    CNUVROVWL* m_pWall;
    int m_nType = 2;
    int m_nNumber = 4;
    int m_nPinp = 0;
    int m_nCurrentScreen = 0;
    int m_nMeetingScreen = 0;
    int m_nMode = 0;
};
