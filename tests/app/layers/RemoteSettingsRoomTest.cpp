// Remote capture settings between members of the fake meeting server's room: the main window
// is one member, the others are raw sessions of the room whose frames are written by hand at
// their offsets. A manager's query is answered from this terminal's settings, a manager's set
// is written and restarts the capture, a set out of bounds or from an attendee writes nothing,
// and an answer reaches the open remote-settings window only from its member, for its channel
// and with its exact length.
#include <cstring>

#include "app/layers/IRemoteSettingsPages.h"
#include "app/layers/MeetingLayerFixture.h"
#include "cms/CMeetingCommands.h"
#include "media/channels/api/CAVManager.h"
#include "media/settings/CaptureSettings.h"
#include "peers/RawMeetingMember.h"
#include "platform/ProtectedStore.h"
#include "support/RecordingAVManager.h"

using namespace meetingtest;

namespace {

constexpr uint32_t kFirstMember = 501;  // the main window's member id: it logs in first
// Used as a member's wait time where a test expects silence: a wait for a missing frame runs its
// full length, so the normal time would just slow the test.
constexpr int kShortWaitMs = 1000;      // for what must not arrive

// What reached the remote-settings window, as raw bytes.
struct ShownPages : IRemoteSettingsPages {
    DWORD userId = 0;
    DWORD channel = 0;
    bool video = true, audio = true;
    std::vector<std::vector<uint8_t>> videoShown, audioShown;  // list(s) then block, as arrived

