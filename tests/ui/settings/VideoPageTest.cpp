// The video page against a data folder of its own: each [video_N] key's default and stored
// value reach its control and a changed value comes back from a save (one table); combos the
// user leaves alone keep values no item lists; the enable table per capture type; the
// network-camera dialog's values and protected password; the on-screen-text font through an
// injected chooser, byte for byte; and remote mode, where a member's block is shown and the
// 218-byte set goes back.
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QTimer>

#include <cstring>
#include <vector>

#include "libs/mevik/video/VideoDevices.h"
#include "media/settings/CaptureSettings.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/window/FontColorDialog.h"
#include "platform/window/ListControls.h"
#include "ui/settings/CDialogSettingVideo.h"
#include "ui/settings/CDialogSettingVideoIPC.h"
#include "ui/settings/SettingFixture.h"

namespace {

using settingtest::DataFolderTest;
using settingtest::RecordingOwner;

// Answers the font dialog at once with a fixed font and colour.
class FixedFontChooser : public IFontColorChooser {
public:
    // Stands in for a user who confirms the dialog: true means the page should take over the font
    // and colour written through the pointers.
    bool Choose(CWnd*, QFont* font, COLORREF* color) override {
        ++calls;
        // Has to come before the assignment below, which overwrites the font the page passed in.
        shownFamily = font->family();
        *font = answer;
        *color = colorAnswer;
        return true;
    }
    QFont answer;
    COLORREF colorAnswer = 0;
    QString shownFamily;
    // Lets a test tell that the button really opened the dialog, and how often.
    int calls = 0;
};

class VideoPage : public DataFolderTest {
protected:
    // The base class goes first because the page and its settings live in the data folder it
    // provides. The test source gives the device combo a known content on any machine.
    void SetUp() override {
        DataFolderTest::SetUp();
        SetVideoTestSourceEnabled(true);  // one capture device: the test source
    }
    // Undone in reverse: the page is closed while its owner, the test source and the data folder
    // still exist, and the base class comes last.
    void TearDown() override {
        Close();
        SetFontColorChooser(nullptr);
        ClearVideoTestSourceOverride();
        DataFolderTest::TearDown();
    }
    // With a non-zero user id the page works on that member's settings; with 0 it uses the local
    // ini file. A failed ASSERT here leaves Open but not the calling test.
    void Open(DWORD remoteUser = 0, int channel = 0) {
        m_owner.ShowWindow(SW_SHOW);
        m_page = std::make_unique<CDialogSettingVideo>(&m_owner);
        // Mode and channel are set before CreatePage, since the page already depends on them when
        // it comes up: a remote page starts with its controls disabled.
        m_page->m_dwRemoteUserId = remoteUser;
        m_page->m_nChannelIndex = channel;
        ASSERT_TRUE(m_page->CreatePage());
        m_page->ShowPage();
    }
    // May be called twice. Tests close the page to reopen it, and TearDown closes whatever is
    // left. The window is destroyed before the object that handles it.
    void Close() {
        if (m_page) {
            m_page->DestroyWindow();
            m_page.reset();
        }
    }
    std::string Ini() const { return DataFile("nuvro.ini"); }
    // Reads channel 0's section. The marker text keeps a key that was never written apart from one
    // stored empty.
    std::string Stored(const char* key) { return IniReadString(Ini(), "video_0", key, "<absent>"); }
    // Gives null when the control is missing or is no combo, which Choose checks before using it.
    CComboBox* Combo(UINT id) { return dynamic_cast<CComboBox*>(m_page->GetDlgItem(id)); }
    std::string Text(UINT id) { return m_page->GetDlgItemText(id); }
    bool Enabled(UINT id) { return m_page->GetDlgItem(id)->IsWindowEnabled() != 0; }
    // The user's choice of an item by its label, with the notice a click sends.
    void Choose(UINT id, const char* label) {
        CComboBox* c = Combo(id);
        ASSERT_NE(c, nullptr);
        // An exact search, so the label must match in full, trailing space included. A missing
        // label fails the test here and does not select -1.
        const int at = c->FindStringExact(-1, label);
        ASSERT_GE(at, 0) << label;
        c->SetCurSel(at);
        // Selecting an item from code does not tell the page about it. The notice is passed on by
        // hand, with the control id in the low word and the notice code in the high word; it is
        // what makes the page count the combo as changed.
        m_page->OnCommand(MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }

    // Declared before the page, so it is destroyed after it; the page is constructed with a
    // pointer to this owner.
    RecordingOwner m_owner;
    std::unique_ptr<CDialogSettingVideo> m_page;
};

// Decides how a row reads and changes its control: by label, by text or by check state.
enum ControlKind { kCombo, kEdit, kCheck };

// One row follows one key through showing, changing, saving and reopening. The changed value is
// also what the reopened page must show, so it has to be written exactly as the control displays
// it.
struct VideoKeyCase {
    const char* what;
    const char* key;
    const char* stored;  // null: absent, the default shows
    UINT control;
    ControlKind kind;
    const char* shown;     // combo or edit text, "0"/"1" for a box
    const char* changeTo;  // a label, a text, "0"/"1"
    const char* saved;
    // Used by the size rows, where one combo writes two keys. Left null, nothing further is set or
    // checked.
    const char* otherKey = nullptr;  // a second key the row sets and checks (the height)
    const char* otherStored = nullptr;
    const char* otherSaved = nullptr;
};
// Makes a failing row print its description. The test library finds this function by the
// argument's type, so it must stay in the same namespace as the struct.
void PrintTo(const VideoKeyCase& c, std::ostream* os) {
    *os << c.what;
}

// The fixture is already a test class, so the parameter comes in through the interface alone.
class VideoPageKeys : public VideoPage, public ::testing::WithParamInterface<VideoKeyCase> {};

TEST_P(VideoPageKeys, ShowsTheStoredValueAndSavesTheChangedOne) {
    const VideoKeyCase& c = GetParam();
    // Written before Open, because the type combo is filled from this file when the page comes up.
    // Rows for other keys need it too, to have a listed type.
    WriteFile("videocap.conf", "USB IPC\n");
    // A null leaves the key out of the file, so the page has to show its built-in default.
    if (c.stored != nullptr) {
        ASSERT_TRUE(IniWriteString(Ini(), "video_0", c.key, c.stored));
    }
    if (c.otherStored != nullptr) {
        ASSERT_TRUE(IniWriteString(Ini(), "video_0", c.otherKey, c.otherStored));
    }
    Open();
    if (c.kind == kCheck) {
        // The right side is a std::string so that the texts are compared and not the addresses of
        // two literals.
        EXPECT_EQ(m_page->IsDlgButtonChecked(c.control) == BST_CHECKED ? "1" : "0",
                  std::string(c.shown));
        m_page->CheckDlgButton(c.control, atoi(c.changeTo) != 0 ? BST_CHECKED : BST_UNCHECKED);
    } else {
        EXPECT_EQ(Text(c.control), c.shown);
        if (c.kind == kCombo) {
            Choose(c.control, c.changeTo);
        } else {
            m_page->SetDlgItemText(c.control, c.changeTo);
        }
    }
    // For the "size default" row: no keys are stored, 352X288 shows, 1280X720 is chosen, and this
    // call writes 1280 to the width and 720 to the height.
    m_page->SaveSettings();
    EXPECT_EQ(Stored(c.key), c.saved);
    if (c.otherKey != nullptr) {
        EXPECT_EQ(Stored(c.otherKey), c.otherSaved);
    }
    // Read back: a page opened afresh shows what was saved.
    Close();
    // A new page object has nothing but the file to go by, so a value that had merely stayed in
    // the controls would be noticed here.
    Open();
    if (c.kind == kCheck) {
        EXPECT_EQ(m_page->IsDlgButtonChecked(c.control) == BST_CHECKED ? "1" : "0",
                  std::string(c.changeTo));
    } else {
        EXPECT_EQ(Text(c.control), c.changeTo);
    }
}

// Stored values and positions differ in several combos. "No Video" is the first device item and
// stands for -1, so the single test source is stored as 0, and an index of 3 is past the end. IPC
// is stored as capture type 1. The default colour space 4 has no item, so the first one, RGB24,
// shows instead.
INSTANTIATE_TEST_SUITE_P(
    Keys, VideoPageKeys,
    ::testing::Values(
        VideoKeyCase{"CaptureType default", "CaptureType", nullptr, IDC_VIDEO_TYPE, kCombo, "USB",
                     "IPC", "1"},
        VideoKeyCase{"CaptureType 1 shows IPC", "CaptureType", "1", IDC_VIDEO_TYPE, kCombo, "IPC",
                     "USB", "0"},
        VideoKeyCase{"device default", "VideoCaptureDeviceIndex", nullptr, IDC_VIDEO_DEVICE, kCombo,
                     kVideoTestSourceName, "No Video", "-1"},
        VideoKeyCase{"device -1", "VideoCaptureDeviceIndex", "-1", IDC_VIDEO_DEVICE, kCombo,
                     "No Video", kVideoTestSourceName, "0"},
        VideoKeyCase{"device past the count", "VideoCaptureDeviceIndex", "3", IDC_VIDEO_DEVICE,
                     kCombo, "No Video", kVideoTestSourceName, "0"},
        VideoKeyCase{"colour space default 4", "VideoCaptureColorSpace", nullptr,
                     IDC_VIDEO_COLORSPACE, kCombo, "RGB24", "MJPG", "10"},
        VideoKeyCase{"colour space 14", "VideoCaptureColorSpace", "14", IDC_VIDEO_COLORSPACE,
                     kCombo, "H264", "I420", "1"},
        VideoKeyCase{"deinterlace", "VideoCaptureDeinterlace", nullptr, IDC_VIDEO_DEINTERLACE,
                     kCheck, "0", "1", "1"},
        VideoKeyCase{"codec default", "VideoCaptureCodec", nullptr, IDC_VIDEO_CODEC, kCombo, "H264",
                     "MPEG4", "0"},
        VideoKeyCase{"codec 0 is MPEG4", "VideoCaptureCodec", "0", IDC_VIDEO_CODEC, kCombo, "MPEG4",
                     "H264", "6"},
        VideoKeyCase{"codec 1 is MPEG4", "VideoCaptureCodec", "1", IDC_VIDEO_CODEC, kCombo, "MPEG4",
                     "H264", "6"},
        VideoKeyCase{"size default", "VideoCaptureWidth", nullptr, IDC_VIDEO_SIZE, kCombo,
                     "352X288", "1280X720", "1280", "VideoCaptureHeight", nullptr, "720"},
        VideoKeyCase{"size 1280x720", "VideoCaptureWidth", "1280", IDC_VIDEO_SIZE, kCombo,
                     "1280X720", "160X120", "160", "VideoCaptureHeight", "720", "120"},
        VideoKeyCase{"size 1000x1000", "VideoCaptureWidth", "1000", IDC_VIDEO_SIZE, kCombo,
                     "320X240", "1920X1080", "1920", "VideoCaptureHeight", "1000", "1080"},
        VideoKeyCase{"frame rate", "VideoCaptureFPS", nullptr, IDC_VIDEO_FPS, kCombo, "25(fps)",
                     "30(fps)", "30"},
        VideoKeyCase{"bit rate default", "VideoCaptureKBPS", nullptr, IDC_VIDEO_KBPS, kCombo,
                     "384(kbps)", "1(mbps)", "1024"},
        VideoKeyCase{"bit rate 300", "VideoCaptureKBPS", "300", IDC_VIDEO_KBPS, kCombo, "384(kbps)",
                     "16(kbps)", "16"},
        VideoKeyCase{"bit rate 5000", "VideoCaptureKBPS", "5000", IDC_VIDEO_KBPS, kCombo, "2(mbps)",
                     "768(kbps)", "768"},
        VideoKeyCase{"OSD on", "OSD_Enable", nullptr, IDC_VIDEO_OSD, kCheck, "0", "1", "1"},
        VideoKeyCase{"OSD text", "OSD_Text", nullptr, IDC_VIDEO_OSD_TEXT, kEdit, "", "gate 3",
                     "gate 3"},
        VideoKeyCase{"OSD x", "OSD_X", nullptr, IDC_VIDEO_OSD_X, kEdit, "5", "40", "40"},
        VideoKeyCase{"OSD y", "OSD_Y", "17", IDC_VIDEO_OSD_Y, kEdit, "17", "60", "60"},
        VideoKeyCase{"PTZ protocol", "ptz_type", nullptr, IDC_VIDEO_PTZ_PROTOCOL, kCombo,
                     "PELCO_DSD", "B01SD ", "28"},
        VideoKeyCase{"PTZ port", "ptz_com", nullptr, IDC_VIDEO_PTZ_COM, kCombo, "COM1", "COM10",
                     "9"},
        VideoKeyCase{"PTZ address", "ptz_address", nullptr, IDC_VIDEO_PTZ_ADDRESS, kEdit, "1", "7",
                     "7"},
        VideoKeyCase{"PTZ baud", "ptz_bspeed", nullptr, IDC_VIDEO_PTZ_BAUD, kEdit, "9600", "2400",
                     "2400"}));

// An unlisted value still has to show as something, and merely opening and saving the page must
// not replace it: 300 shows as 384 and 1000x1000 as 320X240, yet the file keeps 300 and 1000. The
// same goes for device 4, with one device present, and for protocol 3.
TEST_F(VideoPage, SaveKeepsStoredValuesOfCombosTheUserLeftAlone) {
    WriteFile("videocap.conf", "USB IPC");
    const struct {
        const char* key;
        const char* value;
    } stored[] = {{"CaptureType", "0"},
                  {"VideoCaptureDeviceIndex", "4"},
                  {"VideoCaptureColorSpace", "4"},
                  {"VideoCaptureCodec", "4"},
                  {"VideoCaptureWidth", "1000"},
                  {"VideoCaptureHeight", "1000"},
                  {"VideoCaptureKBPS", "300"},
                  {"VideoCaptureFPS", "12"},
                  {"ptz_type", "3"}};
    for (const auto& s : stored) {
        ASSERT_TRUE(IniWriteString(Ini(), "video_0", s.key, s.value));
    }
    Open();
    EXPECT_EQ(Text(IDC_VIDEO_COLORSPACE), "RGB24");
    EXPECT_EQ(Text(IDC_VIDEO_CODEC), "H263");
    m_page->SaveSettings();
    for (const auto& s : stored) {
        EXPECT_EQ(Stored(s.key), s.value) << s.key;
    }
    // A combo the user changes saves what it shows.
    Choose(IDC_VIDEO_COLORSPACE, "YUY2");
    m_page->SaveSettings();
    // The choice is tracked for each combo by itself: the colour space takes its new value while
    // the untouched codec keeps the stored one.
    EXPECT_EQ(Stored("VideoCaptureColorSpace"), "2");
    EXPECT_EQ(Stored("VideoCaptureCodec"), "4");
}

TEST_F(VideoPage, CaptureTypesComeFromTheConfFile) {
    WriteFile("videocap.conf", "USB USB IPC");
    Open();
    CComboBox* types = Combo(IDC_VIDEO_TYPE);
    // Three words in the file, but the repeated USB is listed once, which puts IPC at position 1.
    ASSERT_EQ(types->GetCount(), 2);
    std::string label;
    types->GetLBText(1, label);
    EXPECT_EQ(label, "IPC");
    Close();
    std::remove(DataFile("videocap.conf").c_str());
    // The file is read when a page opens, so removing it shows on the new page. Without it the
    // type combo stays empty.
    Open();
    EXPECT_EQ(Combo(IDC_VIDEO_TYPE)->GetCount(), 0);
    Choose(IDC_VIDEO_FPS, "10(fps)");
    m_page->SaveSettings();
    // An empty combo has no selection, and that is written as -1; it does not stop the save.
    EXPECT_EQ(Stored("CaptureType"), "-1") << "no listed type saves none";
    EXPECT_EQ(Stored("VideoCaptureFPS"), "10") << "the other values still save";
}

// All types are chosen in turn on one page, so every row also starts from what the row before left
// behind. After IPC has disabled the on-screen-text box, XELT has to enable it again.
TEST_F(VideoPage, EnablesControlsByCaptureType) {
    WriteFile("videocap.conf", "USB VGA IPC ipVGA XELT");
    // Stored before the page opens, so that the IPC row has a camera to describe. Type 44 gives
    // the summary its XELT prefix.
    ASSERT_TRUE(WriteIPCSetting(0, 44, "127.0.0.1", 37777, "admin", "secret", 2, 1));
    Open();
    // The device counts include "No Video": USB has it and the test source, VGA and XELT have it
    // and four numbered entries. The ipVGA row checks no controls, because that type leaves them
    // as they were.
    const struct {
        const char* type;
        int devices;
        const char* secondDevice;
        std::vector<std::pair<UINT, bool>> enabled;
    } cases[] = {
        {"USB",
         2,
         kVideoTestSourceName,
         {{IDC_VIDEO_IPC, false},
          {IDC_VIDEO_COLORSPACE, true},
          {IDC_VIDEO_DEINTERLACE, true},
          {IDC_VIDEO_OSD, true},
          {IDC_VIDEO_CODEC, true}}},
        {"VGA",
         5,
         "VGA Video 1",
         {{IDC_VIDEO_IPC, false},
          {IDC_VIDEO_COLORSPACE, false},
          {IDC_VIDEO_DEINTERLACE, false},
          {IDC_VIDEO_SIZE, true},
          {IDC_VIDEO_FONT, true}}},
        {"IPC",
         2,
         "XELT127.0.0.1:37777:2:1",
         {{IDC_VIDEO_IPC, true},
          {IDC_VIDEO_COLORSPACE, false},
          {IDC_VIDEO_FPS, false},
          {IDC_VIDEO_KBPS, false},
          {IDC_VIDEO_OSD, false},
          {IDC_VIDEO_OSD_TEXT, false},
          {IDC_VIDEO_FONT, false}}},
        {"ipVGA", 1, nullptr, {}},
        {"XELT",
         5,
         "VUD Video 1",
         {{IDC_VIDEO_IPC, false}, {IDC_VIDEO_SIZE, true}, {IDC_VIDEO_OSD, true}}},
    };
    for (const auto& c : cases) {
        Choose(IDC_VIDEO_TYPE, c.type);
        CComboBox* devices = Combo(IDC_VIDEO_DEVICE);
        EXPECT_EQ(devices->GetCount(), c.devices) << c.type;
        std::string label;
        devices->GetLBText(0, label);
        EXPECT_EQ(label, "No Video") << c.type;
        // A null means the list ends after "No Video", so there is no second entry to read.
        if (c.secondDevice != nullptr) {
            devices->GetLBText(1, label);
            EXPECT_EQ(label, c.secondDevice) << c.type;
        }
        for (const auto& [id, on] : c.enabled) {
            EXPECT_EQ(Enabled(id), on) << c.type << " control " << id;
        }
    }
    // The network camera shows its summary selected, and saving it stores type 1.
    Choose(IDC_VIDEO_TYPE, "IPC");
    EXPECT_EQ(Text(IDC_VIDEO_DEVICE), "XELT127.0.0.1:37777:2:1");
    m_page->SaveSettings();
    // The type list carries 3 for IPC, but 1 is what reaches the file. The stored value and the
    // type in the combo are two different numberings.
    EXPECT_EQ(Stored("CaptureType"), "1");
}

TEST_F(VideoPage, RemoteHkTypeShowsHk264Disabled) {
    WriteFile("videocap.conf", "USB HK IPC");
    // Any non-zero user id makes this a remote page. That matters here: remotely, capture type 1
    // means HK, while locally it shows as IPC.
    Open(77);
    tag_REMOTE_VIDEO_SETTING block{};
    block.CaptureType = 1;
    tag_REMOTE_DEVICE_LIST list{};
    m_page->SetRemoteSettings(&block, &list);
    EXPECT_EQ(Text(IDC_VIDEO_TYPE), "HK");
    // Goes down to the Qt widget, since the placeholder cannot be read through the combo wrapper's
    // text.
    auto* codec = qobject_cast<QComboBox*>(m_page->GetDlgItem(IDC_VIDEO_CODEC)->GetWidget());
    // HK264 is no item of the combo. The page clears the selection and shows the name as a
    // placeholder, so no real codec appears to be chosen.
    EXPECT_EQ(codec->currentIndex(), -1);
    EXPECT_EQ(codec->placeholderText(), QStringLiteral("HK264"));
    EXPECT_FALSE(Enabled(IDC_VIDEO_CODEC));
    // "No Video" plus the eight numbered HK devices.
    EXPECT_EQ(Combo(IDC_VIDEO_DEVICE)->GetCount(), 9);
    // Leaving HK has to bring a real selection back. It comes from the block, whose zeroed codec
    // field shows as MPEG4.
    Choose(IDC_VIDEO_TYPE, "USB");
    EXPECT_TRUE(Enabled(IDC_VIDEO_CODEC));
    EXPECT_EQ(Text(IDC_VIDEO_CODEC), "MPEG4") << "the block's codec 0";
}

// Runs the modal network-camera dialog and lets `act` work on it while it is up.
template <typename Act>
INT_PTR RunIpcDialog(CWnd* parent, tag_REMOTE_VIDEO_SETTING* block, Act act) {
    CDialogSettingVideoIPC dialog(parent);
    dialog.m_nChannelIndex = 0;
    // Null makes the dialog load and store the ini section of its channel; otherwise it works on
    // the block passed in.
    dialog.m_pRemoteVideo = block;
    // Queued before DoModal, which blocks: the timer fires once the dialog runs its own event
    // loop. `act` must end the dialog with OnOK or OnCancel, or DoModal does not return. Capturing
    // the dialog by reference works because it outlives that call.
    QTimer::singleShot(0, [&dialog, act] { act(dialog); });
    return dialog.DoModal();
}

TEST_F(VideoPage, NetworkCameraValuesAndProtectedPassword) {
    Open();
    // The combo position is not the stored type: positions 0, 1 and 2 stand for 44, 2 and 18.
    const struct {
        int position;
        int type;
        const char* port;
    } cases[] = {{0, 44, "37777"}, {1, 2, "50000"}, {2, 18, "80"}};
    for (const auto& c : cases) {
        RunIpcDialog(m_page.get(), nullptr, [&c](CDialogSettingVideoIPC& d) {
            dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_IPC_TYPE))->SetCurSel(c.position);
            // The last of the 16 channels, stored counting from zero.
            dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_IPC_CHANNEL))->SetCurSel(15);
            dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_IPC_STREAM))->SetCurSel(1);
            d.SetDlgItemText(IDC_IPC_ADDRESS, "127.0.0.1");
            d.SetDlgItemText(IDC_IPC_PORT, c.port);
            d.SetDlgItemText(IDC_IPC_ACCOUNT, "viewer");
            d.SetDlgItemText(IDC_IPC_PASSWORD, "pw-7731");
            d.OnOK();
        });
        EXPECT_EQ(Stored("IPC_Type"), std::to_string(c.type));
        EXPECT_EQ(Stored("IPC_Port"), c.port);
        EXPECT_EQ(Stored("IPC_Channel"), "15");
        EXPECT_EQ(Stored("IPC_Stream"), "1");
        EXPECT_EQ(Stored("IPC_Account"), "viewer");
        // Searches the whole file and not one key, so the password may not turn up in plain form
        // under any name.
        EXPECT_EQ(ReadFile("nuvro.ini").find("pw-7731"), std::string::npos)
            << "no readable password";
        // Opened again, the dialog shows what was stored.
        int shownPosition = -1;
        std::string shownPort, shownPassword;
        // A second dialog object, closed with OnCancel, so what it shows comes from the file and
        // nothing is written again.
        RunIpcDialog(m_page.get(), nullptr, [&](CDialogSettingVideoIPC& d) {
            shownPosition = dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_IPC_TYPE))->GetCurSel();
            shownPort = d.GetDlgItemText(IDC_IPC_PORT);
            shownPassword = d.GetDlgItemText(IDC_IPC_PASSWORD);
            d.OnCancel();
        });
        EXPECT_EQ(shownPosition, c.position);
        EXPECT_EQ(shownPort, c.port);
        // The stored form can be turned back into the password; it is not a one-way hash.
        EXPECT_EQ(shownPassword, "pw-7731");
    }
}

