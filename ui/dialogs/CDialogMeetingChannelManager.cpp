/*
 * Shows the picture layout of one meeting channel as a grid of cells and edits that layout and the
 * channel's encoder settings, with the working copy in m_Grid. Buttons, double-clicks, drags and
 * drops become requests that Send passes to the host for the channel in m_dwChannelIndex. Replies
 * come back through OnRemoteReply, which updates m_Grid and then the check boxes, combos and
 * picture. Choosing another type or count changes only the local copy until Apply sends it.
 * OnInitDialog fills the combos before it selects rows or asks for the channel's state, and
 * DestroyWindow undoes the drop, keyboard and text-input registrations.
 */
#include "ui/dialogs/CDialogMeetingChannelManager.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/NuvroMessages.h"
#include "cms/CCMSMeetingMgr.h"
#include "cms/CMeetingRecords.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/ByteOrder.h"
#include "platform/window/CWinApp.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/LayoutSettingModel.h"
#include "ui/dialogs/MeetingDialogLook.h"

namespace {

// In client pixels, 520 x 390, a 4:3 area. It places the grid frame in the template and is also
// the fallback when that frame is missing or empty.
constexpr RECT kGridRect{12, 112, 532, 502};
constexpr COLORREF kGridBackground = RGB(0, 0, 0);
constexpr COLORREF kCellFrame = 0xC8C8C8;
constexpr COLORREF kSelectedFrame = RGB(255, 0, 0);

// The layout row and the quick buttons over the grid; the channel's switches and its
// encoder settings in a column at the right.
void ChannelManagerTemplate(DialogTemplate& t) {
    t.width = 784;
    t.height = 514;
    t.style = WS_POPUP;
    t.Control(0xFFFF, CONTROL_STATIC, "画面分割类型:", RECT{12, 48, 100, 70})
        .Combo(IDC_MCM_LAYOUT_TYPE, RECT{100, 46, 250, 72}, CBS_DROPDOWNLIST, {})
        .Control(0xFFFF, CONTROL_STATIC, "数量:", RECT{260, 48, 296, 70})
        .Combo(IDC_MCM_CELL_COUNT, RECT{296, 46, 356, 72}, CBS_DROPDOWNLIST, {})
        .Combo(IDC_MCM_PINP, RECT{366, 46, 476, 72}, CBS_DROPDOWNLIST, {})
        .Control(IDC_MCM_APPLY, CONTROL_BUTTON, "应用", RECT{486, 46, 546, 72});
    for (int i = 0; i < MCM_QUICK_LAYOUT_COUNT; ++i) {
        // Buttons are 40 wide with a gap of 2: the first spans 12 to 52, the second 54 to 94.
        const int x = 12 + i * 42;
        t.Control(kChannelQuickLayouts[i].id, CONTROL_BUTTON, kChannelQuickLayouts[i].caption, RECT{x, 80, x + 40, 104});
    }
    t.Control(IDC_MCM_GRID, CONTROL_STATIC, "", kGridRect)
        .Control(IDC_MCM_CLOSE_CELL, CONTROL_BUTTON, "关闭视频", RECT{548, 112, 656, 138})
        .Control(IDC_MCM_CLOSE_ALL, CONTROL_BUTTON, "全部关闭", RECT{664, 112, 772, 138})
        .Control(IDC_MCM_MANUAL, CONTROL_CHECK, "手动模式", RECT{548, 148, 656, 172})
        .Control(IDC_MCM_AUTO, CONTROL_CHECK, "自动模式", RECT{664, 148, 772, 172})
        .Control(IDC_MCM_ROTATION, CONTROL_CHECK, "自动轮循", RECT{548, 178, 656, 202})
        .Control(IDC_MCM_VOICE, CONTROL_CHECK, "语音激励", RECT{664, 178, 772, 202})
        .Control(0xFFFF, CONTROL_STATIC, "语音编码:", RECT{548, 218, 624, 240})
        .Combo(IDC_MCM_AUDIO_CODEC, RECT{624, 216, 772, 242}, CBS_DROPDOWNLIST,
               {"G723.1", "Speex(8HZ)", "Speex(16HZ)", "Speex(32HZ)"})
        .Control(0xFFFF, CONTROL_STATIC, "码流类型:", RECT{548, 252, 624, 274})
        .Combo(IDC_MCM_STREAM, RECT{624, 250, 772, 276}, CBS_DROPDOWNLIST, {"主码流", "子码流"})
        .Control(0xFFFF, CONTROL_STATIC, "视频编码:", RECT{548, 286, 624, 308})
        .Combo(IDC_MCM_VIDEO_CODEC, RECT{624, 284, 772, 310}, CBS_DROPDOWNLIST, {"H264"})
        .Control(0xFFFF, CONTROL_STATIC, "分辨率:", RECT{548, 320, 624, 342})
        .Combo(IDC_MCM_RESOLUTION, RECT{624, 318, 772, 344}, CBS_DROPDOWNLIST,
               {"1920x1080(1080p)", "1280x720(720p)", "640x480(VGA)", "320x240(CIF)"})
        .Control(0xFFFF, CONTROL_STATIC, "帧率:", RECT{548, 354, 624, 376})
        .Combo(IDC_MCM_FRAME_RATE, RECT{624, 352, 772, 378}, CBS_DROPDOWNLIST,
               {"1(fps)", "5(fps)", "10(fps)", "15(fps)", "20(fps)", "25(fps)", "30(fps)"})
        .Control(0xFFFF, CONTROL_STATIC, "码流:", RECT{548, 388, 624, 410})
        .Combo(IDC_MCM_BITRATE, RECT{624, 386, 772, 412}, CBS_DROPDOWNLIST,
               {"128(kbps)", "256(kbps)", "384(kbps)", "512(kbps)", "756(kbps)", "1(mbps)", "1.5(mbps)", "2(mbps)",
                "3(mbps)", "4(mbps)"})
        .Control(IDC_MCM_QUERY, CONTROL_BUTTON, "获取参数", RECT{548, 426, 656, 452})
        .Control(IDC_MCM_SAVE_ENCODER, CONTROL_BUTTON, "保存编码", RECT{664, 426, 772, 452})
        // Kept hidden: they have no role.
        .Control(1089, CONTROL_BUTTON, "静音", RECT{548, 466, 600, 490})
        .Control(1090, CONTROL_BUTTON, "全部静音", RECT{604, 466, 680, 490})
        .Control(1094, CONTROL_BUTTON, "只允许该用户讲话", RECT{684, 466, 772, 490});
}
const DialogTemplateRegistrar kChannelManagerTemplate(IDD_MEETING_CHANNEL_MANAGER, ChannelManagerTemplate);

// The keyboard items, in order.
constexpr UINT kItems[] = {IDC_MCM_APPLY,  IDC_MCM_CLOSE_CELL, IDC_MCM_CLOSE_ALL,
                           IDC_MCM_QUERY,  IDC_MCM_SAVE_ENCODER};
// Derived from the table, so the pointer loop, the item count and the bounds test in PressControl
// follow when an entry is added.
constexpr int kItemCount = sizeof(kItems) / sizeof(kItems[0]);

// Null for an id that is no quick button, which lets OnCommand go on to its switch. The pointer
// refers to the constant table and stays valid.
const tag_QUICK_LAYOUT* FindQuickLayout(UINT id) {
    for (const tag_QUICK_LAYOUT& q : kChannelQuickLayouts) {
        if (q.id == id) return &q;
    }
    return nullptr;
}

// Moves a cell rectangle from grid to client coordinates; only the left and top of `by` count.
// With the grid at (12, 112), a cell of (0, 0, 260, 390) becomes (12, 112, 272, 502).
RECT Offset(const RECT& r, const RECT& by) {
    return RECT{r.left + by.left, r.top + by.top, r.right + by.left, r.bottom + by.top};
}

}  // namespace

