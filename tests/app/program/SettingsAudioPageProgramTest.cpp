// The audio page in the real program: T opens the settings window, a pointer click on the audio
// tab shows the page with channel 1's stored volume, the channel combo turned to channel 2 and
// back shows each channel's own volume and writes nothing, and a click on the save button
// stores the shown values and restarts the copy's own audio capture (its microphone file is
// opened afresh). The page's picture is kept as audio_page.ppm in the test's scratch folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/program/FileOpenCounter.h"
#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

using stagewait::Pause;

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr char kIni[] = "data\\nuvro.ini";
constexpr uint32_t kKeyT = 'T';
// The settings window: the video page's size (560 x 400) + 120 wide, + 50 high. Its tabs are
// 104 x 80 from (2, 36); the pages start at (105, 36).
constexpr int kWindowWidth = 680, kWindowHeight = 450;
constexpr int kAudioTabX = 2 + 52, kAudioTabY = 36 + 3 * 80 + 40;
constexpr int kPageX = 105, kPageY = 36;
// On the page: the channel combo at (150, 20) 120 x 24, the input slider at (150, 92)
// 300 x 24, the save button at (256, 318) 96 x 30.
constexpr int kChannelX = kPageX + 150 + 60, kChannelY = kPageY + 20 + 12;
constexpr int kSliderX = kPageX + 150, kSliderY = kPageY + 92, kSliderWidth = 300, kSliderHeight = 24;
constexpr int kSaveX = kPageX + 150 + 106 + 48, kSaveY = kPageY + 318 + 15;
// The knob's face colour.
constexpr uint32_t kKnob = 0xE0E0E0;

[[nodiscard]] bool WaitForSettingsWindow(ProgramTerminal& t, XWindowInfo* out) {
    return stagewait::Until([&] {
        for (const XWindowInfo& w : t.TopLevelWindows()) {
            if (w.width == kWindowWidth && w.height == kWindowHeight) {
                *out = w;
                return true;
            }
        }
        return false;
    });
}

// Whether the knob shows `volume`, give or take the rounding of pixels.
bool Shows(int pos, int volume) { return pos >= volume - 2 && pos <= volume + 2; }

void ClickAt(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    Pause(150);
    pointer.Button(true);
    pointer.Button(false);
}

// A wheel step over a combo box: the next (down) or previous item, chosen as by the user.
void Wheel(XTestPointer& pointer, int x, int y, bool down) {
    pointer.MoveTo(x, y);
    Pause(150);
    pointer.Button(true, down ? 5 : 4);
    pointer.Button(false, down ? 5 : 4);
}

// The slider position the knob shows: its centre across the groove (6 px in from each end),
// mapped back onto 1..100 (to within a pixel's rounding); -1 when no knob shows.
int KnobPosition(ProgramStage& stage, const XWindowInfo& window) {
    const ScreenGrab g = stage.Grab(window.x + kSliderX, window.y + kSliderY, kSliderWidth, kSliderHeight);
    if (g.pixels.empty()) return -1;
    const int row = kSliderHeight / 2;
    int first = -1, last = -1;
    for (int x = 0; x < g.width; ++x) {
        if (g.pixels[static_cast<size_t>(row) * g.width + x] == kKnob) {
            if (first < 0) first = x;
            last = x;
        }
    }
    if (first < 0) return -1;
    const int centre = (first + last) / 2 - 6;
    const int groove = kSliderWidth - 12;
    return 1 + (centre * 99 + groove / 2) / groove;
}

TEST(SettingsAudioPageProgram, ChannelComboReloadsAndSaveRestartsTheOwnCapture) {
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb and nuvro-relay";
    // Camera 0 opens only with a stream key of its own; two channels for the channel combo.
    ProgramTerminal& t = stage.AddTerminal(stagewait::CameraAccount("alice", 9001, 700, 2));
    t.WriteAutoLogin();
    const std::string ini = t.Home() + "/data/nuvro.ini";
    ASSERT_TRUE(IniWriteInt(ini, "audio_0", "WaveInVolumn", 80));
    ASSERT_TRUE(IniWriteInt(ini, "audio_1", "WaveInVolumn", 20));
    ASSERT_TRUE(IniWriteInt(ini, "audio_0", "AEC_Delay_MS", 200));

    XWindowInfo main;
    ASSERT_TRUE(stagewait::StartToMainWindow(stage.Server(), t, 0, &main)) << t.ReadStderr();
    t.Raise();
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());

    // The own camera 0, whose channel captures the microphone.
    FileOpenCounter micOpens(t.MicFile());
    ASSERT_TRUE(micOpens.Ok());
    ASSERT_GE(wallpicture::OpenOwnCameraFromTree(stage, main, pointer, kStartMs), 0) << "the own camera shows in no cell";
    int opened = 0;
    ASSERT_TRUE(stagewait::Until([&] { return (opened += micOpens.Take()) > 0; }, 10000))
        << "the own channel never opened the microphone";

    ASSERT_TRUE(t.SendKey(kKeyT));
    XWindowInfo window;
    ASSERT_TRUE(WaitForSettingsWindow(t, &window)) << "T opened no settings window";
    t.Raise();
    Pause(500);
    ClickAt(pointer, window.x + kAudioTabX, window.y + kAudioTabY);
    int pos = -1;
    EXPECT_TRUE(stagewait::Until([&] { return Shows(pos = KnobPosition(stage, window), 80); }, 10000))
        << "channel 1 shows " << pos;
    // The page, for a person to look at.
    if (const char* tmp = std::getenv("NUVRO_TEST_TMP")) {
        (void)WriteScreenGrabPpm(stage.Grab(window.x, window.y, window.width, window.height), std::string(tmp) + "/audio_page.ppm");
    }

    const std::string before = t.ReadDataFile(kIni);
    Wheel(pointer, window.x + kChannelX, window.y + kChannelY, true);
    EXPECT_TRUE(stagewait::Until([&] { return Shows(pos = KnobPosition(stage, window), 20); }, 10000))
        << "channel 2 shows " << pos;
    Wheel(pointer, window.x + kChannelX, window.y + kChannelY, false);
    EXPECT_TRUE(stagewait::Until([&] { return Shows(pos = KnobPosition(stage, window), 80); }, 10000))
        << "channel 1 again shows " << pos;
    EXPECT_EQ(t.ReadDataFile(kIni), before) << "choosing a channel writes nothing";

    Pause(1000);
    micOpens.Take();
    ClickAt(pointer, window.x + kSaveX, window.y + kSaveY);
    EXPECT_TRUE(stagewait::Until([&] { return micOpens.Take() > 0; }, kStartMs))
        << "the save did not restart the own audio capture";
    EXPECT_EQ(t.ReadIni(kIni, "audio_0", "WaveInVolumn"), "80");
    EXPECT_EQ(t.ReadIni(kIni, "audio_0", "AEC_Delay_MS"), "200");
    EXPECT_EQ(t.ReadIni(kIni, "audio_0", "AudioCodec"), "21");
    EXPECT_EQ(t.ReadIni(kIni, "audio_1", "AudioCodec"), "") << "channel 2 was not saved";
    EXPECT_TRUE(t.IsRunning()) << t.ReadStderr();

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

}  // namespace
