/*
 * Edits the capture, caption and camera-control settings of one video channel, either this
 * machine's or a remote member's. LoadChannel fills the controls from the stored settings or, for
 * a remote member, from the block SetRemoteSettings delivered; SaveSettings collects them through
 * ReadControls and stores them or sends the block. m_Loaded and m_Selections remember what was
 * loaded and where the combos stood, so a stored value that a combo cannot show survives a save
 * that did not touch it. ShowCaptureType rebuilds the device and codec choice for a type.
 * ToggleTool runs a separate preview tool, which reports back through WindowProc.
 */
#include "ui/settings/CDialogSettingVideo.h"

#include <QComboBox>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/video/VideoDevices.h"
#include "libs/uxora/Language.h"
#include "media/settings/CaptureSettings.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/FontColorDialog.h"
#include "platform/window/ListControls.h"
#include "ui/settings/CDialogSettingVideoIPC.h"
#include "ui/settings/SettingPageTemplate.h"
#include "ui/settings/SettingToolChannel.h"

namespace {

void SettingVideoTemplate(DialogTemplate& t) {
    SettingPageFrame(t);
    constexpr int labelX = 16, labelW = 56, x = labelX + labelW, w = 170, h = 24, step = 28;
    const struct {
        UINT label;
        const char* caption;
        UINT combo;
    } rows[] = {{1301, "通道:", IDC_VIDEO_CHANNEL}, {1302, "类型:", IDC_VIDEO_TYPE},
                {1303, "设备:", IDC_VIDEO_DEVICE},  {0, nullptr, IDC_VIDEO_DEINTERLACE},
                {1304, "编码:", IDC_VIDEO_CODEC},   {1305, "格式:", IDC_VIDEO_COLORSPACE},
                {1306, "尺寸:", IDC_VIDEO_SIZE},    {1307, "帧率:", IDC_VIDEO_FPS},
                {1308, "码流:", IDC_VIDEO_KBPS}};
    int y = 12;
    // Nine rows, 28 apart from y = 12, the fourth being the check box without a label. The device
    // combo is 52 narrower to make space for the button: it spans 72 to 190 and the button 194 to
    // 242.
    for (const auto& r : rows) {
        if (r.combo == IDC_VIDEO_DEINTERLACE) {
            t.Control(IDC_VIDEO_DEINTERLACE, CONTROL_CHECK, "隔行扫描", RECT{x, y, x + w, y + h});
        } else {
            t.Control(r.label, CONTROL_STATIC, r.caption, RECT{labelX, y + 3, x, y + h});
            const int right = r.combo == IDC_VIDEO_DEVICE ? x + w - 52 : x + w;
            t.Combo(r.combo, RECT{x, y, right, y + h}, CBS_DROPDOWNLIST, {});
            if (r.combo == IDC_VIDEO_DEVICE) {
                t.Control(IDC_VIDEO_IPC, CONTROL_BUTTON, "设置", RECT{right + 4, y, x + w, y + h});
            }
        }
        y += step;
    }
    constexpr int px = 272, pw = 272;
    t.Control(IDC_VIDEO_TITLE, CONTROL_STATIC, "视频采集:", RECT{px, 12, px + pw, 32});
    t.Control(IDC_VIDEO_PREVIEW, CONTROL_STATIC, "", RECT{px, 36, px + pw, 36 + 204});
    t.Control(IDC_VIDEO_TOOL, CONTROL_BUTTON, "开始视频", RECT{px, 248, px + 130, 276});
    t.Control(IDC_VIDEO_SAVE, CONTROL_BUTTON, "保存参数", RECT{px + 142, 248, px + pw, 276});

    y = 12 + 9 * step + 8;
    t.Control(IDC_VIDEO_OSD, CONTROL_CHECK, "字幕:", RECT{labelX, y, labelX + 64, y + h});
    t.Control(IDC_VIDEO_OSD_TEXT, CONTROL_EDIT, "", RECT{84, y, 256, y + h}, WS_DISABLED);
    t.Control(1309, CONTROL_STATIC, "位置: X:", RECT{264, y + 3, 328, y + h});
    t.Control(IDC_VIDEO_OSD_X, CONTROL_EDIT, "", RECT{328, y, 372, y + h});
    t.Control(1310, CONTROL_STATIC, "Y:", RECT{378, y + 3, 396, y + h});
    t.Control(IDC_VIDEO_OSD_Y, CONTROL_EDIT, "", RECT{396, y, 440, y + h});
    t.Control(IDC_VIDEO_FONT, CONTROL_BUTTON, "字体", RECT{452, y, 544, y + h}, WS_DISABLED);
    y += step + 8;
    t.Control(1311, CONTROL_STATIC, "协议:", RECT{labelX, y + 3, 60, y + h});
    t.Combo(IDC_VIDEO_PTZ_PROTOCOL, RECT{60, y, 180, y + h}, CBS_DROPDOWNLIST, {});
    t.Control(1312, CONTROL_STATIC, "COM:", RECT{188, y + 3, 226, y + h});
    t.Combo(IDC_VIDEO_PTZ_COM, RECT{226, y, 306, y + h}, CBS_DROPDOWNLIST, {});
    t.Control(1313, CONTROL_STATIC, "地址位:", RECT{314, y + 3, 370, y + h});
    t.Control(IDC_VIDEO_PTZ_ADDRESS, CONTROL_EDIT, "", RECT{370, y, 414, y + h});
    t.Control(1314, CONTROL_STATIC, "波特率:", RECT{422, y + 3, 478, y + h});
    t.Control(IDC_VIDEO_PTZ_BAUD, CONTROL_EDIT, "", RECT{478, y, 544, y + h});
}
const DialogTemplateRegistrar kSettingVideoTemplate(IDD_SETTING_VIDEO, SettingVideoTemplate);

// The keyboard items, in walk order.
constexpr UINT kItems[] = {IDC_VIDEO_CHANNEL,     IDC_VIDEO_TYPE,        IDC_VIDEO_DEVICE,
                           IDC_VIDEO_DEINTERLACE, IDC_VIDEO_IPC,         IDC_VIDEO_CODEC,
                           IDC_VIDEO_COLORSPACE,  IDC_VIDEO_SIZE,        IDC_VIDEO_FPS,
                           IDC_VIDEO_KBPS,        IDC_VIDEO_TOOL,        IDC_VIDEO_SAVE,
                           IDC_VIDEO_OSD,         IDC_VIDEO_OSD_TEXT,    IDC_VIDEO_OSD_X,
                           IDC_VIDEO_OSD_Y,       IDC_VIDEO_FONT,        IDC_VIDEO_PTZ_PROTOCOL,
                           IDC_VIDEO_PTZ_COM,     IDC_VIDEO_PTZ_ADDRESS, IDC_VIDEO_PTZ_BAUD};
constexpr int kItemCount = static_cast<int>(std::size(kItems));
constexpr UINT kCombos[] = {IDC_VIDEO_CHANNEL, IDC_VIDEO_TYPE,       IDC_VIDEO_DEVICE,
                            IDC_VIDEO_CODEC,   IDC_VIDEO_COLORSPACE, IDC_VIDEO_SIZE,
                            IDC_VIDEO_FPS,     IDC_VIDEO_KBPS,       IDC_VIDEO_PTZ_PROTOCOL,
                            IDC_VIDEO_PTZ_COM};
constexpr UINT kEdits[] = {IDC_VIDEO_OSD_TEXT, IDC_VIDEO_OSD_X, IDC_VIDEO_OSD_Y,
                           IDC_VIDEO_PTZ_ADDRESS, IDC_VIDEO_PTZ_BAUD};
// The combos whose stored value a save keeps while their selection is the loaded one.
constexpr UINT kKeptCombos[] = {IDC_VIDEO_TYPE,       IDC_VIDEO_DEVICE,       IDC_VIDEO_CODEC,
                                IDC_VIDEO_COLORSPACE, IDC_VIDEO_SIZE,         IDC_VIDEO_FPS,
                                IDC_VIDEO_KBPS,       IDC_VIDEO_PTZ_PROTOCOL, IDC_VIDEO_PTZ_COM};
constexpr UINT kOsdFields[] = {IDC_VIDEO_OSD_TEXT, IDC_VIDEO_OSD_X, IDC_VIDEO_OSD_Y,
                               IDC_VIDEO_FONT};

bool IsIn(const UINT* ids, size_t n, UINT id) {
    return std::find(ids, ids + n, id) != ids + n;
}

// atoi of at most 24 characters, as the edits are read.
int EditNumber(const std::string& text) {
    // Text that does not start with a number gives 0, and trailing text is ignored: an empty edit
    // is 0 and "12ab" is 12.
    return atoi(text.substr(0, 24).c_str());
}

// Returns the whole file as text; a file that cannot be opened gives an empty string, which then
// goes to the type parser.
std::string ReadVideoCapConf() {
    std::ifstream f(ResolvePath("data\\videocap.conf"), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Fills the 60-byte Windows LOGFONTA layout by offset: height at 0, weight at 16, character set at
// 23, face name at 28. The fixed 32-bit types keep the fields four bytes wide whatever the
// platform's long is. A negative height means character height, and copying at most 31 bytes into
// the zeroed 32-byte name leaves its terminator.
void InitialOsdFont(BYTE* lf) {
    memset(lf, 0, 60);
    const int32_t height = -20, weight = 700;
    memcpy(lf + 0, &height, 4);
    memcpy(lf + 16, &weight, 4);
    lf[23] = 134;
    strncpy(reinterpret_cast<char*>(lf + 28), AnsiLiteral("宋体"), 31);
}

// Clears the combo first, so it can be called again. The value passes through intptr_t so that a
// negative one such as -1 is sign-extended; ComboData and the FindItemData calls use the same
// conversion, and the lookups depend on it.
void FillCombo(CComboBox* combo, const VideoComboItems& items) {
    if (combo == nullptr) {
        return;
    }
    combo->ResetContent();
    for (const auto& item : items) {
        const int at = combo->AddString(item.label.c_str());
        combo->SetItemData(at, static_cast<DWORD_PTR>(static_cast<intptr_t>(item.data)));
    }
}

QComboBox* QtCombo(CComboBox* combo) {
    return combo != nullptr ? qobject_cast<QComboBox*>(combo->GetWidget()) : nullptr;
}

}  // namespace

CDialogSettingVideo::CDialogSettingVideo(CWnd* parent)
    : CDialogSettingPage(IDD_SETTING_VIDEO, parent) {
    InitialOsdFont(m_OsdFont);
    // m_Selections holds one slot per kept combo. Position -2 means nothing has been loaded yet;
    // it differs from -1, no selection, but SavedComboValue keeps a stored value for neither of
    // them.
    static_assert(std::size(kKeptCombos) == sizeof(m_Selections) / sizeof(m_Selections[0]));
    for (size_t i = 0; i < std::size(kKeptCombos); ++i) {
        m_Selections[i] = {kKeptCombos[i], -2};
    }
}

CDialogSettingVideo::~CDialogSettingVideo() = default;

// Selects the item carrying the value, or the first item when none does, or nothing in an empty
// combo. An unlisted stored value is therefore shown as item 0, and SavedComboValue is what stops
// a local save from replacing it with that item.
void CDialogSettingVideo::SelectComboItemByData(CComboBox* combo, int value) {
    if (combo == nullptr) {
        return;
    }
    const int at = combo->FindItemData(static_cast<DWORD_PTR>(static_cast<intptr_t>(value)));
    combo->SetCurSel(at >= 0 ? at : (combo->GetCount() > 0 ? 0 : -1));
}

bool CDialogSettingVideo::ComboHasItemData(CComboBox* combo, int value) {
    return combo != nullptr &&
           combo->FindItemData(static_cast<DWORD_PTR>(static_cast<intptr_t>(value))) >= 0;
}

CComboBox* CDialogSettingVideo::Combo(UINT id) {
    return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

// Returns -1 both for no selection and for an item whose own value is -1, such as "No Video".
int CDialogSettingVideo::ComboData(UINT id) {
    CComboBox* combo = Combo(id);
    const int sel = combo != nullptr ? combo->GetCurSel() : -1;
    return sel < 0 ? -1 : static_cast<int>(static_cast<intptr_t>(combo->GetItemData(sel)));
}

BOOL CDialogSettingVideo::OnInitDialog() {
    ZR_ASSERT_UI_THREAD();
    CDialogSettingPage::OnInitDialog();
    m_brBlack.CreateSolidBrush(0);
    if (CWnd* preview = GetDlgItem(IDC_VIDEO_PREVIEW)) {
        QWidget* w = preview->GetWidget();
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Qt::black);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    if (auto* port = dynamic_cast<CEdit*>(GetDlgItem(IDC_VIDEO_OSD_TEXT))) {
        port->SetLimitText(127);
    }
    for (UINT id : {IDC_VIDEO_OSD_X, IDC_VIDEO_OSD_Y, IDC_VIDEO_PTZ_ADDRESS, IDC_VIDEO_PTZ_BAUD}) {
        if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(id))) {
            e->SetLimitText(24);
        }
    }
    SetToolTitle(GetLanguageString("NUVRO", "setting_video_capture_title"));
    FillChannels();
    FillCombos();
    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = GetDlgItem(kItems[i]);
    }
    SetItemCount(kItemCount);
    if (IsRemote()) {
        // Until the member's answer arrives nothing can be edited.
        EnableAll(false);
        return TRUE;
    }
    LoadChannel(m_nChannelIndex);
    return TRUE;
}

