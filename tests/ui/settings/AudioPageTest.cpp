// The audio page on a data folder of its own: each key's default and a changed value reach
// its control and come back from a save, the defaults button touches the controls only, a
// level from the test tool moves the meter and never the volume, the channel combo reloads,
// and a member's answer fills the page whose save sends 14 bytes and writes nothing here.
#include <QComboBox>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/IniFile.h"
#include "platform/window/Controls.h"
#include "platform/window/ListControls.h"
#include "ui/settings/CDialogSettingAudio.h"
#include "ui/settings/SettingFixture.h"

namespace {

using settingtest::DataFolderTest;
using settingtest::RecordingOwner;

// The page's host as a recorder.
class RecordingAudioHost : public IAudioPageHost {
public:
    int GetVideoChannelNumber() override { return channels; }
    void RestartAudioCapture() override { ++restarts; }
    void SetRemoteSettings(DWORD userId, const void* data, int32_t len) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // The bytes are copied because the pointer is the caller's and need not outlive the call;
        // tests look at them after the click has returned.
        sent.push_back({userId, std::vector<uint8_t>(p, p + len)});
    }
    struct Sent {
        DWORD user;
        std::vector<uint8_t> bytes;
    };
    // Stands for the granted channel count. A test that needs more than one sets it before Open,
    // which fills the channel combo.
    int channels = 1;
    int restarts = 0;
    std::vector<Sent> sent;
};

// Tells Shown and Set how to reach a control's value: item data for a combo, position for a
// slider, 0 or 1 for a check box.
enum ControlKind { COMBO, SLIDER, CHECK };