    DWORD GetRemoteUserId() const override { return userId; }
    DWORD GetChannel() const override { return channel; }
    bool HasVideoPage() const override { return video; }
    bool HasAudioPage() const override { return audio; }
    // The list goes before the block because that is their order in the answer. If both structs
    // match the wire layout, the stored bytes equal the payload without its first two bytes, and a
    // test can compare them whole: 244 bytes of list plus 216 of block is 460, from a 462-byte
    // answer.
    void ShowVideo(const tag_REMOTE_VIDEO_SETTING& block, const tag_REMOTE_DEVICE_LIST& list) override {
        std::vector<uint8_t> b(sizeof(list) + sizeof(block));
        memcpy(b.data(), &list, sizeof(list));
        memcpy(b.data() + sizeof(list), &block, sizeof(block));
        videoShown.push_back(b);
    }
    // Capture list, output list, then block, again in wire order: 244 + 244 + 12 = 500 bytes, from
    // a 502-byte answer.
    void ShowAudio(const tag_REMOTE_AUDIO_SETTING& block, const tag_REMOTE_DEVICE_LIST& capture,
                   const tag_REMOTE_DEVICE_LIST& output) override {
        std::vector<uint8_t> b(2 * sizeof(capture) + sizeof(block));
        memcpy(b.data(), &capture, sizeof(capture));
        memcpy(b.data() + sizeof(capture), &output, sizeof(output));
        memcpy(b.data() + 2 * sizeof(capture), &block, sizeof(block));
        audioShown.push_back(b);
    }
};

// Hands the recorder to the layer for one answer.
struct BorrowedPages : IRemoteSettingsPages {
    explicit BorrowedPages(ShownPages& p) : pages(p) {}
    // Not owned. The layer receives its pages in a unique_ptr and destroys them, so it gets this
    // thin forwarder while the recorder lives on in the window and keeps what it collected across
    // answers.
    ShownPages& pages;
    DWORD GetRemoteUserId() const override { return pages.GetRemoteUserId(); }
    DWORD GetChannel() const override { return pages.GetChannel(); }
    bool HasVideoPage() const override { return pages.HasVideoPage(); }
    bool HasAudioPage() const override { return pages.HasAudioPage(); }
    void ShowVideo(const tag_REMOTE_VIDEO_SETTING& b, const tag_REMOTE_DEVICE_LIST& l) override {
        pages.ShowVideo(b, l);
    }
    void ShowAudio(const tag_REMOTE_AUDIO_SETTING& b, const tag_REMOTE_DEVICE_LIST& c,
                   const tag_REMOTE_DEVICE_LIST& o) override {
        pages.ShowAudio(b, c, o);
    }
};

// The main window with two cameras, one microphone and two speakers, and, when asked, the
// recorder in place of the remote-settings window.
class RemoteSettingsMainDlg : public MeetingMainDlg {
public:
    // While false, the real remote-settings window serves the answers. A test that turns it on
    // fills in the member id and channel of the recorder first.
    bool recordPages = false;
    ShownPages shown;
    // These counts are the bounds for device indexes in a set: cameras 0 and 1, microphone 0,
    // speakers 0 and 1. The out-of-bounds rows below use camera 2 and microphone 1, the first
    // values past them, so changing a list here means changing those rows.
    tag_LOCAL_DEVICE_LISTS GetLocalDeviceLists() override {
        return tag_LOCAL_DEVICE_LISTS{{"cam0", "cam1"}, {"mic0"}, {"spk0", "spk1"}};
    }
    std::unique_ptr<IRemoteSettingsPages> OpenRemoteSettingsPages() override {
        if (recordPages) {
            return std::make_unique<BorrowedPages>(shown);
        }
        return MeetingMainDlg::OpenRemoteSettingsPages();
    }
    // Calls the base version by its qualified name, so it reaches the real window whatever
    // recordPages says. The result is null when no remote-settings window is open.
    std::unique_ptr<IRemoteSettingsPages> WindowPages() { return MeetingMainDlg::OpenRemoteSettingsPages(); }
};

// Starts a zero-filled payload with its two leading bytes, the channel and the kind (1 for video,
// 0 for audio). n must be at least 2.
std::vector<uint8_t> Bytes(size_t n, uint8_t channel, uint8_t kind) {
    std::vector<uint8_t> b(n, 0);
    b[0] = channel;
    b[1] = kind;
    return b;
}

// A 218-byte video set: USB camera 1 at 640 x 480, PTZ on COM2 at 4800 baud, camera type 2 at
// 127.0.0.1:80 as "admin" with no password.
std::vector<uint8_t> VideoSet(uint8_t channel) {
    // Offsets are written as 2 + x: 2 skips channel and kind, x is the place inside the 216-byte
    // settings block, which gives 218 in total.
    std::vector<uint8_t> b = Bytes(218, channel, 1);
    b[2 + 4] = 1;
    PutU16LE(b.data() + 2 + 8, 640);
    PutU16LE(b.data() + 2 + 10, 480);
    b[2 + 149] = 8;
    b[2 + 150] = 1;
    b[2 + 151] = 1;
    PutU16LE(b.data() + 2 + 152, 4800);
    PutU32LE(b.data() + 2 + 156, 2);
    // The texts are copied without a terminator; the zero-filled buffer supplies it. The fields
    // start at 160 (address), 180 (account) and 200 (password), so an address or account must stay
    // under 20 bytes and a password under 12.
    memcpy(b.data() + 2 + 160, "127.0.0.1", 9);
    memcpy(b.data() + 2 + 180, "admin", 5);
    PutU16LE(b.data() + 2 + 212, 80);
    return b;
}

// A 14-byte audio set: microphone 0, speaker 1, echo cancelling with that delay.
std::vector<uint8_t> AudioSet(uint8_t channel, uint8_t aecDelay) {
    // Two leading bytes and a 12-byte block. The microphone is byte 2 and the delay byte 6, which
    // is offset 4 of the block, the same place the audio answer has it at 490 + 4.
    return {channel, 0, 0, 60, 21, 1, aecDelay, 1, 1, 1, 1, 70, 0, 0};
}

class RemoteSettingsRoom : public MeetingLayer {
protected:
    void SetUp() override {
        MeetingLayer::SetUp();
        SetProtectedStoreKeyDir(m_root + "/key");
        // Room mode has to be on before a test opens the window, since the window must be the
        // first login to receive this id.
        m_meeting.SetRoomMode(true, kFirstMember);
    }
    void TearDown() override {
        // The raw sessions are destroyed while the base fixture still stands, before its own
        // tear-down begins.
        m_members.clear();
        MeetingLayer::TearDown();
        SetProtectedStoreKeyDir("");
    }
    std::unique_ptr<MeetingMainDlg> NewMainDlg() override { return std::make_unique<RemoteSettingsMainDlg>(); }
    // The cast holds because NewMainDlg creates this type. Call it only after Enter has opened the
    // window.
    RemoteSettingsMainDlg& Main() { return *static_cast<RemoteSettingsMainDlg*>(m_main); }

