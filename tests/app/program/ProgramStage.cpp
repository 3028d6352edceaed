// GoogleTest before Xlib: Xlib's macros None and Bool would break its headers.
#include <gtest/gtest.h>

#include "app/program/ProgramStage.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "peers/CmsWire.h"
#include "peers/FakeMcu.h"
#include "peers/FakeMeetingServer.h"
#include "peers/PeerProcess.h"
#include "platform/window/XvfbServer.h"

#ifndef NUVRO_RELAY_PATH
#define NUVRO_RELAY_PATH ""
#endif

namespace {

// Directory commands of the login script.
constexpr uint32_t kCmdVtduInfo = 80013, kCmdGroups = 82005, kCmdUserList = 82003, kCmdUserListEnd = 82004;
// The stage's relay as the terminals' own relay (both blocks).
constexpr uint32_t kRelayId = 1;
// Each terminal sees itself in a group of its own and the others in a second group. The tree
// puts each group of the list first, so the own group, listed last, is the first row; it
// starts closed (its user went online after the tree opened it for the offline item), and
// once opened the own item is the second row, whoever else is online.
constexpr uint32_t kOwnGroup = 2, kStageGroup = 1;

// A window listed by XQueryTree can be gone before the next request about it (a box that
// closes meanwhile). Xlib's default handler would end this process at such a BadWindow,
// leaving the programs and the X server running; ignored, the request just reports failure,
// which every caller checks.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

cmswire::User DirectoryUser(const tag_TERMINAL_ACCOUNT& a, uint32_t group, bool online) {
    cmswire::User u;
    u.terminalId = online ? a.terminalId : 0;
    u.userId = a.userId;
    u.groupId = group;
    u.rights = a.rights;
    u.account = a.account;
    u.name = a.account;
    u.ip = 0x7F000001;
    u.userType = 1;
    return u;
}

// A loopback port nothing listens on at this moment.
uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ProgramStage::ProgramStage(const tag_STAGE_OPTIONS& options) : m_options(options) {
    char pattern[] = "/tmp/nuvro-stage-XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        m_root = pattern;
    }
    m_server.Start();
    m_server.SetForwarding(true);
    m_server.SetKeepAliveAnswers(true);
    m_xserver = StartXvfbServer(&m_displayName);
    if (m_xserver > 0) {
        XSetErrorHandler(IgnoreXError);
        m_display = XOpenDisplay(m_displayName.c_str());
        m_bWindowManager = m_display != nullptr && m_windowManager.Start(m_displayName);
    }
    if (options.bMeetingServer) {
        m_meeting = std::make_unique<FakeMeetingServer>();
        if (!m_meeting->Start()) m_meeting.reset();
    }
    if (options.bMcu) {
        m_mcu = std::make_unique<FakeMcu>();
        if (!m_mcu->Start("127.0.0.1")) m_mcu.reset();
    }
    if (options.bRelay) {
        StartRelay();
    }
}