// Owns one page at a time together with the owner window and host it points to. m_page is declared
// last and so is destroyed first, before the two objects it uses.
class AudioPage : public DataFolderTest {
protected:
    void SetUp() override {
        // The base class comes first because the file names below are built from m_root.
        DataFolderTest::SetUp();
        // One input and one output device (the WAV-file back end), whatever the machine has.
        setenv("NUVRO_AUDIO_BACKEND", "file", 1);
        setenv("NUVRO_AUDIO_MIC_FILE", (m_root + "/mic.wav").c_str(), 1);
        setenv("NUVRO_AUDIO_OUT_FILE", (m_root + "/out.wav").c_str(), 1);
    }
    void TearDown() override {
        // The page goes while its data folder and its audio settings are still in place; the base
        // class is torn down last.
        Close();
        // The environment belongs to the whole process, so without this later tests would inherit
        // file names from this test's folder.
        for (const char* v : {"NUVRO_AUDIO_BACKEND", "NUVRO_AUDIO_MIC_FILE", "NUVRO_AUDIO_OUT_FILE"}) unsetenv(v);
        DataFolderTest::TearDown();
    }
    // User 0 opens the page in local mode, any other id opens it for that member. The host, the
    // user and the channel are set before CreatePage and ShowPage because those calls fill the
    // controls from them. A failed assertion leaves this helper but not the test that called it.
    void Open(DWORD remoteUser = 0, int channel = 0) {
        m_owner.ShowWindow(SW_SHOW);
        m_page = std::make_unique<CDialogSettingAudio>(&m_owner);
        m_page->SetHost(&m_host);
        m_page->m_dwRemoteUserId = remoteUser;
        m_page->m_nChannelIndex = channel;
        ASSERT_TRUE(m_page->CreatePage());
        m_page->ShowPage();
    }
    // Can be called repeatedly: once the page is gone, m_page is null and nothing happens. Tests
    // use it between two openings, and TearDown calls it again.
    void Close() {
        if (m_page) {
            m_page->DestroyWindow();
            m_page.reset();
        }
    }
    CComboBox* Combo(UINT id) { return dynamic_cast<CComboBox*>(m_page->GetDlgItem(id)); }
    // A combo is read by its item's data and not by its position, so the result is the device
    // index, codec or delay itself. -100 means that nothing is selected; -1 could not serve for
    // that, since it is the data of the "disable" item.
    int Shown(UINT id, ControlKind kind) {
        switch (kind) {
        case COMBO: {
            const int sel = Combo(id)->GetCurSel();
            return sel < 0 ? -100 : static_cast<int>(Combo(id)->GetItemData(sel));
        }
        case SLIDER:
            return dynamic_cast<CSliderCtrl*>(m_page->GetDlgItem(id))->GetPos();
        case CHECK:
            return m_page->IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
        }
        return -100;
    }
    // Changes a control the way code does, without the notification a user's choice would send.
    // Combos are searched by item data, so value is the setting itself, for example 200 for a
    // delay.
    void Set(UINT id, ControlKind kind, int value) {
        switch (kind) {
        case COMBO:
            // A value that is not offered must fail here; otherwise CB_ERR would be passed on as a
            // selection and clear the combo.
            ASSERT_NE(Combo(id)->FindItemData(static_cast<DWORD_PTR>(value)), CB_ERR) << id << " has no " << value;
            Combo(id)->SetCurSel(Combo(id)->FindItemData(static_cast<DWORD_PTR>(value)));
            break;
        case SLIDER:
            dynamic_cast<CSliderCtrl*>(m_page->GetDlgItem(id))->SetPos(value);
            break;
        case CHECK:
            m_page->CheckDlgButton(id, value != 0 ? BST_CHECKED : BST_UNCHECKED);
            break;
        }
    }
    // Through the button itself, as a user presses it.
    void Click(UINT id) {
        QWidget* w = m_page->GetDlgItem(id)->GetWidget();
        // A disabled widget ignores the mouse, so without this check the click would be lost and
        // the test would fail later, or pass, for the wrong reason.
        ASSERT_TRUE(w->isEnabled()) << id;
        QTest::mouseClick(w, Qt::LeftButton);
        PumpFor(10);
    }
    // A user's choice in a combo box (which notifies, unlike SetCurSel).
    void Choose(UINT id, int index) {
        auto* cb = qobject_cast<QComboBox*>(m_page->GetDlgItem(id)->GetWidget());
        ASSERT_NE(cb, nullptr);
        // In Qt a change of index from code does not emit activated, the signal sent for a user's
        // choice, so it is emitted by hand on the next line.
        cb->setCurrentIndex(index);
        emit cb->activated(index);
        PumpFor(10);
    }
    std::string Stored(const char* section, const char* key) {
        // The fallback text tells a key that was never written from one that is there with an
        // empty value.
        return IniReadString(DataFile("nuvro.ini"), section, key, "<absent>");
    }
    bool Enabled(UINT id) { return m_page->GetDlgItem(id)->IsWindowEnabled() != 0; }

    RecordingOwner m_owner;
    RecordingAudioHost m_host;
    std::unique_ptr<CDialogSettingAudio> m_page;
};

struct AudioKeyCase {
    const char* what;
    const char* section;
    const char* key;
    UINT control;
    ControlKind kind;
    int shownByDefault;
    const char* stored;  // written before opening
    int shownForStored;
    int changeTo;        // set on the control, then saved
    const char* saved;
};
// GoogleTest finds this overload by the argument's type and prints the case's label in its
// messages in place of the raw bytes of the struct.
void PrintTo(const AudioKeyCase& c, std::ostream* os) { *os << c.what; }

class AudioPageKeys : public AudioPage, public ::testing::WithParamInterface<AudioKeyCase> {};

