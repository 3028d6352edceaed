#pragma once
// The audio page: the audio capture and playback settings of one channel. Local mode (remote
// user id 0) edits "data\nuvro.ini" inside the settings window; remote mode shows a meeting
// member's answer inside the remote-settings host and sends a change back as 14 bytes. In
// local mode button 10003 runs the settings tool as a microphone test; its level shows as
// the input slider's meter, never as its position, so the position stays the volume.
//
// UI thread only.

#include <string>
#include <vector>

#include "libs/uxora/UxoraControls.h"
#include "media/settings/RemoteSettingRecords.h"
#include "ui/settings/AudioPageLogic.h"
#include "ui/settings/CDialogSettingPage.h"
#include "ui/settings/SettingToolChannel.h"

constexpr UINT IDD_SETTING_AUDIO = 17092;
constexpr UINT IDC_AUDIO_CHANNEL = 1142;
constexpr UINT IDC_AUDIO_INPUT = 1140;
constexpr UINT IDC_AUDIO_INPUT_VOLUME = 477;
constexpr UINT IDC_AUDIO_CODEC = 1144;
constexpr UINT IDC_AUDIO_AEC = 1018;
constexpr UINT IDC_AUDIO_AEC_DELAY = 3074;
constexpr UINT IDC_AUDIO_VAD = 1020;
constexpr UINT IDC_AUDIO_NS = 1021;
constexpr UINT IDC_AUDIO_AGC = 1022;
constexpr UINT IDC_AUDIO_OUTPUT = 1141;
constexpr UINT IDC_AUDIO_OUTPUT_VOLUME = 478;
constexpr UINT IDC_AUDIO_TEST = 10003;
constexpr UINT IDC_AUDIO_SAVE = 10005;
constexpr UINT IDC_AUDIO_DEFAULTS = 10006;

// What the page reaches beyond itself. By default the program's main window (a channel
// count of 1 without one); tests give a recorder.
class IAudioPageHost {
public:
    virtual ~IAudioPageHost() = default;
    // The video channel count granted at login.
    virtual int GetVideoChannelNumber() = 0;
    // After a local save: this terminal's captures take the new settings.
    virtual void RestartAudioCapture() = 0;
    // The set message to a member (CCMSMeetingMgr::SetRemoteSettings).
    virtual void SetRemoteSettings(DWORD userId, const void* data, int32_t len) = 0;
};

class CDialogSettingAudio : public CDialogSettingPage {
public:
    explicit CDialogSettingAudio(CWnd* parent);
    ~CDialogSettingAudio() override;

    // Before the page is created (borrowed, outlives the page); null for the main window.
    void SetHost(IAudioPageHost* host) { m_pHost = host; }

    // Refills the channel combo, clamps the channel, reloads it in local mode, shows.
    void ShowPage() override;
    // Shows `channel` (0-based): local mode reads it from the file, remote mode shows the
    // member's block whatever the argument.
    void LoadChannel(int channel);
    // A member's answer, after the meeting layer checked member and channel against the host
    // window: the page shows and edits these values. Nulls are ignored.
    void SetRemoteSettings(const tag_REMOTE_AUDIO_SETTING* block, const tag_REMOTE_DEVICE_LIST* captureDevices,
                           const tag_REMOTE_DEVICE_LIST* outputDevices);
    // Button 10005: local mode writes the file and restarts the captures; remote mode sends
    // the 14 bytes and changes nothing here.
    void SaveSettings();
    // Button 10006: the default values, on the controls only.
    void SetDefaults();
    // Button 10003 (local mode): saves, then starts or stops the microphone test.
    void ToggleTest();
    bool IsTestRunning() const { return m_ToolChannel.IsRunning(); }

    // The controls' values as a save reads them.
    tag_AUDIO_PAGE_VALUES ReadControls() const;
    CMacSliderCtrl& InputSlider() { return m_sliderInput; }
    CMacSliderCtrl& OutputSlider() { return m_sliderOutput; }

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PressControl(int index) override;
    bool WantUpDownKeys(int index) override;

    // Set before the page is created. The terminal whose settings the page shows, 0 for this
    // one (local mode), and that terminal's channel index (0-based).
    DWORD m_dwRemoteUserId = 0;
    int m_nChannelIndex = 0;
    // The running test tool's window as it reported it (wParam 0), 0 when none.
    DWORD m_hToolWnd = 0;
    tag_REMOTE_AUDIO_SETTING m_RemoteAudio{};
    tag_REMOTE_DEVICE_LIST m_RemoteCaptureDevices{};
    tag_REMOTE_DEVICE_LIST m_RemoteOutputDevices{};

private:
    // WM_SETTING_TOOL_NOTIFY: 0 the tool's window, 1 a title for a control this template
    // lacks, 3 the input level 0..32768 (the meter).
    void OnToolNotify(WPARAM wParam, LPARAM lParam);
    // The channel's values on the controls; the output device and volume too when asked.
    void ShowValues(const tag_AUDIO_PAGE_VALUES& v, bool withOutput);
    void FillChannels(int count);
    void FillDevices(UINT comboId, const std::vector<std::string>& names, bool withDisable);
    void FillChoices(UINT comboId, const tag_AUDIO_CHOICE* choices, size_t count);
    void SelectByData(UINT comboId, int data);
    void EnableChildren(bool enable);
    void SetTestButtonText(const char* key);
    tag_AUDIO_DEVICE_CHOICES DeviceChoices() const;
    IAudioPageHost* Host();
    bool IsRemote() const { return m_dwRemoteUserId != 0; }

    CMacSliderCtrl m_sliderInput;
    CMacSliderCtrl m_sliderOutput;
    CSettingToolChannel m_ToolChannel;
    IAudioPageHost* m_pHost = nullptr;
};