    // The window in the room with that own role, and a cell whose channel counts restarts.
    void Enter(uint8_t role) {
        // The steps depend on each other: the window must exist to enter the room, and be in the
        // room before the cell is opened. The assertions return from this function alone, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        OpenMeetingWindow();
        ASSERT_TRUE(EnterRoomBy(role));
        // Every frame the tests write is addressed to this id, so a different one would make the
        // tests of ignored frames pass for the wrong reason.
        ASSERT_EQ(m_meeting.GetMemberId(0), kFirstMember);
        const tag_VTDU_INFO relay{};
        ASSERT_TRUE(m_dlg->OpenUserChannel(7002, 0, 7055, &relay, &relay, 0, 0, 0, 0));
        // The cast gives null if the window was built with another manager. Last() is taken
        // straight after the cell was opened, so it is that cell's channel; the pointer is
        // borrowed.
        auto* av = dynamic_cast<RecordingAVManager*>(m_dlg->GetAVManager());
        ASSERT_NE(av, nullptr);
        m_channel = av->Last();
        ASSERT_NE(m_channel, nullptr);
    }
    // A further member with that role, once the window knows it.
    RawMeetingMember& Join(uint8_t role, int waitMs = kWaitMs) {
        // The callback lets the window handle its messages for 5 ms at a time while the raw
        // session waits. Without it a test waiting for the window's answer would keep the window
        // from producing one.
        m_members.push_back(std::make_unique<RawMeetingMember>([] { PumpFor(5); }, waitMs));
        // The reference survives later joins: a growing vector moves the unique_ptrs, not the
        // members they point to.
        RawMeetingMember& m = *m_members.back();
        // The size is read after the push, so the first member logs in as 9001 and the second as
        // 9002.
        EXPECT_TRUE(m.Join(m_meeting.GetPort(), 9000 + static_cast<uint32_t>(m_members.size()), role));
        // The window decides by the sender's role, so a test must not send before the window has
        // the member in its list. These are EXPECTs because the function has to return a reference
        // even on failure.
        EXPECT_TRUE(PumpUntil([&] { return m_dlg->FindMember(m.memberId) != nullptr; }, kWaitMs));
        return m;
    }
    // The member's query for that channel and kind; the answer's payload, empty when none came.
    std::vector<uint8_t> Ask(RawMeetingMember& m, uint8_t channel, uint8_t kind) {
        EXPECT_TRUE(m.Send(CMS_MSG_REMOTE_SETTINGS_QUERY, kFirstMember, {channel, kind}));
        PeerFrame f;
        if (!m.WaitFrame(CMS_MSG_REMOTE_SETTINGS, channel, &f)) {
            return {};
        }
        // In a sent frame the peer is the receiver; in a delivered one it is the sender, here the
        // main window.
        EXPECT_EQ(f.peer, kFirstMember);
        return f.payload;
    }
    // The member's set; true once the capture of that kind restarted.
    [[nodiscard]] bool SetAndWaitRestart(RawMeetingMember& m, const std::vector<uint8_t>& set) {
        const bool audio = set[1] == 0;
        // The count is taken before sending, so a restart left from an earlier set cannot satisfy
        // the wait. Tests read the stored settings right after this returns, which relies on the
        // window writing them before it restarts the capture.
        const int before = audio ? m_channel->audioRestarts : m_channel->videoRestarts;
        EXPECT_TRUE(m.Send(CMS_MSG_REMOTE_SETTINGS_SET, kFirstMember, set));
        return PumpUntil([&] { return (audio ? m_channel->audioRestarts : m_channel->videoRestarts) > before; },
                         kWaitMs);
    }

    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it
    // covers the whole life of the window and its channels.
    RecordingAVManagerScope m_channels;
    RecordingChannel* m_channel = nullptr;
    std::vector<std::unique_ptr<RawMeetingMember>> m_members;
};

TEST_F(RemoteSettingsRoom, HostsQueryIsAnsweredFromTheLocalSettingsWithoutThePassword) {
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
    ASSERT_TRUE(WriteVideoCaptureSetting(0, 3, 1, 4, 0, 6, 704, 576, 25, 1024));
    // Port 40000 is above 32767 and the delay of 200 below is above 127, so a field handled as a
    // signed 16-bit or 8-bit number would show up as a wrong value.
    ASSERT_TRUE(WriteIPCSetting(0, 44, "127.0.0.1", 40000, "admin", "secret", 2, 1));
    ASSERT_TRUE(WriteAudioCaptureSetting(0, 0, 60, 21, 1, 200, 1, 1, 1));
    RawMeetingMember& host = Join(MEETING_USER_HOST);

    const std::vector<uint8_t> video = Ask(host, 0, 1);
    ASSERT_EQ(video.size(), 462u);
    EXPECT_EQ(video[1], 1);
    // The device list starts at 2 with a 32-bit count, followed by names at a stride of 60 from 6.
    // The second camera is therefore at 66, and the settings block starts at 246.
    EXPECT_EQ(GetU32LE(video.data() + 2), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(video.data() + 6 + 60)), "cam1");
    EXPECT_EQ(video[246 + 3], 3) << "capture type";
    EXPECT_EQ(GetU16LE(video.data() + 246 + 8), 704);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(video.data() + 246 + 180)), "admin");
    EXPECT_EQ(std::vector<uint8_t>(video.begin() + 246 + 200, video.begin() + 246 + 212), std::vector<uint8_t>(12, 0))
        << "the camera password is never sent";
    EXPECT_EQ(GetU16LE(video.data() + 246 + 212), 40000);

    const std::vector<uint8_t> audio = Ask(host, 0, 0);
    ASSERT_EQ(audio.size(), 502u);
    EXPECT_EQ(audio[1], 0);
    EXPECT_EQ(GetU32LE(audio.data() + 2), 1u);
    // The speaker list follows the microphone list at 246, its names start at 250, and the block
    // follows at 490.
    EXPECT_EQ(GetU32LE(audio.data() + 246), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(audio.data() + 250 + 60)), "spk1");
    EXPECT_EQ(audio[490 + 4], 200) << "AEC delay";
}