void CDialogSettingVideo::FillChannels() {
    CComboBox* combo = Combo(IDC_VIDEO_CHANNEL);
    if (combo == nullptr) {
        return;
    }
    // A remote page lists the channels up to its own, so that its index exists in the combo: index
    // 2 gives items 1, 2 and 3. Labels and item data count from 1, m_nChannelIndex from 0. A local
    // page without a main window lists one channel.
    int count = 1;
    if (IsRemote()) {
        count = m_nChannelIndex + 1;
    } else if (g_pMainDlg != nullptr) {
        count = g_pMainDlg->GetVideoChannelNumber();
    }
    count = std::max(count, 1);
    combo->ResetContent();
    for (int i = 1; i <= count; ++i) {
        const int at = combo->AddString(std::to_string(i).c_str());
        combo->SetItemData(at, static_cast<DWORD_PTR>(i));
    }
}

void CDialogSettingVideo::FillCombos() {
    FillCombo(Combo(IDC_VIDEO_TYPE), ParseVideoCaptureTypes(ReadVideoCapConf()));
    FillCombo(Combo(IDC_VIDEO_CODEC), VideoCodecItems());
    FillCombo(Combo(IDC_VIDEO_COLORSPACE), VideoColorSpaceItems());
    FillCombo(Combo(IDC_VIDEO_FPS), VideoFrameRateItems());
    FillCombo(Combo(IDC_VIDEO_SIZE), VideoSizeItems());
    FillCombo(Combo(IDC_VIDEO_KBPS), VideoBitRateItems());
    FillCombo(Combo(IDC_VIDEO_PTZ_PROTOCOL), VideoPtzProtocolItems());
    FillCombo(Combo(IDC_VIDEO_PTZ_COM), VideoSerialPortItems());
}

