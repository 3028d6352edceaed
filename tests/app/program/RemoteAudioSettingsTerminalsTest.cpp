// The audio settings of a member's terminal, edited from the host's: two copies in one room of
// the fake meeting server, A its host and B an attendee. A opens B's audio settings from the
// menu of B's camera cell, B answers with 502 bytes and A's page becomes editable (the
// microphone test stays off: it runs only on the terminal itself); A's save sends the 14-byte
// set, B's "data\nuvro.ini" holds it and B's capture restarts (its microphone file is opened
// afresh), while A's own settings stay as they were. Answers that the room's fake sends to A in
// B's name: counts of 7 capture and 2 output devices list four and two, a name without its NUL
// ends at 59 bytes, an unlisted codec shows the first item; an answer in another member's name,
// or one of 500 bytes, leaves the page disabled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "app/program/FileOpenCounter.h"
#include "app/program/RemoteSettingsRoom.h"
#include "app/program/StageWaits.h"
#include "peers/FakeMeetingServer.h"
#include "platform/IniFile.h"

namespace {

using namespace remoteroom;
using stagewait::Pause;
using stagewait::Until;

constexpr char kIni[] = "data\\nuvro.ini";
// On the page (window coordinates): rows of 36 px from y 20, combos from x 150; the AEC delay
// combo at x 290..380; the test button (10003) at x 150 and the save button at x 256, each
// 96 x 30 at y 318.
constexpr int RowY(int row) { return kPageY + 20 + row * 36 + 12; }
constexpr int kComboX = kPageX + 150 + 60, kDelayX = kPageX + 290 + 30;
constexpr int kInputRow = 1, kCodecRow = 3, kAecRow = 4, kOutputRow = 6;
constexpr int kButtonY = kPageY + 318, kButtonW = 96, kButtonH = 30;
constexpr int kTestX = kPageX + 150, kSaveX = kPageX + 256;
// A spot of the page with nothing on it, where a click closes an open list.
constexpr int kAwayX = kPageX + 500, kAwayY = kPageY + 380;

constexpr ButtonRect kSave{kSaveX, kButtonY, kButtonW, kButtonH}, kTest{kTestX, kButtonY, kButtonW, kButtonH};
ScreenGrab CodecFace(RoomPair& p, const XWindowInfo& host) {
    return GrabOfA(p, host.x - p.mainA.x + kPageX + 152, host.y - p.mainA.y + RowY(kCodecRow) - 10, 270, 20);
}

// A 502-byte answer {channel 0, kind 0, capture list at 2, output list at 246, block at 490}:
// microphone 0 at volume 60, that codec, AEC with 150 ms, VAD, NS, AGC, speaker 0 at 70.
std::vector<uint8_t> Answer(uint32_t captureCount, const std::vector<std::string>& capture, uint32_t outputCount,
                            const std::vector<std::string>& output, uint8_t codec) {
    std::vector<uint8_t> b(502, 0);
    PutDeviceList(b, 2, captureCount, capture);
    PutDeviceList(b, 246, outputCount, output);
    const uint8_t block[12] = {0, 60, codec, 1, 150, 1, 1, 1, 0, 70, 0, 0};
    std::copy(block, block + 12, b.begin() + 490);
    return b;
}

TEST(RemoteAudioSettingsTerminals, HostsSaveReachesTheMembersFileAndRestartsHisCapture) {
    RoomPair p;
    ASSERT_TRUE(p.stage.IsReady()) << "needs Xvfb and nuvro-relay";
    ProgramTerminal& a = *p.a;
    ProgramTerminal& b = *p.b;
    ASSERT_TRUE(IniWriteInt(b.Home() + "/data/nuvro.ini", "audio_0", "AEC_Delay_MS", 150));
    const std::string iniA = a.Home() + "/data/nuvro.ini";
    for (const char* key : {"AEC", "VAD", "AGC"}) ASSERT_TRUE(IniWriteInt(iniA, "audio_0", key, 0));
    ASSERT_TRUE(IniWriteInt(iniA, "audio_0", "NS", 1));
    ASSERT_TRUE(IniWriteInt(iniA, "audio_0", "AEC_Delay_MS", 50));
    ASSERT_NO_FATAL_FAILURE(EnterAndOpenCamera(p));
    XWindowInfo host;
    ASSERT_NO_FATAL_FAILURE(OpenAnsweredPage(p, true, kSave, kTest, &host));

    // 150 ms one notch down is 200 ms; the save sends it to B, who stores it and restarts.
    FileOpenCounter micOpens(b.MicFile());
    ASSERT_TRUE(micOpens.Ok());
    Wheel(p.pointer, host.x + kDelayX, host.y + RowY(kAecRow), 1);
    Pause(500);
    micOpens.Take();
    Click(p.pointer, host.x + kSaveX + kButtonW / 2, host.y + kButtonY + kButtonH / 2);
    ASSERT_TRUE(Until([&] { return !SentByA(p, kSet).empty(); })) << "A sent no set";
    const std::vector<uint8_t> set = SentByA(p, kSet)[0];
    ASSERT_EQ(set.size(), 14u);
    EXPECT_EQ(set[0], 0);
    EXPECT_EQ(set[1], 0);
    EXPECT_EQ(set[2 + 4], 200);
    EXPECT_TRUE(Until([&] { return b.ReadIni(kIni, "audio_0", "AEC_Delay_MS") == "200"; }))
        << "B stored " << b.ReadIni(kIni, "audio_0", "AEC_Delay_MS");
    EXPECT_TRUE(Until([&] { return micOpens.Take() > 0; }, 15000)) << "B's audio capture did not restart";
    const std::pair<const char*, const char*> ownOfA[] = {
        {"AEC", "0"}, {"VAD", "0"}, {"NS", "1"}, {"AGC", "0"}, {"AEC_Delay_MS", "50"}};
    for (const auto& [key, value] : ownOfA) EXPECT_EQ(a.ReadIni(kIni, "audio_0", key), value) << "A's own " << key;
    EndBoth(p);
}

TEST(RemoteAudioSettingsTerminals, AnswersAreBoundedAndOnlyBsWholeAnswerEnablesThePage) {
    RoomPair p;
    ASSERT_NO_FATAL_FAILURE(EnterAndOpenCamera(p));
    XWindowInfo host;
    ScreenGrab waiting;
    ASSERT_NO_FATAL_FAILURE(OpenPageWhileBWaits(p, true, kSave, &host, &waiting));
    const std::vector<std::string> mics = {"mic one", "mic two", "mic three", "mic four"};
    const std::vector<std::string> speakers = {"speaker one", "speaker two"};
    ASSERT_NO_FATAL_FAILURE(
        ExpectPageStillWaits(p, host, Answer(4, mics, 2, speakers, 21), waiting, "remote_audio_disabled"));

    // Counts 7 and 2 (seven would read past the four slots), the first microphone's name 60
    // bytes without a NUL (the second follows it), codec 99.
    const std::string sixty(60, 'i');
    std::vector<std::string> odd = mics;
    odd[0] = sixty;
    ASSERT_NO_FATAL_FAILURE(AnswerAsB(p, host, Answer(7, odd, 2, speakers, 99), kSave, kTest));
    (void)GrabWindow(p, host, "remote_audio_fake");
    const ScreenGrab oddCodec = CodecFace(p, host);
    const ScreenGrab oddInputs = ComboList(p, host, kComboX, RowY(kInputRow), kAwayX, kAwayY, "remote_audio_inputs");
    const ScreenGrab oddOutputs = ComboList(p, host, kComboX, RowY(kOutputRow), kAwayX, kAwayY, "remote_audio_outputs");
    ASSERT_FALSE(oddInputs.pixels.empty()) << "the input list did not open";
    ASSERT_FALSE(oddOutputs.pixels.empty()) << "the output list did not open";

    // The same as it should show: four microphones, the name at 59 bytes, the first codec.
    std::vector<std::string> bounded = mics;
    bounded[0] = sixty.substr(0, 59);
    ASSERT_TRUE(p.Room().SendFrame(0, kAnswer, kMemberB, Answer(4, bounded, 2, speakers, 2)));
    Pause(1500);
    EXPECT_EQ(CountDifferentPixels(oddInputs, ComboList(p, host, kComboX, RowY(kInputRow), kAwayX, kAwayY)), 0u)
        << "the input list differs";
    EXPECT_EQ(CountDifferentPixels(oddCodec, CodecFace(p, host)), 0u) << "codec 99 is not item 0";
    // Both lists have one entry besides the devices: five rows against three.
    EXPECT_NEAR(oddInputs.height * 3, oddOutputs.height * 5, 24) << oddInputs.height << " " << oddOutputs.height;
    EndBoth(p);
}

}  // namespace