// The cast picks the other constructor, since a bare nullptr would fit both. The host wrapper is
// then made here and owned by m_pOwnHost, while m_pHost only points to it.
CDialogMeetingChannelManager::CDialogMeetingChannelManager(CCMSMeetingMgr* session, CWnd* parent)
    : CDialogMeetingChannelManager(static_cast<IMeetingChannelHost*>(nullptr), parent) {
    m_pOwnHost = std::make_unique<CMeetingChannelSession>(session);
    m_pHost = m_pOwnHost.get();
}

// The host is borrowed and must outlive the dialog. It may be null: requests are then dropped and
// cells get no labels.
CDialogMeetingChannelManager::CDialogMeetingChannelManager(IMeetingChannelHost* host, CWnd* parent)
    : CQZDialog(IDD_MEETING_CHANNEL_MANAGER, parent), m_pHost(host) {
    ApplyMeetingDialogLook(*this, parent, "meeting_av_channel");
}

CDialogMeetingChannelManager::~CDialogMeetingChannelManager() = default;

CComboBox* CDialogMeetingChannelManager::Combo(UINT id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

BOOL CDialogMeetingChannelManager::OnInitDialog() {
    CQZDialog::OnInitDialog();
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->SetTextInput(true);
        m_bTextInputSet = true;
    }
    char title[160];
    // The low byte of the index counts from 0 and the title from 1: index 0 shows "(1)", and
    // 0x0102 shows "(3)". A title too long for the buffer is cut.
    snprintf(title, sizeof(title), "%s(%u)", GetLanguageString("NUVRO", "meeting_av_channel"),
             static_cast<unsigned>((m_dwChannelIndex & 0xFF) + 1));
    m_strTitle = title;

    if (CWnd* frame = GetDlgItem(IDC_MCM_GRID)) {
        RECT r;
        frame->GetWindowRect(&r);
        ScreenToClient(&r);
        // The static control only marks the place: its real position after layout is taken, then
        // it is hidden because DrawContent paints the grid itself.
        m_Grid.gridRect = r.right > r.left && r.bottom > r.top ? r : kGridRect;
        frame->ShowWindow(SW_HIDE);
    } else {
        m_Grid.gridRect = kGridRect;
    }
    for (UINT id : {1089u, 1090u, 1094u}) {
        if (CWnd* hidden = GetDlgItem(id)) hidden->ShowWindow(SW_HIDE);
    }
    if (CComboBox* type = Combo(IDC_MCM_LAYOUT_TYPE)) {
        for (const tag_LAYOUT_TYPE_ITEM& item : LayoutTypeItems()) {
            const int row = type->AddString(LayoutTypeLabel(item).c_str());
            // The type number travels as item data, as the row only gives the place in the list.
            // OnTypeChanged and ReadCombos read it back from there.
            type->SetItemData(row, item.type);
        }
    }
    if (CComboBox* pinp = Combo(IDC_MCM_PINP)) {
        // Row and item data must agree here, 0 and 1: ShowRecords selects by row, while ReadCombos
        // reads the item data.
        pinp->SetItemData(pinp->AddString(GetLanguageString("NUVRO", "vwl_setting_Fullscreen")), 0);
        pinp->SetItemData(pinp->AddString(GetLanguageString("NUVRO", "vwl_setting_PINP")), 1);
    }
    // This combo has one row and ReadCombos does not read it, so it is for display only.
    if (CComboBox* codec = Combo(IDC_MCM_VIDEO_CODEC)) codec->SetCurSel(0);
    if (CComboBox* stream = Combo(IDC_MCM_STREAM)) stream->SetCurSel(0);
    // A starting layout of type 1 with two cells, shown until a reply brings the channel's own.
    SetGridLayout(m_Grid, 1, 2, 0);
    m_DropTarget.Register(this);
    ShowRecords(0);

    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = GetDlgItem(kItems[i]);
    }
    SetItemCount(kItemCount);
    SetItemIndex(0);
    if (CHotkeyManager* manager = Manager(); manager != nullptr && manager->RegisterWindow(HOTKEY_SLOT_ANY, this)) {
        manager->ActivateWindow(this);
    }
    // Asked last, when the combos have their rows and the grid is set up, so the reply finds
    // everything it has to update.
    Send(MCM_QUERY, nullptr, 0);
    return FALSE;
}