TEST_F(RemoteSettingsRoom, HostsSetsAreStoredAsSentAndRestartTheCapture) {
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
    RawMeetingMember& host = Join(MEETING_USER_HOST);

    ASSERT_TRUE(SetAndWaitRestart(host, AudioSet(0, 200)));
    EXPECT_EQ(ReadAudioCaptureSetting(0).nAECDelay, 200);
    // The speaker is read without a channel: the playback device belongs to the terminal, although
    // the set that changes it names channel 0.
    EXPECT_EQ(ReadAudioPlaySetting().nDevice, 1);

    std::vector<uint8_t> video = VideoSet(0);
    // 38400 and 40000 do not fit a signed 16-bit number, so they prove that both survive the way
    // into the store and back.
    PutU16LE(video.data() + 2 + 152, 38400);
    PutU16LE(video.data() + 2 + 212, 40000);
    ASSERT_TRUE(SetAndWaitRestart(host, video));
    EXPECT_EQ(ReadPTZSetting(0).nBaud, 38400);
    EXPECT_EQ(ReadIPCSetting(0).nPort, 40000);
    EXPECT_EQ(ReadVideoCaptureSetting(0).nWidth, 640);
    // Still 1 after the video set: a set restarts the capture of its own kind and leaves the other
    // running.
    EXPECT_EQ(m_channel->audioRestarts, 1);
    EXPECT_EQ(m_channel->videoRestarts, 1);
}

