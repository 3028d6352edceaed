// The event report in the real program on loopback: the own camera 0 (the test source) in a
// cell, F5 pressed there through XTest opens the report, the fake management server answers its
// request for event types, and Send reaches the fake query and upload servers with the report
// (user, source, type, both dates, a location of 63 Chinese characters cut to 42) and a JPEG;
// the snapshot bitmap is gone from the copy's folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "peers/FakeUploadServer.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr int kReportWidth = 820, kReportHeight = 560;
constexpr uint32_t kCmdEventTypes = 80081;
constexpr uint32_t kUploadWord = 0xEEFF0232;
constexpr unsigned long kKeysymF5 = 0xFFC2;
// The location edit and the send button from the report's origin.
constexpr int kLocationX = 264 + 60, kLocationY = 8 + 12;
constexpr int kSendX = 736 + 40, kSendY = 6 + 14;
// 火 (U+706B): three bytes in UTF-8, two in the local code page.
constexpr char32_t kFire = 0x706B;
const std::string kFireUtf8 = "\xE7\x81\xAB";

using stagewait::Pause;

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<uint8_t> EventTypes() {
    // count 1: {u32 7, u8 4, "fire"}
    return {1, 0, 0, 0, 7, 0, 0, 0, 4, 'f', 'i', 'r', 'e'};
}

// A JPEG's frame size from its start-of-frame segment, walking the segments from the SOI
// marker; false for anything that is not a baseline or progressive JPEG ending with EOI.
bool ReadJpegSize(const std::vector<uint8_t>& f, int* width, int* height) {
    if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8 || f[f.size() - 2] != 0xFF || f[f.size() - 1] != 0xD9) {
        return false;
    }
    size_t at = 2;
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        const uint8_t marker = f[at + 1];
        const size_t length = static_cast<size_t>(f[at + 2] << 8 | f[at + 3]);
        if ((marker == 0xC0 || marker == 0xC2) && at + 9 <= f.size()) {
            *height = f[at + 5] << 8 | f[at + 6];
            *width = f[at + 7] << 8 | f[at + 8];
            return true;
        }
        at += 2 + length;
    }
    return false;
}

int BitmapCount(const std::string& folder) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() == ".bmp") ++n;
    }
    return n;
}

TEST(SendChannelEventProgram, F5InACellSendsTheReportWithItsPicture) {
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb and nuvro-relay";
    FakeUploadServer upload;
    ASSERT_TRUE(upload.Start());
    stage.Server().SetEventTypesAnswer(EventTypes());
    const tag_TERMINAL_ACCOUNT alice = stagewait::CameraAccount("alice", 9001, 700);
    ProgramTerminal& t = stage.AddTerminal(alice);
    t.WriteAutoLogin();
    ASSERT_TRUE(IniWriteInt(t.Home() + "/data/nuvro.ini", "Upload", "Port", upload.GetQueryPort()));

    XWindowInfo main;
    ASSERT_TRUE(stagewait::StartToMainWindow(stage.Server(), t, 0, &main)) << t.ReadStderr();
    t.Raise();
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());

    const int cell = wallpicture::OpenOwnCameraFromTree(stage, main, pointer, kStartMs);
    ASSERT_GE(cell, 0) << "the own camera shows in no cell";
    wallpicture::ClickCell(pointer, main, cell);
    ASSERT_TRUE(pointer.PressKey(kKeysymF5));
    XWindowInfo report;
    ASSERT_TRUE(stagewait::WindowOfSize(t, kReportWidth, kReportHeight, &report)) << "F5 opened no report";
    ASSERT_TRUE(stage.Server().WaitForFrame(0, kCmdEventTypes, kStartMs)) << "no request for event types";
    const std::string captures = t.Home() + "/capture_bmp";
    EXPECT_EQ(BitmapCount(captures), 0) << "the snapshot bitmap was kept";
    Pause(1000);  // the answer fills the list
    t.Raise();

    const int fire = pointer.MapCharacter(kFire);
    ASSERT_NE(fire, 0);
    Pause(500);  // the copy reloads its keyboard map
    pointer.MoveTo(report.x + kLocationX, report.y + kLocationY);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    Pause(300);
    pointer.PressCode(fire, 63);
    Pause(500);
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    EXPECT_TRUE(WriteScreenGrabPpm(stage.Grab(report.x, report.y, report.width, report.height),
                             std::string(tmp ? tmp : "/tmp") + "/event_report.ppm"));
    pointer.MoveTo(report.x + kSendX, report.y + kSendY);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);

    ASSERT_TRUE(upload.WaitForQueries(1, kStartMs)) << "no query";
    ASSERT_TRUE(upload.WaitForUploads(1, kStartMs)) << "no upload";
    ASSERT_TRUE(upload.WaitForUploadDone(0, kStartMs));
    const std::vector<uint8_t> b = upload.GetUploadBytes(0);
    // The upload word, the 284 report bytes, the file's length, the file.
    ASSERT_GE(b.size(), 4u + 284u + 4u);
    EXPECT_EQ(U32At(b, 0), kUploadWord);
    const size_t job = 4;
    EXPECT_EQ(U32At(b, job + 0), alice.terminalId + 100000) << "UserID";
    EXPECT_EQ(U32At(b, job + 4), alice.streamKeyBase) << "SourceID: the camera's stream key / 10";
    EXPECT_EQ(U32At(b, job + 8), 7u) << "EventType";
    const int eventYear = b[job + 12] | b[job + 13] << 8;
    const int uploadYear = b[job + 20] | b[job + 21] << 8;
    EXPECT_GE(eventYear, 2024);
    EXPECT_EQ(uploadYear, eventYear);
    std::string location;
    for (int i = 0; i < 42; ++i) location += kFireUtf8;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[job + 28]), 126), location);
    EXPECT_EQ(b[job + 28 + 126], 0);
    const uint32_t length = U32At(b, job + 284);
    ASSERT_EQ(b.size(), 4u + 284u + 4u + length);
    const std::vector<uint8_t> file(b.begin() + static_cast<long>(job + 288), b.end());
    int width = 0, height = 0;
    EXPECT_TRUE(ReadJpegSize(file, &width, &height)) << "the file is no JPEG";
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_EQ(BitmapCount(captures), 0);

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

}  // namespace