BOOL CDialogMeetingChannelManager::DestroyWindow() {
    // A drag still armed is dropped, and the drop target and keyboard registration go before the
    // base destroys the window they refer to.
    m_bDragArmed = false;
    m_DropTarget.Revoke();
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->UnregisterWindow(this);
        if (m_bTextInputSet) {
            g_pHotkeyManager->SetTextInput(false);
            m_bTextInputSet = false;
        }
    }
    return CQZDialog::DestroyWindow();
}

void CDialogMeetingChannelManager::Send(BYTE code, const void* data, int32_t len) {
    if (m_pHost != nullptr) {
        // Only the low byte of the index is sent, the same byte the title and the GetAVChannel
        // calls use.
        m_pHost->SendChannelControl(static_cast<BYTE>(m_dwChannelIndex), code, data, len);
    }
}

// Sends m_Grid.layout as it stands, so a caller that wants the combos' values runs ReadCombos
// first.
void CDialogMeetingChannelManager::SendLayout() {
    BYTE b[MCM_LAYOUT_SIZE];
    WriteLayout(m_Grid.layout, b);
    Send(MCM_SET_LAYOUT, b, sizeof(b));
}

// Rebuilds the list because the possible counts depend on the type. The old rows must go first, or
// they would pile up with each change. The row to select is found by its item data, the count that
// RaisedCellCount gives for this type.
void CDialogMeetingChannelManager::FillCellCountCombo(int type, int number) {
    CComboBox* count = Combo(IDC_MCM_CELL_COUNT);
    if (count == nullptr) return;
    count->ResetContent();
    for (int n : CellCountItems(type)) {
        const int row = count->AddString(std::to_string(n).c_str());
        count->SetItemData(row, static_cast<DWORD_PTR>(n));
    }
    count->SetCurSel(count->FindItemData(static_cast<DWORD_PTR>(RaisedCellCount(type, number))));
}

