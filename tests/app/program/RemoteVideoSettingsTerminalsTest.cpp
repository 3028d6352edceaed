// The video settings of a member's terminal, edited from the host's: two copies in one room of
// the fake meeting server, A its host and B an attendee. A opens B's settings from the menu of
// B's camera cell, B answers and A's page becomes editable (the preview button stays off: the
// preview runs only on the terminal itself); A turns the type to a network camera, gives it
// port 50000 in the network-camera dialog; the save sends the 218-byte set
// and B's "data\nuvro.ini" holds it. A set from a fake host with a value no page offers
// changes nothing in B's file. Answers that the room's fake sends to A in B's name: a device count of 7 lists
// four devices, a name without its NUL ends at 59 bytes, an unlisted codec shows the first
// item; an answer in another member's name, or one of 500 bytes, leaves the page disabled.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/program/RemoteSettingsRoom.h"
#include "app/program/StageWaits.h"
#include "peers/FakeMeetingServer.h"
#include "peers/RawMeetingMember.h"
#include "platform/IniFile.h"

namespace {

using namespace remoteroom;
using stagewait::Pause;
using stagewait::Until;

constexpr char kIni[] = "data\\nuvro.ini";
// On the page (window coordinates): combos at x 72..242 in rows of 28 px from y 12 (the device
// combo ends at 190), the preview button (107) at (272, 248) and the save button at (414, 248),
// each 130 x 28.
constexpr int kComboX = kPageX + 72 + 40;
constexpr int RowY(int row) { return kPageY + 12 + row * 28 + 12; }
constexpr int kTypeRow = 1, kDeviceRow = 2, kCodecRow = 4;
constexpr int kIpcButtonX = kPageX + 194 + 24;
// The network-camera dialog, 360 x 330: edits at x 114..314 in rows of 32 px from y 48 (the
// port the fifth), its OK button at (124, 278) 80 x 28.
constexpr int kIpcWidth = 360, kIpcHeight = 330;
constexpr int kIpcPortX = 114 + 100, kIpcPortY = 48 + 4 * 32 + 12, kIpcOkX = 124 + 40, kIpcOkY = 278 + 14;
constexpr int kButtonY = kPageY + 248, kButtonW = 130, kButtonH = 28;
constexpr int kToolX = kPageX + 272, kSaveX = kPageX + 414;
// A spot of the page with nothing on it, where a click closes an open list.
constexpr int kAwayX = kPageX + 400, kAwayY = kPageY + 150;

constexpr ButtonRect kSave{kSaveX, kButtonY, kButtonW, kButtonH}, kTool{kToolX, kButtonY, kButtonW, kButtonH};
ScreenGrab ComboFace(RoomPair& p, const XWindowInfo& host, int row, int width = 150) {
    return GrabOfA(p, host.x - p.mainA.x + kPageX + 74, host.y - p.mainA.y + RowY(row) - 10, width, 20);
}

// A 462-byte answer {channel 0, kind 1, device list, video block at 246}: a USB camera at
// `device`, 25 fps, PTZ address 1.
std::vector<uint8_t> Answer(uint32_t count, const std::vector<std::string>& names, int8_t device, uint8_t codec) {
    std::vector<uint8_t> b(462, 0);
    b[1] = 1;
    PutDeviceList(b, 2, count, names);
    b[246 + 3] = 0;  // capture type USB
    b[246 + 4] = static_cast<uint8_t>(device);
    b[246 + 7] = codec;
    Put16(b, 246 + 8, 640);
    Put16(b, 246 + 10, 480);
    Put16(b, 246 + 12, 25);
    Put16(b, 246 + 14, 512);
    b[246 + 151] = 1;
    return b;
}

TEST(RemoteVideoSettingsTerminals, HostsSaveReachesTheMembersFileAndSetsOutOfRangeChangeNothing) {
    RoomPair p;
    ASSERT_TRUE(p.stage.IsReady()) << "needs Xvfb and nuvro-relay";
    ProgramTerminal& b = *p.b;
    const std::string iniB = b.Home() + "/data/nuvro.ini";
    ASSERT_TRUE(IniWriteInt(iniB, "video_0", "CaptureType", 0));
    ASSERT_TRUE(IniWriteInt(iniB, "video_0", "VideoCaptureDeviceIndex", 0));
    ASSERT_TRUE(IniWriteInt(iniB, "video_0", "VideoCaptureFPS", 25));
    ASSERT_NO_FATAL_FAILURE(EnterAndOpenCamera(p));
    XWindowInfo host;
    ASSERT_NO_FATAL_FAILURE(OpenAnsweredPage(p, false, kSave, kTool, &host));

    // The type turned from USB to IPC (one notch down) offers the network-camera dialog, where
    // the port becomes 50000. The save sends both to B.
    Wheel(p.pointer, host.x + kComboX, host.y + RowY(kTypeRow), 1);
    Click(p.pointer, host.x + kIpcButtonX, host.y + RowY(kDeviceRow));
    XWindowInfo ipc;
    ASSERT_TRUE(WaitForWindowOfA(p, kIpcWidth, kIpcHeight, &ipc)) << "no network-camera dialog on A";
    Pause(800);
    p.pointer.MoveTo(ipc.x + kIpcPortX, ipc.y + kIpcPortY);
    Pause(200);
    p.pointer.DoubleClick();  // selects the port shown
    Pause(300);
    ASSERT_TRUE(p.pointer.TypeText("50000"));
    Pause(300);
    (void)GrabWindow(p, ipc, "remote_video_camera");
    Click(p.pointer, ipc.x + kIpcOkX, ipc.y + kIpcOkY);
    Pause(800);
    Click(p.pointer, host.x + kSaveX + kButtonW / 2, host.y + kButtonY + kButtonH / 2);
    ASSERT_TRUE(Until([&] { return !SentByA(p, kSet).empty(); })) << "A sent no set";
    const std::vector<uint8_t> set = SentByA(p, kSet)[0];
    ASSERT_EQ(set.size(), 218u);
    EXPECT_EQ(set[0], 0);
    EXPECT_EQ(set[1], 1);
    EXPECT_EQ(set[2 + 3], 3) << "capture type";
    EXPECT_EQ(set[2 + 212] | set[2 + 213] << 8, 50000);
    EXPECT_TRUE(Until([&] { return b.ReadIni(kIni, "video_0", "IPC_Port") == "50000"; }))
        << "B stored " << b.ReadIni(kIni, "video_0", "IPC_Port");
    EXPECT_EQ(b.ReadIni(kIni, "video_0", "CaptureType"), "3");
    EXPECT_EQ(b.ReadIni(kIni, "video_0", "VideoCaptureFPS"), "25");
    EXPECT_EQ(p.a->ReadIni(kIni, "video_0", "IPC_Port", "none"), "none") << "A's own file changed";

    // A fake host in the room sends B sets that no page offers: each is refused whole. Its
    // last set, in range, shows that its sets reach B.
    RawMeetingMember fake;
    ASSERT_TRUE(fake.Join(p.Room().GetPort(), 9100, 4));
    Pause(1500);
    const std::string before = b.ReadDataFile(kIni);
    std::vector<uint8_t> screenType = set, channel9 = set, pastCount = set, inRange = set;
    screenType[2 + 3] = 6;
    channel9[0] = 9;
    pastCount[2 + 4] = 1;  // B has one camera, the test source
    inRange[2 + 12] = 10;
    for (const std::vector<uint8_t>* bad : {&screenType, &channel9, &pastCount}) {
        ASSERT_TRUE(fake.Send(kSet, kMemberB, *bad));
    }
    EXPECT_TRUE(Until([&] { return RefusedSets(b) == 3; })) << b.ReadStderr();
    EXPECT_EQ(b.ReadDataFile(kIni), before) << "a set out of range changed B's file";
    ASSERT_TRUE(fake.Send(kSet, kMemberB, inRange));
    EXPECT_TRUE(Until([&] { return b.ReadIni(kIni, "video_0", "VideoCaptureFPS") == "10"; }))
        << "the fake host's sets do not reach B";
    EXPECT_EQ(b.ReadIni(kIni, "video_0", "CaptureType"), "3");
    EndBoth(p);
}

TEST(RemoteVideoSettingsTerminals, AnswersAreBoundedAndOnlyBsWholeAnswerEnablesThePage) {
    RoomPair p;
    ASSERT_NO_FATAL_FAILURE(EnterAndOpenCamera(p));
    XWindowInfo host;
    ScreenGrab waiting;
    ASSERT_NO_FATAL_FAILURE(OpenPageWhileBWaits(p, false, kSave, &host, &waiting));
    const std::vector<std::string> four = {"cam one", "cam two", "cam three", "cam four"};
    ASSERT_NO_FATAL_FAILURE(ExpectPageStillWaits(p, host, Answer(1, four, 0, 6), waiting, "remote_video_disabled"));

    // Count 7 (a list of seven would read past the four slots), the first name 60 bytes without a NUL (the second follows it), codec 77.
    const std::string sixty(60, 'i');
    std::vector<std::string> odd = four;
    odd[0] = sixty;
    ASSERT_NO_FATAL_FAILURE(AnswerAsB(p, host, Answer(7, odd, 0, 77), kSave, kTool));
    (void)GrabWindow(p, host, "remote_video_fake");
    const ScreenGrab oddCodec = ComboFace(p, host, kCodecRow);
    const ScreenGrab oddList = ComboList(p, host, kComboX, RowY(kDeviceRow), kAwayX, kAwayY, "remote_video_list");
    ASSERT_FALSE(oddList.pixels.empty()) << "the device list did not open";

    // The same as it should show: four devices, the name at 59 bytes, codec H264 (item 0).
    std::vector<std::string> bounded = four;
    bounded[0] = sixty.substr(0, 59);
    ASSERT_TRUE(p.Room().SendFrame(0, kAnswer, kMemberB, Answer(4, bounded, 0, 6)));
    Pause(1500);
    const ScreenGrab boundedList = ComboList(p, host, kComboX, RowY(kDeviceRow), kAwayX, kAwayY);
    EXPECT_EQ(CountDifferentPixels(oddList, boundedList), 0u) << "the device list differs";
    EXPECT_EQ(CountDifferentPixels(oddCodec, ComboFace(p, host, kCodecRow)), 0u) << "codec 77 is not item 0";
    EndBoth(p);
}

}  // namespace