TEST_P(AudioPageKeys, ShowsDefaultAndStoredValueAndSavesTheShownOne) {
    // The page is opened three times: on an empty folder for the default, on the stored value, and
    // after the save. A control that was set but not written, or written but not read, fails at
    // the last step.
    const AudioKeyCase& c = GetParam();
    Open();
    EXPECT_EQ(Shown(c.control, c.kind), c.shownByDefault) << "default";
    Close();

    ASSERT_TRUE(IniWriteString(DataFile("nuvro.ini"), c.section, c.key, c.stored));
    Open();
    EXPECT_EQ(Shown(c.control, c.kind), c.shownForStored) << "stored " << c.stored;
    Set(c.control, c.kind, c.changeTo);
    Click(IDC_AUDIO_SAVE);
    EXPECT_EQ(Stored(c.section, c.key), c.saved);
    // The counter lives in the host and spans both openings so far, so this also shows that
    // opening and closing restart nothing.
    EXPECT_EQ(m_host.restarts, 1) << "a local save restarts the captures once";
    // Read back: a page opened afresh shows what was saved.
    Close();
    Open();
    EXPECT_EQ(Shown(c.control, c.kind), c.changeTo);
}

// Unlisted values fall to the first item, which differs by combo: input 6 shows -1 ("disable"),
// output 5 shows device 0 and codec 7 shows 2. In the output row the shown and the changed value
// are both 0, yet the save is still visible because the file held 5. The labels become test names,
// so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioPageKeys,
    ::testing::Values(
        AudioKeyCase{"input_device", "audio_0", "WaveInIndex", IDC_AUDIO_INPUT, COMBO, 0, "-1", -1, 0, "0"},
        AudioKeyCase{"input_device_disabled", "audio_0", "WaveInIndex", IDC_AUDIO_INPUT, COMBO, 0, "0", 0, -1, "-1"},
        AudioKeyCase{"input_device_unlisted", "audio_0", "WaveInIndex", IDC_AUDIO_INPUT, COMBO, 0, "6", -1, 0, "0"},
        AudioKeyCase{"input_volume", "audio_0", "WaveInVolumn", IDC_AUDIO_INPUT_VOLUME, SLIDER, 50, "80", 80, 73, "73"},
        AudioKeyCase{"codec", "audio_0", "AudioCodec", IDC_AUDIO_CODEC, COMBO, 21, "19", 19, 2, "2"},
        AudioKeyCase{"codec_unlisted", "audio_0", "AudioCodec", IDC_AUDIO_CODEC, COMBO, 21, "7", 2, 22, "22"},
        AudioKeyCase{"aec", "audio_0", "AEC", IDC_AUDIO_AEC, CHECK, 1, "0", 0, 1, "1"},
        AudioKeyCase{"aec_delay_50", "audio_0", "AEC_Delay_MS", IDC_AUDIO_AEC_DELAY, COMBO, 150, "200", 200, 50, "50"},
        AudioKeyCase{"aec_delay_200", "audio_0", "AEC_Delay_MS", IDC_AUDIO_AEC_DELAY, COMBO, 150, "50", 50, 200, "200"},
        AudioKeyCase{"vad", "audio_0", "VAD", IDC_AUDIO_VAD, CHECK, 1, "0", 0, 1, "1"},
        AudioKeyCase{"ns", "audio_0", "NS", IDC_AUDIO_NS, CHECK, 1, "1", 1, 0, "0"},
        AudioKeyCase{"agc", "audio_0", "AGC", IDC_AUDIO_AGC, CHECK, 1, "1", 1, 0, "0"},
        AudioKeyCase{"output_device_unlisted", "WaveOut", "WaveOutIndex", IDC_AUDIO_OUTPUT, COMBO, 0, "5", 0, 0, "0"},
        AudioKeyCase{"output_volume", "WaveOut", "WaveOutVolumn", IDC_AUDIO_OUTPUT_VOLUME, SLIDER, 50, "20", 20, 90, "90"}),
    [](const ::testing::TestParamInfo<AudioKeyCase>& info) { return std::string(info.param.what); });