// Takes the combos into m_Grid. The encoder values are stored under m_Grid.stream, so that field
// must still name the stream the combos show.
void CDialogMeetingChannelManager::ReadCombos() {
    tag_MCM_ENCODER_COMBOS c;
    c.audio = Combo(IDC_MCM_AUDIO_CODEC) ? Combo(IDC_MCM_AUDIO_CODEC)->GetCurSel() : -1;
    c.resolution = Combo(IDC_MCM_RESOLUTION) ? Combo(IDC_MCM_RESOLUTION)->GetCurSel() : -1;
    c.frameRate = Combo(IDC_MCM_FRAME_RATE) ? Combo(IDC_MCM_FRAME_RATE)->GetCurSel() : -1;
    c.bitrate = Combo(IDC_MCM_BITRATE) ? Combo(IDC_MCM_BITRATE)->GetCurSel() : -1;
    ReadEncoderCombos(m_Grid.encoder, m_Grid.stream, c);
    const auto data = [this](UINT id, int* out) {
        CComboBox* combo = Combo(id);
        const int sel = combo != nullptr ? combo->GetCurSel() : -1;
        if (sel >= 0) *out = static_cast<int>(combo->GetItemData(sel));
    };
    // Each value starts as the current one and is replaced only when its combo has a selection:
    // with layout type 3 and nothing selected, the type stays 3.
    int pinp = m_Grid.layout.PINP, type = m_Grid.layout.Type, number = m_Grid.layout.Number;
    data(IDC_MCM_PINP, &pinp);
    data(IDC_MCM_LAYOUT_TYPE, &type);
    data(IDC_MCM_CELL_COUNT, &number);
    m_Grid.layout.PINP = static_cast<BYTE>(pinp);
    m_Grid.layout.Type = static_cast<WORD>(type);
    m_Grid.layout.Number = static_cast<WORD>(number);
}