// The channel count may have changed since the last showing, so the list is rebuilt and the index
// fitted to it: index 3 with two channels becomes 1. The channel is then loaded again, which
// discards edits that were not saved. A remote page skips the loading until its block has arrived.
void CDialogSettingVideo::ShowPage() {
    FillChannels();
    const int count =
        std::max(Combo(IDC_VIDEO_CHANNEL) != nullptr ? Combo(IDC_VIDEO_CHANNEL)->GetCount() : 1, 1);
    m_nChannelIndex = std::clamp(m_nChannelIndex, 0, count - 1);
    if (!IsRemote() || m_bRemoteLoaded) {
        LoadChannel(m_nChannelIndex);
    }
    CDialogSettingPage::ShowPage();
}

// Gathers the channel's values in one structure, then puts them into the controls. A remote page
// ignores the argument, because its values come from the one block it was given.
void CDialogSettingVideo::LoadChannel(int channel) {
    ZR_ASSERT_UI_THREAD();
    tag_VIDEO_PAGE_VALUES v;
    if (IsRemote()) {
        v = VideoValuesFromBlock(m_RemoteVideo);
        memcpy(m_OsdFont, m_RemoteVideo.OSD_Font, sizeof(m_OsdFont));
        m_crOsdColor = v.osdColor;
    } else {
        m_nChannelIndex = std::max(channel, 0);
        const tag_VIDEO_CAPTURE_SETTING c = ReadVideoCaptureSetting(m_nChannelIndex);
        v.captureType = c.nCaptureType;
        v.deviceIndex = c.nDeviceIndex;
        v.colorSpace = c.nColorSpace;
        v.deinterlace = c.nDeinterlace;
        v.codec = c.nCodec;
        v.width = c.nWidth;
        v.height = c.nHeight;
        v.fps = c.nFPS;
        v.kbps = c.nKBPS;
        const tag_VIDEO_OSD_SETTING o = ReadVideoOSDSetting(m_nChannelIndex);
        v.osdEnable = o.nEnable;
        v.osdText = o.szText;
        v.osdX = o.nX;
        v.osdY = o.nY;
        v.osdColor = o.crColor;
        memcpy(v.osdFont, o.font, sizeof(v.osdFont));
        // m_OsdFont and m_crOsdColor have no control that holds them: the font dialog changes
        // these members and ReadControls picks them up from here.
        memcpy(m_OsdFont, o.font, sizeof(m_OsdFont));
        m_crOsdColor = o.crColor;
        const tag_PTZ_SETTING p = ReadPTZSetting(m_nChannelIndex);
        v.ptzType = p.nProtocol;
        v.ptzCom = p.nPort;
        v.ptzAddress = p.nAddress;
        v.ptzBaud = p.nBaud;
    }
    // Must be stored before ShowCaptureType, which takes the device and codec from m_Loaded.
    m_Loaded = v;

    if (CComboBox* channels = Combo(IDC_VIDEO_CHANNEL)) {
        channels->SetCurSel(m_nChannelIndex < channels->GetCount() ? m_nChannelIndex : 0);
    }
    SelectComboItemByData(Combo(IDC_VIDEO_KBPS), VideoBitRateItem(v.kbps));
    if (CComboBox* size = Combo(IDC_VIDEO_SIZE)) {
        size->SetCurSel(VideoSizeIndex(v.width, v.height));
    }
    CheckDlgButton(IDC_VIDEO_DEINTERLACE, v.deinterlace != 0 ? BST_CHECKED : BST_UNCHECKED);
    if (CComboBox* codec = Combo(IDC_VIDEO_CODEC)) {
        codec->SetCurSel(VideoCodecPosition(v.codec));
    }
    SelectComboItemByData(Combo(IDC_VIDEO_COLORSPACE), v.colorSpace);
    SelectComboItemByData(Combo(IDC_VIDEO_FPS), v.fps);

    // Comes after the plain combo selections because the type can change the codec selection again
    // and enable or disable other controls.
    ShowCaptureType(v.captureType);

    CheckDlgButton(IDC_VIDEO_OSD, v.osdEnable != 0 ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_VIDEO_OSD_TEXT, v.osdText.c_str());
    SetDlgItemText(IDC_VIDEO_OSD_X, std::to_string(v.osdX).c_str());
    SetDlgItemText(IDC_VIDEO_OSD_Y, std::to_string(v.osdY).c_str());
    EnableOsdFields();

    SelectComboItemByData(Combo(IDC_VIDEO_PTZ_PROTOCOL), v.ptzType);
    SelectComboItemByData(Combo(IDC_VIDEO_PTZ_COM), v.ptzCom);
    SetDlgItemText(IDC_VIDEO_PTZ_ADDRESS, std::to_string(v.ptzAddress).c_str());
    SetDlgItemText(IDC_VIDEO_PTZ_BAUD, std::to_string(v.ptzBaud).c_str());
    // Has to be last, once the selections above have settled; positions recorded earlier would
    // make unchanged combos look changed.
    RememberSelections();
}