TEST_F(AudioPage, SavesEachOfTheSixCodecs) {
    Open();
    // 0 is a codec like the others and must not be taken for "not set". The count of 6 below shows
    // that the combo offers nothing besides these.
    for (int codec : {2, 20, 21, 22, 0, 19}) {
        Set(IDC_AUDIO_CODEC, COMBO, codec);
        Click(IDC_AUDIO_SAVE);
        EXPECT_EQ(Stored("audio_0", "AudioCodec"), std::to_string(codec));
    }
    EXPECT_EQ(Combo(IDC_AUDIO_CODEC)->GetCount(), 6);
    EXPECT_EQ(Combo(IDC_AUDIO_AEC_DELAY)->GetCount(), 4);
}

TEST_F(AudioPage, DefaultsButtonChangesTheControlsOnly) {
    // The volumes, codec, delay and switches all differ from the defaults, so each has to move
    // when the button is pressed. The input device is -1 and has to stay, since the defaults leave
    // devices alone.
    const std::string text =
        "[audio_0]\r\nWaveInIndex=-1\r\nWaveInVolumn=9\r\nAudioCodec=0\r\nAEC=0\r\nAEC_Delay_MS=50\r\n"
        "VAD=0\r\nNS=0\r\nAGC=0\r\n[WaveOut]\r\nWaveOutIndex=0\r\nWaveOutVolumn=7\r\n";
    WriteFile("nuvro.ini", text);
    Open();
    Click(IDC_AUDIO_DEFAULTS);
    const struct {
        UINT id;
        ControlKind kind;
        int value;
    } defaults[] = {{IDC_AUDIO_INPUT_VOLUME, SLIDER, 50}, {IDC_AUDIO_OUTPUT_VOLUME, SLIDER, 100},
                    {IDC_AUDIO_CODEC, COMBO, 21},         {IDC_AUDIO_AEC_DELAY, COMBO, 150},
                    {IDC_AUDIO_AEC, CHECK, 1},            {IDC_AUDIO_VAD, CHECK, 1},
                    {IDC_AUDIO_NS, CHECK, 1},             {IDC_AUDIO_AGC, CHECK, 1},
                    {IDC_AUDIO_INPUT, COMBO, -1}};
    for (const auto& d : defaults) EXPECT_EQ(Shown(d.id, d.kind), d.value) << d.id;
    std::string none;
    // Reads the text of the item whose data is -1, to show that it is the translated "disable"
    // entry and not a device name.
    Combo(IDC_AUDIO_INPUT)->GetLBText(Combo(IDC_AUDIO_INPUT)->GetCurSel(), none);
    EXPECT_EQ(none, GetLanguageString("NUVRO", "setting_audio_disable"));
    Close();
    EXPECT_EQ(ReadFile("nuvro.ini"), text) << "leaving without a save keeps the file byte for byte";
    EXPECT_EQ(m_host.restarts, 0);

    // The file still holds the old values, so this second opening starts from them again; now the
    // same defaults are saved and must all reach the file.
    Open();
    Click(IDC_AUDIO_DEFAULTS);
    Click(IDC_AUDIO_SAVE);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } saved[] = {{"audio_0", "WaveInVolumn", "50"}, {"WaveOut", "WaveOutVolumn", "100"},
                 {"audio_0", "AudioCodec", "21"},   {"audio_0", "AEC_Delay_MS", "150"},
                 {"audio_0", "AEC", "1"},           {"audio_0", "VAD", "1"},
                 {"audio_0", "NS", "1"},            {"audio_0", "AGC", "1"},
                 {"audio_0", "WaveInIndex", "-1"}};
    for (const auto& s : saved) EXPECT_EQ(Stored(s.section, s.key), s.value) << s.key;
}

