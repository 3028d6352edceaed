/*
 * Runs copies of the program under test as child processes and drives them from outside: keys go
 * in through a Unix socket, windows are found over the stage's X connection, and results are read
 * back from files in the terminal's folders. StartProgram records a new pid in m_live and m_pid;
 * the waiting calls and KillAll take it out once it is reaped, and signals go only to pids still
 * listed. The window calls match on m_pid, so they follow the copy started last. Waits poll
 * against a steady-clock deadline. For a login without the form, WriteAutoLogin has to come before
 * Start.
 */
#include "app/program/ProgramTerminal.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/program/ProgramStage.h"
#include "libs/mevik/audio/AudioTestSignals.h"
#include "peers/PeerProcess.h"
#include "platform/IniFile.h"

extern char** environ;

#ifndef NUVRO_PROGRAM_PATH
#error NUVRO_PROGRAM_PATH names the program under test
#endif

namespace {

// The microphone file holds 16000 * 60 = 960000 samples, written once when the terminal is made.
constexpr int kMicRate = 16000;
constexpr double kMicSeconds = 60;
constexpr double kMicAmplitude = 8000;

// An exit code of 3 stays 3, while a copy ended by SIGKILL (9) gives 128 + 9 = 137, so a test can
// tell a signal from an ordinary exit.
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The pid a top-level window's client gave it (_NET_WM_PID); 0 when it has none.
pid_t WindowPid(Display* d, Window w) {
    static const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        // Xlib hands format 32 data back as an array of long, whatever the width of long, so the
        // value is read through unsigned long and then narrowed.
        if (type == XA_CARDINAL && format == 32 && count == 1) {
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        }
        // A property of another type or format also comes back allocated, so the free stands
        // outside the check.
        XFree(data);
    }
    return pid;
}

std::string WindowName(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name != nullptr) {
        out = name;
        XFree(name);
    }
    return out;
}

