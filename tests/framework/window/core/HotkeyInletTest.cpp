/*
 * Tests CHotkeyInlet over a real Unix socket. A client's bytes are cut into four-byte records, low
 * byte first, and good records reach a message-only window as WM_HOTKEY, whose callback stores
 * them in the fixture. The tests start the inlet on a path in a private temporary folder, connect,
 * send, and pump the window before they read m_keys, which fills while messages are dispatched.
 * Two parts stand apart: a table for the key-name parser needs no inlet, and the tool test runs a
 * child process as the client.
 */
#include "framework/window/core/HotkeyInlet.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/Tick.h"

extern char** environ;

namespace {

class InletFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into the array, so it has to be writable. It creates the
        // folder with mode 0700, and Start depends on that: it refuses the same folder at 0755.
        char tmpl[] = "/tmp/nuvro-inlet-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_path = m_dir + "/hotkey.sock";
        m_window = std::make_unique<MessageOnlyWindow>([this](UINT msg, WPARAM w, LPARAM l) {
            if (msg == WM_HOTKEY) {
                m_keys.push_back(static_cast<UINT>(w));
                m_lParams.push_back(l);
            }
            return LRESULT(0);
        });
    }
    // The inlet is stopped first because it delivers to the window's handle, and the window goes
    // before the vectors its callback fills. rmdir takes only an empty folder, so a leftover
    // socket file has to be unlinked before it.
    void TearDown() override {
        m_inlet.Stop();
        m_window.reset();
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }

    int Connect() {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, m_path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    static void SendBytes(int fd, const std::vector<uint8_t>& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed send, which the check
        // reports, instead of a SIGPIPE that would end the whole test program.
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Pumps until `count` keys arrived or the generous limit passed.
    void WaitForKeys(size_t count) {
        DWORD start = GetTickCount();
        while (m_keys.size() < count && TickElapsed(start, GetTickCount()) < 5000) {
            m_window->WaitAndPump(50);
        }
    }

    // Whether the peer closed the connection within the limit.
    [[nodiscard]] static bool ClosedByPeer(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) {
            return false;
        }
        char c;
        // An orderly close gives 0 and a reset gives -1, as when the inlet closes with bytes still
        // unread; both count as closed. A byte of data gives 1 and so false.
        return recv(fd, &c, 1, 0) <= 0;
    }

    std::string m_dir, m_path;
    std::unique_ptr<MessageOnlyWindow> m_window;
    std::vector<UINT> m_keys;
    std::vector<LPARAM> m_lParams;
    CHotkeyInlet m_inlet;
};

TEST_F(InletFixture, DeliversCodesInOrderAcrossSplitRecords) {
    ASSERT_TRUE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
    struct stat st;
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int fd = Connect();
    ASSERT_GE(fd, 0);
    // Enter, then F5 split across two writes, then 'A' and Home in one write.
    SendBytes(fd, {13, 0, 0, 0, 0x74, 0});
    // Gives the inlet time to read six bytes by themselves: one whole record and the half 0x74, 0.
    // The 0, 0 that opens the next write must complete it as 0x74.
    SleepMs(20);
    SendBytes(fd, {0, 0, 'A', 0, 0, 0, 36, 0, 0, 0});
    WaitForKeys(4);
    EXPECT_EQ(m_keys, (std::vector<UINT>{13, 0x74, 'A', 36}));
    EXPECT_EQ(m_lParams, (std::vector<LPARAM>{0, 0, 0, 0}));
    close(fd);
}

TEST_F(InletFixture, BadCodeEndsTheConnectionKeepsEarlierKeys) {
    ASSERT_TRUE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
    // 0, 255 and a code with high bytes are no virtual keys.
    const std::vector<std::vector<uint8_t>> bad = {
        {0, 0, 0, 0}, {255, 0, 0, 0}, {13, 0, 1, 0}, {13, 0, 0, 0x80}};
    for (const auto& b : bad) {
        int fd = Connect();
        ASSERT_GE(fd, 0);
        // Each client sends 27, the bad code, then 40. The 27 must be delivered, the 40 after the
        // bad code must not. In {13, 0, 1, 0} the low byte alone would be a valid 13, but the
        // record reads 13 + 65536 = 65549.
        std::vector<uint8_t> bytes = {27, 0, 0, 0};
        bytes.insert(bytes.end(), b.begin(), b.end());
        bytes.insert(bytes.end(), {40, 0, 0, 0});
        SendBytes(fd, bytes);
        EXPECT_TRUE(ClosedByPeer(fd));
        close(fd);
    }
    WaitForKeys(bad.size());
    m_window->WaitAndPump(50);
    EXPECT_EQ(m_keys, std::vector<UINT>(bad.size(), 27u));
}

TEST_F(InletFixture, SecondInstanceRefusedStaleSocketReplaced) {
    ASSERT_TRUE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
    CHotkeyInlet second;
    EXPECT_FALSE(second.Start(m_window->GetSafeHwnd(), m_path));
    // The first instance still works.
    int fd = Connect();
    ASSERT_GE(fd, 0);
    SendBytes(fd, {38, 0, 0, 0});
    WaitForKeys(1);
    EXPECT_EQ(m_keys, std::vector<UINT>{38});
    close(fd);
    m_inlet.Stop();
    struct stat st;
    EXPECT_NE(stat(m_path.c_str(), &st), 0) << "socket file left behind";

    // A socket file nobody listens on (a crashed instance) is taken over.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, m_path.c_str());
    // bind creates the socket file and close leaves it on disk. With no listener, a connect to it
    // is refused, which is how a dead instance looks.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(stale);
    EXPECT_TRUE(second.Start(m_window->GetSafeHwnd(), m_path));
    second.Stop();
}

