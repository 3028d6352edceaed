#include "media/relay/VideoMCUManager.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "framework/net/ZRUdpSocket.h"
#include "framework/runtime/ZRBitrate.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/UDPSession.h"
#include "media/relay/VideoLocalManager.h"
#include "media/relay/VideoLocalSource.h"
#include "media/relay/VideoReceiveManager.h"
#include "media/relay/VideoReceiveSource.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/Tick.h"

namespace {
// The two words the client start hands to the session manager; it does not read them.
constexpr uint32_t kConnectWord = 1000;
}  // namespace

uint16_t ProbeUdpPort(uint16_t port) {
    ZRUdpSocket probe;
    if (!probe.Open(port)) {
        return 0;
    }
    const uint16_t bound = probe.GetPort();
    probe.Close();
    return bound;
}

bool CreateIVideoMCUManager(IVideoMCUManager** out) {
    if (!CreateIVideoMCUManager(out, tag_RELAY_TIMING())) {
        return false;
    }
    // The terminal's relay: [Relay] TakeoverCheck of its settings file, on by default, and
    // SendQueueKiB, the bound of each link's send queue.
    const std::string ini = ResolvePath("data\\nuvro.ini");
    auto* manager = static_cast<VideoMCUManager*>(*out);
    manager->SetTakeoverCheck(IniReadInt(ini, "Relay", "TakeoverCheck", 1) != 0);
    manager->SetSendQueueLimit(SendQueueLimitFromKiB(
        IniReadInt(ini, "Relay", "SendQueueKiB", kDefaultSendQueueKiB)));
    return true;
}

bool CreateIVideoMCUManager(IVideoMCUManager** out, const tag_RELAY_TIMING& timing) {
    if (out == nullptr) {
        return false;
    }
    auto* manager = new (std::nothrow) VideoMCUManager(timing);
    if (manager == nullptr) {
        return false;
    }
    *out = manager->GetInterface();
    return true;
}

bool VideoMCUManager::KeepsIdAgainst(const VideoMCUManager* owner, UDPSession& current,
                                     uint32_t ip) {
    if (owner != nullptr && !owner->IsTakeoverCheckOn()) {
        return false;
    }
    return !current.MayBeReplacedFrom(ip, TimingOf(owner).dwTakeoverSilenceMs);
}

const tag_RELAY_TIMING& VideoMCUManager::TimingOf(const VideoMCUManager* owner) {
    static const tag_RELAY_TIMING defaults;
    return owner != nullptr ? owner->GetTiming() : defaults;
}

VideoMCUManager::VideoMCUManager(const tag_RELAY_TIMING& timing)
    : m_Timing(timing), m_PortProbe(ProbeUdpPort) {}

VideoMCUManager::~VideoMCUManager() {
    // The bases' destructors would stop their threads only after this part is gone, while
    // those threads still call ProcessData and OnAccept here.
    VideoMCUManager::Disconnect();
}

bool VideoMCUManager::Start(uint16_t port, uint8_t localMode, uint8_t ccsEnabled,
                            uint32_t workers) {
    m_usListenPort.store(port);
    m_bLocalMode.store(localMode);
    m_bCCS.store(ccsEnabled);
    m_dwWorkers = workers;
    if (localMode == 0) {
        ClientStart(port, static_cast<int32_t>(workers));
    } else {
        // The relay itself (listener, login threads, pool) is started by the maintenance
        // thread, which retries it.
        tag_RELAY_SERVER_SETUP setup = m_ServerSetup;
        if (setup.installFolder.empty()) {
            setup.installFolder = RelayInstallFolder("");
        }
        m_pServer = std::make_unique<RelayServerMode>(this, m_Timing, std::move(setup));
        if (!m_pServer->Start(ccsEnabled, workers)) {
            m_pServer->Stop();
            m_pServer.reset();
            return false;
        }
        m_usListenPort.store(m_pServer->GetListenPort());
    }
    m_bStop.store(0);
    m_StopEvent.Reset();
    if (!ZRThread::Start()) {
        m_bStop.store(1);
        return false;
    }
    return true;
}