// The tool's level goes to the meter: 16384 shows 50 while the position stays the volume,
// and the save at the test's stop stores the volume, not the last level.
TEST_F(AudioPage, LevelFromTheToolMovesTheMeterNotTheVolume) {
    ASSERT_TRUE(IniWriteInt(DataFile("nuvro.ini"), "audio_0", "WaveInVolumn", 73));
    Open();
    CMacSliderCtrl& slider = m_page->InputSlider();
    ASSERT_EQ(slider.GetPos(), 73);
    struct Case {
        LPARAM level;
        int meter;
    };
    // The meter shows level * 100 / 32768, so 8192 gives 25. The 0 after the full level shows that
    // the meter also falls back.
    for (Case c : {Case{16384, 50}, Case{32768, 100}, Case{0, 0}, Case{8192, 25}}) {
        // The message is only queued here; the page handles it while PumpFor runs, so the values
        // may be checked only after that.
        ASSERT_TRUE(m_page->PostMessage(WM_SETTING_TOOL_NOTIFY, 3, c.level));
        PumpFor(10);
        EXPECT_EQ(slider.GetVolumn(), c.meter) << c.level;
        EXPECT_EQ(slider.GetPos(), 73) << c.level;
    }
    // Its window (0) is kept; a title (1) and unknown kinds change nothing.
    ASSERT_TRUE(m_page->PostMessage(WM_SETTING_TOOL_NOTIFY, 0, 4242));
    ASSERT_TRUE(m_page->PostMessage(WM_SETTING_TOOL_NOTIFY, 1, 64));
    ASSERT_TRUE(m_page->PostMessage(WM_SETTING_TOOL_NOTIFY, 2, 30000));
    ASSERT_TRUE(m_page->PostMessage(WM_SETTING_TOOL_NOTIFY, 3, 16384));
    PumpFor(10);
    // The kind 0 message carried this number as the tool's window, and the three messages after it
    // left it in place.
    EXPECT_EQ(m_page->m_hToolWnd, 4242u);
    EXPECT_EQ(slider.GetVolumn(), 50);
    EXPECT_EQ(slider.GetPos(), 73);
    Click(IDC_AUDIO_SAVE);
    EXPECT_EQ(Stored("audio_0", "WaveInVolumn"), "73");
}

TEST_F(AudioPage, ChannelComboReloadsAndSavesTheChosenChannel) {
    m_host.channels = 3;
    // Channel index 1 has its own section, audio_1. Its other keys are absent and show their
    // defaults, as does the whole of channel 0.
    ASSERT_TRUE(IniWriteInt(DataFile("nuvro.ini"), "audio_1", "WaveInVolumn", 31));
    ASSERT_TRUE(IniWriteInt(DataFile("nuvro.ini"), "audio_1", "AEC_Delay_MS", 100));
    Open();
    ASSERT_EQ(Combo(IDC_AUDIO_CHANNEL)->GetCount(), 3);
    EXPECT_EQ(Shown(IDC_AUDIO_INPUT_VOLUME, SLIDER), 50);
    // Choose is needed here and not Set: the reload hangs on the combo's notification, which a
    // selection made from code does not send.
    Choose(IDC_AUDIO_CHANNEL, 1);
    EXPECT_EQ(m_page->m_nChannelIndex, 1);
    EXPECT_EQ(Shown(IDC_AUDIO_INPUT_VOLUME, SLIDER), 31);
    EXPECT_EQ(Shown(IDC_AUDIO_AEC_DELAY, COMBO), 100);
    Set(IDC_AUDIO_INPUT_VOLUME, SLIDER, 44);
    Click(IDC_AUDIO_SAVE);
    EXPECT_EQ(Stored("audio_1", "WaveInVolumn"), "44");
    EXPECT_EQ(Stored("audio_0", "WaveInVolumn"), "<absent>") << "channel 1 untouched";
    Choose(IDC_AUDIO_CHANNEL, 0);
    // Nothing is stored for channel 0, so the default has to come back; 44 left over from the
    // other channel would mean that the reload skipped the slider.
    EXPECT_EQ(Shown(IDC_AUDIO_INPUT_VOLUME, SLIDER), 50);
    // A channel past the granted count is clamped when the page is shown again.
    m_page->m_nChannelIndex = 7;
    // Setting the member alone clamps nothing; ShowPage does it, against the host's three
    // channels, so 7 becomes 2, the last valid index.
    m_page->ShowPage();
    EXPECT_EQ(m_page->m_nChannelIndex, 2);
    EXPECT_EQ(Combo(IDC_AUDIO_CHANNEL)->GetCurSel(), 2);
}

