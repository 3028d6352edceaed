// The record layer with the real recorder in a temporary record root: the files it leaves are
// read back by a reader of our own written from the format tables.

#include <regex>

#include "app/layers/MainWindowFixture.h"
#include "app/frame/core/MainTitle.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CMSRelayRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/record/ConTestReader.h"
#include "platform/IniFile.h"

using namespace mainwindowtest;

namespace {

constexpr uint8_t kStart = 0xFF;
constexpr uint8_t kStop = 0xFE;

// The main window with the meeting state the test chooses (-1: the session's own).
class RecordMainDlg : public TestMainDlg {
public:
    int meetingState = -1;
    int32_t GetMeetingState() override {
        return meetingState >= 0 ? meetingState : TestMainDlg::GetMeetingState();
    }
    // The title line the frame draws now.
    std::string TitleLine() {
        tag_MAIN_TITLE_STATE state;
        GetFrameTitleState(&state);
        return BuildMainTitle(state, tag_MAIN_TITLE_TEXTS()).text;
    }
};

class RecordLayer : public MainWindowTest {
protected:
    void OpenRecordingWindow() {
        // The real channel manager, as the program registers it: the channels attach their
        // streams to the recording.
        SetAVManagerFactory(&CreateDefaultAVManager);
        WriteForm(true);
        m_dlg = std::make_unique<RecordMainDlg>();
        m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
        ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
        ASSERT_TRUE(WaitLoggedIn());
        ASSERT_NE(m_dlg->GetScreen(0), nullptr);
        Dlg()->SetRecordSpaceQuery([](const std::string&) -> uint64_t { return 100000; });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        SetAVManagerFactory(nullptr);
    }
    RecordMainDlg* Dlg() { return static_cast<RecordMainDlg*>(m_dlg.get()); }
    std::string Folder() const { return m_root + "/meeting_record"; }
    // The ".con" files of the record folder, by name.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Folder(), ec)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The records of the annotation stream (type 104 and its markers).
    static std::vector<ConTestRecord> MarkerRecords(const ConTestFile& f) {
        std::vector<ConTestRecord> out;
        for (const ConTestRecord& r : f.records) {
            const bool own = r.type == 104 || ((r.type == kStart || r.type == kStop) && r.key == 104);
            if (own) out.push_back(r);
        }
        return out;
    }
    // The 9-byte payloads of the marker frames.
    static std::vector<std::vector<uint8_t>> Markers(const ConTestFile& f) {
        std::vector<std::vector<uint8_t>> out;
        for (const ConTestRecord& r : MarkerRecords(f)) {
            if (r.type == 104) out.push_back(r.payload);
        }
        return out;
    }
    [[nodiscard]] static ::testing::AssertionResult Complete(const ConTestFile& f) {
        if (!f.headerOk || !f.wholeFile) return ::testing::AssertionFailure() << "not whole records";
        if (f.magic != 0x8001 || f.kind != 3) return ::testing::AssertionFailure() << "magic/kind " << f.magic << "/" << f.kind;
        if (f.fileSize != f.size) return ::testing::AssertionFailure() << "FileSize " << f.fileSize << " of " << f.size;
        if (!f.reservedZero) return ::testing::AssertionFailure() << "reserved bytes set";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(RecordLayer, TwoStartsWithoutStopLeaveOneCompleteFileWithStartAndLayoutMarkers) {
    OpenRecordingWindow();
    // A stop with nothing running touches no file.
    m_dlg->StopRecord();
    EXPECT_TRUE(Files().empty());

    const int64_t before = static_cast<int64_t>(time(nullptr));
    ASSERT_TRUE(m_dlg->StartRecord());
    ASSERT_TRUE(m_dlg->StartRecord());
    EXPECT_TRUE(m_dlg->IsRecording());
    EXPECT_NE(Dlg()->TitleLine().find("<REC>"), std::string::npos);
    const std::string path = m_dlg->GetRecordPath();
    m_dlg->StopRecord();
    EXPECT_FALSE(m_dlg->IsRecording());
    EXPECT_EQ(Dlg()->TitleLine().find("<REC>"), std::string::npos);

    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Folder() + "/" + files[0], path);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d\.con)"))) << files[0];