// The file is a Windows LOGFONT with single-byte characters: five 4-byte numbers, eight single
// bytes and a 32-byte face name, 60 in all. The offsets checked below follow from that.
TEST_F(VideoPage, OsdFontFileIsTheChosenFontByteForByte) {
    FixedFontChooser chooser;
    chooser.answer = QFont(QStringLiteral("DejaVu Sans"));
    chooser.answer.setPixelSize(31);
    chooser.answer.setWeight(QFont::DemiBold);
    chooser.answer.setItalic(true);
    // Italic and strike-out are set but underline is not, so a mix-up among the three neighbouring
    // bytes would show.
    chooser.answer.setStrikeOut(true);
    chooser.colorAnswer = 0x0000FF;
    // Installed before the font button is pressed, so that no real dialog opens and waits for a
    // user. TearDown removes it.
    SetFontColorChooser(&chooser);
    Open();
    m_page->CheckDlgButton(IDC_VIDEO_OSD, BST_CHECKED);
    // Setting the check mark from code sends no notice. The click is passed on by hand so that the
    // page enables the font button.
    m_page->OnCommand(MAKEWPARAM(IDC_VIDEO_OSD, BN_CLICKED), 0);
    ASSERT_TRUE(Enabled(IDC_VIDEO_FONT));
    m_page->OnCommand(MAKEWPARAM(IDC_VIDEO_FONT, BN_CLICKED), 0);
    ASSERT_EQ(chooser.calls, 1);
    m_page->SaveSettings();
    // The colour goes to the ini file as a decimal number, apart from the font file: 0x0000FF is
    // 255.
    EXPECT_EQ(Stored("OSD_Color"), "255");
    const std::string file = ReadFile("vosd_font_0");
    ASSERT_EQ(file.size(), 60u);
    // Goes through unsigned char, since a plain char may be signed and 134 would then come out
    // negative.
    auto u8 = [&file](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(file[at]));
    };
    auto i32 = [&](size_t at) {
        // Puts four bytes together low byte first in unsigned arithmetic, and turns the sum into a
        // signed number at the end. The bytes E1 FF FF FF give -31.
        return static_cast<int32_t>(u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24);
    };
    // A negative height in a LOGFONT means the height of the characters themselves, which matches
    // a pixel size of 31.
    EXPECT_EQ(i32(0), -31);
    EXPECT_EQ(i32(16), 600);
    EXPECT_EQ(u8(20), 1u);
    EXPECT_EQ(u8(21), 0u);
    EXPECT_EQ(u8(22), 1u);
    EXPECT_EQ(u8(23), 134u) << "the character set is kept";
    // The explicit length of 12 takes the terminating NUL into the comparison.
    EXPECT_EQ(file.substr(28, 12), std::string("DejaVu Sans\0", 12));
    // The rest of the name field must be zero, so no bytes of an earlier, longer name remain.
    EXPECT_EQ(file.find_first_not_of('\0', 40), std::string::npos);
    // Read back: the chooser is shown the stored font.
    Close();
    Open();
    // The chooser notes the family it is handed before it answers, so this shows what the new page
    // loaded from the file.
    m_page->OnCommand(MAKEWPARAM(IDC_VIDEO_FONT, BN_CLICKED), 0);
    EXPECT_EQ(chooser.shownFamily, QStringLiteral("DejaVu Sans"));
}