// The third field of a task's stat line: its state letter; 0 when it cannot be read.
char TaskState(const std::string& task) {
    std::ifstream in(task + "/stat");
    std::string line;
    std::getline(in, line);
    // The task name stands in parentheses and may itself hold spaces or a ')', so the last ')' is
    // the one to look for: in "42 (a) b) S 1" the state S is two characters after it.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Empty when the thread has ended before its file could be read.
std::string TaskName(const std::string& task) {
    std::ifstream in(task + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

size_t CountDifferentPixels(const ScreenGrab& a, const ScreenGrab& b) {
    if (a.width != b.width || a.height != b.height) {
        // Grabs of unequal size count as wholly different: a failed, empty grab against one of 100
        // pixels gives 100, not 0.
        return std::max(a.pixels.size(), b.pixels.size());
    }
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        n += a.pixels[i] != b.pixels[i];
    }
    return n;
}

bool WriteScreenGrabPpm(const ScreenGrab& g, const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    fprintf(f, "P6\n%d %d\n255\n", g.width, g.height);
    for (uint32_t p : g.pixels) {
        // The casts keep the low eight bits of each shift: 0x123456 is written as 0x12, 0x34,
        // 0x56.
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        fwrite(rgb, 1, 3, f);
    }
    return fclose(f) == 0;
}

ProgramTerminal::ProgramTerminal(ProgramStage* stage, tag_TERMINAL_ACCOUNT account, const std::string& root)
    : m_pStage(stage), m_account(std::move(account)), m_root(root), m_home(root + "/home"), m_run(root + "/run") {
    std::filesystem::create_directories(m_home + "/data");
    // Needs the root folder, which create_directories has just made on its way to home/data.
    mkdir(m_run.c_str(), 0700);
    if (m_account.toneHz > 0) {
        (void)audiotest::WriteWav(MicFile(),
                                  audiotest::Sine(m_account.toneHz, kMicRate, kMicAmplitude, kMicSeconds), kMicRate);
    }
}

// Also reaps the copies, so none is left as a zombie of the test process.
ProgramTerminal::~ProgramTerminal() { KillAll(); }

void ProgramTerminal::WriteAutoLogin() {
    // As a user leaves the form: the plain password of an older version, read as it is.
    const std::string ini = m_home + "/data/login.ini";
    const std::string server = "127.0.0.1:" + std::to_string(m_pStage->Server().GetPort());
    IniWriteString(ini, "network", "ServerIPAddress", server.c_str());
    IniWriteString(ini, "network", "LoginAccount", m_account.account.c_str());
    IniWriteString(ini, "network", "LoginPassword", "secret");
    IniWriteInt(ini, "network", "AutoLoginServer", 1);
    IniWriteInt(ini, "connect", "IsMD5Password", 0);
}

pid_t ProgramTerminal::Start() { return StartProgram(NUVRO_PROGRAM_PATH); }

pid_t ProgramTerminal::StartProgram(const char* path) {
    // The fake's answer has to be in place before the program exists, since a copy with automatic
    // login may connect at once.
    m_pStage->ScriptLogin(*this);
    // Names ending in '=' match one variable; "NUVRO_AUDIO_" matches any variable starting so,
    // which keeps a microphone file set for the test process from reaching a terminal without a
    // tone. The inherited entries are dropped rather than followed by a second one, because a
    // lookup by name usually finds the first.
    static const char* const kReplaced[] = {"NUVRO_HOME=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=", "DISPLAY=",
                                            "NUVRO_VIDEO_TEST_SOURCE=", "NUVRO_AUDIO_"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const bool replaced = std::any_of(std::begin(kReplaced), std::end(kReplaced),
                                          [&](const char* p) { return strncmp(*e, p, strlen(p)) == 0; });
        if (!replaced) {
            env.emplace_back(*e);
        }
    }
    env.push_back("NUVRO_HOME=" + m_home);
    env.push_back("XDG_RUNTIME_DIR=" + m_run);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + m_pStage->DisplayName());
    env.push_back("NUVRO_VIDEO_TEST_SOURCE=1");
    env.push_back("NUVRO_AUDIO_BACKEND=file");
    if (m_account.toneHz > 0) {
        env.push_back("NUVRO_AUDIO_MIC_FILE=" + MicFile());
    }
    env.push_back("NUVRO_AUDIO_OUT_FILE=" + OutFile());
    tag_PEER_PROCESS_IO io;
    io.strStderr = StderrPath();
    const pid_t pid = SpawnPeerProcess({path}, env, io);
    if (pid > 0) {
        m_pid = pid;
        // An earlier copy stays listed when another is started, so it can still be waited for or
        // killed by its pid although m_pid has moved on.
        m_live.push_back(pid);
    }
    return pid;
}

bool ProgramTerminal::IsRunning() const {
    if (m_pid <= 0 || std::find(m_live.begin(), m_live.end(), m_pid) == m_live.end()) {
        return false;
    }
    // Looks without reaping: the pid stays the copy's until WaitExit.
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when nothing has ended, and then si_pid stays 0; an
    // ended copy puts its pid there.
    return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int ProgramTerminal::WaitExit(pid_t pid, int timeoutMs) {
    return WaitExitWatchingThreads(pid, timeoutMs, nullptr, nullptr);
}

int ProgramTerminal::WaitExitWatchingThreads(pid_t pid, int timeoutMs, std::vector<std::string>* firstThreads,
                                             std::vector<std::string>* lastThreads) {
    // Covers -1 as well, which m_pid holds before the first start and after a wait. Passed to
    // waitpid, -1 would reap any child of the test process, peers included.
    if (std::find(m_live.begin(), m_live.end(), pid) == m_live.end()) {
        return -1;
    }
    bool first = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (;;) {
        int status = 0;
        // Tried before the deadline is checked, so a time-out of 0 still collects a copy that has
        // already ended.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            m_live.erase(std::find(m_live.begin(), m_live.end(), pid));
            if (pid == m_pid) {
                m_pid = -1;
            }
            return ExitStatus(status);
        }
        if (std::chrono::steady_clock::now() >= end) {
            return -1;
        }
        if (lastThreads == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
            // The main thread's task id equals the pid; it is left out of the names.
            if (entry.path().filename() != std::to_string(pid)) {
                names.push_back(TaskName(entry.path().string()));
            }
        }
        // Read after the names: if the main thread is still neither zombie (Z) nor dead (X) now,
        // it was running during the whole listing, and the names count as seen before its end.
        const char main = TaskState(tasks + "/" + std::to_string(pid));
        if (!error && main != 0 && main != 'Z' && main != 'X') {
            if (first && firstThreads != nullptr) {
                *firstThreads = names;
                first = false;
            }
            *lastThreads = std::move(names);
        }
        // Far shorter than the 10 ms of a plain wait, so that the last list is taken close to the
        // main thread's end.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void ProgramTerminal::Kill(pid_t pid, int sig) {
    // Only a copy of its own that has not been waited for: its pid cannot have been reused.
    if (std::find(m_live.begin(), m_live.end(), pid) != m_live.end()) {
        // The list holds only positive pids, so an m_pid of -1 never gets here; kill(-1) would
        // signal every process the user may signal.
        kill(pid, sig);
    }
}

bool ProgramTerminal::KillAll() {
    bool any = false;
    for (pid_t pid : m_live) {
        // 0 means still running. A copy that had already ended is reaped by this call and does not
        // count towards the result.
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            any = true;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    m_live.clear();
    m_pid = -1;
    return any;
}

// True means that Enter was sent, not that the copy has ended; the caller still waits for its
// exit. The time-out applies to the first wait, then a quarter of it to each of up to four tries:
// with 8000 ms the box may take about 8000 + 4 * (200 + 2000) = 16800 ms.
bool ProgramTerminal::QuitFromExitBox(int timeoutMs) {
    constexpr uint32_t kEsc = 27, kUp = 38, kRight = 39, kEnter = 13;
    // The main window alone (a tool tip under the pointer goes by itself), then the box over it.
    if (!WaitForTopLevelCount(1, timeoutMs)) {
        return false;
    }
    bool box = false;
    // A pane of the navigation tree takes no Esc: Up walks back to the frame's panes.
    for (int attempt = 0; attempt < 4 && !box; ++attempt) {
        // The first try sends Esc alone; the up to three later ones send Up before it.
        if (attempt > 0 && !SendKey(kUp)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        box = SendKey(kEsc) && WaitForTopLevelCount(2, timeoutMs / 4);
    }
    if (!box) {
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its keyboard pane is set up
    if (!SendKey(kRight)) {
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return SendKey(kEnter);
}

// Makes one connection for each key and sends the code as four bytes, lowest first: 27 goes out as
// 1B 00 00 00. With a shared runtime folder the key reaches whichever copy listens there.
bool ProgramTerminal::SendKey(uint32_t key) {
    const std::string path = m_run + "/nuvro/hotkey.sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The socket address has a small fixed size (108 bytes on Linux), so the runtime folder's path
    // has to be short enough to fit with the socket's name.
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    const uint8_t bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                              static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    // MSG_NOSIGNAL turns a connection closed by the program into a failed send; SIGPIPE would end
    // the test process.
    ok = ok && send(fd, bytes, 4, MSG_NOSIGNAL) == 4;
    close(fd);
    return ok;
}

std::vector<XWindowInfo> ProgramTerminal::TopLevelWindows() {
    std::vector<XWindowInfo> out;
    Display* d = m_pStage->GetDisplay();
    if (d == nullptr || m_pid <= 0) {
        return out;
    }
    XSync(d, False);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        return out;
    }
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        // Only direct children of the root window are looked at, so x and y are screen coordinates
        // and GrabWindow can use them as they are.
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            WindowPid(d, children[i]) == m_pid) {
            out.push_back(XWindowInfo{children[i], a.x, a.y, a.width, a.height, true});
        }
    }
    if (children) {
        XFree(children);
    }
    return out;
}

// Looks at least once, even with a time-out of 0. The name must match exactly, the lowest window
// in the stack wins among equals, and out is left untouched on a time-out.
bool ProgramTerminal::WaitForWindow(const char* name, int timeoutMs, XWindowInfo* out) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (const XWindowInfo& w : TopLevelWindows()) {
            if (WindowName(m_pStage->GetDisplay(), w.id) == name) {
                *out = w;
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ProgramTerminal::WaitForTopLevelCount(unsigned count, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The count must be exact: a tool tip beside the main window makes two and fails a wait
        // for one.
        if (TopLevelWindows().size() == count) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void ProgramTerminal::Raise() {
    Display* d = m_pStage->GetDisplay();
    if (d == nullptr) {
        return;
    }
    // The list is in stacking order, bottom first: raising in that order keeps the copy's
    // boxes above its main window.
    for (const XWindowInfo& w : TopLevelWindows()) {
        XRaiseWindow(d, w.id);
    }
    // Returns once the server has handled the raises; it does not wait for the program to repaint
    // what they uncovered.
    XSync(d, False);
}

// Takes what the screen shows at the position stored in window, including anything lying over it,
// so call Raise first and look the window up again if it has moved.
ScreenGrab ProgramTerminal::GrabWindow(const XWindowInfo& window) {
    return m_pStage->Grab(window.x, window.y, window.width, window.height);
}

std::string ProgramTerminal::ReadIni(const std::string& file, const char* section, const char* key,
                                     const char* def) {
    std::string relative = file;
    // The program's own path style is accepted: "data\nuvro.ini" becomes data/nuvro.ini under the
    // home folder.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return IniReadString(m_home + "/" + relative, section, key, def);
}

std::string ProgramTerminal::ReadDataFile(const std::string& file) const {
    std::string relative = file;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return ReadWhole(m_home + "/" + relative);
}

std::string ProgramTerminal::ReadStderr() const { return ReadWhole(StderrPath()); }
