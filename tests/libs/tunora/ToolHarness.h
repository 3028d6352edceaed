#pragma once
// The stand-in settings tool as a process against a socket of the test's own: a home with
// data/nuvro.ini, the listening socket the tool connects to, the records it sends.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "libs/mevik/audio/AudioTestSignals.h"
#include "libs/mevik/video/VideoDevices.h"
#include "libs/tunora/record/SettingToolRecord.h"
#include "platform/ProcessUtil.h"
#include "platform/TestTempDir.h"
#include "platform/Tick.h"

namespace tunoratest {

inline std::string ToolPath() {
    const char* bin = getenv("NUVRO_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/app/Tunora.exe";
}

// A 16-bit mono WAV of a 500 Hz tone at half scale.
inline void WriteToneWav(const std::string& path, int rate, int seconds) {
    audiotest::WriteWav(path, audiotest::Sine(500, rate, 16000, seconds), rate);
}

// The index of the synthetic test source: after the machine's own cameras.
inline int TestSourceIndex() {
    setenv("NUVRO_VIDEO_TEST_SOURCE", "1", 1);
    return GetVideoCaptureDeviceCount() - 1;
}

class ToolHarness {
public:
    ToolHarness() {
        std::filesystem::create_directories(m_home.File("data"));
        m_socketPath = m_home.File("s");
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, m_socketPath.c_str(), sizeof addr.sun_path - 1);
        m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 4);
        m_micFile = m_home.File("mic.wav");
        WriteToneWav(m_micFile, 16000, 20);
    }
    ~ToolHarness() {
        CloseLink();
        if (m_listen >= 0) close(m_listen);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            WaitProcess(m_pid, -1, nullptr);
        }
    }

    void WriteIni(const std::string& text) {
        std::ofstream(m_home.File("data/nuvro.ini"), std::ios::binary) << text;
    }
    // Starts the tool with the one argument; the socket in its environment unless told not.
    bool Start(const std::string& argument, bool withSocket = true) {
        std::vector<std::string> env = {"NUVRO_HOME=" + m_home.Path(), "NUVRO_AUDIO_BACKEND=file",
                                        "NUVRO_AUDIO_MIC_FILE=" + m_micFile,
                                        "NUVRO_VIDEO_TEST_SOURCE=1"};
        env.push_back(std::string(kSettingToolSocketVariable) + "=" +
                      (withSocket ? m_socketPath : std::string()));
        return SpawnProcess({ToolPath(), argument}, env, &m_pid);
    }
    // Waits for the tool's connection.
    [[nodiscard]] bool Accept(int timeoutMs = 10000) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        m_link = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return m_link >= 0;
    }
    // Reads records until `done` holds for what was read, the link closes or time runs out.
    bool ReadUntil(const std::function<bool(const std::vector<tag_SETTING_TOOL_RECORD>&)>& done,
                   int timeoutMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            tag_SETTING_TOOL_RECORD r;
            while (m_buffer.Next(&r)) records.push_back(r);
            if (done(records)) return true;
            const int left = timeoutMs - static_cast<int>(TickElapsed(start, GetTickCount()));
            if (left <= 0 || m_link < 0) return false;
            pollfd p{m_link, POLLIN, 0};
            if (poll(&p, 1, left) == 1 && !m_buffer.ReadFrom(m_link)) {
                while (m_buffer.Next(&r)) records.push_back(r);
                return done(records);
            }
        }
    }
    bool Send(const tag_SETTING_TOOL_RECORD& r) { return SendSettingToolRecord(m_link, r); }
    void CloseLink() {
        if (m_link >= 0) close(m_link);
        m_link = -1;
    }
    // True when the tool ended within the time; its wait status in *status.
    bool WaitExit(int timeoutMs, int* status) {
        if (m_pid <= 0 || !WaitProcess(m_pid, timeoutMs, status)) return false;
        m_pid = 0;
        return true;
    }
    pid_t Pid() const { return m_pid; }

    std::vector<tag_SETTING_TOOL_RECORD> records;

private:
    TestTempDir m_home;
    std::string m_socketPath;
    std::string m_micFile;
    int m_listen = -1;
    int m_link = -1;
    pid_t m_pid = 0;
    CSettingToolRecordBuffer m_buffer;
};

}  // namespace tunoratest