TEST_F(InletFixture, RefusesFolderOpenToOthersAndOverlongPath) {
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    EXPECT_FALSE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
    ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
    // The folder has 23 characters, so this path has 23 + 1 + 120 = 144, more than the 108 bytes
    // of sun_path on Linux. The Start after it shows that two refusals leave the object usable.
    EXPECT_FALSE(m_inlet.Start(m_window->GetSafeHwnd(), m_dir + "/" + std::string(120, 'x')));
    EXPECT_TRUE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
}

TEST_F(InletFixture, StopsPromptlyWithClientsConnected) {
    ASSERT_TRUE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
    int a = Connect(), b = Connect();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    SendBytes(a, {13, 0});  // half a record pending
    SleepMs(20);
    DWORD start = GetTickCount();
    m_inlet.Stop();
    EXPECT_LT(TickElapsed(start, GetTickCount()), 2000u);
    EXPECT_TRUE(ClosedByPeer(a));
    EXPECT_TRUE(ClosedByPeer(b));
    close(a);
    close(b);
}

// A peer of another user: with the socket's own mode in place it cannot even connect; with
// the mode opened up (as a careless packager might) the inlet's user check still refuses it.
TEST_F(InletFixture, RefusesPeerOfAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_TRUE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
    // The child must be able to reach the folder; the socket mode alone guards it then.
    ASSERT_EQ(chmod(m_dir.c_str(), 0711), 0);

    struct Row {
        bool openSocket;
        int expectedExit;  // 2: connect refused by mode, 0: connected and closed unread
        // The count runs on over both rows. In the first the kernel refuses the connect, so the
        // inlet sees no client and the count stays 0.
        DWORD refusedAfter;
    };
    for (Row r : {Row{false, 2, 0}, Row{true, 0, 1}}) {
        ASSERT_EQ(chmod(m_path.c_str(), r.openSocket ? 0666 : 0600), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The groups are dropped before the user, because after setuid the child no longer has
            // the right to change them. _exit keeps the forked child from running the fixture's
            // teardown and the parent's exit handlers.
            if (setgid(nobody->pw_gid) != 0 || setgroups(0, nullptr) != 0 ||
                setuid(nobody->pw_uid) != 0) {
                _exit(9);
            }
            int fd = Connect();
            if (fd < 0) {
                _exit(2);
            }
            // A valid F5 record, so a refusal cannot come from a bad code.
            uint8_t rec[4] = {116, 0, 0, 0};
            send(fd, rec, sizeof(rec), MSG_NOSIGNAL);
            _exit(ClosedByPeer(fd) ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), r.expectedExit) << "open socket " << r.openSocket;
        EXPECT_EQ(m_inlet.GetRefusedCount(), r.refusedAfter);
    }
    m_window->WaitAndPump(100);
    EXPECT_TRUE(m_keys.empty());
    ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
}

TEST(HotkeyKeyNames, ParsesNumbersLettersAndNames) {
    // A single digit names its key, so "7" gives '7', which is 55, while "13" is read as a code.
    // Function keys are 111 + n: F24 gives 135. The result 0 means no key: "00" and "255" lie
    // outside 1 to 254.
    struct Row {
        const char* name;
        UINT code;
    };
    const Row rows[] = {{"13", 13},     {"0x74", 0x74}, {"254", 254},  {"255", 0},  {"0", '0'},
                        {"00", 0},      {"a", 'A'},     {"Q", 'Q'},    {"7", '7'},  {"Enter", 13},
                        {"ESC", 27},    {"home", 36},   {"Left", 37},  {"up", 38},  {"Right", 39},
                        {"down", 40},   {"F1", 112},    {"f11", 122},  {"F24", 135}, {"F25", 0},
                        {"F0", 0},      {"Fx", 0},      {"", 0},       {"-1", 0},   {"12abc", 0},
                        {"?", 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(HotkeyKeyFromName(r.name), r.code) << r.name;
    }
}

TEST_F(InletFixture, ToolFeedsTheInlet) {
    ASSERT_TRUE(m_inlet.Start(m_window->GetSafeHwnd(), m_path));
    std::vector<std::string> args = {NUVRO_HOTKEY_TOOL, "--socket", m_path, "Home", "down",
                                     "F8", "0x0d", "q"};
    // argv holds pointers into the strings of args, so args must stay unchanged until the spawn;
    // the array has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, NUVRO_HOTKEY_TOOL, nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    WaitForKeys(5);
    EXPECT_EQ(m_keys, (std::vector<UINT>{36, 40, 119, 13, 'Q'}));

    // Bad key: usage error, nothing sent. No inlet: exit status 1.
    struct Row {
        std::vector<std::string> extra;
        int status;
    };
    for (const Row& r : {Row{{"--socket", m_path, "Enter", "bogus"}, 2},
                         Row{{"--socket", m_dir + "/none.sock", "Enter"}, 1},
                         Row{{}, 2}}) {
        std::vector<std::string> a = {NUVRO_HOTKEY_TOOL};
        a.insert(a.end(), r.extra.begin(), r.extra.end());
        std::vector<char*> av;
        for (std::string& s : a) {
            av.push_back(s.data());
        }
        av.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, NUVRO_HOTKEY_TOOL, nullptr, nullptr, av.data(), environ), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), r.status);
    }
    m_window->WaitAndPump(100);
    // Still five: the valid Enter in front of "bogus" must not have been sent either.
    EXPECT_EQ(m_keys.size(), 5u);
}

}  // namespace