    const ConTestFile f = ReadConTestFile(path);
    ASSERT_TRUE(Complete(f));
    EXPECT_GE(f.startTime, before);
    EXPECT_LE(f.startTime, static_cast<int64_t>(time(nullptr)));

    const std::vector<ConTestRecord> own = MarkerRecords(f);
    ASSERT_EQ(own.size(), 3u);
    const ConTestRecord& start = own[0];
    EXPECT_EQ(start.type, kStart);
    EXPECT_EQ(start.owner, 0u);
    EXPECT_EQ(start.channel, 0u);
    EXPECT_TRUE(start.payload.empty());

    const ConTestRecord& layout = own[1];
    EXPECT_EQ(layout.type, 104);
    EXPECT_EQ(layout.key, 1);
    EXPECT_EQ(layout.payloadType, 100);
    EXPECT_EQ(layout.width, 0);
    EXPECT_EQ(start.timestamp, layout.timestamp);
    // Sub-type 0 and the meeting screen's layout record: u16 type, u16 number, u8 PINP,
    // i8 screen, u16 0.
    const tag_VIDEO_WINDOWS_LAYOUT& l = m_dlg->GetScreen(m_dlg->GetMeetingScreen())->GetLayout();
    const std::vector<uint8_t> want = {0,
                                       static_cast<uint8_t>(l.Type), static_cast<uint8_t>(l.Type >> 8),
                                       static_cast<uint8_t>(l.Number), static_cast<uint8_t>(l.Number >> 8),
                                       l.PINP, static_cast<uint8_t>(l.Screen), 0, 0};
    EXPECT_EQ(layout.payload, want);
    EXPECT_NE(l.Type, 0);  // a real layout, not an empty record