// Copies the bytes straight over the structure, so the test fixes the layout by offset and not by
// field name. The vector must hold at least sizeof(b) bytes.
tag_REMOTE_VIDEO_SETTING BlockFromBytes(const std::vector<uint8_t>& bytes) {
    tag_REMOTE_VIDEO_SETTING b;
    memcpy(&b, bytes.data(), sizeof(b));
    return b;
}

TEST_F(VideoPage, RemoteModeShowsTheMemberBlockAndSendsTheSet) {
    WriteFile("videocap.conf", "USB IPC");
    // Channel index 1, to tell it apart from a default of 0. It shows as "2" on the page but
    // travels as 1.
    Open(4242, 1);
    EXPECT_FALSE(Enabled(IDC_VIDEO_FPS)) << "disabled until the answer arrives";
    EXPECT_FALSE(Enabled(IDC_VIDEO_SAVE));
    // Exactly one block, with offsets counted from its start. In the message that goes back the
    // same fields lie two bytes further on, hence the 2 + n below.
    std::vector<uint8_t> raw(216, 0);
    raw[3] = 0;
    raw[4] = 1;  // the member's second device
    raw[7] = 0;  // MPEG4
    raw[8] = 0x00;
    raw[9] = 0x05;  // 1280
    raw[10] = 0xD0;
    raw[11] = 0x02;  // 720
    raw[12] = 15;
    raw[14] = 0x00;
    raw[15] = 0x02;  // 512
    memcpy(&raw[17], "remote osd", 10);
    raw[149] = 8;
    raw[151] = 3;
    raw[152] = 0x80;
    raw[153] = 0x25;  // 9600
    raw[156] = 18;
    memcpy(&raw[160], "10.1.1.9", 8);
    raw[212] = 0x50;
    raw[213] = 0xC3;  // 50000
    const tag_REMOTE_VIDEO_SETTING block = BlockFromBytes(raw);
    tag_REMOTE_DEVICE_LIST list{};
    // The names come from the member, not from this machine: the device combo has to show "back"
    // although no such device exists here.
    list.Count = 2;
    strcpy(list.Name[0], "front");
    strcpy(list.Name[1], "back");
    m_page->SetRemoteSettings(&block, &list);
    EXPECT_TRUE(Enabled(IDC_VIDEO_FPS));
    EXPECT_FALSE(Enabled(IDC_VIDEO_TOOL)) << "the preview tool is local only";
    EXPECT_EQ(Text(IDC_VIDEO_CHANNEL), "2");
    EXPECT_EQ(Text(IDC_VIDEO_DEVICE), "back");
    EXPECT_EQ(Text(IDC_VIDEO_CODEC), "MPEG4");
    EXPECT_EQ(Text(IDC_VIDEO_SIZE), "1280X720");
    EXPECT_EQ(Text(IDC_VIDEO_FPS), "15(fps)");
    EXPECT_EQ(Text(IDC_VIDEO_KBPS), "512(kbps)");
    EXPECT_EQ(Text(IDC_VIDEO_OSD_TEXT), "remote osd");
    EXPECT_EQ(Text(IDC_VIDEO_PTZ_PROTOCOL), "PELCO_P");
    EXPECT_EQ(Text(IDC_VIDEO_PTZ_ADDRESS), "3");

    std::vector<std::pair<DWORD, std::vector<uint8_t>>> sent;
    // Takes the place of the network and keeps the receiver together with the bytes, so both can
    // be checked.
    m_page->m_fnSendRemote = [&sent](DWORD peer, const std::vector<uint8_t>& bytes) {
        sent.push_back({peer, bytes});
    };
    Choose(IDC_VIDEO_FPS, "30(fps)");
    // Typed as text and larger than the 16-bit field can hold; the message carries 65535.
    m_page->SetDlgItemText(IDC_VIDEO_PTZ_BAUD, "115200");
    m_page->SaveSettings();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 4242u);
    const std::vector<uint8_t>& s = sent[0].second;
    ASSERT_EQ(s.size(), 218u);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 1);
    EXPECT_EQ(s[2 + 4], 1);
    EXPECT_EQ(s[2 + 7], 0) << "MPEG4 stays 0";
    EXPECT_EQ(s[2 + 12], 30);
    EXPECT_EQ(s[2 + 152] | s[2 + 153] << 8, 65535);
    // Camera address and port have no control on this page. They must pass from the received block
    // into the set unchanged.
    EXPECT_EQ(s[2 + 212] | s[2 + 213] << 8, 50000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[2 + 160])), "10.1.1.9");
    EXPECT_EQ(ReadFile("nuvro.ini"), "") << "remote mode writes nothing here";

    // The network-camera dialog edits the block the next save sends.
    tag_REMOTE_VIDEO_SETTING& pageBlock = m_page->m_RemoteVideo;
    RunIpcDialog(m_page.get(), &pageBlock, [](CDialogSettingVideoIPC& d) {
        EXPECT_EQ(d.GetDlgItemText(IDC_IPC_PORT), "50000");
        d.SetDlgItemText(IDC_IPC_PORT, "37777");
        // Sixteen characters for a 12-byte field: the first eleven and the terminator are sent.
        d.SetDlgItemText(IDC_IPC_PASSWORD, "0123456789abcdef");
        d.OnOK();
    });
    m_page->SaveSettings();
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<uint8_t>& s2 = sent[1].second;
    EXPECT_EQ(s2[2 + 212] | s2[2 + 213] << 8, 37777);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s2[2 + 200])), "0123456789a");
}

