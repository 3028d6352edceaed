/*
 * Runs two scripted TCP listeners and records each connection while playing it through to its end.
 * OnAccept files a Connection in m_queries or m_uploads and hands back a serve function bound to
 * it and to a copy of the script. That function reads through ReadUntil, sends what the script
 * asks for, and calls MarkClosed before it gives up its descriptor. One mutex guards the script
 * and both lists, and one condition variable announces changes to the records. Records stay listed
 * after their connection ends, so an index keeps its meaning.
 */
#include "peers/FakeUploadServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/Tick.h"

namespace {
// The fake's own byte writers and readers, from the wire table.
void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v & 0xFF));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
uint32_t Get32(const uint8_t* p) {
    // The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the
    // sign bit of an int. Bytes 00 01 00 00 give 256.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
constexpr size_t kQueryWordSize = 4;
constexpr size_t kUploadHeadSize = 4 + 284 + 4;  // word, report, file length
constexpr int kHoldMs = 60000;                  // longest a connection is kept open
}  // namespace

FakeUploadServer::~FakeUploadServer() { Stop(); }

bool FakeUploadServer::Start() {
    // The flag picks the list and the serve function. The upload listener starts only once the
    // query listener is up; if it fails, the query listener runs on until Stop.
    return m_query.Start("127.0.0.1", 0, 16, [this](int fd) { return OnAccept(fd, false); }) &&
           m_upload.Start("127.0.0.1", 0, 16, [this](int fd) { return OnAccept(fd, true); });
}

void FakeUploadServer::Stop() {
    // m_mutex is not taken here, because the serve functions need it on their way out.
    m_query.Stop();
    m_upload.Stop();
}

void FakeUploadServer::SetScript(const FakeUploadScript& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
}

std::function<void()> FakeUploadServer::OnAccept(int fd, bool upload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->acceptTick = GetTickCount();
    // The bare pointer stays good when the vector grows: only the unique_ptr moves, and no record
    // is removed.
    Connection* raw = c.get();
    // Copied under the lock, so the serve function can read it without m_mutex while SetScript
    // replaces m_script.
    const FakeUploadScript script = m_script;
    (upload ? m_uploads : m_queries).push_back(std::move(c));
    m_cond.notify_all();
    if (upload) {
        const int wake = m_upload.WakeFd();
        return [this, raw, wake, script] { ServeUpload(raw, wake, script); };
    }
    const int wake = m_query.WakeFd();
    return [this, raw, wake, script] { ServeQuery(raw, wake, script); };
}

void FakeUploadServer::MarkClosed(Connection* c) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // ReadUntil may already have marked the connection when recv saw its end; the serve function
    // calls this again, and the first tick has to stand.
    if (!c->closed) {
        c->closed = true;
        c->closeTick = GetTickCount();
    }
    m_cond.notify_all();
}

bool FakeUploadServer::Pause(int wakeFd, int ms) {
    pollfd p{wakeFd, POLLIN, 0};
    // Only a timeout gives 0, so a readable wakeFd and a failed poll both count as stopping.
    return poll(&p, 1, ms) == 0;
}