    EXPECT_EQ(own[2].type, kStop);
    EXPECT_EQ(own[2].timestamp, layout.timestamp);
}

TEST_F(RecordLayer, MeetingPrefixOnlyInAJoinedRoom) {
    OpenRecordingWindow();
    const struct {
        int state;
        const char* pattern;
    } cases[] = {
        {0, R"(\d{4}_[\d_]+\.con)"},
        {1, R"(\d{4}_[\d_]+\.con)"},
        {2, R"(Meeting\d{4}_[\d_]+\.con)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Dlg()->meetingState = c.state;
        ASSERT_TRUE(m_dlg->StartRecord());
        const std::string name = std::filesystem::path(m_dlg->GetRecordPath()).filename().string();
        m_dlg->StopRecord();
        EXPECT_TRUE(std::regex_match(name, std::regex(c.pattern))) << name;
    }
    Dlg()->meetingState = -1;
}

TEST_F(RecordLayer, LayoutMarkerOnlyForAMeetingScreenThatExists) {
    OpenRecordingWindow();
    const struct {
        const char* what;
        int meetingScreen;
        int screenCount;
        bool marker;
    } cases[] = {
        {"first screen", 0, 4, true},
        {"beyond the screen count", 1, 1, false},
        {"negative index", -1, 4, false},
        {"within the count, screen not made", 3, 4, m_dlg->GetScreen(3) != nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_dlg->SetMeetingScreen(c.meetingScreen);
        m_dlg->SetScreenCount(c.screenCount);
        ASSERT_TRUE(m_dlg->StartRecord());
        const std::string path = m_dlg->GetRecordPath();
        m_dlg->StopRecord();
        const ConTestFile f = ReadConTestFile(path);
        ASSERT_TRUE(Complete(f));
        EXPECT_EQ(Markers(f).size(), c.marker ? 1u : 0u);
    }
    m_dlg->SetMeetingScreen(0);
    m_dlg->SetScreenCount(4);
}

TEST_F(RecordLayer, SwapOfTwoCellsWritesAWindowMarkerForEach) {
    OpenRecordingWindow();
    VideoLayoutManager* screen = m_dlg->GetScreen(0);
    const tag_VTDU_INFO relay{};  // nothing answers: the channels stay without pictures
    ASSERT_TRUE(screen->OpenUser(55, 1, 7055, &relay, &relay, 100, true));
    ASSERT_TRUE(screen->OpenUser(56, 0, 7056, &relay, &relay, 100, true));
    VideoLayoutWindow* first = screen->FindWindow(VWK_USER, 55, 1);
    VideoLayoutWindow* second = screen->FindWindow(VWK_USER, 56, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int a = first->GetWindowIndex(), b = second->GetWindowIndex();

    ASSERT_TRUE(m_dlg->StartRecord());
    const std::string path = m_dlg->GetRecordPath();
    first->SwapContent(second);
    m_dlg->StopRecord();

    const ConTestFile f = ReadConTestFile(path);
    ASSERT_TRUE(Complete(f));
    const std::vector<std::vector<uint8_t>> markers = Markers(f);
    ASSERT_EQ(markers.size(), 3u);  // the layout, then one window marker per moved channel
    EXPECT_EQ(markers[0][0], 0);
    // {1, action 2, u32 id, sub, screen, cell}: each channel now in the other cell.
    const std::vector<uint8_t> moved56 = {1, 2, 56, 0, 0, 0, 0, 0, static_cast<uint8_t>(a)};
    const std::vector<uint8_t> moved55 = {1, 2, 55, 0, 0, 0, 1, 0, static_cast<uint8_t>(b)};
    EXPECT_EQ(markers[1], moved56);
    EXPECT_EQ(markers[2], moved55);
    // Both channels were attached to the recording: each wrote the stop marker of its
    // streams, though no picture came.
    int channelStops = 0;
    for (const ConTestRecord& r : f.records) {
        channelStops += r.type == kStop && (r.owner == 55 || r.owner == 56) ? 1 : 0;
    }
    EXPECT_GE(channelStops, 2);
}

TEST_F(RecordLayer, NoRecordingWithoutAWritableRootWithRoom) {
    OpenRecordingWindow();
    // A root that is a plain file: its record folder cannot be made, nor a file in it.
    const std::string plain = m_root + "/not-a-folder";
    FILE* fp = fopen(plain.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    const struct {
        const char* what;
        std::string roots;
        uint64_t freeMB;
    } cases[] = {
        {"unwritable root", plain, 100000},
        {"no root with room", m_root, 2047},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(IniWriteString(ResolvePath("data\\nuvro.ini"), "Record", "Roots", c.roots.c_str()));
        Dlg()->SetRecordSpaceQuery([mb = c.freeMB](const std::string&) { return mb; });
        EXPECT_FALSE(m_dlg->StartRecord());
        EXPECT_FALSE(m_dlg->IsRecording());
        EXPECT_EQ(Dlg()->TitleLine().find("<REC>"), std::string::npos) << Dlg()->TitleLine();
        EXPECT_TRUE(m_dlg->GetRecordPath().empty());
        // Markers are dropped without a recording.
        m_dlg->WriteWindowMarker(2, 1, 0, 0, 0);
        m_dlg->StopRecord();
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(RecordLayer, StartStopStartWithinOneSecondKeepsEveryFile) {
    OpenRecordingWindow();
    // Three rounds take far less than a second: at least two share a second's name.
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_dlg->StartRecord());
        paths.push_back(m_dlg->GetRecordPath());
        m_dlg->WriteWindowMarker(2, 100 + i, 0, 0, 0);
        m_dlg->StopRecord();
    }
    ASSERT_EQ(Files().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i]);
        const ConTestFile f = ReadConTestFile(paths[i]);
        ASSERT_TRUE(Complete(f));
        const std::vector<std::vector<uint8_t>> markers = Markers(f);
        ASSERT_EQ(markers.size(), 2u);
        EXPECT_EQ(markers[1][2], 100 + i);  // each file holds its own round
    }
}

}  // namespace
