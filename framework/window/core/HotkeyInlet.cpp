/*
 * Receives key codes from local processes over a Unix stream socket and posts each as a window
 * message. Start prepares the folder, binds and listens, then hands the socket and an eventfd to a
 * Worker. Its thread polls both along with the connected clients, checks the user of each new peer
 * and cuts the bytes into four-byte codes. Stop wakes the thread through the eventfd, joins it and
 * then removes the socket file.
 */
#include "framework/window/core/HotkeyInlet.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "framework/runtime/ZRThread.h"
#include "platform/ByteOrder.h"
#include "platform/Messages.h"
#include "platform/WindowRegistry.h"

namespace {

bool DirUsable(const char* dir) {
    struct stat st;
    // lstat does not follow links, so a symbolic link fails the folder test even when it points to
    // a folder.
    return lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        // The -1 makes a second close harmless and also marks a client that Run is to drop from
        // its list.
        fd = -1;
    }
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    // The path needs room for its closing null as well: sun_path has 108 bytes on Linux, so at
    // most 107 characters fit.
    if (path.empty() || path.size() >= sizeof(addr->sun_path)) {
        return false;
    }
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether something answers at the socket path (another instance is running).
bool SomeoneListens(const sockaddr_un& addr) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A successful connect is proof enough; the connection is closed without sending anything.
    bool live = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return live;
}

}  // namespace

std::string HotkeyInletDefaultPath() {
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    // An empty or relative value is passed over and the next place is tried.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/nuvro/hotkey.sock";
    }
    char run[64];
    snprintf(run, sizeof(run), "/run/user/%u", static_cast<unsigned>(geteuid()));
    if (DirUsable(run)) {
        return std::string(run) + "/nuvro/hotkey.sock";
    }
    char tmp[64];
    snprintf(tmp, sizeof(tmp), "/tmp/nuvro-%u/hotkey.sock", static_cast<unsigned>(geteuid()));
    return tmp;
}

bool HotkeyInletPrepareDir(const std::string& dir) {
    // An existing folder is no failure here but must pass the checks below. mkdir makes only the
    // last level, so the parent has to exist.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        fprintf(stderr, "hotkey inlet: cannot create %s: %s\n", dir.c_str(), strerror(errno));
        return false;
    }
    struct stat st;
    // The mask 0077 covers all group and other bits: mode 0755 leaves 0055 and is refused, 0700
    // leaves 0.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 0077) != 0) {
        fprintf(stderr, "hotkey inlet: %s is not a private folder of this user\n", dir.c_str());
        return false;
    }
    return true;
}

UINT HotkeyKeyFromName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    if (name[1] == '\0') {
        char c = name[0];
        if (c >= 'a' && c <= 'z') {
            // Virtual-key codes of letters are the upper-case ASCII values, so 'a' gives 65.
            return static_cast<UINT>(c - 'a' + 'A');
        }
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            // A lone digit is the digit key, not the number.
            return static_cast<UINT>(c);
        }
        return 0;
    }
    struct Named {
        const char* name;
        UINT code;
    };
    static const Named kNames[] = {{"enter", 13}, {"return", 13}, {"esc", 27}, {"escape", 27},
                                   {"home", 36},  {"left", 37},   {"up", 38},  {"right", 39},
                                   {"down", 40}};
    for (const Named& n : kNames) {
        if (strcasecmp(name, n.name) == 0) {
            return n.code;
        }
    }
    // F1 has code 112, hence 111 + f: F5 gives 116 and F24 gives 135. Trailing text, as in F5x, is
    // refused.
    if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9') {
        char* end = nullptr;
        long f = strtol(name + 1, &end, 10);
        if (*end == '\0' && f >= 1 && f <= 24) {
            return static_cast<UINT>(111 + f);
        }
        return 0;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error must be
    // wiped first.
    errno = 0;
    // Base 0 accepts both 27 and 0x1B. The end tests refuse text without digits and text after the
    // number.
    long v = strtol(name, &end, 0);
    if (errno == 0 && end != name && *end == '\0' && v >= 1 && v <= 254) {
        return static_cast<UINT>(v);
    }
    return 0;
}

// Owns both descriptors from construction on. The refusal counter belongs to the inlet, which
// destroys its worker before its own members go.
class CHotkeyInlet::Worker : public ZRThread {
public:
    Worker(int listenFd, int wakeFd, HWND target, std::atomic<DWORD>* refused)
        : m_listenFd(listenFd), m_wakeFd(wakeFd), m_target(target), m_refused(refused) {}
    ~Worker() override { Shutdown(); }

