/*
 * Ties the manager, the sources, the centre session, the watchdog and the login threads into one
 * server. Start loads the identity and opens the watchdog; StartRelay then opens the listener on
 * the port loaded there. OnAccept gives a connection to a login thread, whose handshake returns
 * through OnLoginHandshake to OnRelayConnection and ends at the sources or in a new control
 * session. Maintain and ProcessData are the recurring passes over both. m_ControlMutex guards the
 * session list, while the sources pointer is atomic and may be null.
 */
#include "media/relay/server/RelayServerMode.h"

#include <cstdio>
#include <new>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/CCCSSession.h"
#include "media/relay/server/VideoMCUSource.h"

namespace {
// The two words the session manager is started with; it does not read them.
constexpr uint32_t kConnectWord = 1000;
// Watchdog values of the maintenance entry: before each manager's upkeep.
constexpr uint32_t kMarkSources = 1;
constexpr uint32_t kMarkControl = 4;
// Watchdog values of a login thread's entry.
constexpr uint32_t kMarkPublish = 1;
constexpr uint32_t kMarkSubscribeRelay = 2;
}  // namespace

RelayServerMode::RelayServerMode(VideoMCUManager* manager, const tag_RELAY_TIMING& timing,
                                 tag_RELAY_SERVER_SETUP setup)
    : m_pManager(manager), m_Timing(timing), m_Setup(std::move(setup)),
      m_Watchdog(timing.dwWatchdogAliveMs, timing.dwWatchdogStuckMs) {}

// The login threads go first: their handshakes call back into this object and use the sources, the
// session list and the watchdog that Stop takes down.
RelayServerMode::~RelayServerMode() {
    StopLoginThreads();
    Stop();
}

bool RelayServerMode::Start(uint8_t ccs, uint32_t workers) {
    m_dwWorkers = workers == 0 ? 1 : workers;
    // The result decides about the centre session alone. m_Config is filled either way, and
    // StartRelay takes its listen port from it even when the identity is incomplete.
    m_bConfigValid = LoadVTDUConfigFile(VtduConfigPath(m_Setup.installFolder), &m_Config);
    if (ccs != 0 && m_bConfigValid) {
        auto* session = new (std::nothrow) CCCSSession(
            m_pManager, m_Timing, &m_Watchdog, [this] { return IsRelayStarted(); },
            m_Setup.hostInfo);
        if (session != nullptr &&
            session->Start(m_Config.usAnnouncedPort, m_Config.szCcsHost, m_Config.usCcsPort,
                           m_Config.szAccount, m_Config.szPassword)) {
            m_pCcs = session;
        } else {
            fprintf(stderr, "relay: the centre-server session does not start\n");
            // Also reached when the allocation failed, where deleting null does nothing. The relay
            // goes on without a centre session.
            delete session;
        }
    }
    // Unlike the centre session, the watchdog is required. A session started above stays in m_pCcs
    // until Stop ends it.
    if (!m_Watchdog.Open(m_Setup.watchdogHost, m_Setup.usWatchdogPort)) {
        fprintf(stderr, "relay: the watchdog socket does not open (supervisor %s:%u)\n",
                m_Setup.watchdogHost.c_str(), m_Setup.usWatchdogPort);
        return false;
    }
    m_Watchdog.SendAlive();
    return true;
}

bool RelayServerMode::StartRelay() {
    // A repeated call, for instance after a failed Connect, keeps the sources made earlier.
    if (m_pSources.load() == nullptr) {
        auto* sources = new (std::nothrow) VideoSourceManager(m_pManager, m_Setup.ownAddress);
        if (sources == nullptr) {
            return false;
        }
        m_pSources.store(sources);
    }
    if (!m_pManager->GetHandshakes().Start()) {
        return false;
    }
    // The login threads exist before the listener, whose accept thread looks for an idle one.
    for (int i = 0; i < kLoginThreads; ++i) {
        // Filled slots are kept and empty ones tried again. A thread that does not start leaves
        // its slot null, which is why the loops over the slots test the pointer.
        if (!m_LoginThreads[i]) {
            auto thread = std::make_unique<CLoginThread>(static_cast<uint32_t>(i), this, m_Timing);
            if (thread->Start()) {
                m_LoginThreads[i] = std::move(thread);
            }
        }
    }
    if (!m_pManager->ZRTeamManager::Connect(m_Config.usListenPort, kConnectWord, kConnectWord,
                                            kThreadPairs, true)) {
        m_pManager->ZRTeamManager::Disconnect();
        return false;
    }
    m_pManager->ZRThreadPool::Create(0, static_cast<int32_t>(m_dwWorkers), 1);
    m_bRelayStarted.store(1);
    // A missing listener is reported but does not fail the start: the pool exists and the started
    // flag is set by now.
    if (!m_pManager->IsListening()) {
        fprintf(stderr, "relay: nothing listens on port %u\n", m_Config.usListenPort);
    }
    return true;
}