TEST_F(RemoteSettingsRoom, SetsOutOfBoundsWriteNothingAndRestartNothing) {
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
    // A controller's sets are obeyed like a host's, as the good sets below show, so the rows can
    // fail on their contents alone.
    RawMeetingMember& controller = Join(MEETING_USER_CONTROLLER);
    struct Row {
        const char* name;
        std::vector<uint8_t> set;
    };
    std::vector<Row> rows;
    rows.push_back({"capture type 6, the screen", VideoSet(0)});
    rows.back().set[2 + 3] = 6;
    rows.push_back({"channel 9", VideoSet(9)});
    rows.push_back({"camera past the count", VideoSet(0)});
    rows.back().set[2 + 4] = 2;
    rows.push_back({"microphone past the count", AudioSet(0, 200)});
    rows.back().set[2] = 1;
    for (Row& row : rows) {
        // Audio rows are skipped because they are 14 bytes long and this write at 154 would run
        // past their end. In the video rows the speed differs from the expected 9600, so a stray
        // write would be noticed.
        if (row.set[1] != 0) {
            PutU16LE(row.set.data() + 2 + 152, 38400);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_TRUE(controller.Send(CMS_MSG_REMOTE_SETTINGS_SET, kFirstMember, rows[i].set));
        // A good set behind it, on another channel: once it is applied the row was handled.
        ASSERT_TRUE(SetAndWaitRestart(controller, AudioSet(5, static_cast<uint8_t>(50 + i))));
        EXPECT_EQ(ReadPTZSetting(rows[i].set[0]).nBaud, 9600);
        EXPECT_EQ(ReadVideoCaptureSetting(rows[i].set[0]).nWidth, 352);
        // The good set went to channel 5, so channel 0 must still have its default delay; the
        // microphone row carried 200 for it.
        EXPECT_EQ(ReadAudioCaptureSetting(0).nAECDelay, 150);
        EXPECT_EQ(m_channel->videoRestarts, 0);
        // The count grows by one good set per row: 1 after the first row, 4 after the last. A row
        // that restarted the audio capture itself would push it higher.
        EXPECT_EQ(m_channel->audioRestarts, static_cast<int>(i + 1));
    }
}

TEST_F(RemoteSettingsRoom, AttendeesQueryAndSetAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_HOST));
    RawMeetingMember& attendee = Join(MEETING_USER_ATTENDEE, kShortWaitMs);
    RawMeetingMember& host = Join(MEETING_USER_HOST);
    ASSERT_TRUE(attendee.Send(CMS_MSG_REMOTE_SETTINGS_QUERY, kFirstMember, {0, 1}));
    ASSERT_TRUE(attendee.Send(CMS_MSG_REMOTE_SETTINGS_SET, kFirstMember, AudioSet(0, 200)));
    // The host's query is answered, so the window is handling the room's frames.
    ASSERT_EQ(Ask(host, 0, 0).size(), 502u);
    // The attendee's frames travel on another session than the host's, so the answered query alone
    // does not prove they were handled; this gives them extra time.
    PumpFor(300);
    PeerFrame f;
    EXPECT_FALSE(attendee.WaitFrame(CMS_MSG_REMOTE_SETTINGS, 0, &f));
    EXPECT_EQ(ReadAudioCaptureSetting(0).nAECDelay, 150);
    EXPECT_EQ(m_channel->audioRestarts, 0);
}

