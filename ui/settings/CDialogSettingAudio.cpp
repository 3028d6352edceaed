/*
 * Shows one channel's audio settings on a child page and moves them between the controls and a
 * store: the ini file in local mode, a meeting member's settings block in remote mode.
 * OnInitDialog fills the combos first, because later steps select rows by their item data and
 * count rows to learn how many devices exist. From then on ShowValues is the way from values to
 * controls and ReadControls the way back, with the AudioPage functions converting between page
 * values and the stored or remote form. m_nChannelIndex decides which channel a save goes to, so
 * LoadChannel keeps it and the channel combo in step. The microphone test runs as a separate
 * process that reports back through WindowProc.
 */
#include "ui/settings/CDialogSettingAudio.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/uxora/Language.h"
#include "platform/ProcessUtil.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"
#include "ui/settings/SettingPageTemplate.h"

namespace {

// A COLORREF holds blue in its high byte, so this is red FF, green FF, blue D9: a pale yellow.
constexpr COLORREF kSliderBackground = 0xD9FFFF;
// The labels have ids of their own so that EnableChildren can grey them together with the controls
// they describe.
constexpr UINT kLabelIds[] = {1230, 1231, 1232, 1233, 1234, 1235, 1236};

// Rows advance by `step`: the channel row is at 20, the input device at 56, the output volume at
// 272 and the buttons at 272 + 46 = 318. Labels start 3 lower than their row to line up with the
// text of the control beside them. The combos are created empty, since their rows depend on the
// mode, the devices and the channel count, which OnInitDialog knows.
void AudioTemplate(DialogTemplate& t) {
    SettingPageFrame(t);
    constexpr int labelX = 40, labelW = 110, x = labelX + labelW, w = 300, h = 24, step = 36;
    int y = 20;
    t.Control(kLabelIds[0], CONTROL_STATIC, "通道:", RECT{labelX, y + 3, x, y + h});
    t.Combo(IDC_AUDIO_CHANNEL, RECT{x, y, x + 120, y + h}, 0, {});
    y += step;
    t.Control(kLabelIds[1], CONTROL_STATIC, "声音输入:", RECT{labelX, y + 3, x, y + h});
    t.Combo(IDC_AUDIO_INPUT, RECT{x, y, x + w, y + h}, 0, {});
    y += step;
    t.Control(kLabelIds[2], CONTROL_STATIC, "音量:", RECT{labelX, y + 3, x, y + h});
    t.Control(IDC_AUDIO_INPUT_VOLUME, CONTROL_SLIDER, "", RECT{x, y, x + w, y + h});
    y += step;
    t.Control(kLabelIds[3], CONTROL_STATIC, "音频编码:", RECT{labelX, y + 3, x, y + h});
    t.Combo(IDC_AUDIO_CODEC, RECT{x, y, x + w, y + h}, 0, {});
    y += step;
    t.Control(IDC_AUDIO_AEC, CONTROL_CHECK, "回音消除(AEC),消除时间:", RECT{labelX, y, labelX + 240, y + h});
    t.Combo(IDC_AUDIO_AEC_DELAY, RECT{labelX + 250, y, labelX + 340, y + h}, 0, {});
    t.Control(kLabelIds[4], CONTROL_STATIC, "ms", RECT{labelX + 346, y + 3, labelX + 380, y + h});
    y += step;
    t.Control(IDC_AUDIO_VAD, CONTROL_CHECK, "静音检测(VAD)", RECT{labelX, y, labelX + 150, y + h});
    t.Control(IDC_AUDIO_NS, CONTROL_CHECK, "噪音抑制(NS)", RECT{labelX + 160, y, labelX + 310, y + h});
    t.Control(IDC_AUDIO_AGC, CONTROL_CHECK, "自动增益(AGC)", RECT{labelX + 320, y, labelX + 470, y + h});
    y += step;
    t.Control(kLabelIds[5], CONTROL_STATIC, "声音输出:", RECT{labelX, y + 3, x, y + h});
    t.Combo(IDC_AUDIO_OUTPUT, RECT{x, y, x + w, y + h}, 0, {});
    y += step;
    t.Control(kLabelIds[6], CONTROL_STATIC, "音量:", RECT{labelX, y + 3, x, y + h});
    t.Control(IDC_AUDIO_OUTPUT_VOLUME, CONTROL_SLIDER, "", RECT{x, y, x + w, y + h});
    y += step + 10;
    t.Control(IDC_AUDIO_TEST, CONTROL_BUTTON, "开始测试", RECT{x, y, x + 96, y + 30});
    t.Control(IDC_AUDIO_SAVE, CONTROL_BUTTON, "保存参数", RECT{x + 106, y, x + 202, y + 30});
    t.Control(IDC_AUDIO_DEFAULTS, CONTROL_BUTTON, "缺省参数", RECT{x + 212, y, x + 308, y + 30});
}
// Being a namespace-scope object, it ties the id to the builder during static initialization, so
// the template is known before a page with this id is constructed.
const DialogTemplateRegistrar kSettingAudioTemplate(IDD_SETTING_AUDIO, AudioTemplate);

// The keyboard items, in walk order.
constexpr UINT kItems[] = {IDC_AUDIO_CHANNEL, IDC_AUDIO_INPUT, IDC_AUDIO_INPUT_VOLUME, IDC_AUDIO_CODEC,
                           IDC_AUDIO_AEC,     IDC_AUDIO_AEC_DELAY, IDC_AUDIO_VAD,      IDC_AUDIO_NS,
                           IDC_AUDIO_AGC,     IDC_AUDIO_OUTPUT,    IDC_AUDIO_OUTPUT_VOLUME, IDC_AUDIO_TEST,
                           IDC_AUDIO_SAVE};
// Positions in kItems are the indexes used by m_pControls, PressControl and WantUpDownKeys. Adding
// or moving an item shifts what those indexes mean, and the assertion makes a change of the count
// a deliberate one.
constexpr int kItemCount = static_cast<int>(std::size(kItems));
static_assert(kItemCount == 13);

// Every child of the template, for enabling and disabling them all.
constexpr UINT kAllControls[] = {IDC_AUDIO_CHANNEL, IDC_AUDIO_INPUT, IDC_AUDIO_INPUT_VOLUME, IDC_AUDIO_CODEC,
                                 IDC_AUDIO_AEC,     IDC_AUDIO_AEC_DELAY, IDC_AUDIO_VAD,      IDC_AUDIO_NS,
                                 IDC_AUDIO_AGC,     IDC_AUDIO_OUTPUT,    IDC_AUDIO_OUTPUT_VOLUME, IDC_AUDIO_TEST,
                                 IDC_AUDIO_SAVE,    IDC_AUDIO_DEFAULTS};

// This terminal's device names through the media library.
std::vector<std::string> LocalDevices(int (*list)(char (*)[kAudioDeviceNameSize], int)) {
    // The library fills at most this many fixed-size slots. Its result is clamped as well, so a
    // negative count gives an empty list and a count above 16 cannot lead the loop past the
    // buffer.
    constexpr int kSlots = 16;
    auto names = std::make_unique<char[][kAudioDeviceNameSize]>(kSlots);
    const int n = std::clamp(list(names.get(), kSlots), 0, kSlots);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        // A name that fills its slot completely would have no terminator, and the string
        // construction below would read on into the next slot.
        names[i][kAudioDeviceNameSize - 1] = '\0';
        out.emplace_back(names[i]);
    }
    return out;
}

