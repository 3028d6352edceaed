// The settings tool channel with the real stand-in tool and with small scripted tools, on an
// X server of the test's own: what reaches the page, what the tool is started with, and that
// every way of ending leaves no process behind.

#include "ui/settings/SettingToolChannel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/NuvroMessages.h"
#include "app/frame/PrivateXServer.h"
#include "libs/mevik/video/FakeMjpegCamera.h"
#include "libs/tunora/ToolHarness.h"
#include "libs/tunora/record/SettingToolRecord.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"
#include "platform/ProcessUtil.h"
#include "platform/TestTempDir.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"

namespace {

// A page with a preview area that records the tool notifications posted to it.
class ToolPage : public CWnd {
public:
    ToolPage() {
        Create("page", WS_POPUP | WS_VISIBLE, RECT{40, 40, 440, 360}, nullptr);
        preview.Create("preview", WS_CHILD | WS_VISIBLE, RECT{24, 16, 376, 304}, this, 1014);
    }
    // The child window goes before its parent, and both go while the ToolPage part still exists,
    // so a message handled during the destruction still finds this WindowProc and a live notices
    // vector.
    ~ToolPage() override {
        preview.DestroyWindow();
        DestroyWindow();
    }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        // Both parameters are kept as 32-bit values, the width of the fields in the tool's
        // records. The first is the kind of notice, the second its value.
        if (msg == WM_SETTING_TOOL_NOTIFY) {
            notices.push_back({static_cast<uint32_t>(w), static_cast<uint32_t>(l)});
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
    // Counts by the kind of notice alone; the tests use it as the condition of their waits and
    // look at the values afterwards.
    size_t Count(uint32_t wParam) const {
        size_t n = 0;
        for (const auto& x : notices) n += x.first == wParam ? 1 : 0;
        return n;
    }
    CWnd preview;
    std::vector<std::pair<uint32_t, uint32_t>> notices;
};

// Signal 0 delivers nothing and only asks whether the pid exists. A zombie still exists, so ESRCH
// means that the process has ended and has been reaped too.
bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// argv of a process as /proc has it.
std::vector<std::string> CommandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::string word;
    for (char c : all) {
        // Every argument in cmdline ends with a NUL, so a word is complete only there, and spaces
        // inside an argument do not split it. A process that is gone or has no arguments yet gives
        // an empty list.
        if (c == '\0') {
            out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// A file that does not exist yet reads as "", which lets a test poll for a file that a tool is
// about to write.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The page is a member, so its windows exist before SetUp runs and outlast TearDown. Members are
// destroyed in reverse order, which takes the page away before the two temporary folders.
class SettingToolChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frametest::PrivateXServerRunning());
        std::filesystem::create_directories(m_home.File("data"));
        SetDataRootOverride(m_home.Path());
        setenv("NUVRO_AUDIO_BACKEND", "file", 1);
        tunoratest::WriteToneWav(m_home.File("mic.wav"), 16000, 20);
        setenv("NUVRO_AUDIO_MIC_FILE", m_home.File("mic.wav").c_str(), 1);
        const int testSource = tunoratest::TestSourceIndex();
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a tool can read it. The 512 comes back in the video test as the value of notice
        // 1.
        std::ofstream(m_home.File("data/nuvro.ini"))
            << "[video_0]\nVideoCaptureDeviceIndex=" << testSource
            << "\nVideoCaptureKBPS=512\n[audio_0]\nWaveInIndex=0\n";
        // NUVRO_BINARY_DIR must be set before these tests run, since getenv's result goes straight
        // into a std::string.
        CSettingToolChannel::SetToolDirectoryOverride(std::string(getenv("NUVRO_BINARY_DIR")) + "/app");
    }
    // Both overrides outlive a test and would lead the next one to folders that are gone. The
    // pumping lets notices still queued arrive while the page exists.
    void TearDown() override {
        CSettingToolChannel::SetToolDirectoryOverride("");
        SetDataRootOverride("");
        PumpFor(20);
    }
    // The fields are the tool's kind (0 for video), the page's window, the preview's window and
    // the channel index, each closed by a semicolon. The network camera test relies on the index
    // being the last two characters.
    std::string VideoArgument() {
        return "0;" + std::to_string(CSettingToolChannel::NativeWindowId(&page)) + ";" +
               std::to_string(CSettingToolChannel::NativeWindowId(&page.preview)) + ";0;";
    }
    // Kind 1 is the audio tool. It has no preview to paint, so the page's window fills both window
    // fields.
    std::string AudioArgument() {
        const std::string id = std::to_string(CSettingToolChannel::NativeWindowId(&page));
        return "1;" + id + ";" + id + ";0;";
    }
    // A scripted tool in a folder of its own, which the channel then starts.
    void UseScriptTool(const std::string& script) {
        const std::string path = m_scripts.File("Tunora.exe");
        std::ofstream(path) << script;
        // Without the execute bit the script could not be started as a program.
        chmod(path.c_str(), 0755);
        CSettingToolChannel::SetToolDirectoryOverride(m_scripts.Path());
    }
    // Grabs the window from the screen by its native id, because the picture is painted by another
    // process and Qt's own drawing of the widget would not contain it. One fixed format keeps
    // images comparable.
    QImage GrabPreview() {
        QWidget* w = page.preview.GetWidget();
        return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    TestTempDir m_home;
    TestTempDir m_scripts;
    ToolPage page;
};

TEST_F(SettingToolChannelTest, VideoToolPaintsThePreviewReportsItsRateAndEndsOnStop) {
    CSettingToolChannel channel;
    const std::string argument = VideoArgument();
    ASSERT_NE(CSettingToolChannel::NativeWindowId(&page.preview), 0u);
    ASSERT_TRUE(channel.Start(&page, argument));
    const pid_t pid = channel.GetProcessId();
    ASSERT_GT(pid, 0);
    // The arguments show in /proc a moment after the start returned.
    ASSERT_TRUE(PumpUntil([&] { return !CommandLine(pid).empty(); }, 5000));
    EXPECT_EQ(CommandLine(pid), (std::vector<std::string>{CSettingToolChannel::GetToolPath(), argument}));

    ASSERT_TRUE(PumpUntil([&] { return page.Count(2) > 0; }, 20000)) << page.notices.size();
    // The wait ended on the first notice 2, so the greeting and the bit rate must already be
    // there, in this order: 0 with the tool's window, 1 with the rate from the ini file, 2.
    ASSERT_GE(page.notices.size(), 3u);
    EXPECT_EQ(page.notices[0].first, 0u);
    EXPECT_NE(page.notices[0].second, 0u) << "the tool's window";
    EXPECT_EQ(page.notices[1], std::make_pair(1u, 512u)) << "the stored bit rate";
    EXPECT_EQ(page.notices[2], std::make_pair(2u, 10u));

    // The test source's bars fill the preview, and its square moves.
    const QImage first = GrabPreview();
    QImage later;
    ASSERT_TRUE(PumpUntil([&] { later = GrabPreview(); return later != first; }, 10000));
    // Samples every eighth pixel in both directions. For a 352 by 288 grab that is 44 * 36 = 1584
    // samples, of which more than 528 must be brighter than 60.
    int lit = 0;
    for (int y = 0; y < first.height(); y += 8) {
        for (int x = 0; x < first.width(); x += 8) lit += qGray(first.pixel(x, y)) > 60 ? 1 : 0;
    }
    EXPECT_GT(lit, (first.width() / 8) * (first.height() / 8) / 3) << "mostly bars, not black";

    channel.Stop();
    EXPECT_FALSE(channel.IsRunning());
    // Nothing is pumped between the stop and this check, so Stop itself must wait for the process
    // and reap it.
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(channel.GetSocketPath(), "");
}

// The program as users run it: no home variable, its data and its protected store's key in
// the XDG folders, which the tool must find the same way to read the camera's password.
class XdgHome {
public:
    // NUVRO_HOME and the data root override both have to go, or the data root would not be
    // resolved from the XDG variables.
    explicit XdgHome(const std::string& base) {
        const char* home = getenv("NUVRO_HOME");
        m_oldHome = home ? home : "";
        unsetenv("NUVRO_HOME");
        setenv("XDG_DATA_HOME", (base + "/xdg-data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/xdg-config").c_str(), 1);
        SetDataRootOverride("");
    }
    // The XDG variables are removed, not put back to earlier values; NUVRO_HOME returns only if it
    // was set and not empty.
    ~XdgHome() {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        if (!m_oldHome.empty()) setenv("NUVRO_HOME", m_oldHome.c_str(), 1);
    }

private:
    std::string m_oldHome;
};

TEST_F(SettingToolChannelTest, NetworkCameraAndScreenChannelsPreviewToo) {
    // From here on the ini file that SetUp wrote is out of use. The test writes its own below
    // xdg-data/nuvro.
    XdgHome xdg(m_home.Path());
    ASSERT_EQ(GetDataRoot(), m_home.Path() + "/xdg-data/nuvro");
    FakeMjpegCamera camera(FakeMjpegCamera::kStream, "op", "se cret");
    const std::string ini = ResolvePath("data\\nuvro.ini");
    // The template belongs to IPC_Type 18. Channel 2 and stream 1 turn its path into /cam2_1.mjpg,
    // the request expected below, while account and password arrive in the Authorization header.
    ASSERT_TRUE(IniWriteString(ini, "Mevik", "IPC_Url_18",
                               "http://{auth}{host}:{port}/cam{channel}_{stream}.mjpg"));
    const std::pair<const char*, std::string> camera1[] = {
        {"CaptureType", "3"}, {"IPC_Type", "18"}, {"IPC_IP", "127.0.0.1"},
        {"IPC_Port", std::to_string(camera.GetPort())}, {"IPC_Account", "op"},
        {"IPC_Channel", "2"}, {"IPC_Stream", "1"}};
    for (const auto& kv : camera1) ASSERT_TRUE(IniWriteString(ini, "video_1", kv.first, kv.second.c_str()));
    ASSERT_TRUE(IniWriteSecret(ini, "video_1", "IPC_Password", "se cret"));
    ASSERT_EQ(ReadAll(ini).find("se cret"), std::string::npos) << "stored protected";
    ASSERT_TRUE(IniWriteString(ini, "video_2", "CaptureType", "2"));

    for (int channelIndex : {1, 2}) {
        SCOPED_TRACE(channelIndex == 1 ? "network camera" : "screen");
        // Both rounds share the page. A notice 2 left from the first round would end the second
        // round's wait at once.
        page.notices.clear();
        CSettingToolChannel channel;
        const std::string argument = VideoArgument();
        // Cuts the closing "0;" and puts the wanted channel there, so "0;P;V;0;" becomes
        // "0;P;V;1;".
        ASSERT_TRUE(channel.Start(&page, argument.substr(0, argument.size() - 2) +
                                             std::to_string(channelIndex) + ";"));
        ASSERT_TRUE(PumpUntil([&] { return page.Count(2) > 0; }, 20000)) << page.notices.size();
        if (channelIndex == 1) {
            EXPECT_EQ(camera.Requests().back(), "GET /cam2_1.mjpg HTTP/1.1");
            EXPECT_EQ(camera.Authorizations().back(), "Basic b3A6c2UgY3JldA==") << "the stored password";
            // The camera's picture: red on the left, blue on the right.
            QImage shot;
            // JPEG does not keep colours exactly, so the two sample points are held against limits
            // instead of pure red and blue. Polling allows for a frame that is not painted yet.
            EXPECT_TRUE(PumpUntil([&] {
                shot = GrabPreview();
                const QRgb left = shot.pixel(shot.width() / 4, shot.height() / 2);
                const QRgb right = shot.pixel(shot.width() * 3 / 4, shot.height() / 2);
                return qRed(left) > 160 && qBlue(left) < 90 && qBlue(right) > 160 && qRed(right) < 90;
            }, 10000));
        }
        channel.Stop();
    }
}

TEST_F(SettingToolChannelTest, VideoToolEndsByItselfWhenThePreviewWindowGoes) {
    CSettingToolChannel channel;
    ASSERT_TRUE(channel.Start(&page, VideoArgument()));
    ASSERT_TRUE(PumpUntil([&] { return page.Count(1) > 0; }, 20000));
    // Taken while the tool runs, so that the last check asks about this very process.
    const pid_t pid = channel.GetProcessId();
    // Only the preview goes; the page stays and Stop is not called, so the tool has to end on its
    // own.
    page.preview.DestroyWindow();
    // Its widget, and with it the X11 window, goes with the deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(PumpUntil([&] { return !channel.IsRunning(); }, 5000)) << "no tool left behind";
    EXPECT_TRUE(Gone(pid));
}

TEST_F(SettingToolChannelTest, ToolGetsTheArgumentAsOneWordItsSocketAndTheProgramsHome) {
    // The script records its argument count, first argument, socket and home. The exec turns the
    // shell into sleep under the same pid, so the signal from Stop hits the process that is
    // waiting.
    UseScriptTool("#!/bin/sh\n"
                  "printf '%s\\n' \"$#\" \"$1\" \"$NUVRO_SETTING_TOOL_SOCKET\" \"$NUVRO_HOME\" > \"$NUVRO_HOME/args\"\n"
                  "exec sleep 30\n");
    CSettingToolChannel channel;
    // A shell reading a command line would split or run parts of this.
    const std::string odd = "0;1;2;3; \"quoted\" $(touch injected) ;x";
    ASSERT_TRUE(channel.Start(&page, odd));
    const std::string args = m_home.File("args");
    // The shell creates the file before it has written to it, so the test waits for all four lines
    // and not just for the file.
    ASSERT_TRUE(PumpUntil([&] {
        const std::string text = ReadAll(args);
        return std::count(text.begin(), text.end(), '\n') >= 4;
    }, 10000));
    const std::string socketPath = channel.GetSocketPath();
    EXPECT_EQ(ReadAll(args), "1\n" + odd + "\n" + socketPath + "\n" + m_home.Path() + "\n");
    EXPECT_FALSE(std::filesystem::exists("injected"));
    struct stat st {};
    ASSERT_EQ(stat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct stat dir {};
    ASSERT_EQ(stat(std::filesystem::path(socketPath).parent_path().c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0077, 0u) << "the socket's folder is the user's alone";

    // It never connects, so the stop ends it by signal.
    const pid_t pid = channel.GetProcessId();
    channel.Stop();
    EXPECT_TRUE(Gone(pid));
    EXPECT_FALSE(std::filesystem::exists(socketPath));
}

// A tool that greets twice, sends a message of another kind and one naming another window,
// then waits for WM_QUIT.
constexpr const char* kChattyTool = R"(#!/usr/bin/env python3
import os, socket, struct, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(os.environ["NUVRO_SETTING_TOOL_SOCKET"])
rec = lambda w, m, wp, lp: struct.pack("<IIII", w, m, wp, lp)
s.sendall(rec(7, 1912, 0, 111) + rec(7, 1912, 0, 222) + rec(7, 5, 1, 1) + rec(999, 1912, 1, 333))
data = b""
while True:
    chunk = s.recv(64)
    if not chunk:
        sys.exit(3)
    data += chunk
    while len(data) >= 16:
        w, m, wp, lp = struct.unpack("<IIII", data[:16])
        data = data[16:]
        if m == 0x12:
            sys.exit(0)
)";

TEST_F(SettingToolChannelTest, PassesOneGreetingAndOnlyNotificationsOfItsOwnChild) {
    UseScriptTool(kChattyTool);
    CSettingToolChannel channel;
    ASSERT_TRUE(channel.Start(&page, AudioArgument()));
    // Notice 1 comes from the last record the script sends. A stream keeps its order, so the three
    // records before it have been dealt with by then.
    ASSERT_TRUE(PumpUntil([&] { return page.Count(1) > 0; }, 10000));

    // Another process of the same user finds the socket and tries to talk to the page.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, channel.GetSocketPath().c_str(), sizeof addr.sun_path - 1);
    // The connect has to succeed, as the socket still listens. What is tested is that nothing sent
    // over this second connection reaches the page.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    tag_SETTING_TOOL_RECORD intruder;
    intruder.dwMessage = WM_SETTING_TOOL_NOTIFY;
    intruder.dwWParam = 1;
    intruder.dwLParam = 777;
    SendSettingToolRecord(fd, intruder);
    // There is no event to wait for when something must not happen, so the test gives the record a
    // fixed time to show up.
    PumpFor(500);
    close(fd);

    // Of the script's four records two arrive. The second greeting (222) and the record with
    // message 5 are dropped, but the one naming window 999 is delivered as {1, 333}: the window
    // field does not decide where a notice goes.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 111}, {1, 333}};
    EXPECT_EQ(page.notices, expected);
    const pid_t pid = channel.GetProcessId();
    channel.Stop();  // WM_QUIT: the tool exits by itself
    EXPECT_TRUE(Gone(pid));
}

TEST_F(SettingToolChannelTest, StopEndsAToolThatIgnoresQuitAndSigterm) {
    UseScriptTool("#!/usr/bin/env python3\n"
                  "import os, signal, socket, time\n"
                  "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                  "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                  "s.connect(os.environ['NUVRO_SETTING_TOOL_SOCKET'])\n"
                  "s.sendall(b'\\0\\0\\0\\0\\x78\\x07\\0\\0\\0\\0\\0\\0\\x01\\0\\0\\0')\n"
                  "while True: time.sleep(1)\n");
    CSettingToolChannel channel;
    ASSERT_TRUE(channel.Start(&page, AudioArgument()));
    // The script ignores SIGTERM before it connects and greets. Once the greeting is here, Stop
    // cannot catch it with the default handling still in place.
    ASSERT_TRUE(PumpUntil([&] { return page.Count(0) > 0; }, 10000));
    EXPECT_EQ(page.notices[0], std::make_pair(0u, 1u));
    const pid_t pid = channel.GetProcessId();
    // The script never reads its socket, so WM_QUIT has no effect, and SIGTERM is ignored. That
    // leaves SIGKILL, which a process cannot ignore.
    channel.Stop();
    EXPECT_TRUE(Gone(pid)) << "killed and reaped";
    EXPECT_FALSE(channel.IsRunning());
}

TEST_F(SettingToolChannelTest, AudioToolLevelsReachThePageAndTheDestructorEndsIt) {
    // Declared outside the block because the channel is destroyed at its end and the pid is still
    // needed afterwards.
    pid_t pid = 0;
    {
        CSettingToolChannel channel;
        ASSERT_TRUE(channel.Start(&page, AudioArgument()));
        pid = channel.GetProcessId();
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& n : page.notices) {
                // A level above zero shows that sound from the microphone file got through; a
                // level of 0 would also come from silence.
                if (n.first == 3 && n.second > 0) return true;
            }
            return false;
        }, 15000));
        EXPECT_EQ(page.Count(0), 1u);
        EXPECT_EQ(page.notices[0].first, 0u);
    }
    EXPECT_TRUE(Gone(pid));
}