void CDialogSettingVideo::ShowCaptureType(int type) {
    CComboBox* types = Combo(IDC_VIDEO_TYPE);
    // Locally, stored type 1 is displayed as entry 3, and SaveSettings turns 3 back into 1. A
    // remote value is used as it came.
    const int requested = !IsRemote() && type == 1 ? 3 : type;
    SelectComboItemByData(types, requested);
    // A type the combo does not list shows as its item 0.
    const int shown =
        types != nullptr && types->GetCount() > 0 ? ComboData(IDC_VIDEO_TYPE) : requested;
    // The view tells which device list, codec handling and enabled controls go with the type that
    // is really shown, which can differ from the requested one.
    const tag_VIDEO_TYPE_VIEW view = VideoCaptureTypeView(shown, !IsRemote());

    CComboBox* devices = Combo(IDC_VIDEO_DEVICE);
    if (devices != nullptr) {
        devices->ResetContent();
        // "No Video" takes position 0 with value -1, so device 0 stands at position 1.
        devices->SetItemData(devices->AddString("No Video"),
                             static_cast<DWORD_PTR>(static_cast<intptr_t>(-1)));
        auto add = [devices](const std::string& name, int index) {
            devices->SetItemData(devices->AddString(name.c_str()), static_cast<DWORD_PTR>(index));
        };
        switch (view.devices) {
            case VDL_CAPTURE:
                if (IsRemote()) {
                    const std::vector<std::string> names = VideoDevicesFromList(m_RemoteDevices);
                    for (size_t i = 0; i < names.size(); ++i) {
                        add(names[i], static_cast<int>(i));
                    }
                } else {
                    const int count = GetVideoCaptureDeviceCount();
                    for (int i = 0; i < count; ++i) {
                        char name[256] = {};
                        GetVideoCaptureDeviceName(i, name, sizeof(name));
                        add(name, i);
                    }
                }
                break;
            case VDL_NUMBERED:
                for (int i = 0; i < view.numberedCount; ++i) {
                    char name[32];
                    snprintf(name, sizeof(name), view.numberedFormat, i + 1);
                    add(name, i);
                }
                break;
            case VDL_IPC:
                // An empty entry at position 1; RefreshIpcSummary replaces its text below, once it
                // has been selected.
                add(std::string(), 0);
                break;
            case VDL_NONE:
                break;
        }
        if (view.devices == VDL_IPC) {
            devices->SetCurSel(1);
        } else {
            SelectComboItemByData(devices, m_Loaded.deviceIndex);
        }
    }
    if (view.devices == VDL_IPC) {
        RefreshIpcSummary();
    }

    CComboBox* codec = Combo(IDC_VIDEO_CODEC);
    if (QComboBox* qc = QtCombo(codec)) {
        // Removes the text left by an earlier type. Qt shows the placeholder only while no item is
        // selected, so the fixed name below needs SetCurSel(-1), and ComboData then gives -1 for
        // the codec.
        qc->setPlaceholderText(QString());
        if (view.codec == VCV_HK264) {
            qc->setPlaceholderText(QStringLiteral("HK264"));
            codec->SetCurSel(-1);
        } else if (view.codec == VCV_BY_TABLE) {
            codec->SetCurSel(VideoCodecPosition(m_Loaded.codec));
        } else if (view.codec == VCV_FIRST) {
            codec->SetCurSel(0);
        }
        // VCV_UNCHANGED leaves the enabled state as it was; of the other cases, only the fixed
        // name locks the combo.
        if (view.codec != VCV_UNCHANGED) {
            codec->EnableWindow(view.codec == VCV_HK264 ? FALSE : TRUE);
        }
    }
    // Applied last, so this list decides when it names a control that was already switched above.
    for (const tag_VIDEO_ENABLE& e : view.enable) {
        if (CWnd* c = GetDlgItem(e.id)) {
            c->EnableWindow(e.enable ? TRUE : FALSE);
        }
    }
}