// The program's main window as the page's host.
class CMainWindowAudioHost final : public IAudioPageHost {
public:
    int GetVideoChannelNumber() override {
        return g_pMainDlg != nullptr ? static_cast<int>(g_pMainDlg->GetVideoChannelNumber()) : 1;
    }
    void RestartAudioCapture() override {
        if (g_pMainDlg != nullptr) {
            g_pMainDlg->RestartAudioCapture();
        }
    }
    void SetRemoteSettings(DWORD userId, const void* data, int32_t len) override {
        if (g_pMainDlg != nullptr) {
            g_pMainDlg->SetRemoteSettings(userId, data, len);
        }
    }
};

}  // namespace

CDialogSettingAudio::CDialogSettingAudio(CWnd* parent) : CDialogSettingPage(IDD_SETTING_AUDIO, parent) {}

CDialogSettingAudio::~CDialogSettingAudio() = default;

IAudioPageHost* CDialogSettingAudio::Host() {
    // The default host has no state of its own and looks up g_pMainDlg on each call, so one shared
    // instance serves every page without a host, even when the main window comes or goes later.
    static CMainWindowAudioHost mainWindow;
    return m_pHost != nullptr ? m_pHost : &mainWindow;
}

// The order matters here: the sliders are attached before they are configured, the combos are
// filled before DeviceChoices counts their rows, and the output device and volume are set directly
// because LoadChannel leaves both alone. The member's values arrive later through
// SetRemoteSettings, so a remote page starts out disabled.
BOOL CDialogSettingAudio::OnInitDialog() {
    CDialogSettingPage::OnInitDialog();
    SubclassDlgItem(IDC_AUDIO_INPUT_VOLUME, &m_sliderInput);
    SubclassDlgItem(IDC_AUDIO_OUTPUT_VOLUME, &m_sliderOutput);
    // The creator's channel stays listed (the remote-settings host may open this terminal's
    // page on any channel); the settings window's ShowPage clamps it to the granted count.
    m_nChannelIndex = std::max(m_nChannelIndex, 0);
    // With 4 channels granted and index 0 the list has 4 rows; with index 5 it grows to 6 so that
    // the creator's channel has a row. Remote mode ignores this terminal's grant and lists index +
    // 1 rows.
    const int channels = std::max(IsRemote() ? 0 : Host()->GetVideoChannelNumber(), m_nChannelIndex + 1);
    tag_AUDIO_PLAY_SETTING play;
    if (IsRemote()) {
        play.nDevice = m_RemoteAudio.WaveOutIndex;
        play.nVolume = m_RemoteAudio.WaveOutVolumn;
    } else {
        play = ReadAudioPlaySetting();
    }

    // Both sliders get their range before any position is set, so that later positions are
    // measured against the volume limits.
    for (auto [slider, id] : {std::pair{&m_sliderOutput, IDC_AUDIO_OUTPUT_VOLUME},
                              std::pair{&m_sliderInput, IDC_AUDIO_INPUT_VOLUME}}) {
        slider->SetSliderID(id);
        slider->SetRange(AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX);
        slider->SetColor(kSliderBackground);
    }
    FillChannels(channels);

    if (IsRemote()) {
        FillDevices(IDC_AUDIO_INPUT, AudioRemoteDeviceNames(m_RemoteCaptureDevices), true);
        FillDevices(IDC_AUDIO_OUTPUT, AudioRemoteDeviceNames(m_RemoteOutputDevices), false);
    } else {
        FillDevices(IDC_AUDIO_INPUT, LocalDevices(GetSoundCaptureDeviceName), true);
        FillDevices(IDC_AUDIO_OUTPUT, LocalDevices(GetWaveOutDeviceName), false);
    }
    FillChoices(IDC_AUDIO_CODEC, kAudioCodecChoices, std::size(kAudioCodecChoices));
    FillChoices(IDC_AUDIO_AEC_DELAY, kAudioDelayChoices, std::size(kAudioDelayChoices));
    // The device counts are read back from the combos, so this must follow the two FillDevices
    // calls.
    const tag_AUDIO_DEVICE_CHOICES devices = DeviceChoices();
    SelectByData(IDC_AUDIO_OUTPUT, AudioSelectDevice(play.nDevice, devices.outputCount, devices.outputHasDisable));
    m_sliderOutput.SetPos(std::clamp(play.nVolume, AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX));

    // The same index then names an item in kItems and its window in m_pControls. A control that
    // was not found is stored as null.
    for (int i = 0; i < kItemCount; ++i) {
        m_pControls[i] = GetDlgItem(kItems[i]);
    }
    SetItemCount(kItemCount);
    if (IsRemote()) {
        // Nothing to edit until the member answers.
        EnableChildren(false);
    } else {
        // The creator's channel: 0 in the settings window.
        LoadChannel(m_nChannelIndex);
    }
    return TRUE;
}