TEST_F(SettingToolChannelTest, EndsThisUsersToolCopiesBeforeAStart) {
    // A copy of sleep(1) running under the tool's name, as a left-over tool would.
    const std::string copy = m_scripts.File("tunora.exe");
    std::filesystem::copy_file("/bin/sleep", copy);
    chmod(copy.c_str(), 0755);
    pid_t leftOver = 0;
    ASSERT_TRUE(SpawnProcess({copy, "30"}, &leftOver));
    // Right after the spawn the child may still carry the name of the program it came from.
    // Starting the channel too early could miss it.
    ASSERT_TRUE(PumpUntil([&] { return GetProcessExeName(leftOver) == "tunora.exe"; }, 5000));

    CSettingToolChannel channel;
    ASSERT_TRUE(channel.Start(&page, AudioArgument()));
    EXPECT_TRUE(Gone(leftOver));
    EXPECT_TRUE(channel.IsRunning()) << "the new tool runs";
    // A second start ends the first tool too.
    const pid_t first = channel.GetProcessId();
    // Started again on the same object with no Stop between, so Start has to end its own running
    // tool first.
    ASSERT_TRUE(channel.Start(&page, AudioArgument()));
    EXPECT_TRUE(Gone(first));
    EXPECT_NE(channel.GetProcessId(), first);
}

TEST_F(SettingToolChannelTest, FailsCleanlyWhenTheToolIsMissing) {
    // The scripts folder is empty in this test, so there is no tool to start.
    CSettingToolChannel::SetToolDirectoryOverride(m_scripts.Path());
    CSettingToolChannel channel;
    EXPECT_FALSE(channel.Start(&page, AudioArgument()));
    EXPECT_FALSE(channel.IsRunning());
    EXPECT_EQ(channel.GetSocketPath(), "");
    // Stop must also be harmless after a failed start, when there is neither a process nor a
    // socket.
    channel.Stop();
}

}  // namespace