bool VideoMCUManager::ClientStart(uint16_t port, int32_t workers) {
    if (!m_Handshakes.Start()) {
        fprintf(stderr, "relay: the handshake thread does not start\n");
        return false;
    }
    // A port that is free for UDP need not be free for TCP: with a port of the system's
    // choice, a listen that failed is tried again on a newly probed port.
    const int attempts = port == 0 ? kListenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const uint16_t listenPort = m_PortProbe ? m_PortProbe(port) : 0;
        if (listenPort == 0) {
            m_usListenPort.store(0);
            fprintf(stderr, "relay: no port for the listener (probe of %u failed)\n", port);
            return false;
        }
        m_usListenPort.store(port != 0 ? port : listenPort);
        if (m_pLocalManager == nullptr) {
            m_pLocalManager = new (std::nothrow) VideoLocalManager();
            m_pReceiveManager = new (std::nothrow) VideoReceiveManager();
            if (m_pLocalManager == nullptr || m_pReceiveManager == nullptr) {
                delete m_pLocalManager;
                delete m_pReceiveManager;
                m_pLocalManager = nullptr;
                m_pReceiveManager = nullptr;
                m_usListenPort.store(0);
                return false;
            }
        }
        ZRTeamManager::Connect(m_usListenPort.load(), kConnectWord, kConnectWord, workers, true);
        if (IsListening()) {
            break;
        }
        if (attempt + 1 < attempts) {
            // Only the listener failed; the select and processing threads start again with
            // the next attempt.
            ZRTeamManager::Disconnect();
        }
    }
    if (!IsListening()) {
        fprintf(stderr, "relay: nothing listens for subscribers (last port %u)\n",
                m_usListenPort.load());
        m_usListenPort.store(0);
    }
    ZRThreadPool::Create(0, workers, 1);
    return true;
}

void VideoMCUManager::Stop() {
    Disconnect();
    delete this;
}

void VideoMCUManager::Disconnect() {
    m_bStop.store(1);
    m_StopEvent.Set();
    m_UpkeepWake.Set();
    ZRThread::Stop();
    // No new connection, then no handshake in progress, then no thread that moves bytes.
    m_Listener.Stop();
    if (m_pServer) {
        m_pServer->StopLoginThreads();
    }
    m_Handshakes.Stop();
    ZRTeamManager::Disconnect();
    if (m_pServer) {
        // Its sources leave the pool before the workers go.
        m_pServer->Stop();
    }
    delete m_pLocalManager;
    m_pLocalManager = nullptr;
    delete m_pReceiveManager;
    m_pReceiveManager = nullptr;
    ZRThreadPool::DestroyAll();
    // Every sender is gone with its source.
    m_SendWorkers.Stop();
    m_pServer.reset();
}

bool VideoMCUManager::SetProxyServer(uint32_t type, const char* host, uint16_t port) {
    if (!ZRSocksProxy::SetProxyServer(type, host, port)) {
        return false;
    }
    in_addr a{};
    m_dwProxyIP = host != nullptr && inet_pton(AF_INET, host, &a) == 1 ? ntohl(a.s_addr) : 0;
    return true;
}

bool VideoMCUManager::SetProxyAuth(uint8_t flag, const char* user, const char* password) {
    return ZRSocksProxy::SetProxyAuth(flag, user, password);
}

bool VideoMCUManager::HasLocalSource(uint32_t id) {
    return m_pLocalManager != nullptr && m_pLocalManager->Contains(id);
}

bool VideoMCUManager::IsLocalSource(IVideoLocalSource* source) {
    return m_pLocalManager != nullptr && source != nullptr && m_pLocalManager->Contains(source);
}

void VideoMCUManager::DestroyLocalSource(uint32_t id) {
    if (m_pLocalManager != nullptr) {
        m_pLocalManager->Destroy(id);
    }
}

bool VideoMCUManager::CreateLocalSource(uint32_t id, IVideoLocalSource** out) {
    if (out == nullptr || m_pLocalManager == nullptr) {
        return false;
    }
    VideoLocalManager::SourcePtr source(new (std::nothrow) VideoLocalSource(this));
    VideoLocalSource* created = source.get();
    // A source whose id is taken is retired when source goes.
    if (created == nullptr || !m_pLocalManager->Register(id, source)) {
        return false;
    }
    *out = created;
    return true;
}