// Each row carries its 1-based number as item data, and OnCommand subtracts 1 to get the channel
// index: the row "3" loads channel 2. Resetting the combo also drops its selection, so a caller
// has to select a row afterwards.
void CDialogSettingAudio::FillChannels(int count) {
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_CHANNEL));
    if (combo == nullptr) {
        return;
    }
    combo->ResetContent();
    for (int i = 1; i <= count; ++i) {
        char text[16];
        snprintf(text, sizeof(text), "%d", i);
        const int item = combo->AddString(text);
        combo->SetItemData(item, static_cast<DWORD_PTR>(i));
    }
}

// Item data is the device's index in `names`, or -1 for the "disable" row. With that row present,
// device 0 sits in row 1, which is why the rest of the page goes by item data and not by row
// number.
void CDialogSettingAudio::FillDevices(UINT comboId, const std::vector<std::string>& names, bool withDisable) {
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(comboId));
    if (combo == nullptr) {
        return;
    }
    combo->ResetContent();
    if (withDisable) {
        const int item = combo->AddString(GetLanguageString("NUVRO", "setting_audio_disable"));
        combo->SetItemData(item, static_cast<DWORD_PTR>(-1));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const int item = combo->AddString(names[i].c_str());
        combo->SetItemData(item, static_cast<DWORD_PTR>(i));
    }
}

