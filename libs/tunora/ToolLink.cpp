/*
 * Keeps one Unix stream socket to the program and exchanges fixed records over it. Connect must
 * succeed before Notify can send; from then on a notifier on the Qt event loop drives OnReadable.
 * A quit record and a closed socket both lead to End, which stops the watching, makes later Notify
 * calls fail and runs the handler once.
 */
#include "libs/tunora/ToolLink.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/NuvroMessages.h"

CToolLink::CToolLink(uint32_t pageWindow) : m_dwPage(pageWindow) {}

CToolLink::~CToolLink() {
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0) close(m_fd);
}

bool CToolLink::Connect(const std::string& path, std::string* error) {
    sockaddr_un addr{};
    // The path needs room for its closing zero, so a length equal to the array size is already too
    // long.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        *error = path.empty() ? "no socket path in the environment" : "socket path too long";
        return false;
    }
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Starting at -1 sends a failed socket() into the same error branch as a failed connect().
    int rc = -1;
    if (m_fd >= 0) {
        do {
            rc = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        } while (rc != 0 && errno == EINTR);
    }
    if (rc != 0) {
        *error = std::string("cannot connect to ") + path + ": " + strerror(errno);
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    return true;
}

bool CToolLink::Notify(uint32_t wParam, uint32_t lParam) {
    if (m_bEnded || m_fd < 0) return false;
    tag_SETTING_TOOL_RECORD r;
    r.dwWindow = m_dwPage;
    r.dwMessage = WM_SETTING_TOOL_NOTIFY;
    r.dwWParam = wParam;
    r.dwLParam = lParam;
    return SendSettingToolRecord(m_fd, r);
}

void CToolLink::OnReadable() {
    const bool open = m_buffer.ReadFrom(m_fd);
    tag_SETTING_TOOL_RECORD r;
    // Records that came in with the close are still taken out first; those other than WM_QUIT are
    // dropped.
    while (m_buffer.Next(&r)) {
        if (r.dwMessage == WM_QUIT) End();
    }
    if (!open) End();
}

void CToolLink::End() {
    // WM_QUIT and the close can be seen in one OnReadable call, and the second End must do
    // nothing.
    if (m_bEnded) return;
    m_bEnded = true;
    // A socket closed by the other side stays readable and would fire the notifier again and
    // again.
    m_notifier->setEnabled(false);
    if (m_onEnd) m_onEnd();
}