TEST_F(VideoPage, ToolNoticesWithoutARunningToolAreIgnored) {
    Open();
    const std::string title = Text(IDC_VIDEO_TITLE);
    // Both notices arrive while no tool window is known. Neither may change the title or be taken
    // as the handle of a tool.
    m_page->SendMessage(WM_SETTING_TOOL_NOTIFY, 1, 512);
    m_page->SendMessage(WM_SETTING_TOOL_NOTIFY, 0, 0x1234);
    EXPECT_EQ(Text(IDC_VIDEO_TITLE), title);
    EXPECT_EQ(m_page->m_hToolWnd, 0u);
}

}  // namespace

namespace {

TEST_F(VideoPage, EnterTogglesBoxesAndTheOsdFieldsFollow) {
    Open();
    // Items in walk order: 3 deinterlace, 12 OSD box; combos keep Up/Down, edits Left/Right.
    constexpr int kDeinterlace = 3, kOsd = 12, kOsdText = 13, kFps = 8, kBaud = 20, kSave = 11;
    // The box is off by default, so the fields that belong to it start disabled. The presses below
    // rely on this starting state.
    ASSERT_FALSE(Enabled(IDC_VIDEO_OSD_TEXT));
    // Pressing an item does what a click does: it flips the box and also runs the page's
    // follow-up, without a separate notice.
    m_page->PressControl(kOsd);
    EXPECT_EQ(m_page->IsDlgButtonChecked(IDC_VIDEO_OSD), BST_CHECKED);
    for (UINT id : {IDC_VIDEO_OSD_TEXT, IDC_VIDEO_OSD_X, IDC_VIDEO_OSD_Y, IDC_VIDEO_FONT}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    // The second press switches the box off again and the fields must follow in that direction
    // too.
    m_page->PressControl(kOsd);
    EXPECT_FALSE(Enabled(IDC_VIDEO_FONT));
    m_page->PressControl(kDeinterlace);
    EXPECT_EQ(m_page->IsDlgButtonChecked(IDC_VIDEO_DEINTERLACE), BST_CHECKED);
    // Tells the keyboard walk which arrow keys to leave to the control. A combo needs Up and Down
    // to change its item, an edit needs Left and Right for its caret, and the save button does not
    // claim Up and Down.
    EXPECT_TRUE(m_page->WantUpDownKeys(kFps));
    EXPECT_FALSE(m_page->WantLeftRightKeys(kFps));
    EXPECT_TRUE(m_page->WantLeftRightKeys(kOsdText));
    EXPECT_TRUE(m_page->WantLeftRightKeys(kBaud));
    EXPECT_FALSE(m_page->WantUpDownKeys(kSave));
    // The save button is reached by the same walk, and pressing it writes the deinterlace box
    // ticked above.
    m_page->PressControl(kSave);
    EXPECT_EQ(Stored("VideoCaptureDeinterlace"), "1");
}

}  // namespace

namespace {

// The local page has no HK mode of its own, so the choice moves on to the IPC item and enables the
// camera button. The file gets 1, as it does when IPC is chosen directly.
TEST_F(VideoPage, LocalHkChoiceJumpsToTheNetworkCamera) {
    WriteFile("videocap.conf", "USB HK IPC");
    Open();
    Choose(IDC_VIDEO_TYPE, "HK");
    EXPECT_EQ(Text(IDC_VIDEO_TYPE), "IPC");
    EXPECT_TRUE(Enabled(IDC_VIDEO_IPC));
    m_page->SaveSettings();
    EXPECT_EQ(Stored("CaptureType"), "1");
}

// Differs on purpose from local mode, where unlisted values survive a save. Here the values come
// from another member, so whatever has no item is replaced by the item shown, and that is what
// goes back.
TEST_F(VideoPage, RemoteAnswerOutsideTheCombosShowsAndSendsOnlyOfferedValues) {
    WriteFile("videocap.conf", "USB");
    Open(31);
    tag_REMOTE_VIDEO_SETTING block{};
    block.CaptureType = 6;  // no type listed here
    block.VideoCaptureDeviceIndex = 9;
    block.VideoCaptureColorSpace = 99;
    block.VideoCaptureCodec = 77;
    block.VideoCaptureFPS = 7;
    block.ptz_type = 3;
    block.ptz_com = 40;
    tag_REMOTE_DEVICE_LIST list{};
    list.Count = 7;
    // Every name fills its 60 bytes, so the page must cut at 59 and not read on into the next
    // name.
    for (auto& name : list.Name) memset(name, 'n', sizeof(name));  // no terminators
    m_page->SetRemoteSettings(&block, &list);
    EXPECT_EQ(Text(IDC_VIDEO_TYPE), "USB");
    CComboBox* devices = Combo(IDC_VIDEO_DEVICE);
    // The count of 7 is more than the list can hold and is limited to its four names.
    ASSERT_EQ(devices->GetCount(), 5) << "No Video and four devices";
    std::string name;
    devices->GetLBText(4, name);
    EXPECT_EQ(name, std::string(59, 'n'));
    // Index 9 is past the four devices, so none is selected, and the message carries 0xFF for it.
    EXPECT_EQ(Text(IDC_VIDEO_DEVICE), "No Video");
    EXPECT_EQ(Text(IDC_VIDEO_CODEC), "H264");
    EXPECT_EQ(Text(IDC_VIDEO_COLORSPACE), "RGB24");
    EXPECT_EQ(Text(IDC_VIDEO_FPS), "5(fps)");
    // The first item of the protocol combo happens to be labelled like a capture type; it stands
    // for protocol 0.
    EXPECT_EQ(Text(IDC_VIDEO_PTZ_PROTOCOL), "USB");
    EXPECT_EQ(Text(IDC_VIDEO_PTZ_COM), "COM1");

    std::vector<uint8_t> sent;
    m_page->m_fnSendRemote = [&sent](DWORD, const std::vector<uint8_t>& bytes) { sent = bytes; };
    m_page->SaveSettings();
    ASSERT_EQ(sent.size(), 218u);
    EXPECT_EQ(sent[2 + 3], 0) << "type";
    EXPECT_EQ(sent[2 + 4], 0xFF) << "device none";
    EXPECT_EQ(sent[2 + 5], 0) << "colour space";
    // The codec's first item is H264, whose value is 6. What goes out is the item's value and not
    // its position.
    EXPECT_EQ(sent[2 + 7], 6) << "codec";
    EXPECT_EQ(sent[2 + 12], 5) << "frame rate";
    EXPECT_EQ(sent[2 + 149], 0) << "protocol";
    EXPECT_EQ(sent[2 + 150], 0) << "port";
    EXPECT_EQ(sent[2 + 151], 1) << "the address 0 goes as 1";
}

}  // namespace