// Runs one upkeep pass and returns the nearest time at which another part needs one. It starts
// from kNoUpkeepDue, and each part's answer is merged through NearerDue.
DWORD RelayServerMode::Maintain() {
    DWORD due = kNoUpkeepDue;
    VideoSourceManager* sources = m_pSources.load();
    if (sources != nullptr) {
        m_Watchdog.Mark(WATCHDOG_ENTRY_MAINTENANCE, kMarkSources);
        due = NearerDue(due, sources->Maintain());
    }
    m_Watchdog.Mark(WATCHDOG_ENTRY_MAINTENANCE, kMarkControl);
    due = NearerDue(due, MaintainControlSessions());
    // Clears the entry before the check below, so this pass's own finished steps no longer stand
    // in it.
    m_Watchdog.Mark(WATCHDOG_ENTRY_MAINTENANCE, 0);
    m_Watchdog.SendAlive();
    m_Watchdog.Check();
    due = NearerDue(due, m_Watchdog.AliveDueMs());
    return NearerDue(due, m_Watchdog.CheckDueMs());
}

DWORD RelayServerMode::MaintainControlSessions() {
    std::vector<ZRCCSSession*> ended;
    DWORD due = kNoUpkeepDue;
    {
        std::lock_guard<std::mutex> lock(m_ControlMutex);
        for (auto it = m_ControlSessions.begin(); it != m_ControlSessions.end();) {
            // Closed, or silent past the session time-out.
            if ((*it)->IsTimeout()) {
                // Ended sessions are unlinked under the lock, so ProcessData can no longer reach
                // them, and are closed and deleted after it is released. A slow Close thus does
                // not hold up a handshake that wants to add a session.
                ended.push_back(*it);
                it = m_ControlSessions.erase(it);
            } else {
                due = NearerDue(due, (*it)->TimeoutDueMs());
                ++it;
            }
        }
    }
    for (ZRCCSSession* session : ended) {
        session->Close();
        delete session;
    }
    return due;
}

bool RelayServerMode::ProcessData() {
    bool any = false;
    VideoSourceManager* sources = m_pSources.load();
    if (sources != nullptr) {
        // The call stands left of the || so that it runs whatever any holds; swapped, a true value
        // would skip it.
        any = sources->ProcessData() || any;
    }
    // Held over the whole loop: MaintainControlSessions and Stop must take the same lock to unlink
    // a session, so none is deleted while it is being processed. The control sessions do not count
    // towards the result.
    std::lock_guard<std::mutex> lock(m_ControlMutex);
    for (ZRCCSSession* session : m_ControlSessions) {
        session->ProcessReceiveData();
    }
    return any;
}

void RelayServerMode::OnAccept(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick) {
    for (auto& thread : m_LoginThreads) {
        // A refusing thread takes nothing, so the same descriptor can be offered to the next one.
        // After true it belongs to that thread and must not be touched here.
        if (thread && thread->Assign(hSocket, ip, port, acceptTick)) {
            return;
        }
    }
    // All login threads busy: the relay's handshake workers take it, never this thread.
    m_pManager->GetHandshakes().Push(hSocket, ip, port, acceptTick);
}

int RelayServerMode::OnLoginHandshake(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                      const tag_RELAY_HANDSHAKE& handshake,
                                      uint32_t loginIndex) {
    return OnRelayConnection(socket, ip, port, handshake, static_cast<int>(loginIndex));
}

