#include "ui/settings/SettingToolChannel.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/NuvroMessages.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/tunora/record/SettingToolRecord.h"
#include "platform/PathResolver.h"
#include "platform/ProcessUtil.h"
#include "platform/WindowRegistry.h"
#include "platform/window/CWnd.h"

namespace {

constexpr const char* kToolFile = "Tunora.exe";
// Every running copy is ended by this name before a start (compared without case).
constexpr const char* kToolProcessName = "tunora.exe";
// How long the tool has to end after WM_QUIT, and then after SIGTERM.
constexpr int kQuitWaitMs = 1500;
constexpr int kTermWaitMs = 1000;

std::string& ToolDirectoryOverride() {
    static std::string dir;
    return dir;
}

// A folder only this user can enter, for the socket: the runtime folder when there is one.
std::string MakeSocketFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string base = (runtime && runtime[0] == '/') ? runtime : "/tmp";
    std::string pattern = base + "/nuvro-tool-XXXXXX";
    if (pattern.size() + 3 >= sizeof(sockaddr_un{}.sun_path)) pattern = "/tmp/nuvro-tool-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return std::string();
    return buf.data();
}

}  // namespace

struct CSettingToolChannel::State {
    HWND hNotify = 0;
    pid_t pid = 0;
    bool bGreeted = false;  // wParam 0 passed on for this start
    std::string folder;
    std::string socketPath;
    int listenFd = -1;
    int connFd = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::unique_ptr<QSocketNotifier> connNotifier;
    CSettingToolRecordBuffer buffer;