bool VideoMCUManager::CreateReceiveSource(uint32_t id, IVideoReceiveSource** out) {
    if (out == nullptr || m_pReceiveManager == nullptr || m_pReceiveManager->Contains(id)) {
        return false;
    }
    VideoReceiveManager::SourcePtr source(new (std::nothrow) VideoReceiveSource(this));
    VideoReceiveSource* created = source.get();
    if (created == nullptr || !m_pReceiveManager->Register(id, source)) {
        return false;
    }
    *out = created;
    WakeUpkeep();
    return true;
}

bool VideoMCUManager::GetThreadPool(ZRThreadPool** out) {
    if (out == nullptr) {
        return false;
    }
    *out = this;
    return true;
}

bool VideoMCUManager::ProcessData() {
    bool any = false;
    if (m_pServer) {
        any = m_pServer->ProcessData() || any;
    }
    if (m_pLocalManager != nullptr) {
        any = m_pLocalManager->ProcessData() || any;
    }
    return any;
}

void VideoMCUManager::Run() {
    if (m_pServer) {
        // The relay starts here, tried again once a second until it runs or the stop.
        while (m_bStop.load() == 0 && !m_pServer->StartRelay()) {
            fprintf(stderr, "relay: the relay does not start; trying again\n");
            m_pServer->SendAlive();
            m_StopEvent.Wait(m_Timing.dwRelayStartRetryMs);
        }
    }
    DWORD lastRates = GetTickCount();
    while (m_bStop.load() == 0) {
        m_nUpkeepPasses.fetch_add(1);
        DWORD due = kNoUpkeepDue;
        if (m_pServer) {
            due = NearerDue(due, m_pServer->Maintain());
        }
        if (m_pLocalManager != nullptr) {
            due = NearerDue(due, m_pLocalManager->Maintain());
        }
        if (m_pReceiveManager != nullptr) {
            due = NearerDue(due, m_pReceiveManager->Maintain());
        }
        const DWORD now = GetTickCount();
        if (TickElapsed(lastRates, now) > m_Timing.dwRateMs) {
            m_dSendRate.store(g_MediaSendBitrate.GetBitrate());
            m_dRecvRate.store(g_MediaRecvBitrate.GetBitrate());
            lastRates = now;
        }
        due = NearerDue(due, DueAfter(TickElapsed(lastRates, GetTickCount()), m_Timing.dwRateMs + 1));
        // Pairs started for a crowd of subscribers go once it has left (the rates bound
        // the sleep to a second).
        RetireIdlePairs(m_Timing.dwIdleThreadMs);
        // A pass at most every millisecond, so that a deadline just reached cannot spin.
        m_UpkeepWake.Wait(due < 1 ? 1 : due);
    }
}

void VideoMCUManager::OnAccept(int hSocket, const char* peerAddr, uint16_t peerPort) {
    if (hSocket < 0) {
        return;
    }
    in_addr a{};
    const uint32_t ip =
        peerAddr != nullptr && inet_pton(AF_INET, peerAddr, &a) == 1 ? ntohl(a.s_addr) : 0;
    if (m_pServer) {
        m_pServer->OnAccept(hSocket, ip, peerPort, GetTickCount());
        return;
    }
    m_Handshakes.Push(hSocket, ip, peerPort, GetTickCount());
}

int VideoMCUManager::OnRelayConnection(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                       const tag_RELAY_HANDSHAKE& handshake) {
    if (m_pServer) {
        return m_pServer->OnRelayConnection(socket, ip, port, handshake, -1);
    }
    if (handshake.kind == RelayHandshakeKind::Subscribe) {
        if (m_pLocalManager == nullptr) {
            return RELAY_ANSWER_NO_SOURCE;
        }
        return m_pLocalManager->OnSubscribe(0, socket, handshake.request.ReceiverID, ip, port,
                                            &handshake.request, STREAM_REQUEST_SIZE);
    }
    // A publish offered to a terminal, a control connection (there are no control sessions
    // in client mode) and any other first word are not served here.
    return RELAY_ANSWER_NOT_SERVED;
}