// The reverse of ReadCombos: selects the rows that match m_Grid, with the encoder values of the
// given stream. It leaves the stream combo alone, so callers keep that in step themselves.
void CDialogMeetingChannelManager::ShowRecords(int stream) {
    if (CComboBox* type = Combo(IDC_MCM_LAYOUT_TYPE)) type->SetCurSel(LayoutTypeIndex(m_Grid.layout.Type));
    if (CComboBox* pinp = Combo(IDC_MCM_PINP)) pinp->SetCurSel(m_Grid.layout.PINP != 0 ? 1 : 0);
    FillCellCountCombo(m_Grid.layout.Type, m_Grid.layout.Number);
    const tag_MCM_ENCODER_COMBOS c = EncoderCombos(m_Grid.encoder, stream);
    if (CComboBox* audio = Combo(IDC_MCM_AUDIO_CODEC)) audio->SetCurSel(c.audio);
    if (CComboBox* resolution = Combo(IDC_MCM_RESOLUTION)) resolution->SetCurSel(c.resolution);
    if (CComboBox* fps = Combo(IDC_MCM_FRAME_RATE)) fps->SetCurSel(c.frameRate);
    if (CComboBox* bitrate = Combo(IDC_MCM_BITRATE)) bitrate->SetCurSel(c.bitrate);
}

void CDialogMeetingChannelManager::OnTypeChanged() {
    CComboBox* type = Combo(IDC_MCM_LAYOUT_TYPE);
    const int sel = type != nullptr ? type->GetCurSel() : -1;
    if (sel < 0) return;
    const int t = static_cast<int>(type->GetItemData(sel));
    // The new type may not offer the current count, so the count is adjusted before both the list
    // and the grid take it. Nothing is sent yet; the grid just previews the choice.
    const int number = RaisedCellCount(t, m_Grid.layout.Number);
    FillCellCountCombo(t, number);
    SetGridLayout(m_Grid, static_cast<WORD>(t), static_cast<WORD>(number), m_Grid.layout.PINP);
    Invalidate(FALSE);
}

void CDialogMeetingChannelManager::OnCountChanged() {
    CComboBox* count = Combo(IDC_MCM_CELL_COUNT);
    const int sel = count != nullptr ? count->GetCurSel() : -1;
    if (sel < 0) return;
    SetGridLayout(m_Grid, m_Grid.layout.Type, static_cast<WORD>(count->GetItemData(sel)), m_Grid.layout.PINP);
    Invalidate(FALSE);
}

void CDialogMeetingChannelManager::OnStreamChanged() {
    CComboBox* stream = Combo(IDC_MCM_STREAM);
    const int sel = stream != nullptr ? stream->GetCurSel() : -1;
    // Choosing the same stream again must leave its combos alone, or ShowRecords would reload them
    // for nothing.
    if (sel < 0 || sel == m_Grid.stream) return;
    ReadCombos();  // the stream left keeps what its combos showed
    // Changed only after ReadCombos: going from stream 0 to 1, the combos are first stored under
    // 0, and then the values of 1 are shown. The other order would write the old stream's values
    // over the new one's.
    m_Grid.stream = sel;
    ShowRecords(sel);
}

void CDialogMeetingChannelManager::SetCheck(UINT id, bool on) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

// The two boxes act as a pair: both are set on each click, so clicking the checked one leaves it
// checked. The request carries 1 for automatic and 0 for manual.
void CDialogMeetingChannelManager::OnOpenMode(bool automatic) {
    SetCheck(IDC_MCM_AUTO, automatic);
    SetCheck(IDC_MCM_MANUAL, !automatic);
    const BYTE mode = automatic ? 1 : 0;
    Send(MCM_OPEN_MODE, &mode, 1);
}