    // Runs twice in a normal stop, from CHotkeyInlet::Stop and again from the destructor; by then
    // the descriptors are -1 and the client list is empty.
    void Shutdown() {
        m_stop.store(true);
        uint64_t one = 1;
        if (m_wakeFd >= 0) {
            // The thread waits in poll without a timeout, so the flag alone would not wake it.
            ssize_t n = write(m_wakeFd, &one, sizeof(one));
            (void)n;
        }
        // The join comes before the clean-up because the thread uses the descriptors and m_clients
        // without a lock.
        Stop();
        for (Client& c : m_clients) {
            CloseFd(c.fd);
        }
        m_clients.clear();
        CloseFd(m_listenFd);
        CloseFd(m_wakeFd);
    }

protected:
    void Run() override {
        std::vector<pollfd> fds;
        while (!m_stop.load()) {
            fds.clear();
            // Entry 0 is the wake descriptor, entry 1 the listener, and client i sits at i + 2.
            fds.push_back({m_wakeFd, POLLIN, 0});
            bool listening = static_cast<int>(m_clients.size()) < kMaxClients;
            // poll ignores a negative descriptor, so at kMaxClients new connections wait while the
            // client entries keep their places.
            fds.push_back({listening ? m_listenFd : -1, POLLIN, 0});
            for (const Client& c : m_clients) {
                fds.push_back({c.fd, POLLIN, 0});
            }
            int n = poll(fds.data(), fds.size(), -1);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fprintf(stderr, "hotkey inlet: poll failed: %s\n", strerror(errno));
                break;
            }
            if (fds[0].revents != 0 || m_stop.load()) {
                break;
            }
            // Clients first, by index, before the list can grow.
            for (size_t i = 0; i < m_clients.size(); ++i) {
                // Any event counts, so a hang-up or an error also leads to a read, which then
                // reports the end.
                if (fds[i + 2].revents != 0 && !ReadClient(m_clients[i])) {
                    CloseFd(m_clients[i].fd);
                }
            }
            // Closed clients are removed only after the loop; erasing inside it would shift the
            // indexes away from those in fds.
            std::erase_if(m_clients, [](const Client& c) { return c.fd < 0; });
            if (listening && (fds[1].revents & POLLIN) != 0) {
                Accept();
            }
        }
        for (Client& c : m_clients) {
            CloseFd(c.fd);
        }
        m_clients.clear();
    }

private:
    struct Client {
        int fd = -1;
        uint8_t partial[4] = {};
        // Bytes of the unfinished record, 0 to 3 between reads.
        size_t have = 0;
    };

    void Accept() {
        // Takes one connection per round, which keeps the list within kMaxClients; others still
        // waiting make the next poll return at once. The listener does not block, so a peer that
        // has already left gives -1.
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        ucred cred{};
        socklen_t len = sizeof(cred);
        // The kernel supplies these credentials, so the peer cannot choose the user id it shows.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred) ||
            cred.uid != geteuid()) {
            m_refused->fetch_add(1);
            fprintf(stderr, "hotkey inlet: refused a peer of user %u\n",
                    static_cast<unsigned>(cred.uid));
            close(fd);
            return;
        }
        Client c;
        c.fd = fd;
        m_clients.push_back(c);
    }

    // False when the connection ends (peer closed, error, or a bad code).
    bool ReadClient(Client& c) {
        uint8_t buf[256];
        for (;;) {
            ssize_t n = read(c.fd, buf, sizeof(buf));
            if (n == 0) {
                return false;
            }
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // An empty socket is the normal way out and keeps the client; other errors end it.
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            for (ssize_t i = 0; i < n; ++i) {
                // A record may be split over reads: after 1B 00 00 have is 3, and a later 00
                // completes code 27.
                c.partial[c.have++] = buf[i];
                if (c.have < 4) {
                    continue;
                }
                c.have = 0;
                uint32_t code = GetU32LE(c.partial);
                if (code < 1 || code > 254) {
                    fprintf(stderr, "hotkey inlet: bad key code %u, connection closed\n", code);
                    // Codes posted earlier from the same connection stay posted.
                    return false;
                }
                PostMessage(m_target, WM_HOTKEY, code, 0);
            }
        }
    }

    int m_listenFd;
    int m_wakeFd;
    HWND m_target;
    std::atomic<DWORD>* m_refused;
    std::atomic<bool> m_stop{false};
    // Worker thread only (and Shutdown after the join).
    std::vector<Client> m_clients;
};

CHotkeyInlet::CHotkeyInlet() = default;

CHotkeyInlet::~CHotkeyInlet() { Stop(); }

bool CHotkeyInlet::Start(HWND target, const std::string& pathIn) {
    // One listener per object: a second Start fails until Stop has run.
    if (m_worker) {
        return false;
    }
    std::string path = pathIn.empty() ? HotkeyInletDefaultPath() : pathIn;
    sockaddr_un addr;
    if (!FillAddress(path, &addr)) {
        fprintf(stderr, "hotkey inlet: socket path too long: %s\n", path.c_str());
        return false;
    }
    size_t slash = path.rfind('/');
    // A path without a folder part, or directly under the root, has no folder to prepare.
    if (slash != std::string::npos && slash > 0 && !HotkeyInletPrepareDir(path.substr(0, slash))) {
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        struct stat st;
        // A socket of ours that nobody answers on is what a dead instance left behind.
        if (errno == EADDRINUSE && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
            st.st_uid == geteuid() && !SomeoneListens(addr)) {
            unlink(path.c_str());
        }
        // After the unlink this attempt can succeed. If the checks did not allow the unlink, it
        // normally fails again and sets errno for the message.
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            fprintf(stderr, "hotkey inlet: cannot bind %s: %s\n", path.c_str(), strerror(errno));
            close(fd);
            return false;
        }
    }
    // Nobody can connect before listen, so the mode is in place ahead of the first connection.
    // From the bind on, each failure also removes the socket file.
    if (chmod(path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
        unlink(path.c_str());
        close(fd);
        return false;
    }
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        unlink(path.c_str());
        close(fd);
        return false;
    }
    m_worker = std::make_unique<Worker>(fd, wake, target, &m_dwRefused);
    if (!m_worker->Start()) {
        // The worker owns both descriptors by now and its destructor closes them, so only the file
        // is left to remove.
        m_worker.reset();
        unlink(path.c_str());
        return false;
    }
    m_path = path;
    return true;
}

void CHotkeyInlet::Stop() {
    if (!m_worker) {
        return;
    }
    m_worker->Shutdown();
    m_worker.reset();
    // m_path was set only after a successful Start, so this removes the file that this object
    // bound.
    unlink(m_path.c_str());
    m_path.clear();
}