TEST_F(RemoteSettingsRoom, EmptyPasswordKeepsTheStoredOneOnlyForTheSameCamera) {
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_ATTENDEE));
    RawMeetingMember& host = Join(MEETING_USER_HOST);
    const struct {
        const char* name;
        const char* ip;
        uint16_t port;
        const char* account;
        const char* password;
        const char* want;
    } rows[] = {
        {"the same camera keeps it", "127.0.0.1", 80, "admin", "", "secret"},
        {"another address drops it", "127.0.0.9", 80, "admin", "", ""},
        {"another port drops it", "127.0.0.1", 8080, "admin", "", ""},
        {"another account drops it", "127.0.0.1", 80, "guest", "", ""},
        {"a sent password replaces it", "127.0.0.1", 80, "admin", "fresh", "fresh"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Stored anew for each row, because the set of the row before has replaced the address,
        // account or password.
        ASSERT_TRUE(WriteIPCSetting(0, 2, "127.0.0.1", 80, "admin", "secret", 0, 0));
        std::vector<uint8_t> set = VideoSet(0);
        // Clears address, account and password together (20 + 20 + 12 bytes), so no tail of the
        // default texts is left behind a shorter one. An empty password then copies nothing and
        // stays zero.
        memset(set.data() + 2 + 160, 0, 52);
        memcpy(set.data() + 2 + 160, row.ip, strlen(row.ip));
        memcpy(set.data() + 2 + 180, row.account, strlen(row.account));
        memcpy(set.data() + 2 + 200, row.password, strlen(row.password));
        PutU16LE(set.data() + 2 + 212, row.port);
        ASSERT_TRUE(SetAndWaitRestart(host, set));
        EXPECT_STREQ(ReadIPCSetting(0).szPassword, row.want);
    }
}

TEST_F(RemoteSettingsRoom, AnswersReachTheWindowOnlyFromItsMemberForItsChannelAndLength) {
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_HOST));
    RawMeetingMember& member = Join(MEETING_USER_ATTENDEE);
    RawMeetingMember& other = Join(MEETING_USER_ATTENDEE);
    ShownPages& shown = Main().shown;
    shown.userId = member.memberId;
    shown.channel = 1;
    Main().recordPages = true;

    // The video answer with a marker byte in its capture type, and the audio answer.
    const auto videoAnswer = [](uint8_t channel, uint8_t marker) {
        std::vector<uint8_t> b = Bytes(462, channel, 1);
        PutU32LE(b.data() + 2, 1);
        memcpy(b.data() + 6, "cam", 3);
        // Byte 249 of the payload. The recorder stores the answer without its first two bytes, so
        // the checks below find the marker at 244 + 3.
        b[246 + 3] = marker;
        PutU16LE(b.data() + 246 + 212, 40000);
        return b;
    };
    std::vector<uint8_t> audioAnswer = Bytes(502, 1, 0);
    PutU32LE(audioAnswer.data() + 2, 1);
    PutU32LE(audioAnswer.data() + 246, 2);
    audioAnswer[490 + 4] = 200;

    const std::vector<uint8_t> first = videoAnswer(1, 1);
    ASSERT_TRUE(member.Send(CMS_MSG_REMOTE_SETTINGS, kFirstMember, first));
    ASSERT_TRUE(PumpUntil([&] { return shown.videoShown.size() == 1; }, kWaitMs));
    EXPECT_EQ(shown.videoShown[0], std::vector<uint8_t>(first.begin() + 2, first.end()));
    ASSERT_TRUE(member.Send(CMS_MSG_REMOTE_SETTINGS, kFirstMember, audioAnswer));
    ASSERT_TRUE(PumpUntil([&] { return shown.audioShown.size() == 1; }, kWaitMs));
    EXPECT_EQ(shown.audioShown[0], std::vector<uint8_t>(audioAnswer.begin() + 2, audioAnswer.end()));

    std::vector<uint8_t> shortAudio = audioAnswer;
    shortAudio.resize(500);
    // 462 bytes is a valid length, but for video: with kind 0 the answer must be 502 bytes long.
    // The marker 9 appears in bad answers alone, as the good ones run from 1 to 7.
    std::vector<uint8_t> audioKindVideoLength = videoAnswer(1, 9);
    audioKindVideoLength[1] = 0;
    std::vector<uint8_t> longVideo = videoAnswer(1, 9);
    longVideo.push_back(0);
    const struct {
        const char* name;
        RawMeetingMember* from;
        std::vector<uint8_t> answer;
    } dropped[] = {
        {"500-byte audio answer", &member, shortAudio},
        {"463-byte video answer", &member, longVideo},
        {"462 bytes of kind 0", &member, audioKindVideoLength},
        {"another channel", &member, videoAnswer(2, 9)},
        {"another member", &other, videoAnswer(1, 9)},
    };
    uint8_t marker = 1;
    for (const auto& row : dropped) {
        SCOPED_TRACE(row.name);
        // Counted before the row is sent, so a wrongly shown row would make the total rise by two
        // instead of one.
        const size_t before = shown.videoShown.size();
        ASSERT_TRUE(row.from->Send(CMS_MSG_REMOTE_SETTINGS, kFirstMember, row.answer));
        // The row from the other member comes over a session of its own and could otherwise arrive
        // after the good answer that is meant to follow it.
        PumpFor(100);
        // The member's good answer behind it: once shown, the row was handled.
        ++marker;
        ASSERT_TRUE(member.Send(CMS_MSG_REMOTE_SETTINGS, kFirstMember, videoAnswer(1, marker)));
        ASSERT_TRUE(PumpUntil([&] { return shown.videoShown.size() > before; }, kWaitMs));
        PumpFor(50);
        EXPECT_EQ(shown.videoShown.size(), before + 1);
        EXPECT_EQ(shown.videoShown.back()[244 + 3], marker);
        EXPECT_EQ(shown.audioShown.size(), 1u);
    }
    // Without the page the answer is dropped too.
    shown.audio = false;
    ASSERT_TRUE(member.Send(CMS_MSG_REMOTE_SETTINGS, kFirstMember, audioAnswer));
    ++marker;
    ASSERT_TRUE(member.Send(CMS_MSG_REMOTE_SETTINGS, kFirstMember, videoAnswer(1, marker)));
    // The audio answer went out first on the same session, so once this marker shows, it has been
    // dealt with. The wait looks at the marker because the recorder already holds earlier videos.
    ASSERT_TRUE(PumpUntil([&] { return shown.videoShown.back()[244 + 3] == marker; }, kWaitMs));
    EXPECT_EQ(shown.audioShown.size(), 1u);
}