void CDialogSettingVideo::RememberSelections() {
    for (tag_LOADED_SELECTION& s : m_Selections) {
        CComboBox* combo = Combo(s.id);
        s.position = combo != nullptr ? combo->GetCurSel() : -2;
    }
}

// Gives the stored value while the combo still stands where loading left it, otherwise the value
// of the chosen item. If the stored frame rate were 17 and the list had no 17, the combo would
// show item 0 and remember position 0; saving without a change returns 17, while choosing item 2
// returns that item's value. Going back to item 0 returns 17 again.
int CDialogSettingVideo::SavedComboValue(UINT id, int stored) {
    for (const tag_LOADED_SELECTION& s : m_Selections) {
        CComboBox* combo = Combo(id);
        if (s.id == id && combo != nullptr && s.position >= 0 && combo->GetCurSel() == s.position) {
            return stored;
        }
    }
    return ComboData(id);
}

void CDialogSettingVideo::EnableOsdFields() {
    // The check box must be enabled as well as ticked, so the fields stay off while the box itself
    // is locked.
    const BOOL on = IsDlgButtonChecked(IDC_VIDEO_OSD) == BST_CHECKED &&
                            GetDlgItem(IDC_VIDEO_OSD)->IsWindowEnabled()
                        ? TRUE
                        : FALSE;
    for (UINT id : kOsdFields) {
        if (CWnd* c = GetDlgItem(id)) {
            c->EnableWindow(on);
        }
    }
}

