#include "app/program/ProgramProcess.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "peers/CmsWire.h"
#include "platform/PathResolver.h"
#include "platform/window/XvfbServer.h"
#include "ui/login/core/LoginIni.h"

extern char** environ;

#ifndef NUVRO_PROGRAM_PATH
#error NUVRO_PROGRAM_PATH names the program under test
#endif

namespace {

std::vector<uint8_t> LoginReply(uint32_t terminalId) {
    cmswire::LoginReply r;
    r.userId = terminalId + 100000;
    r.terminalId = terminalId;
    r.name = "op";
    return cmswire::BuildLoginReply(r);
}

// A window listed by XQueryTree can be gone before the next request about it (a box that
// closes meanwhile). Xlib's default handler would end this process at such a BadWindow,
// leaving the program and its X server running; ignored, the request just reports failure,
// which every caller here checks.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool FindNamed(Display* d, Window w, const char* name, XWindowInfo* out) {
    char* wmName = nullptr;
    if (XFetchName(d, w, &wmName) && wmName != nullptr) {
        const bool match = strcmp(wmName, name) == 0;
        XFree(wmName);
        if (match) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
                Window child;
                int x = 0, y = 0;
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
                *out = XWindowInfo{w, x, y, a.width, a.height, true};
                return true;
            }
        }
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) {
        return false;
    }
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        found = FindNamed(d, children[i], name, out);
    }
    if (children) {
        XFree(children);
    }
    return found;
}

}  // namespace

ProgramProcess::ProgramProcess() {
    char pattern[] = "/tmp/nuvro-program-XXXXXX";
    m_root = mkdtemp(pattern);
    m_home = m_root + "/home";
    m_run = m_root + "/run";
    std::filesystem::create_directories(m_home);
    mkdir(m_run.c_str(), 0700);
    // This process writes the program's files: the same data root.
    setenv("NUVRO_HOME", m_home.c_str(), 1);
    SetDataRootOverride(m_home);
    m_server.Start();
    m_server.SetLoginReply("op", 7001, LoginReply(7001));
    m_xserver = StartXvfbServer(&m_displayName);
    if (m_xserver > 0) {
        XSetErrorHandler(IgnoreXError);
        m_display = XOpenDisplay(m_displayName.c_str());
    }
}

ProgramProcess::~ProgramProcess() {
    for (pid_t pid : m_started) {
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (m_display) {
        XCloseDisplay(m_display);
    }
    if (m_xserver > 0) {
        kill(m_xserver, SIGTERM);
        waitpid(m_xserver, nullptr, 0);
    }
    m_server.Stop();
    SetDataRootOverride("");
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    if (!m_copyDir.empty()) {
        std::filesystem::remove_all(m_copyDir, ignored);
    }
}

std::string ProgramProcess::PlaceProgramCopy() {
    const std::filesystem::path program = NUVRO_PROGRAM_PATH;
    std::string pattern = (program.parent_path() / "program-copy-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    m_copyDir = pattern;
    const std::filesystem::path copy = std::filesystem::path(m_copyDir) / program.filename();
    std::error_code error;
    std::filesystem::create_hard_link(program, copy, error);
    if (error) {
        std::filesystem::copy_file(program, copy, error);
    }
    return error ? "" : copy.string();
}

void ProgramProcess::WriteAutoLogin() { WriteAutoLoginTo("127.0.0.1:" + std::to_string(m_server.GetPort())); }

void ProgramProcess::WriteAutoLoginTo(const std::string& server) {
    WriteLoginServer(server.c_str());
    WriteLoginAccount("op");
    WriteLoginPassword("secret");
    WriteIsMD5Password(false);
    WriteAutoLoginServer(1);
}

pid_t ProgramProcess::Start() { return StartProgram(NUVRO_PROGRAM_PATH); }

pid_t ProgramProcess::StartProgram(const char* path) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (strncmp(*e, "NUVRO_HOME=", 11) != 0 && strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
            strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && strncmp(*e, "DISPLAY=", 8) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back("NUVRO_HOME=" + m_home);
    env.push_back("XDG_RUNTIME_DIR=" + m_run);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + m_displayName);
    std::vector<char*> envp;
    for (std::string& s : env) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    m_started.push_back(pid);
    return pid;
}

int ProgramProcess::WaitExit(pid_t pid, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {

// The third field of a task's stat line: its state letter; 0 when it cannot be read.
char TaskState(const std::string& task) {
    std::ifstream in(task + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

std::string TaskName(const std::string& task) {
    std::ifstream in(task + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

int ProgramProcess::WaitExitWatchingThreads(pid_t pid, int timeoutMs, std::vector<std::string>* firstThreads,
                                            std::vector<std::string>* lastThreads) {
    bool first = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
            if (entry.path().filename() != std::to_string(pid)) {
                names.push_back(TaskName(entry.path().string()));
            }
        }
        const char main = TaskState(tasks + "/" + std::to_string(pid));
        if (!error && main != 0 && main != 'Z' && main != 'X') {
            if (first) {
                *firstThreads = names;
                first = false;
            }
            *lastThreads = std::move(names);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void ProgramProcess::Kill(pid_t pid, int sig) { kill(pid, sig); }

bool ProgramProcess::SendKey(uint32_t key) {
    const std::string path = m_run + "/nuvro/hotkey.sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    const uint8_t bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                              static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    ok = ok && send(fd, bytes, 4, MSG_NOSIGNAL) == 4;
    close(fd);
    return ok;
}

bool ProgramProcess::WaitForWindow(const char* name, int timeoutMs, XWindowInfo* out) {
    if (m_display == nullptr) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        XSync(m_display, False);
        if (FindNamed(m_display, DefaultRootWindow(m_display), name, out)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ProgramProcess::WaitForTopLevelCount(unsigned count, int timeoutMs) {
    if (m_display == nullptr) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        XSync(m_display, False);
        Window root, parent, *children = nullptr;
        unsigned n = 0, viewable = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable) {
                    ++viewable;
                }
            }
            if (children) {
                XFree(children);
            }
        }
        if (viewable == count) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

uint32_t ProgramProcess::ScreenPixel(int x, int y) {
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0xFFFFFFFF;
    }
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}