// The choice's data value, not its row, is what ReadControls returns, so rows can be reordered in
// the table without changing what is saved.
void CDialogSettingAudio::FillChoices(UINT comboId, const tag_AUDIO_CHOICE* choices, size_t count) {
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(comboId));
    if (combo == nullptr) {
        return;
    }
    combo->ResetContent();
    for (size_t i = 0; i < count; ++i) {
        const int item = combo->AddString(choices[i].label);
        combo->SetItemData(item, static_cast<DWORD_PTR>(choices[i].data));
    }
}

// A value that no row holds falls back to row 0, which in the input device combo is "disable". An
// empty combo gets -1, no selection.
void CDialogSettingAudio::SelectByData(UINT comboId, int data) {
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(comboId));
    if (combo == nullptr) {
        return;
    }
    const int item = combo->FindItemData(static_cast<DWORD_PTR>(data));
    combo->SetCurSel(item != CB_ERR ? item : (combo->GetCount() > 0 ? 0 : -1));
}

// Reports how many real devices the combos offer: an input combo with 4 rows holds 3 devices and
// the "disable" row. A missing or empty combo would give -1 after the subtraction, so the counts
// stop at 0.
tag_AUDIO_DEVICE_CHOICES CDialogSettingAudio::DeviceChoices() const {
    tag_AUDIO_DEVICE_CHOICES d;
    auto count = [this](UINT id) {
        auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
        return combo != nullptr ? combo->GetCount() : 0;
    };
    // The input combo always starts with "disable"; the output combo only in remote mode.
    d.inputCount = std::max(count(IDC_AUDIO_INPUT) - 1, 0);
    d.outputHasDisable = IsRemote();
    d.outputCount = std::max(count(IDC_AUDIO_OUTPUT) - (d.outputHasDisable ? 1 : 0), 0);
    return d;
}

// The granted channel count can differ from the one seen when the page was created, so the list is
// rebuilt on each showing. Rebuilding clears the selection, which LoadChannel restores in local
// mode and SetCurSel in remote mode. The base class shows the page last, once its values are in
// place.
void CDialogSettingAudio::ShowPage() {
    ZR_ASSERT_UI_THREAD();
    const int channels = std::max(IsRemote() ? m_nChannelIndex + 1 : Host()->GetVideoChannelNumber(), 1);
    FillChannels(channels);
    // An index beyond the grant moves to the last channel: index 5 with 4 channels becomes 3. The
    // lower bound of 1 on the count keeps this range valid when nothing is granted.
    m_nChannelIndex = std::clamp(m_nChannelIndex, 0, channels - 1);
    if (!IsRemote()) {
        LoadChannel(m_nChannelIndex);
    } else if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_CHANNEL))) {
        combo->SetCurSel(m_nChannelIndex);
    }
    CDialogSettingPage::ShowPage();
}

// In local mode the controls are overwritten from the file, so edits not yet saved for the
// previous channel are lost. The index is not checked here; callers pass one taken from the
// channel list or already clamped. In remote mode the index stays as it is and the combo is set
// back to it, which undoes a pick of another row.
void CDialogSettingAudio::LoadChannel(int channel) {
    ZR_ASSERT_UI_THREAD();
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_CHANNEL));
    tag_AUDIO_PAGE_VALUES v;
    if (IsRemote()) {
        v = AudioPageFromBlock(m_RemoteAudio, DeviceChoices());
    } else {
        m_nChannelIndex = channel;
        v = AudioPageFromStored(ReadAudioCaptureSetting(channel), ReadAudioPlaySetting(), DeviceChoices());
    }
    if (combo != nullptr) {
        combo->SetCurSel(m_nChannelIndex);
    }
    // The playback setting is read without a channel and belongs to the whole terminal, so
    // switching channels leaves the output device and volume on the controls untouched, including
    // an unsaved change.
    ShowValues(v, false);
}