// Covers all keyboard items regardless of type or caption state, so LoadChannel has to run after
// enabling to lock again what does not apply.
void CDialogSettingVideo::EnableAll(bool enable) {
    for (UINT id : kItems) {
        if (CWnd* c = GetDlgItem(id)) {
            c->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

tag_VIDEO_PAGE_VALUES CDialogSettingVideo::ReadControls() {
    // Starting from m_Loaded keeps the fields this page has no control for, such as the
    // network-camera data.
    tag_VIDEO_PAGE_VALUES v = m_Loaded;
    const bool keep = !IsRemote();
    auto value = [this, keep](UINT id, int stored) {
        return keep ? SavedComboValue(id, stored) : ComboData(id);
    };
    v.captureType = value(IDC_VIDEO_TYPE, m_Loaded.captureType);
    v.deviceIndex = value(IDC_VIDEO_DEVICE, m_Loaded.deviceIndex);
    v.colorSpace = value(IDC_VIDEO_COLORSPACE, m_Loaded.colorSpace);
    v.deinterlace = IsDlgButtonChecked(IDC_VIDEO_DEINTERLACE) == BST_CHECKED ? 1 : 0;
    v.codec = value(IDC_VIDEO_CODEC, m_Loaded.codec);
    // -100 is a marker: an untouched size combo on a local page returns it, and the loaded width
    // and height stay as they are. When the chosen value stands for no size, both become -1.
    const int sizeIndex = value(IDC_VIDEO_SIZE, -100);
    if (sizeIndex != -100 && !VideoSizeFromIndex(sizeIndex, &v.width, &v.height)) {
        v.width = v.height = -1;
    }
    v.fps = value(IDC_VIDEO_FPS, m_Loaded.fps);
    v.kbps = value(IDC_VIDEO_KBPS, m_Loaded.kbps);
    v.osdEnable = IsDlgButtonChecked(IDC_VIDEO_OSD) == BST_CHECKED ? 1 : 0;
    v.osdText = VideoCutAnsi(GetDlgItemText(IDC_VIDEO_OSD_TEXT), 127);
    v.osdX = EditNumber(GetDlgItemText(IDC_VIDEO_OSD_X));
    v.osdY = EditNumber(GetDlgItemText(IDC_VIDEO_OSD_Y));
    v.osdColor = m_crOsdColor;
    memcpy(v.osdFont, m_OsdFont, sizeof(v.osdFont));
    v.ptzType = value(IDC_VIDEO_PTZ_PROTOCOL, m_Loaded.ptzType);
    v.ptzCom = value(IDC_VIDEO_PTZ_COM, m_Loaded.ptzCom);
    v.ptzAddress = EditNumber(GetDlgItemText(IDC_VIDEO_PTZ_ADDRESS));
    v.ptzBaud = EditNumber(GetDlgItemText(IDC_VIDEO_PTZ_BAUD));
    if (IsRemote()) {
        // Only what the controls offer goes to the member: a combo without a selection
        // sends its item 0 (the type and the device keep -1, "none").
        for (auto [id, field] :
             {std::pair{IDC_VIDEO_COLORSPACE, &v.colorSpace}, std::pair{IDC_VIDEO_CODEC, &v.codec},
              std::pair{IDC_VIDEO_FPS, &v.fps}, std::pair{IDC_VIDEO_KBPS, &v.kbps},
              std::pair{IDC_VIDEO_PTZ_PROTOCOL, &v.ptzType},
              std::pair{IDC_VIDEO_PTZ_COM, &v.ptzCom}}) {
            CComboBox* combo = Combo(id);
            if (*field == -1 && combo != nullptr && combo->GetCount() > 0) {
                *field = static_cast<int>(static_cast<intptr_t>(combo->GetItemData(0)));
            }
        }
        if (v.width < 0) {
            VideoSizeFromIndex(0, &v.width, &v.height);
        }
        // Brings the numbers into the range sent to the member: address 0 becomes 1, address 300
        // becomes 255, baud rate 70000 becomes 65535.
        v.ptzAddress = std::clamp(v.ptzAddress, 1, 255);
        v.ptzBaud = std::clamp(v.ptzBaud, 0, 65535);
    }
    return v;
}

void CDialogSettingVideo::SaveSettings() {
    ZR_ASSERT_UI_THREAD();
    // Before the member's block has arrived there is nothing real to send back, so a remote save
    // does nothing.
    if (GetSafeHwnd() == 0 || (IsRemote() && !m_bRemoteLoaded)) {
        return;
    }
    tag_VIDEO_PAGE_VALUES v = ReadControls();
    if (IsRemote()) {
        // The camera part is what the network-camera dialog left in the block.
        const tag_VIDEO_PAGE_VALUES camera = VideoValuesFromBlock(m_RemoteVideo);
        // These fields in v came from m_Loaded, taken when the channel was loaded. The camera
        // dialog can write into m_RemoteVideo after that, so the newer values are copied over
        // before v is packed into the same block.
        v.ipcType = camera.ipcType;
        v.ipcAddress = camera.ipcAddress;
        v.ipcAccount = camera.ipcAccount;
        v.ipcPassword = camera.ipcPassword;
        v.ipcPort = camera.ipcPort;
        v.ipcChannel = camera.ipcChannel;
        v.ipcStream = camera.ipcStream;
        VideoValuesToBlock(v, &m_RemoteVideo);
        const std::vector<uint8_t> set = BuildRemoteVideoSet(m_nChannelIndex, m_RemoteVideo);
        // A callback set on this page goes before the main window. The local settings and the
        // local capture are left alone in both cases.
        if (m_fnSendRemote) {
            m_fnSendRemote(m_dwRemoteUserId, set);
        } else if (g_pMainDlg != nullptr) {
            g_pMainDlg->SetRemoteSettings(m_dwRemoteUserId, set.data(),
                                          static_cast<int32_t>(set.size()));
        }
        return;
    }
    // Undoes the mapping in ShowCaptureType: shown entry 3 is stored as type 1.
    const int type = v.captureType == 3 ? 1 : v.captureType;
    bool ok = WriteVideoCaptureSetting(m_nChannelIndex, type, v.deviceIndex, v.colorSpace,
                                       v.deinterlace, v.codec, v.width, v.height, v.fps, v.kbps);
    // ok stands behind the call in the && so that a failed write does not skip the ones after it.
    ok = WriteVideoOSDSetting(m_nChannelIndex, v.osdEnable, v.osdText.c_str(), v.osdX, v.osdY,
                              v.osdColor, v.osdFont) &&
         ok;
    ok = WritePTZSetting(m_nChannelIndex, v.ptzType, v.ptzCom, v.ptzAddress, v.ptzBaud) && ok;
    if (!ok) {
        fprintf(stderr, "settings: the video settings of channel %d could not all be saved\n",
                m_nChannelIndex);
    }
    // What is saved now counts as loaded: a second save keeps it.
    m_Loaded = v;
    // v may hold the shown 3, but the loaded value has to match what was written.
    m_Loaded.captureType = type;
    RememberSelections();
    if (g_pMainDlg != nullptr) {
        g_pMainDlg->RestartVideoCapture();
    }
}

void CDialogSettingVideo::SetRemoteSettings(const tag_REMOTE_VIDEO_SETTING* block,
                                            const tag_REMOTE_DEVICE_LIST* captureDevices) {
    ZR_ASSERT_UI_THREAD();
    if (block == nullptr || captureDevices == nullptr || GetSafeHwnd() == 0) {
        return;
    }
    m_RemoteVideo = *block;
    m_RemoteDevices = *captureDevices;
    m_bRemoteLoaded = true;
    // Enabling everything comes first: LoadChannel then locks what the capture type or the caption
    // box rules out, and the preview button is switched off last because this call has enabled it.
    EnableAll(true);
    LoadChannel(m_nChannelIndex);
    // The preview tool runs on this machine only.
    if (CWnd* tool = GetDlgItem(IDC_VIDEO_TOOL)) {
        tool->EnableWindow(FALSE);
    }
}

// Rewrites item 1 of the device combo with a short description of the network camera, taken from
// the remote block or the stored settings. With fewer than two items there is no such entry.
void CDialogSettingVideo::RefreshIpcSummary() {
    CComboBox* devices = Combo(IDC_VIDEO_DEVICE);
    if (devices == nullptr || devices->GetCount() < 2) {
        return;
    }
    std::string summary;
    if (IsRemote()) {
        const tag_VIDEO_PAGE_VALUES v = VideoValuesFromBlock(m_RemoteVideo);
        summary = IpcSummary(v.ipcType, v.ipcAddress, v.ipcPort, v.ipcChannel, v.ipcStream);
    } else {
        const tag_IPC_SETTING ipc = ReadIPCSetting(m_nChannelIndex);
        summary = IpcSummary(ipc.nType, ipc.szAddress, VideoPortValue(ipc.nPort), ipc.nChannel,
                             ipc.nStream);
    }
    // Deleting and inserting disturb the selection, so it is saved and restored; the new item
    // needs its value 0 set again.
    const int sel = devices->GetCurSel();
    devices->DeleteString(1);
    devices->InsertString(1, summary.c_str());
    devices->SetItemData(1, 0);
    devices->SetCurSel(sel);
}

void CDialogSettingVideo::OnFontButton() {
    // The chosen font and colour stay in the members until the next save.
    if (ChooseFontAndColor(this, m_OsdFont, &m_crOsdColor)) {
        Redraw();
    }
}

void CDialogSettingVideo::OnIpcButton() {
    CDialogSettingVideoIPC dialog(this);
    dialog.m_nChannelIndex = m_nChannelIndex;
    // On a remote page the dialog edits the block directly, and the next save sends it; for a
    // local channel it gets null and works from the channel index.
    dialog.m_pRemoteVideo = IsRemote() ? &m_RemoteVideo : nullptr;
    dialog.m_strTitle = GetLanguageString("NUVRO", "setting_ipc_title");
    dialog.DoModal();
    // DoModal runs its own message loop, in which this page's window can have been destroyed; its
    // controls are touched only if it still exists.
    if (GetSafeHwnd() == 0) {
        return;
    }
    Activate();
    RefreshIpcSummary();
}

void CDialogSettingVideo::SetToolTitle(const char* ansi) {
    SetDlgItemText(IDC_VIDEO_TITLE, ansi);
}

void CDialogSettingVideo::RepaintPreview() {
    if (CWnd* preview = GetDlgItem(IDC_VIDEO_PREVIEW)) {
        preview->GetWidget()->update();
    }
}

bool CDialogSettingVideo::IsToolRunning() const {
    return m_pTool != nullptr && m_pTool->IsRunning();
}

void CDialogSettingVideo::ToggleTool() {
    ZR_ASSERT_UI_THREAD();
    if (IsRemote()) {
        return;
    }
    // Saved on both start and stop. The tool gets the channel number in its argument but none of
    // the settings, so they have to be stored before it starts.
    SaveSettings();
    if (IsToolRunning()) {
        m_pTool->Stop();
        m_hToolWnd = 0;
        SetToolTitle(GetLanguageString("NUVRO", "setting_video_capture_title"));
        SetDlgItemText(IDC_VIDEO_TOOL, GetLanguageString("NUVRO", "setting_video_start"));
        RepaintPreview();
        return;
    }
    if (!m_pTool) {
        m_pTool = std::make_unique<CSettingToolChannel>();
    }
    // Fields are separated by semicolons: 0, the page's window id, the preview's window id and the
    // channel index, for example "0;41;42;2;". The longest possible numbers need 37 bytes.
    char argument[64];
    snprintf(argument, sizeof(argument), "0;%u;%u;%d;", CSettingToolChannel::NativeWindowId(this),
             CSettingToolChannel::NativeWindowId(GetDlgItem(IDC_VIDEO_PREVIEW)), m_nChannelIndex);
    // Cleared before Start, so the first window the new tool reports is accepted.
    m_hToolWnd = 0;
    if (m_pTool->Start(this, argument)) {
        SetDlgItemText(IDC_VIDEO_TOOL, GetLanguageString("NUVRO", "setting_video_stop"));
    } else {
        fprintf(stderr, "settings: the settings tool could not be started\n");
    }
}

void CDialogSettingVideo::OnToolNotify(WPARAM wParam, LPARAM lParam) {
    // Messages still queued after the tool has stopped are dropped; a late bit rate would
    // otherwise overwrite the restored title.
    if (!IsToolRunning()) {
        return;
    }
    switch (wParam) {
        case 0:
            // Taken once per start; the window is only remembered, nothing is sent to it.
            if (m_hToolWnd == 0) {
                m_hToolWnd = static_cast<HWND>(lParam);
            }
            break;
        case 1: {
            char title[160];
            snprintf(title, sizeof(title), "%s(%dkbps)",
                     GetLanguageString("NUVRO", "setting_video_capture_title"),
                     static_cast<int>(lParam));
            SetToolTitle(title);
            break;
        }
        case 2:
            if (lParam == 10) {
                RepaintPreview();
            }
            break;
        default:
            break;
    }
}

BOOL CDialogSettingVideo::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (code == CBN_SELCHANGE) {
        if (id == IDC_VIDEO_CHANNEL) {
            const int data = ComboData(IDC_VIDEO_CHANNEL);
            // Item data counts from 1: choosing 3 loads index 2, and no selection (-1) ends at 0.
            // A remote page stays on its channel and reloads it, which also resets the combo.
            LoadChannel(IsRemote() ? m_nChannelIndex : std::max(data - 1, 0));
            return TRUE;
        }
        if (id == IDC_VIDEO_TYPE) {
            ShowCaptureType(ComboData(IDC_VIDEO_TYPE));
            // The device and codec follow the new type: their stored values no longer count.
            for (tag_LOADED_SELECTION& s : m_Selections) {
                // Positions from the old list mean nothing in the new one. Suppose stored device 5
                // was not listed and showed as "No Video" at position 0: if the new type also ends
                // at position 0, a save would write 5, while with -2 it writes the -1 that is
                // shown.
                if (s.id == IDC_VIDEO_DEVICE || s.id == IDC_VIDEO_CODEC) {
                    s.position = -2;
                }
            }
            return TRUE;
        }
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_VIDEO_OSD:
                EnableOsdFields();
                return TRUE;
            case IDC_VIDEO_FONT:
                OnFontButton();
                return TRUE;
            case IDC_VIDEO_IPC:
                OnIpcButton();
                return TRUE;
            case IDC_VIDEO_TOOL:
                ToggleTool();
                return TRUE;
            case IDC_VIDEO_SAVE:
                SaveSettings();
                return TRUE;
            default:
                break;
        }
    }
    return CDialogSettingPage::OnCommand(wParam, lParam);
}

LRESULT CDialogSettingVideo::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTING_TOOL_NOTIFY) {
        OnToolNotify(wParam, lParam);
        return 0;
    }
    return CDialogSettingPage::WindowProc(msg, wParam, lParam);
}