BOOL CDialogMeetingChannelManager::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_MCM_LAYOUT_TYPE:
            OnTypeChanged();
            return TRUE;
        case IDC_MCM_CELL_COUNT:
            OnCountChanged();
            return TRUE;
        case IDC_MCM_STREAM:
            OnStreamChanged();
            return TRUE;
        // The other combos need no action when they change; ReadCombos picks up their rows on
        // Apply, on a stream change or when the encoder is saved.
        default:
            return TRUE;
        }
    }
    if (code != BN_CLICKED) {
        return CQZDialog::OnCommand(wParam, lParam);
    }
    // Sends the table's layout directly, with the fields not set here at zero. m_Grid and the
    // combos stay as they are until a reply changes them.
    if (const tag_QUICK_LAYOUT* quick = FindQuickLayout(id)) {
        tag_VIDEO_WINDOWS_LAYOUT l{};
        l.Type = quick->type;
        l.Number = quick->number;
        BYTE b[MCM_LAYOUT_SIZE];
        WriteLayout(l, b);
        Send(MCM_SET_LAYOUT, b, sizeof(b));
        // Takes off any check mark the click left, so the button behaves like a plain push button.
        SetCheck(id, false);
        return TRUE;
    }
    switch (id) {
    case IDC_MCM_APPLY:
        // Must precede SendLayout: the picture-in-picture choice reaches m_Grid.layout only here.
        ReadCombos();
        SendLayout();
        return TRUE;
    case IDC_MCM_CLOSE_CELL: {
        const BYTE cell = m_Grid.selected;
        Send(MCM_CLOSE_CELL, &cell, 1);
        return TRUE;
    }
    case IDC_MCM_CLOSE_ALL: {
        // Uses the same request as closing one cell, with a special value in place of the cell
        // number.
        const BYTE all = MCM_ALL_CELLS;
        Send(MCM_CLOSE_CELL, &all, 1);
        return TRUE;
    }
    case IDC_MCM_MANUAL:
        OnOpenMode(false);
        return TRUE;
    case IDC_MCM_AUTO:
        OnOpenMode(true);
        return TRUE;
    case IDC_MCM_ROTATION:
    case IDC_MCM_VOICE: {
        const BYTE on = IsDlgButtonChecked(id) != 0 ? 1 : 0;
        Send(id == IDC_MCM_ROTATION ? MCM_ROTATION : MCM_VOICE_SWITCH, &on, 1);
        return TRUE;
    }
    case IDC_MCM_QUERY:
        Send(MCM_QUERY, nullptr, 0);
        return TRUE;
    case IDC_MCM_SAVE_ENCODER: {
        // Stores the combos under the shown stream only. The other stream's values are those
        // OnStreamChanged kept or a reply brought.
        ReadCombos();
        BYTE b[MCM_ENCODER_SIZE];
        WriteEncoder(m_Grid.encoder, b);
        Send(MCM_SET_ENCODER, b, sizeof(b));
        return TRUE;
    }
    default:
        return CQZDialog::OnCommand(wParam, lParam);
    }
}

void CDialogMeetingChannelManager::PressControl(int index) {
    if (index >= 0 && index < kItemCount) {
        // Replays the press as a button click, so keyboard and mouse run the same code. An index
        // outside the table is ignored.
        OnCommand(MAKEWPARAM(kItems[index], BN_CLICKED), 0);
    }
}

void CDialogMeetingChannelManager::OnRemoteReply(const BYTE* data, int32_t len) {
    // A negative length must stop here, as the conversion to size_t below would make it huge.
    if (data == nullptr || len < 0) return;
    tag_MEETING_AV_CHANNEL* channel =
        m_pHost != nullptr ? m_pHost->GetAVChannel(static_cast<int>(m_dwChannelIndex & 0xFF)) : nullptr;
    // ApplyChannelReply does the update of m_Grid; its result says which controls to refresh. The
    // channel pointer may be null when there is no host.
    const tag_MCM_REPLY r =
        ApplyChannelReply(m_Grid, static_cast<BYTE>(m_dwChannelIndex), channel, data, static_cast<size_t>(len));
    if (!r.applied) return;
    // A negative value means the reply carries no switch state, so the check boxes stay as they
    // are.
    if (r.check >= 0) {
        switch (r.code) {
        case 15:
            SetCheck(IDC_MCM_ROTATION, r.check != 0);
            break;
        case 16:
            SetCheck(IDC_MCM_VOICE, r.check != 0);
            break;
        case 111:
            // One value drives both boxes: 1 checks automatic and clears manual, 0 does the
            // opposite.
            SetCheck(IDC_MCM_AUTO, r.check != 0);
            SetCheck(IDC_MCM_MANUAL, r.check == 0);
            break;
        default:
            break;
        }
    }
    // Uses the stream now selected, so a reply does not switch the operator to the other one.
    if (r.combos) ShowRecords(m_Grid.stream);
    if (r.repaint) Invalidate(FALSE);
}