// Touches the controls only and stores nothing. The combos must already be filled, since a value
// is shown by finding the row that carries it.
void CDialogSettingAudio::ShowValues(const tag_AUDIO_PAGE_VALUES& v, bool withOutput) {
    SelectByData(IDC_AUDIO_INPUT, v.inputDevice);
    SelectByData(IDC_AUDIO_CODEC, v.codec);
    SelectByData(IDC_AUDIO_AEC_DELAY, v.aecDelay);
    m_sliderInput.SetPos(v.inputVolume);
    if (withOutput) {
        SelectByData(IDC_AUDIO_OUTPUT, v.outputDevice);
        m_sliderOutput.SetPos(v.outputVolume);
    }
    CheckDlgButton(IDC_AUDIO_AEC, v.aec ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AUDIO_VAD, v.vad ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AUDIO_NS, v.ns ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AUDIO_AGC, v.agc ? BST_CHECKED : BST_UNCHECKED);
}

// Copies the three records first, so the caller's memory is not needed after the return. The
// device lists are then refilled before the block is converted, because the conversion depends on
// the row counts that DeviceChoices takes from the combos. Calls before the window exists are
// ignored, and a repeated call replaces the previous answer.
void CDialogSettingAudio::SetRemoteSettings(const tag_REMOTE_AUDIO_SETTING* block,
                                            const tag_REMOTE_DEVICE_LIST* captureDevices,
                                            const tag_REMOTE_DEVICE_LIST* outputDevices) {
    ZR_ASSERT_UI_THREAD();
    if (block == nullptr || captureDevices == nullptr || outputDevices == nullptr || GetSafeHwnd() == 0) {
        return;
    }
    m_RemoteAudio = *block;
    m_RemoteCaptureDevices = *captureDevices;
    m_RemoteOutputDevices = *outputDevices;
    FillDevices(IDC_AUDIO_INPUT, AudioRemoteDeviceNames(m_RemoteCaptureDevices), true);
    FillDevices(IDC_AUDIO_OUTPUT, AudioRemoteDeviceNames(m_RemoteOutputDevices), true);
    const tag_AUDIO_PAGE_VALUES v = AudioPageFromBlock(m_RemoteAudio, DeviceChoices());
    // The output side is set here because the LoadChannel call below shows the values without it.
    SelectByData(IDC_AUDIO_OUTPUT, v.outputDevice);
    m_sliderOutput.SetPos(v.outputVolume);
    // Enabling everything also enables the test button, so this has to come before the button is
    // disabled again at the end.
    EnableChildren(true);
    LoadChannel(m_nChannelIndex);
    // The microphone test runs on this terminal only.
    if (CWnd* test = GetDlgItem(IDC_AUDIO_TEST)) {
        test->EnableWindow(FALSE);
    }
}

// A combo that is missing or has no selection reads as -1. For the device combos that is also the
// data of the "disable" row, so both cases look the same to a save. The casts bring the -1 stored
// as DWORD_PTR back to an int of -1.
tag_AUDIO_PAGE_VALUES CDialogSettingAudio::ReadControls() const {
    auto data = [this](UINT id) {
        auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
        const int sel = combo != nullptr ? combo->GetCurSel() : CB_ERR;
        return sel == CB_ERR ? -1 : static_cast<int>(combo->GetItemData(sel));
    };
    tag_AUDIO_PAGE_VALUES v;
    v.inputDevice = data(IDC_AUDIO_INPUT);
    v.outputDevice = data(IDC_AUDIO_OUTPUT);
    v.codec = data(IDC_AUDIO_CODEC);
    v.aecDelay = data(IDC_AUDIO_AEC_DELAY);
    v.inputVolume = m_sliderInput.GetPos();
    v.outputVolume = m_sliderOutput.GetPos();
    v.aec = IsDlgButtonChecked(IDC_AUDIO_AEC) == BST_CHECKED;
    v.vad = IsDlgButtonChecked(IDC_AUDIO_VAD) == BST_CHECKED;
    v.ns = IsDlgButtonChecked(IDC_AUDIO_NS) == BST_CHECKED;
    v.agc = IsDlgButtonChecked(IDC_AUDIO_AGC) == BST_CHECKED;
    return v;
}