void CDialogSettingVideo::PressControl(int index) {
    if (index < 0 || index >= kItemCount) {
        return;
    }
    const UINT id = kItems[index];
    switch (id) {
        case IDC_VIDEO_DEINTERLACE:
        case IDC_VIDEO_OSD:
            // Enter does not go through the click handler, so the tick is flipped here and the
            // caption fields are updated as that handler does.
            CheckDlgButton(id, IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            if (id == IDC_VIDEO_OSD) {
                EnableOsdFields();
            }
            break;
        case IDC_VIDEO_IPC:
            OnIpcButton();
            break;
        case IDC_VIDEO_TOOL:
            ToggleTool();
            break;
        case IDC_VIDEO_SAVE:
            SaveSettings();
            break;
        case IDC_VIDEO_FONT:
            OnFontButton();
            break;
        default:
            break;
    }
}

// The combos use Up and Down to change their selection, and the edits below use Left and Right for
// the caret; OnHotkey asks both functions before it moves the focus.
bool CDialogSettingVideo::WantUpDownKeys(int index) {
    return index >= 0 && index < kItemCount && IsIn(kCombos, std::size(kCombos), kItems[index]);
}

bool CDialogSettingVideo::WantLeftRightKeys(int index) {
    return index >= 0 && index < kItemCount && IsIn(kEdits, std::size(kEdits), kItems[index]);
}

BOOL CDialogSettingVideo::DestroyWindow() {
    // Ends the tool this page started; nothing is sent to a window the tool named.
    if (m_pTool) {
        m_pTool->Stop();
        m_pTool.reset();
    }
    m_hToolWnd = 0;
    // Unregistering can clear m_pManager, so the pointer is kept for the second call.
    if (CHotkeyManager* manager = m_pManager != nullptr ? m_pManager : Manager()) {
        manager->UnregisterWindow(this);
        manager->SetTextInput(false);
    }
    m_brBlack.DeleteObject();
    return CDialogSettingPage::DestroyWindow();
}
