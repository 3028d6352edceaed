/*
 * Opens a pseudo-terminal and collects what is written to its slave side. The constructor returns
 * at the first step that fails, which leaves a descriptor at -1 for Ok() to report. Both read
 * loops poll with a timeout and then read, so silence ends them, and Hex and ToHex convert between
 * bytes and text for comparing frames.
 */
#include "media/ptz/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

PtyPair::PtyPair() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0) return;
    m_slavePath = name;
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // With the master non-blocking, a wake-up without data gives a failed read, which ends the
    // loops, instead of a hang.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
}

std::vector<PtyPair::Arrival> PtyPair::ReadTimed(size_t count, int timeoutMs) {
    std::vector<Arrival> out;
    while (out.size() < count) {
        pollfd pfd{m_master, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) break;
        BYTE buf[256];
        ssize_t n = read(m_master, buf, sizeof buf);
        if (n <= 0) break;
        const auto now = std::chrono::steady_clock::now();
        // Bytes from one read share one time, and a read can bring more than `count` still lacks,
        // so the result may be longer.
        for (ssize_t i = 0; i < n; ++i) out.push_back({buf[i], now});
    }
    return out;
}

std::vector<BYTE> PtyPair::ReadAll(int quietMs) {
    std::vector<BYTE> out;
    for (;;) {
        pollfd pfd{m_master, POLLIN, 0};
        if (poll(&pfd, 1, quietMs) <= 0) break;
        BYTE buf[4096];
        ssize_t n = read(m_master, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<BYTE> Hex(const std::string& text) {
    std::vector<BYTE> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        // The slash has to stand alone between blanks: "01 / C0" gives 01 C0.
        if (tok == "/") continue;
        out.push_back(static_cast<BYTE>(std::stoul(tok, nullptr, 16)));
    }
    return out;
}

std::string ToHex(const std::vector<BYTE>& bytes) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        if (i) s += ' ';
        s += b;
    }
    return s;
}