// Saves to the channel in m_nChannelIndex and not to the combo's current row; the two agree
// because LoadChannel sets both. Nothing happens before the window exists or after it is
// destroyed, since there are no controls to read then.
void CDialogSettingAudio::SaveSettings() {
    ZR_ASSERT_UI_THREAD();
    if (GetSafeHwnd() == 0) {
        return;
    }
    const tag_AUDIO_PAGE_VALUES v = ReadControls();
    if (IsRemote()) {
        // Only the member's settings change; this terminal's audio processing stays.
        const auto bytes = AudioRemoteSetBytes(m_nChannelIndex, AudioPageToBlock(v, DeviceChoices()));
        // The byte array is a local that lives until the call returns, and the return that follows
        // keeps remote mode away from the file and from this terminal's captures.
        Host()->SetRemoteSettings(m_dwRemoteUserId, bytes.data(), static_cast<int32_t>(bytes.size()));
        return;
    }
    tag_AUDIO_CAPTURE_SETTING capture;
    tag_AUDIO_PLAY_SETTING play;
    AudioPageToStored(v, &capture, &play);
    // The playback setting is written only when the capture setting was. A failure is reported on
    // stderr, and the captures are restarted in either case.
    const bool written =
        WriteAudioCaptureSetting(m_nChannelIndex, capture.nDevice, capture.nVolume, capture.nCodec, capture.nAEC,
                                 capture.nAECDelay, capture.nVAD, capture.nNS, capture.nAGC) &&
        WriteAudioPlaySetting(play.nDevice, play.nVolume);
    if (!written) {
        fprintf(stderr, "settings: the audio settings of channel %d could not all be saved\n", m_nChannelIndex);
    }
    Host()->RestartAudioCapture();
}

// The output device and volume are included, unlike on a channel change. Nothing reaches the file
// or the member until SaveSettings runs, either from its button or from ToggleTest, which saves
// first.
void CDialogSettingAudio::SetDefaults() {
    ShowValues(AudioPageDefaults(ReadControls()), true);
}

// The key is looked up in the current language at the moment of the change, and the button is
// invalidated so the new caption is painted.
void CDialogSettingAudio::SetTestButtonText(const char* key) {
    if (CWnd* button = GetDlgItem(IDC_AUDIO_TEST)) {
        button->SetWindowText(GetLanguageString("NUVRO", key));
        button->Invalidate();
    }
}

// The save comes first in both directions: before a start, the settings on the page are already on
// file, and at a stop, a volume adjusted during the test is kept. Whether to start or stop is
// decided by the tool channel's own state and not by the button's caption.
void CDialogSettingAudio::ToggleTest() {
    ZR_ASSERT_UI_THREAD();
    if (IsRemote() || GetSafeHwnd() == 0) {
        return;
    }
    SaveSettings();
    if (m_ToolChannel.IsRunning()) {
        m_ToolChannel.Stop();
        m_hToolWnd = 0;
        SetTestButtonText("setting_audio_start");
        // The template has no control 1025 for the input title.
        KillProcessesByName("tunora.exe");
        return;
    }
    // The page's window id goes to the tool twice, followed by the 0-based channel: window 42 on
    // channel 1 gives "1;42;42;1;". The longest possible text is 36 characters, so the buffer
    // holds it.
    const uint32_t self = CSettingToolChannel::NativeWindowId(this);
    char argument[64];
    snprintf(argument, sizeof(argument), "1;%u;%u;%d;", self, self, m_nChannelIndex);
    // Start ends a same-user copy of the tool first.
    if (m_ToolChannel.Start(this, argument)) {
        // The caption changes only after a successful start, so after a failure the button still
        // offers to start.
        SetTestButtonText("setting_audio_stop");
    } else {
        fprintf(stderr, "settings: the microphone test tool could not be started\n");
    }
}

// wParam selects the meaning of lParam: a window id for 0, a level for 3. The id is cleared again
// when the test is stopped or the page is destroyed.
void CDialogSettingAudio::OnToolNotify(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case 0:
        m_hToolWnd = static_cast<DWORD>(lParam);
        break;
    case 3:
        // The level is the meter, never the position: the position stays the volume that
        // the save at the test's stop writes. The meter scales 0..32768 itself.
        m_sliderInput.SetVolumn(static_cast<int>(lParam));
        break;
    default:
        // 1 names control 1025, which this template lacks.
        break;
    }
}

