#pragma once
// The meeting channel manager: the remote control of one of the meeting's two AV channels
// (the MCU's composed pictures). It shows the channel's layout as a grid of labelled cells
// and sends every change to the controlled side as 82902 {channel, code, data}: layouts
// (combos, "应用" and the quick buttons), sources dropped from the trees onto a cell, a drag
// between two cells, double-click to enlarge and back, closing cells, the open mode,
// rotation, voice switching and the encoder record. The grid, the speaker and the encoder
// values follow the controlled side's answers (OnRemoteReply); only the two layout combos
// change the grid without an answer. Its logic is MeetingChannelGrid's; this class renders
// and forwards. Its close posts (DLGCODE_MEETING_CHANNEL_MANAGER, 0) to the main window,
// which destroys it.
//
// UI thread only.

#include <memory>

#include "framework/window/CQZDialog.h"
#include "libs/uxora/CVideoDropTarget.h"
#include "ui/dialogs/IMeetingChannelHost.h"
#include "ui/dialogs/MeetingChannelGrid.h"

class CCMSMeetingMgr;
class CComboBox;

constexpr UINT IDD_MEETING_CHANNEL_MANAGER = 17116;
constexpr UINT IDC_MCM_LAYOUT_TYPE = 451;
constexpr UINT IDC_MCM_CELL_COUNT = 3048;
constexpr UINT IDC_MCM_PINP = 3049;
constexpr UINT IDC_MCM_APPLY = 10006;
constexpr UINT IDC_MCM_GRID = 1014;
constexpr UINT IDC_MCM_CLOSE_CELL = 1037;
constexpr UINT IDC_MCM_CLOSE_ALL = 1038;
constexpr UINT IDC_MCM_MANUAL = 1096;
constexpr UINT IDC_MCM_AUTO = 1097;
constexpr UINT IDC_MCM_ROTATION = 1098;
constexpr UINT IDC_MCM_VOICE = 1099;
constexpr UINT IDC_MCM_AUDIO_CODEC = 1144;
constexpr UINT IDC_MCM_STREAM = 1148;
constexpr UINT IDC_MCM_VIDEO_CODEC = 1149;
constexpr UINT IDC_MCM_RESOLUTION = 1145;
constexpr UINT IDC_MCM_FRAME_RATE = 1146;
constexpr UINT IDC_MCM_BITRATE = 1147;
constexpr UINT IDC_MCM_QUERY = 3071;
constexpr UINT IDC_MCM_SAVE_ENCODER = 10005;

class CDialogMeetingChannelManager : public CQZDialog {
public:
    // The session is borrowed: the main window's chain, which outlives the dialog.
    CDialogMeetingChannelManager(CCMSMeetingMgr* session, CWnd* parent);
    // Another host (borrowed; tests).
    CDialogMeetingChannelManager(IMeetingChannelHost* host, CWnd* parent);
    ~CDialogMeetingChannelManager() override;

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DrawContent(CDC* pDC) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void PressControl(int index) override;
    void OnCloseButton() override;
    void OnCancel() override;
    void OnOK() override {}

    // An 82902 message the meeting layer received: {u8 target, u8 code, code data}.
    void OnRemoteReply(const BYTE* data, int32_t len);

    // The controlled AV channel (0 or 1); set by the creator before Create.
    DWORD m_dwChannelIndex = 0;

    const tag_MCM_GRID_STATE& GetGrid() const { return m_Grid; }

private:
    CComboBox* Combo(UINT id) const;
    void FillCellCountCombo(int type, int number);
    // The combos into the encoder record of the current stream and into the layout.
    void ReadCombos();
    // The records of `stream` shown by the combos.
    void ShowRecords(int stream);
    void Send(BYTE code, const void* data, int32_t len);
    void SendLayout();
    void OnTypeChanged();
    void OnCountChanged();
    void OnStreamChanged();
    void OnOpenMode(bool automatic);
    void SetCheck(UINT id, bool on);
    // The drag of the selected cell to another one (code 4 when it ends over one).
    void StartCellDrag();
    void OnDrop(LPARAM point);
    // The cell under a point of the client area, or -1.
    int CellAtClient(CPoint point) const;

    std::unique_ptr<IMeetingChannelHost> m_pOwnHost;
    IMeetingChannelHost* m_pHost;
    tag_MCM_GRID_STATE m_Grid;
    CVideoDropTarget m_DropTarget;
    bool m_bTextInputSet = false;
    bool m_bDragArmed = false;
    CPoint m_ptDragStart{0, 0};
};