    // A notifier may be the one whose signal runs now: it is switched off, then deleted
    // once control is back in the event loop.
    static void Drop(std::unique_ptr<QSocketNotifier>& notifier) {
        if (!notifier) return;
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
    void CloseConnection() {
        Drop(connNotifier);
        if (connFd >= 0) close(connFd);
        connFd = -1;
    }
    void CloseSocket() {
        CloseConnection();
        Drop(listenNotifier);
        if (listenFd >= 0) close(listenFd);
        listenFd = -1;
        if (!socketPath.empty()) unlink(socketPath.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
        socketPath.clear();
        folder.clear();
        buffer = CSettingToolRecordBuffer();
    }
    // True while the started child has not ended; reaps it when it has.
    // A child that is not ours any more (reaped elsewhere) counts as ended, so its pid,
    // which may belong to another process by now, is never signalled.
    bool ChildAlive() {
        if (pid <= 0) return false;
        pid_t r;
        do {
            r = waitpid(pid, nullptr, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return true;
        pid = 0;
        return false;
    }
};

CSettingToolChannel::CSettingToolChannel() : m_state(std::make_unique<State>()) {}

CSettingToolChannel::~CSettingToolChannel() { Stop(); }

void CSettingToolChannel::SetToolDirectoryOverride(const std::string& dir) {
    ToolDirectoryOverride() = dir;
}

std::string CSettingToolChannel::GetToolPath() {
    const std::string& dir = ToolDirectoryOverride();
    return (dir.empty() ? GetExecutableDir() : dir) + "/" + kToolFile;
}

bool CSettingToolChannel::Start(CWnd* notifyWindow, const std::string& argument) {
    ZR_ASSERT_UI_THREAD();
    Stop();
    KillProcessesByName(kToolProcessName);
    State& s = *m_state;
    s.hNotify = notifyWindow ? notifyWindow->GetSafeHwnd() : 0;
    s.bGreeted = false;

    s.folder = MakeSocketFolder();
    if (s.folder.empty()) {
        fprintf(stderr, "Settings tool: no folder for its socket (%s)\n", strerror(errno));
        return false;
    }
    s.socketPath = s.folder + "/socket";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, s.socketPath.c_str(), s.socketPath.size() + 1);
    s.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.listenFd < 0 || bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(s.socketPath.c_str(), 0600) != 0 || listen(s.listenFd, 4) != 0) {
        fprintf(stderr, "Settings tool: socket %s not opened (%s)\n", s.socketPath.c_str(),
                strerror(errno));
        s.CloseSocket();
        return false;
    }
    s.listenNotifier = std::make_unique<QSocketNotifier>(s.listenFd, QSocketNotifier::Read);
    QObject::connect(s.listenNotifier.get(), &QSocketNotifier::activated,
                     [this] { OnConnection(); });

    const std::string tool = GetToolPath();
    std::string socketVariable = kSettingToolSocketVariable;
    socketVariable.append("=").append(s.socketPath);
    std::vector<std::string> environment = {socketVariable};
    // A data root chosen in this process (tests) reaches the tool as its home, which also
    // puts its protected store's key where this process keeps it. Otherwise the tool finds
    // the same home and key from the same environment.
    const std::string dataOverride = GetDataRootOverride();
    if (!dataOverride.empty()) environment.push_back("NUVRO_HOME=" + dataOverride);
    pid_t pid = 0;
    if (!SpawnProcess({tool, argument}, environment, &pid)) {
        fprintf(stderr, "Settings tool: %s could not be started\n", tool.c_str());
        s.CloseSocket();
        return false;
    }
    s.pid = pid;
    return true;
}

void CSettingToolChannel::OnConnection() {
    State& s = *m_state;
    for (;;) {
        int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        // Only the child this channel started may talk to the page, and only on one link.
        const bool fromChild = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                               s.pid > 0 && cred.pid == s.pid && cred.uid == getuid();
        if (!fromChild || s.connFd >= 0) {
            if (!fromChild) fprintf(stderr, "Settings tool: connection from pid %d refused\n", cred.pid);
            close(fd);
            continue;
        }
        s.connFd = fd;
        s.connNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(s.connNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    }
}

void CSettingToolChannel::OnReadable() {
    State& s = *m_state;
    const bool open = s.buffer.ReadFrom(s.connFd);
    tag_SETTING_TOOL_RECORD r;
    while (s.buffer.Next(&r)) {
        if (r.dwMessage != WM_SETTING_TOOL_NOTIFY) continue;
        if (r.dwWParam == 0) {
            if (s.bGreeted) continue;
            s.bGreeted = true;
        }
        // To the page this channel serves, whatever window the record names.
        ::PostMessage(s.hNotify, WM_SETTING_TOOL_NOTIFY, static_cast<WPARAM>(r.dwWParam),
                      static_cast<LPARAM>(r.dwLParam));
    }
    if (!open) {
        // The tool went away (or closed its end): nothing more can come from it.
        s.CloseConnection();
        s.ChildAlive();
    }
}

void CSettingToolChannel::Stop() {
    ZR_ASSERT_UI_THREAD();
    State& s = *m_state;
    if (s.pid > 0) {
        bool ended = false;
        tag_SETTING_TOOL_RECORD quit;
        quit.dwMessage = WM_QUIT;
        if (s.connFd >= 0 && SendSettingToolRecord(s.connFd, quit)) {
            ended = WaitProcess(s.pid, kQuitWaitMs, nullptr);
        }
        if (!ended && s.ChildAlive()) {
            kill(s.pid, SIGTERM);
            ended = WaitProcess(s.pid, kTermWaitMs, nullptr);
            if (!ended && s.ChildAlive()) {
                kill(s.pid, SIGKILL);
                WaitProcess(s.pid, -1, nullptr);
            }
        }
        s.pid = 0;
    }
    s.CloseSocket();
    s.hNotify = 0;
}

bool CSettingToolChannel::IsRunning() const { return m_state->ChildAlive(); }

pid_t CSettingToolChannel::GetProcessId() const { return m_state->ChildAlive() ? m_state->pid : 0; }

std::string CSettingToolChannel::GetSocketPath() const { return m_state->socketPath; }

uint32_t CSettingToolChannel::NativeWindowId(CWnd* window) {
    QWidget* widget = window ? window->GetWidget() : nullptr;
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
    return static_cast<uint32_t>(widget->winId());
}