int RelayServerMode::OnRelayConnection(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                       const tag_RELAY_HANDSHAKE& handshake, int loginIndex) {
    VideoSourceManager* sources = m_pSources.load();
    // Login thread 3 marks WATCHDOG_ENTRY_HANDSHAKE + 3. A negative index means the caller has no
    // entry of its own; the sum is then meaningless and stays unused, as marked is false.
    const uint32_t entry = WATCHDOG_ENTRY_HANDSHAKE + static_cast<uint32_t>(loginIndex);
    const bool marked = loginIndex >= 0;
    int answer = RELAY_ANSWER_NOT_SERVED;
    switch (handshake.kind) {
        case RelayHandshakeKind::Publish:
            if (sources == nullptr) {
                return RELAY_ANSWER_START_FAILED;
            }
            // Set after the early return above, so each path that sets a mark also reaches the
            // line below the switch that clears it.
            if (marked) m_Watchdog.Mark(entry, kMarkPublish);
            answer = sources->OnPublish(socket, ip, port, handshake.dwStreamId);
            break;
        case RelayHandshakeKind::Subscribe:
            if (sources == nullptr) {
                return RELAY_ANSWER_NO_SOURCE;
            }
            if (marked) m_Watchdog.Mark(entry, kMarkSubscribeRelay);
            // There are no local sources in this mode: the relay's sources serve it.
            answer = sources->OnSubscribe(socket, ip, port, handshake.request);
            break;
        case RelayHandshakeKind::Control: {
            auto* session = new (std::nothrow) ZRCCSSession(m_pManager);
            if (session == nullptr) {
                return RELAY_ANSWER_NO_MEMORY;
            }
            // From here the caller's socket no longer holds the descriptor. A failed Connect
            // therefore returns -1 rather than one of the answer codes.
            const int fd = socket->Detach();
            if (!session->Connect(fd, true, true)) {
                session->Close();
                delete session;
                return -1;
            }
            // Must come before the session enters the list, where the next upkeep pass already
            // tests it for its time-out.
            session->UpdateActiveTime();
            std::lock_guard<std::mutex> lock(m_ControlMutex);
            // Once the lock is released, another thread may process, end and delete the session,
            // so the pointer is not used after this.
            m_ControlSessions.push_back(session);
            // Its time-out counts from now; what it sent already is read by the next pass.
            m_pManager->WakeUpkeep();
            m_pManager->WakeProcessing();
            // The session has the connection; it answers nothing.
            return RELAY_ANSWER_OK;
        }
        case RelayHandshakeKind::Other:
            return RELAY_ANSWER_NOT_SERVED;
    }
    if (marked) m_Watchdog.Mark(entry, 0);
    return answer;
}

// OnAccept walks the same slots without a lock, so accepting must have ended before this is
// called. An emptied slot is skipped by a second call.
void RelayServerMode::StopLoginThreads() {
    for (auto& thread : m_LoginThreads) {
        if (thread) {
            thread->Stop();
            thread.reset();
        }
    }
}

void RelayServerMode::Stop() {
    // The session was given the address of m_Watchdog and a callback into this object, so it ends
    // while both are still usable.
    if (m_pCcs != nullptr) {
        m_pCcs->Stop();
        delete m_pCcs;
        m_pCcs = nullptr;
    }
    // The exchange leaves null behind: a later handshake is answered as having no sources, and a
    // second Stop deletes nothing.
    delete m_pSources.exchange(nullptr);
    std::list<ZRCCSSession*> sessions;
    {
        std::lock_guard<std::mutex> lock(m_ControlMutex);
        // The list is emptied under the lock and the sessions are closed outside it, as in
        // MaintainControlSessions.
        sessions.swap(m_ControlSessions);
    }
    for (ZRCCSSession* session : sessions) {
        session->Close();
        delete session;
    }
    m_Watchdog.Close();
    m_bRelayStarted.store(0);
}

size_t RelayServerMode::GetControlSessionCount() {
    // Even reading the size needs the lock, since handshakes and upkeep change the list from other
    // threads.
    std::lock_guard<std::mutex> lock(m_ControlMutex);
    return m_ControlSessions.size();
}

size_t RelayServerMode::GetRunningLoginThreads() {
    size_t n = 0;
    for (auto& thread : m_LoginThreads) {
        if (thread && thread->IsThreadRunning()) {
            ++n;
        }
    }
    return n;
}

// Counts the login threads ready for Assign, which need no running thread for that: at rest all
// started ones are idle while GetRunningLoginThreads may give 0. The two counts therefore do not
// add up to the number of slots.
size_t RelayServerMode::GetIdleLoginThreads() {
    size_t n = 0;
    for (auto& thread : m_LoginThreads) {
        if (thread && thread->IsIdle()) {
            ++n;
        }
    }
    return n;
}