// The microphone test saves first, so that the tool runs on what the page shows.
TEST_F(AudioPage, TestButtonSavesBeforeTheToolStarts) {
    Open();
    // Both values differ from the defaults of 50 and checked and are not saved by the test, so
    // finding them in the file proves that the test button wrote them.
    Set(IDC_AUDIO_INPUT_VOLUME, SLIDER, 61);
    Set(IDC_AUDIO_VAD, CHECK, 0);
    Click(IDC_AUDIO_TEST);
    EXPECT_EQ(Stored("audio_0", "WaveInVolumn"), "61");
    EXPECT_EQ(Stored("audio_0", "VAD"), "0");
    EXPECT_EQ(m_host.restarts, 1);
}

TEST_F(AudioPage, KeyboardWalksThirteenItemsAndEnterTogglesTheBoxes) {
    Open();
    EXPECT_EQ(m_page->GetItemCount(), 13);
    EXPECT_EQ(m_page->m_pControls[0], m_page->GetDlgItem(IDC_AUDIO_CHANNEL));
    EXPECT_EQ(m_page->m_pControls[12], m_page->GetDlgItem(IDC_AUDIO_SAVE));
    // These items keep Up and Down for themselves to change their value. At the others, among them
    // the four check boxes and the save button, the keys are left for moving between items.
    for (int i : {0, 1, 2, 3, 5, 9, 10}) EXPECT_TRUE(m_page->WantUpDownKeys(i)) << i;
    for (int i : {4, 6, 7, 8, 11, 12}) EXPECT_FALSE(m_page->WantUpDownKeys(i)) << i;
    // With no settings file all four boxes start checked, so one press has to clear each of them.
    for (auto [index, id] : {std::pair{4, IDC_AUDIO_AEC}, {6, IDC_AUDIO_VAD}, {7, IDC_AUDIO_NS}, {8, IDC_AUDIO_AGC}}) {
        EXPECT_EQ(Shown(id, CHECK), 1);
        m_page->PressControl(index);
        EXPECT_EQ(Shown(id, CHECK), 0) << id;
    }
    // Pressing the last item works like a click on the save button; the 0 comes from the box
    // cleared in the loop above.
    m_page->PressControl(12);
    EXPECT_EQ(Stored("audio_0", "AGC"), "0");
}