// Covers the labels as well as the controls, and skips ids that have no window. It sets every
// control to the same state, so exceptions such as the test button in remote mode must be applied
// afterwards.
void CDialogSettingAudio::EnableChildren(bool enable) {
    for (UINT id : kAllControls) {
        if (CWnd* c = GetDlgItem(id)) {
            c->EnableWindow(enable ? TRUE : FALSE);
        }
    }
    for (UINT id : kLabelIds) {
        if (CWnd* c = GetDlgItem(id)) {
            c->EnableWindow(enable ? TRUE : FALSE);
        }
    }
}

// The low word of wParam is the control id and the high word the notification code. A new
// selection in the channel combo arrives as 0x00010476: code 1, CBN_SELCHANGE, from id 0x476 =
// 1142. Commands not handled here go on to the base class.
BOOL CDialogSettingAudio::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_AUDIO_TEST:
            ToggleTest();
            return TRUE;
        case IDC_AUDIO_SAVE:
            SaveSettings();
            return TRUE;
        case IDC_AUDIO_DEFAULTS:
            SetDefaults();
            return TRUE;
        default:
            break;
        }
    }
    if (code == CBN_SELCHANGE && id == IDC_AUDIO_CHANNEL) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_AUDIO_CHANNEL))) {
            const int sel = combo->GetCurSel();
            if (sel != CB_ERR) {
                // Item data is 1-based and LoadChannel takes a 0-based index, so the row "1" loads
                // channel 0.
                LoadChannel(static_cast<int>(combo->GetItemData(sel)) - 1);
            }
        }
        return TRUE;
    }
    return CDialogSettingPage::OnCommand(wParam, lParam);
}

// Messages from the test tool end here and are not passed to the base class.
LRESULT CDialogSettingAudio::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTING_TOOL_NOTIFY) {
        OnToolNotify(wParam, lParam);
        return 0;
    }
    return CDialogSettingPage::WindowProc(msg, wParam, lParam);
}

// Acts on the items that have a press action: a check box flips, the test and save buttons run the
// same methods as a mouse click. A flipped box only changes the control until the next save. The
// combos and sliders have no action here.
void CDialogSettingAudio::PressControl(int index) {
    if (index < 0 || index >= kItemCount) {
        return;
    }
    const UINT id = kItems[index];
    switch (id) {
    case IDC_AUDIO_AEC:
    case IDC_AUDIO_VAD:
    case IDC_AUDIO_NS:
    case IDC_AUDIO_AGC:
        CheckDlgButton(id, IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case IDC_AUDIO_TEST:
        ToggleTest();
        break;
    case IDC_AUDIO_SAVE:
        SaveSettings();
        break;
    default:
        break;
    }
}

// The counterpart of PressControl: the 7 combos and sliders answer true, and the 6 check boxes and
// buttons, which do have a press action, answer false. A new entry in kItems should be placed in
// one of the two.
bool CDialogSettingAudio::WantUpDownKeys(int index) {
    if (index < 0 || index >= kItemCount) {
        return false;
    }
    switch (kItems[index]) {
    case IDC_AUDIO_CHANNEL:
    case IDC_AUDIO_INPUT:
    case IDC_AUDIO_INPUT_VOLUME:
    case IDC_AUDIO_CODEC:
    case IDC_AUDIO_AEC_DELAY:
    case IDC_AUDIO_OUTPUT:
    case IDC_AUDIO_OUTPUT_VOLUME:
        return true;
    default:
        return false;
    }
}

// Closing the page does not save, so edits made since the last save are dropped. The hotkey
// manager must forget this window, and the test tool must be stopped, while the window still
// exists; the base class destroys it last.
BOOL CDialogSettingAudio::DestroyWindow() {
    if (CHotkeyManager* manager = m_pManager != nullptr ? m_pManager : Manager()) {
        manager->UnregisterWindow(this);
        manager->SetTextInput(false);
    }
    // WM_QUIT to the test tool, only to the child this page started.
    m_ToolChannel.Stop();
    m_hToolWnd = 0;
    return CDialogSettingPage::DestroyWindow();
}