ProgramStage::~ProgramStage() {
    for (auto& t : m_terminals) {
        if (t->KillAll() && !::testing::Test::HasFailure()) {
            ADD_FAILURE() << "a copy of " << t->Account().account << " outlived its test";
        }
    }
    m_terminals.clear();
    EndPeerProcess(&m_relay, SIGTERM);
    m_windowManager.Stop();
    if (m_display) {
        XCloseDisplay(m_display);
    }
    if (m_xserver > 0) {
        kill(m_xserver, SIGTERM);
        waitpid(m_xserver, nullptr, 0);
    }
    if (m_mcu) m_mcu->Stop();
    if (m_meeting) m_meeting->Stop();
    m_server.Stop();
    if (!m_root.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
}

bool ProgramStage::IsReady() const {
    return !m_root.empty() && m_server.GetPort() != 0 && m_display != nullptr && m_bWindowManager &&
           (!m_options.bMeetingServer || m_meeting) && (!m_options.bMcu || m_mcu) &&
           (!m_options.bRelay || m_usRelayPort != 0);
}

// The relay in an installation folder of the stage's own whose identity names a free
// loopback port and no centre server; it says when it listens. Another port is tried when
// something took the chosen one meanwhile.
bool ProgramStage::StartRelay() {
    const std::string home = m_root + "/relay";
    std::filesystem::create_directories(home + "/conf");
    std::ofstream(home + "/conf/nuvro-relay.ini") << "[Relay]\nWorkers=2\nCcs=0\n";
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint16_t port = FreeLoopbackPort();
        if (port == 0) continue;
        std::ofstream(home + "/conf/vtdu_config.ini") << "9905 127.0.0.1 9900 local_vtdu - " << port << "\n";
        tag_PEER_PROCESS_IO io;
        io.strStdout = home + "/out.txt";
        io.strStderr = home + "/err.txt";
        m_relay = SpawnPeerProcess({NUVRO_RELAY_PATH, "--home", home}, {}, io);
        const std::string ready = "listening on port " + std::to_string(port);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_relay > 0 && std::chrono::steady_clock::now() < end) {
            if (ReadWhole(io.strStdout).find(ready) != std::string::npos) {
                m_usRelayPort = port;
                return true;
            }
            if (waitpid(m_relay, nullptr, WNOHANG) == m_relay) {
                m_relay = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EndPeerProcess(&m_relay, SIGTERM);
    }
    return false;
}

ProgramTerminal& ProgramStage::AddTerminal(tag_TERMINAL_ACCOUNT account) {
    if (account.userId == 0) {
        account.userId = account.terminalId + 100000;
    }
    const std::string root = m_root + "/" + account.account;
    m_terminals.push_back(std::make_unique<ProgramTerminal>(this, std::move(account), root));
    return *m_terminals.back();
}

void ProgramStage::ScriptLogin(const ProgramTerminal& terminal) {
    if (!m_options.bScriptLogins) {
        return;
    }
    const tag_TERMINAL_ACCOUNT& a = terminal.Account();
    cmswire::LoginReply reply;
    reply.userId = a.userId;
    reply.terminalId = a.terminalId;
    reply.rights = a.rights;
    reply.userType = 1;
    reply.videoChannels = a.videoChannels;
    reply.name = a.account;
    reply.systemName = "NUVRO stage";
    for (uint32_t k = 0; a.streamKeyBase != 0 && k < 8; ++k) {
        reply.keys[k][0] = (a.streamKeyBase + k) * 10;
    }
    m_server.SetLoginReply(a.account, a.terminalId, cmswire::BuildLoginReply(reply));
    m_server.ClearFramesAfterLogin(a.account);
    auto after = [&](uint32_t cmd, std::vector<uint8_t> payload) {
        m_server.AddFrameAfterLogin(a.account, cmd, 0, std::move(payload));
    };
    std::vector<uint8_t> relays = cmswire::VtduBlock(kRelayId, "127.0.0.1", m_usRelayPort);
    const std::vector<uint8_t> second = relays;
    relays.insert(relays.end(), second.begin(), second.end());
    after(kCmdVtduInfo, relays);
    after(kCmdGroups, cmswire::GroupList({{kStageGroup, 0, "Stage"}, {kOwnGroup, 0, "Own terminal"}}));
    std::vector<cmswire::User> users;
    for (const auto& other : m_terminals) {
        if (other.get() != &terminal) {
            users.push_back(DirectoryUser(other->Account(), kStageGroup, false));
        }
    }
    users.insert(users.begin(), DirectoryUser(a, kOwnGroup, false));
    after(kCmdUserList, cmswire::UserList(users));
    after(kCmdUserListEnd, {});
    // What the others are told as it comes online: its record with its terminal id.
    m_server.SetPresenceRecord(a.account, cmswire::UserFull(DirectoryUser(a, kStageGroup, true)));
}

ScreenGrab ProgramStage::Grab(int x, int y, int width, int height) {
    ScreenGrab g;
    if (m_display == nullptr || width <= 0 || height <= 0) {
        return g;
    }
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return g;
    }
    g.width = width;
    g.height = height;
    g.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            g.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return g;
}

std::vector<pid_t> ProgramStage::RunningPids() const {
    std::vector<pid_t> pids;
    for (const auto& t : m_terminals) {
        if (t->IsRunning()) pids.push_back(t->Pid());
    }
    if (m_relay > 0) pids.push_back(m_relay);
    if (m_xserver > 0) pids.push_back(m_xserver);
    return pids;
}
