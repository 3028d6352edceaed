#pragma once
// The video and audio pages with the real stand-in tool on an X server of the test's own:
// the tool finds the page's data folder, the WAV-file audio back end and the synthetic video
// source through the environment it inherits. Helpers find the tool the page started among
// this process's children and read what /proc knows of it.

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame/PrivateXServer.h"
#include "libs/mevik/audio/AudioTestSignals.h"
#include "platform/ProcessUtil.h"
#include "ui/settings/SettingFixture.h"
#include "ui/settings/SettingToolChannel.h"

namespace pagetooltest {

inline bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

inline std::string ReadProcFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A NUL-separated /proc file (cmdline, environ) as its words.
inline std::vector<std::string> ProcWords(pid_t pid, const char* name) {
    std::istringstream in(ReadProcFile(pid, name));
    std::vector<std::string> out;
    for (std::string word; std::getline(in, word, '\0');) out.push_back(word);
    return out;
}

// The running tools that this process started (its children running the tool's file).
inline std::vector<pid_t> ToolChildren() {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return out;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string stat = ReadProcFile(static_cast<pid_t>(pid), "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        if (parent == getpid() && state != 'Z' && GetProcessExeName(static_cast<pid_t>(pid)) == "Tunora.exe") {
            out.push_back(static_cast<pid_t>(pid));
        }
    }
    closedir(proc);
    return out;
}

// A record {window, message, wParam, lParam} written at its offsets, sent over a connection
// of this process's own to the socket the tool was given.
inline bool SendForeignRecord(const std::string& socketPath, uint32_t message, uint32_t wParam, uint32_t lParam) {
    uint8_t b[16] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 0);
    put32(4, message);
    put32(8, wParam);
    put32(12, lParam);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    const bool sent = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                      send(fd, b, sizeof b, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof b);
    PumpFor(500);  // the page's loop takes the connection and its record, or drops them
    if (fd >= 0) close(fd);
    return sent;
}

class PageToolTest : public settingtest::DataFolderTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(frametest::PrivateXServerRunning());
        DataFolderTest::SetUp();
        std::filesystem::create_directories(m_root + "/data");
        // Inherited by the tool: one microphone (a WAV file of a 500 Hz tone at half scale)
        // and the synthetic video source after the machine's cameras.
        setenv("NUVRO_AUDIO_BACKEND", "file", 1);
        audiotest::WriteWav(m_root + "/mic.wav", audiotest::Sine(500, 16000, 16000, 20), 16000);
        setenv("NUVRO_AUDIO_MIC_FILE", (m_root + "/mic.wav").c_str(), 1);
        setenv("NUVRO_AUDIO_OUT_FILE", (m_root + "/out.wav").c_str(), 1);
        setenv("NUVRO_VIDEO_TEST_SOURCE", "1", 1);
        CSettingToolChannel::SetToolDirectoryOverride(std::string(getenv("NUVRO_BINARY_DIR")) + "/app");
        m_owner.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        CSettingToolChannel::SetToolDirectoryOverride("");
        for (const char* v : {"NUVRO_AUDIO_BACKEND", "NUVRO_AUDIO_MIC_FILE", "NUVRO_AUDIO_OUT_FILE",
                              "NUVRO_VIDEO_TEST_SOURCE"}) {
            unsetenv(v);
        }
        DataFolderTest::TearDown();
    }
    // A press on a page's button as the user makes it.
    static void Click(CWnd* button) {
        ASSERT_NE(button, nullptr);
        QWidget* w = button->GetWidget();
        ASSERT_TRUE(w->isEnabled());
        QTest::mouseClick(w, Qt::LeftButton);
        PumpFor(10);
    }
    // The one tool the page runs, 0 when there is not exactly one.
    static pid_t TheTool() {
        const std::vector<pid_t> tools = ToolChildren();
        return tools.size() == 1 ? tools[0] : 0;
    }
    // Starts the page's tool (`start` returns its pid) while a copy of sleep(1) runs under
    // the tool's name, as a tool left over from an earlier run: the start ends the copy.
    pid_t StartBesideALeftOverTool(const std::function<pid_t()>& start) {
        const std::string dir = m_root + "/leftover";
        std::filesystem::create_directories(dir);
        const std::string copy = dir + "/tunora.exe";
        std::filesystem::copy_file("/bin/sleep", copy);
        chmod(copy.c_str(), 0755);
        pid_t leftOver = 0;
        EXPECT_TRUE(SpawnProcess({copy, "60"}, &leftOver));
        EXPECT_TRUE(PumpUntil([&] { return GetProcessExeName(leftOver) == "tunora.exe"; }, 5000));
        const pid_t pid = start();
        EXPECT_TRUE(leftOver > 0 && Gone(leftOver)) << "the left-over copy was ended";
        return pid;
    }
    // After the page's window went: its tool is gone, and no other.
    static void ExpectNoToolLeft(pid_t pid) {
        EXPECT_TRUE(Gone(pid)) << "closing the page leaves no tool";
        EXPECT_TRUE(ToolChildren().empty());
    }

    settingtest::RecordingOwner m_owner;
};

}  // namespace pagetooltest