// Paints the grid through a memory DC limited to its rectangle. An enlarged cell takes the whole
// grid and the rest are skipped; otherwise each cell gets its label and frame. A SourceId of 0
// marks an empty cell, which gets no label.
void CDialogMeetingChannelManager::DrawContent(CDC* pDC) {
    const RECT& grid = m_Grid.gridRect;
    CMemDC2 dc(pDC, grid);
    dc.FillSolidRect(grid, kGridBackground);
    dc.SetBkMode(TRANSPARENT);
    const tag_MEETING_AV_CHANNEL* channel =
        m_pHost != nullptr ? m_pHost->GetAVChannel(static_cast<int>(m_dwChannelIndex & 0xFF)) : nullptr;
    const int speaker = SpeakerCell(m_Grid, channel);
    const int enlarged = EnlargedCell(m_Grid);
    if (enlarged >= 0) {
        if (m_pHost != nullptr && m_Grid.cells[enlarged].content.SourceId != 0) {
            std::string label = CellLabel(m_Grid.cells[enlarged].content, true, *m_pHost);
            if (!label.empty()) {
                RECT r = grid;
                dc.SetTextColor(CellLabelColour(m_Grid, enlarged, speaker));
                dc.DrawText(label, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
        DrawRect(&dc, grid, kSelectedFrame, 2);
        return;
    }
    for (int i = 0; i < m_Grid.cellCount; ++i) {
        RECT r = Offset(m_Grid.cells[i].rect, grid);
        if (m_pHost != nullptr && m_Grid.cells[i].content.SourceId != 0) {
            const std::string label = CellLabel(m_Grid.cells[i].content, false, *m_pHost);
            if (!label.empty()) {
                dc.SetTextColor(CellLabelColour(m_Grid, i, speaker));
                dc.DrawText(label, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
        }
        DrawRect(&dc, r, kCellFrame, 1);
    }
    // Drawn after the loop, or the frames of neighbouring cells could cover it. The selection can
    // lie past the end after the layout shrinks: with cell 5 selected and 4 cells left, no red
    // frame appears.
    if (m_Grid.selected < m_Grid.cellCount) {
        DrawRect(&dc, Offset(m_Grid.cells[m_Grid.selected].rect, grid), kSelectedFrame, 2);
    }
}

// The cell under a client point, or -1. Right and bottom edges are outside: with a grid from 12 to
// 532, x = 531 is in and 532 is not. The lookup takes grid coordinates, so (20, 120) in a grid at
// (12, 112) is passed as (8, 8).
int CDialogMeetingChannelManager::CellAtClient(CPoint point) const {
    const RECT& grid = m_Grid.gridRect;
    if (point.x < grid.left || point.x >= grid.right || point.y < grid.top || point.y >= grid.bottom) return -1;
    return CellAtPoint(m_Grid, POINT{point.x - grid.left, point.y - grid.top});
}

void CDialogMeetingChannelManager::OnLButtonDown(UINT flags, CPoint point) {
    const int cell = CellAtClient(point);
    if (cell < 0) {
        // Outside the cells the face moves the window, as everywhere on the dialog.
        CQZDialog::OnLButtonDown(flags, point);
        return;
    }
    if (cell != m_Grid.selected) {
        m_Grid.selected = static_cast<BYTE>(cell);
        Invalidate(FALSE);
    }
    // Only arms the drag; it begins once the mouse has moved far enough, so a plain click just
    // selects the cell.
    m_bDragArmed = true;
    m_ptDragStart = point;
}

void CDialogMeetingChannelManager::OnMouseMove(UINT flags, CPoint point) {
    if (m_bDragArmed && (flags & MK_LBUTTON)) {
        // The distance is the sum of both axes: 6 across and 4 down count as 10. Testing the
        // button flag as well keeps a release that went elsewhere from starting a drag.
        const int distance = std::abs(point.x - m_ptDragStart.x) + std::abs(point.y - m_ptDragStart.y);
        if (distance >= QApplication::startDragDistance()) StartCellDrag();
        return;
    }
    CQZDialog::OnMouseMove(flags, point);
}

void CDialogMeetingChannelManager::OnLButtonUp(UINT flags, CPoint point) {
    m_bDragArmed = false;
    CQZDialog::OnLButtonUp(flags, point);
}

void CDialogMeetingChannelManager::StartCellDrag() {
    // Disarmed before the nested loop, so further mouse moves cannot start a second drag.
    m_bDragArmed = false;
    // Kept in a local, as the selection may change while the drag runs.
    const BYTE from = m_Grid.selected;
    // The buffer names no source: a drop of this drag on a wall cell, or on this grid, opens
    // nothing. Where it ended decides.
    memset(GetShareBufferData(), 0, SHARE_BUFFER_SIZE);
    // Taken before the drag, so the test afterwards looks up the handle without reading a member
    // of a dialog that may be deleted.
    const HWND self = GetSafeHwnd();
    StartShareBufferDrag(this);
    // The drag ran a nested loop: the dialog may have been closed meanwhile.
    if (self == 0 || CWnd::FromHandle(self) != this) return;
    // The target comes from the cursor position after the drag. A release outside the grid gives
    // -1 and one on the starting cell gives the same number; neither sends anything.
    POINT p;
    if (!GetCursorPos(&p)) return;
    ScreenToClient(&p);
    const int to = CellAtClient(CPoint(p.x, p.y));
    if (to >= 0 && to != from) {
        // Source first, then target: {2, 5} asks to move cell 2 to cell 5.
        const BYTE b[2] = {from, static_cast<BYTE>(to)};
        Send(MCM_MOVE_CELL, b, sizeof(b));
    }
}

void CDialogMeetingChannelManager::OnLButtonDblClk(UINT flags, CPoint point) {
    m_bDragArmed = false;
    const RECT& grid = m_Grid.gridRect;
    const bool inGrid = point.x >= grid.left && point.x < grid.right && point.y >= grid.top && point.y < grid.bottom;
    if (!inGrid) {
        CQZDialog::OnLButtonDblClk(flags, point);
        return;
    }
    // A double-click toggles. With no cell enlarged it sends the cell hit, so cell 3 goes out as
    // 03 00 00 00. With one enlarged, a double-click anywhere in the grid sends -1, four FF bytes,
    // to end the enlargement.
    int32_t cell = -1;
    if (EnlargedCell(m_Grid) < 0) {
        cell = CellAtClient(point);
        if (cell < 0) return;
    }
    BYTE b[4];
    PutU32LE(b, static_cast<uint32_t>(cell));
    Send(MCM_ENLARGE, b, sizeof(b));
}

void CDialogMeetingChannelManager::OnDrop(LPARAM point) {
    // The halves are signed 16-bit values: 0xFFFF must read as -1, left of or above the client
    // area, and not as 65535.
    const CPoint p(static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point)));
    BYTE code = 0;
    std::vector<BYTE> data;
    BYTE* buffer = GetShareBufferData();
    // A drop that makes no request leaves the shared buffer as it was.
    if (!BuildDropRequest(buffer, CellAtClient(p), &code, &data)) return;
    // Cleared once the request has its own copy in `data`, so the same source cannot be dropped
    // again from old contents.
    memset(buffer, 0, SHARE_BUFFER_SIZE);
    Send(code, data.data(), static_cast<int32_t>(data.size()));
}

LRESULT CDialogMeetingChannelManager::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_VIDEO_DROP) {
        OnDrop(lParam);
        return 0;
    }
    return CQZDialog::WindowProc(msg, wParam, lParam);
}

void CDialogMeetingChannelManager::OnCloseButton() { OnCancel(); }

// The close button and Cancel share this path. It reports the closing under this dialog's code and
// does not call the base OnCancel itself.
void CDialogMeetingChannelManager::OnCancel() { PostMeetingDialogClosed(*this, DLGCODE_MEETING_CHANNEL_MANAGER); }