TEST_F(RemoteSettingsRoom, TheWindowAsksTheMemberAndShowsItsPage) {
    ASSERT_NO_FATAL_FAILURE(Enter(MEETING_USER_HOST));
    RawMeetingMember& member = Join(MEETING_USER_ATTENDEE);
    // recordPages stays false here, so the real window opens. Its query asks for channel 2 and
    // kind 1, and it has the video page alone.
    m_dlg->ShowRemoteSettingDialog(0, member.memberId, 2);
    PeerFrame f;
    ASSERT_TRUE(member.WaitFrame(CMS_MSG_REMOTE_SETTINGS_QUERY, 2, &f));
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{2, 1}));
    std::unique_ptr<IRemoteSettingsPages> pages = Main().WindowPages();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->GetRemoteUserId(), member.memberId);
    EXPECT_EQ(pages->GetChannel(), 2u);
    EXPECT_TRUE(pages->HasVideoPage());
    EXPECT_FALSE(pages->HasAudioPage());
    // The test gives up its own pages before the answer arrives, for which the layer opens pages
    // itself.
    pages.reset();
    // The member's answer goes into the page; the window stays.
    ASSERT_TRUE(member.Send(CMS_MSG_REMOTE_SETTINGS, kFirstMember, Bytes(462, 2, 1)));
    PumpFor(200);
    EXPECT_NE(m_dlg->GetRemoteSettingDialog(), nullptr);
    m_dlg->CloseRemoteSettingDialog();
    EXPECT_EQ(Main().WindowPages(), nullptr);
}

}  // namespace
