#pragma once
// The video page: the settings of one video channel (capture source, format, size, rate,
// codec, on-screen text with its font, the serial PTZ line). Local mode (remote user id 0)
// reads and writes "data\nuvro.ini" and restarts video capture in the wall on save; remote
// mode shows a meeting member's answer and sends the edited block back to that member. In
// local mode button 107 runs the settings tool as a live preview in the black area 1014.
// Its template's size sets the settings window's size.
//
// A save keeps the stored value of any combo the user did not change (a stored value that no
// item lists, such as colour space 4, is not overwritten by item 0); in remote mode it sends
// only values the controls offer.
//
// UI thread only.

#include <functional>
#include <memory>
#include <vector>

#include "media/settings/RemoteSettingRecords.h"
#include "platform/window/GdiObjects.h"
#include "ui/settings/CDialogSettingPage.h"
#include "ui/settings/VideoPageLogic.h"

class CComboBox;
class CSettingToolChannel;

constexpr UINT IDD_SETTING_VIDEO = 17097;
constexpr UINT IDC_VIDEO_CHANNEL = 1162;
constexpr UINT IDC_VIDEO_TYPE = 1160;
constexpr UINT IDC_VIDEO_DEVICE = 1159;
constexpr UINT IDC_VIDEO_IPC = 102;
constexpr UINT IDC_VIDEO_DEINTERLACE = 3049;
constexpr UINT IDC_VIDEO_CODEC = 1161;
constexpr UINT IDC_VIDEO_COLORSPACE = 1184;
constexpr UINT IDC_VIDEO_SIZE = 1183;
constexpr UINT IDC_VIDEO_FPS = 1185;
constexpr UINT IDC_VIDEO_KBPS = 1186;
constexpr UINT IDC_VIDEO_TOOL = 107;
constexpr UINT IDC_VIDEO_SAVE = 105;
constexpr UINT IDC_VIDEO_OSD = 3050;
constexpr UINT IDC_VIDEO_OSD_TEXT = 1055;
constexpr UINT IDC_VIDEO_OSD_X = 10044;
constexpr UINT IDC_VIDEO_OSD_Y = 10045;
constexpr UINT IDC_VIDEO_FONT = 10097;
constexpr UINT IDC_VIDEO_PTZ_PROTOCOL = 1027;
constexpr UINT IDC_VIDEO_PTZ_COM = 10098;
constexpr UINT IDC_VIDEO_PTZ_ADDRESS = 1030;
constexpr UINT IDC_VIDEO_PTZ_BAUD = 1029;
constexpr UINT IDC_VIDEO_PREVIEW = 1014;
constexpr UINT IDC_VIDEO_TITLE = 10081;

class CDialogSettingVideo : public CDialogSettingPage {
public:
    explicit CDialogSettingVideo(CWnd* parent);
    ~CDialogSettingVideo() override;

    // Set by the creator before the page is created. The terminal whose settings the page
    // shows, 0 for this one (local mode), and the edited channel (0-based).
    DWORD m_dwRemoteUserId = 0;
    int m_nChannelIndex = 0;
    CBrush m_brBlack;
    HWND m_hToolWnd = 0;  // the tool's own report of its window; 0 while none runs
    COLORREF m_crOsdColor = 0;
    BYTE m_OsdFont[60] = {};  // LOGFONT: -20, 700, charset 134, "宋体" until a channel loads
    tag_REMOTE_VIDEO_SETTING m_RemoteVideo = {};
    tag_REMOTE_DEVICE_LIST m_RemoteDevices = {};

    // Where a remote save goes: the meeting manager of the main window unless a test sets
    // this to receive (member, the 218 bytes) itself.
    std::function<void(DWORD, const std::vector<uint8_t>&)> m_fnSendRemote;

    // The first item whose data equals the value, else item 0; whether such an item exists.
    static void SelectComboItemByData(CComboBox* combo, int value);
    static bool ComboHasItemData(CComboBox* combo, int value);

    BOOL OnInitDialog() override;
    // Refills the channel combo, clamps the channel into it, loads it and shows the page.
    void ShowPage() override;
    void LoadChannel(int channel);
    void ShowCaptureType(int type);
    // Button 105: local mode writes the file and restarts capture; remote mode sends the block.
    void SaveSettings();
    // Button 107: saves, then starts the preview tool or stops the running one.
    void ToggleTool();
    bool IsToolRunning() const;
    // A member's answer, after the meeting layer checked member and channel against the host
    // window: shows it, enables the page, leaves 107 disabled.
    void SetRemoteSettings(const tag_REMOTE_VIDEO_SETTING* block,
                           const tag_REMOTE_DEVICE_LIST* captureDevices);
    // WM_SETTING_TOOL_NOTIFY: 0 the tool's window, 1 its bit rate in the title, 2 (10) repaint.
    void OnToolNotify(WPARAM wParam, LPARAM lParam);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PressControl(int index) override;
    bool WantUpDownKeys(int index) override;
    bool WantLeftRightKeys(int index) override;
    BOOL DestroyWindow() override;

private:
    bool IsRemote() const { return m_dwRemoteUserId != 0; }
    CComboBox* Combo(UINT id);
    int ComboData(UINT id);
    // The value to save for a combo: the stored one while the selection is the loaded one.
    int SavedComboValue(UINT id, int stored);
    void RememberSelections();
    void FillCombos();
    void FillChannels();
    void EnableOsdFields();
    void EnableAll(bool enable);
    void OnFontButton();
    void OnIpcButton();
    void RefreshIpcSummary();
    void RepaintPreview();
    void SetToolTitle(const char* ansi);
    tag_VIDEO_PAGE_VALUES ReadControls();

    tag_VIDEO_PAGE_VALUES m_Loaded;  // what the last load showed, as stored
    bool m_bRemoteLoaded = false;
    // Per combo, the position selected when the channel loaded (-2 after a change of type).
    struct tag_LOADED_SELECTION {
        UINT id;
        int position;
    };
    tag_LOADED_SELECTION m_Selections[9] = {};
    std::unique_ptr<CSettingToolChannel> m_pTool;
};