bool FakeUploadServer::ReadUntil(Connection* c, int wakeFd, size_t want, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // With want 0 this never succeeds, so such a call returns false whether it ends by
            // close, timeout or stop.
            if (want != 0 && c->rx.size() >= want) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p[2] = {{c->fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int r = poll(p, 2, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR) return false;
        if (p[1].revents != 0) return false;  // stopping
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        uint8_t buf[65536];
        // Takes no more than is still missing, so the rest stays in the socket: want 292 with 4
        // bytes held gives room 288. rx.size() is read without the lock because only this
        // connection's own thread changes rx.
        const size_t room = want == 0 ? sizeof(buf) : want - c->rx.size();
        const ssize_t n = recv(c->fd, buf, room < sizeof(buf) ? room : sizeof(buf), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            MarkClosed(c);
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        c->rx.insert(c->rx.end(), buf, buf + n);
        m_cond.notify_all();
    }
}

void FakeUploadServer::ServeQuery(Connection* c, int wakeFd, FakeUploadScript script) {
    if (ReadUntil(c, wakeFd, kQueryWordSize, kHoldMs)) {
        if (script.query == FakeUploadScript::QUERY_REPLY) {
            std::vector<uint8_t> reply;
            // replyLength changes this byte alone; host goes out in full either way. The default
            // host gives 9, and the whole reply is 1 + 9 + 2 = 12 bytes.
            reply.push_back(static_cast<uint8_t>(
                script.replyLength < 0 ? script.host.size() : size_t(script.replyLength)));
            reply.insert(reply.end(), script.host.begin(), script.host.end());
            Put16(&reply, script.port != 0 ? script.port : GetUploadPort());
            size_t from = 0;
            bool up = true;
            for (size_t cut : script.replyCuts) {
                // Cuts must rise and lie inside the reply; others are skipped. For a 12-byte
                // reply, cuts {1, 10, 12} send 1 byte, then 9, and the last 2 after the loop.
                if (cut <= from || cut >= reply.size()) continue;
                up = PeerSendAll(c->fd, {reply.begin() + from, reply.begin() + cut}) &&
                     Pause(wakeFd, script.gapMs);
                from = cut;
                if (!up) break;
            }
            if (up) PeerSendAll(c->fd, {reply.begin() + from, reply.end()});
        }
        if (script.query != FakeUploadScript::QUERY_CLOSE) {
            ReadUntil(c, wakeFd, 0, kHoldMs);  // until the terminal closes
        }
    }
    // Has to come before the lock below, since MarkClosed takes the same non-recursive mutex.
    MarkClosed(c);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_query.CloseConnection(c->fd);
    c->fd = -1;
}

void FakeUploadServer::ServeUpload(Connection* c, int wakeFd, FakeUploadScript script) {
    if (script.ack == FakeUploadScript::ACK_STALL) {
        Pause(wakeFd, kHoldMs);
    } else if (ReadUntil(c, wakeFd, kUploadHeadSize, kHoldMs)) {
        size_t fileLength;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The length is the last four bytes of the head, at offset 288. A length of 0 makes
            // the next ReadUntil succeed without reading.
            fileLength = Get32(c->rx.data() + kUploadHeadSize - 4);
        }
        if (ReadUntil(c, wakeFd, kUploadHeadSize + fileLength, kHoldMs)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Set before the answer is sent, so WaitForUploadDone can return while the ack
                // byte is still pending.
                c->whole = true;
                m_cond.notify_all();
            }
            bool up = true;
            if (script.ack == FakeUploadScript::ACK_LATE) up = Pause(wakeFd, script.ackDelayMs);
            if (up && script.ack != FakeUploadScript::ACK_NONE) PeerSendAll(c->fd, {0x01});
            ReadUntil(c, wakeFd, 0, kHoldMs);
        }
    }
    MarkClosed(c);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_upload.CloseConnection(c->fd);
    c->fd = -1;
}

size_t FakeUploadServer::GetQueryCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queries.size();
}

size_t FakeUploadServer::GetUploadCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploads.size();
}

std::vector<uint8_t> FakeUploadServer::GetQueryBytes(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_queries.size() ? m_queries[index]->rx : std::vector<uint8_t>();
}

std::vector<uint8_t> FakeUploadServer::GetUploadBytes(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_uploads.size() ? m_uploads[index]->rx : std::vector<uint8_t>();
}

namespace {
// A template because Connection is a private type that a free function cannot name. An index not
// yet accepted is waited for like an open connection.
template <typename List>
bool WaitClosed(std::mutex& m, std::condition_variable& cond, List& list, size_t index,
                int timeoutMs) {
    std::unique_lock<std::mutex> lock(m);
    return cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return index < list.size() && list[index]->closed; });
}
template <typename List>
uint32_t CloseTick(std::mutex& m, List& list, size_t index) {
    std::lock_guard<std::mutex> lock(m);
    return index < list.size() ? list[index]->closeTick : 0;
}
}  // namespace

bool FakeUploadServer::WaitForQueryClosed(size_t index, int timeoutMs) {
    return WaitClosed(m_mutex, m_cond, m_queries, index, timeoutMs);
}

bool FakeUploadServer::WaitForUploadClosed(size_t index, int timeoutMs) {
    return WaitClosed(m_mutex, m_cond, m_uploads, index, timeoutMs);
}

uint32_t FakeUploadServer::GetQueryCloseTick(size_t index) {
    return CloseTick(m_mutex, m_queries, index);
}

uint32_t FakeUploadServer::GetUploadCloseTick(size_t index) {
    return CloseTick(m_mutex, m_uploads, index);
}

uint32_t FakeUploadServer::GetQueryAcceptTick(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_queries.size() ? m_queries[index]->acceptTick : 0;
}

uint32_t FakeUploadServer::GetUploadAcceptTick(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_uploads.size() ? m_uploads[index]->acceptTick : 0;
}

bool FakeUploadServer::WaitForQueries(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_queries.size() >= n; });
}

bool FakeUploadServer::WaitForUploads(size_t n, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_uploads.size() >= n; });
}

bool FakeUploadServer::WaitForUploadDone(size_t index, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // A close ends the wait too, so true does not prove a whole file; GetUploadBytes shows how
        // much came.
        return index < m_uploads.size() && (m_uploads[index]->whole || m_uploads[index]->closed);
    });
}