// A member's answer: both lists clamped and led by "disable", values no control offers show
// the first item, the test stays local only, and a save sends 14 bytes and writes nothing here.
TEST_F(AudioPage, RemoteAnswerFillsThePageAndItsSaveSendsFourteenBytes) {
    // Member 9, channel index 1. The host still grants one channel, so the two entries checked
    // below come from the index and not from the host's count.
    Open(9, 1);
    for (UINT id : {IDC_AUDIO_CHANNEL, IDC_AUDIO_INPUT, IDC_AUDIO_SAVE, IDC_AUDIO_DEFAULTS, IDC_AUDIO_AEC}) {
        EXPECT_FALSE(Enabled(id)) << id << " before the answer";
    }
    EXPECT_EQ(Combo(IDC_AUDIO_CHANNEL)->GetCount(), 2) << "channels 1..index + 1";

    tag_REMOTE_DEVICE_LIST capture{};
    capture.Count = 7;
    for (int i = 0; i < 4; ++i) std::snprintf(capture.Name[i], sizeof(capture.Name[i]), "Mic %d", i);
    tag_REMOTE_DEVICE_LIST output{};
    output.Count = 2;
    std::snprintf(output.Name[0], sizeof(output.Name[0]), "Speaker");
    // Fills the whole slot and leaves no room for a terminator, so the name must be cut at 59
    // characters.
    std::memset(output.Name[1], 'y', sizeof(output.Name[1]));
    tag_REMOTE_AUDIO_SETTING block{};
    block.WaveInIndex = 6;  // past the list
    block.WaveInVolumn = 70;
    block.AudioCodec = 99;  // no such codec
    block.AEC = 1;
    block.AEC_Delay_MS = 150;
    block.VAD = 1;
    block.NS = 0;
    block.AGC = 1;
    block.WaveOutIndex = 1;
    block.WaveOutVolumn = 40;
    m_page->SetRemoteSettings(&block, &capture, &output);

    EXPECT_EQ(Combo(IDC_AUDIO_INPUT)->GetCount(), 5) << "disable and four of seven";
    EXPECT_EQ(Combo(IDC_AUDIO_OUTPUT)->GetCount(), 3) << "disable and two";
    std::string name;
    // Item 0 is "disable", so the second device's name stands at position 2 while its data is 1.
    Combo(IDC_AUDIO_OUTPUT)->GetLBText(2, name);
    EXPECT_EQ(name, std::string(59, 'y'));
    EXPECT_EQ(Shown(IDC_AUDIO_INPUT, COMBO), -1);
    EXPECT_EQ(Combo(IDC_AUDIO_CODEC)->GetCurSel(), 0);
    EXPECT_EQ(Shown(IDC_AUDIO_OUTPUT, COMBO), 1);
    EXPECT_EQ(Shown(IDC_AUDIO_OUTPUT_VOLUME, SLIDER), 40);
    EXPECT_EQ(Shown(IDC_AUDIO_INPUT_VOLUME, SLIDER), 70);
    EXPECT_EQ(Combo(IDC_AUDIO_CHANNEL)->GetCurSel(), 1);
    for (UINT id : {IDC_AUDIO_CHANNEL, IDC_AUDIO_INPUT, IDC_AUDIO_SAVE, IDC_AUDIO_DEFAULTS, IDC_AUDIO_AEC}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    EXPECT_FALSE(Enabled(IDC_AUDIO_TEST)) << "the microphone test is local only";

    // Just one control is changed, so the remaining bytes show what the page made of the answer.
    Set(IDC_AUDIO_AEC_DELAY, COMBO, 200);
    Click(IDC_AUDIO_SAVE);
    ASSERT_EQ(m_host.sent.size(), 1u);
    EXPECT_EQ(m_host.sent[0].user, 9u);
    // Channel index 1 and a zero come first. The input goes out as 0xFF and the codec as 2, what
    // the page shows, and not the 6 and 99 that came in. The delay is the 200 chosen above; output
    // 1 at volume 40 and two zero bytes end the message.
    const std::vector<uint8_t> want = {1, 0, 0xFF, 70, 2, 1, 200, 1, 0, 1, 1, 40, 0, 0};
    EXPECT_EQ(m_host.sent[0].bytes, want);
    // The captures on this machine do not depend on a member's settings, so a remote save must not
    // restart them.
    EXPECT_EQ(m_host.restarts, 0);
    EXPECT_EQ(ReadFile("nuvro.ini"), "") << "a remote save writes nothing here";
}

TEST_F(AudioPage, RemotePageIgnoresAMissingPartOfTheAnswer) {
    Open(9, 0);
    tag_REMOTE_AUDIO_SETTING block{};
    tag_REMOTE_DEVICE_LIST list{};
    // One call lacks the capture list, the next the block. Either must leave the page waiting as
    // it was before an answer, with the save button disabled, so that empty values cannot be sent
    // back to the member.
    m_page->SetRemoteSettings(&block, nullptr, &list);
    m_page->SetRemoteSettings(nullptr, &list, &list);
    EXPECT_FALSE(Enabled(IDC_AUDIO_SAVE));
}

}  // namespace
