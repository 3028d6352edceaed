#pragma once
// The terminal's built-in stream relay: the managers of receive sources and local sources,
// the TCP listener on which peers subscribe to local sources, the handshake workers, the
// processing and maintenance threads and the worker pool of the stream loops.
//
// Threads: Start and Stop on the owner's thread; OnAccept on the listener's accept thread;
// the handshakes on the handshake workers; ProcessData on the processing thread; Run (the
// upkeep) on the maintenance thread; the source operations on the channels' threads; the
// rates from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/net/ZRTeamManager.h"
#include "framework/net/ZRThreadPool.h"
#include "framework/runtime/ZRThread.h"
#include "media/relay/IVideoMCUManager.h"
#include "media/relay/RelayHandshakeQueue.h"
#include "media/relay/RelayHeartbeatRounds.h"
#include "media/relay/RelaySendWorkers.h"
#include "media/relay/RelayTiming.h"
#include "media/relay/server/RelayServerMode.h"
#include "platform/PlatformEvent.h"

class UDPSession;
class VideoLocalManager;
class VideoReceiveManager;

class VideoMCUManager : public ZRTeamManager,
                        public ZRThread,
                        public IVideoMCUManager,
                        public ZRThreadPool,
                        private IRelayHandshakeHandler {
public:
    // Probes for a free port number: the bound port of a socket opened on port (0: the
    // system's choice), 0 when none can be had.
    using PortProbe = std::function<uint16_t(uint16_t port)>;
    // How often a system-chosen port is probed again when nothing listens on it.
    static constexpr int kListenAttempts = 5;

    explicit VideoMCUManager(const tag_RELAY_TIMING& timing = tag_RELAY_TIMING());
    // Tears down whatever still runs (as Stop, without deleting).
    ~VideoMCUManager() override;

    // IVideoMCUManager.
    bool Start(uint16_t port, uint8_t localMode, uint8_t ccsEnabled, uint32_t workers) override;
    void Stop() override;
    bool SetProxyServer(uint32_t type, const char* host, uint16_t port) override;
    bool SetProxyAuth(uint8_t flag, const char* user, const char* password) override;
    double GetSendBitrate() override { return m_dSendRate.load(); }
    double GetReceiveBitrate() override { return m_dRecvRate.load(); }
    uint16_t GetListenPort() override { return m_usListenPort.load(); }
    bool HasLocalSource(uint32_t id) override;
    bool IsLocalSource(IVideoLocalSource* source) override;
    void DestroyLocalSource(uint32_t id) override;
    bool CreateLocalSource(uint32_t id, IVideoLocalSource** out) override;
    bool CreateReceiveSource(uint32_t id, IVideoReceiveSource** out) override;
    bool GetThreadPool(ZRThreadPool** out) override;

    // ZRTeamManager. The tear-down: listener, handshakes, processing and select threads,
    // maintenance, every source and its manager, the pool workers. Owner thread.
    void Disconnect() override;
    // Processing thread.
    bool ProcessData() override;
    // Accept thread. Hands the socket to a handshake worker.
    void OnAccept(int hSocket, const char* peerAddr, uint16_t peerPort) override;

    // Owner thread, before Start: replaces the UDP probe (tests hold ports with it).
    void SetPortProbe(PortProbe probe) { m_PortProbe = std::move(probe); }
    // Owner thread, before a Start in local mode: where the relay-server mode takes its
    // settings from (default: the installation folder of RelayInstallFolder("")).
    void SetServerSetup(tag_RELAY_SERVER_SETUP setup) { m_ServerSetup = std::move(setup); }
    // Any thread, for inspection. The relay-server mode, null in client mode.
    RelayServerMode* GetServerMode() { return m_pServer.get(); }
    const tag_RELAY_TIMING& GetTiming() const { return m_Timing; }
    // Any thread. With the check on (the default) a publish of a flowing stream id, or a
    // subscribe reusing a served receiver id, takes the id only from the host that holds it
    // or once its link has been silent past dwTakeoverSilenceMs; any other is answered 2 and
    // the flowing stream is left alone. Off for set-ups behind address translation, where a
    // peer that reconnects may come from another address: every such request takes the id.
    void SetTakeoverCheck(bool on) { m_bTakeoverCheck.store(on ? 1 : 0); }
    bool IsTakeoverCheckOn() const { return m_bTakeoverCheck.load() != 0; }
    // Any thread. Whether the link current keeps its id against a new link from host ip
    // under the owner's check (on without an owner).
    static bool KeepsIdAgainst(const VideoMCUManager* owner, UDPSession& current, uint32_t ip);
    // The owner's time limits, or the system's defaults without an owner.
    static const tag_RELAY_TIMING& TimingOf(const VideoMCUManager* owner);
    // Any thread, for inspection. Null before Start and after a failed client start.
    VideoLocalManager* GetLocalManager() { return m_pLocalManager; }
    VideoReceiveManager* GetReceiveManager() { return m_pReceiveManager; }
    IVideoMCUManager* GetInterface() { return this; }

    // Handshake worker. The answer to one accepted connection's complete handshake; with 0
    // or 1 the local source has taken the connection.
    int OnRelayConnection(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                          const tag_RELAY_HANDSHAKE& handshake) override;
    // Any thread, for inspection.
    RelayHandshakeQueue& GetHandshakes() { return m_Handshakes; }
    // Any thread. Something may be due in the upkeep now (a link came up or closed, a
    // source or a mode changed): the maintenance thread runs a pass at once instead of
    // sleeping to its nearest deadline.
    void WakeUpkeep() { m_UpkeepWake.Set(); }
    // Any thread, for inspection: upkeep passes run so far.
    uint64_t GetUpkeepPasses() const { return m_nUpkeepPasses.load(); }
    // Any thread. The threads that write the accepted links' queues.
    RelaySendWorkers& GetSendWorkers() { return m_SendWorkers; }
    // Maintenance thread. The rounds the stream senders' heart-beats share.
    RelayHeartbeatRounds& GetHeartbeatRounds() { return m_HeartbeatRounds; }

protected:
    // Maintenance thread: the upkeep and the rates every second. Between passes it sleeps
    // until the nearest deadline the upkeep reported, or until WakeUpkeep.
    void Run() override;

private:
    // Owner thread. The client start; false when it fails (not looked at by Start).
    bool ClientStart(uint16_t port, int32_t workers);

    const tag_RELAY_TIMING m_Timing;

    std::atomic<uint8_t> m_bCCS{0};
    std::atomic<uint8_t> m_bLocalMode{1};
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<uint16_t> m_usListenPort{0};
    std::atomic<uint8_t> m_bTakeoverCheck{1};
    uint32_t m_dwWorkers = 1;

    // Owned; created by the client start before any thread that reads them runs, deleted by
    // the tear-down after those threads ended.
    VideoLocalManager* m_pLocalManager = nullptr;
    VideoReceiveManager* m_pReceiveManager = nullptr;

    // kbit/s, written by the maintenance thread, read by the UI.
    std::atomic<double> m_dSendRate{0.0};
    std::atomic<double> m_dRecvRate{0.0};
    uint32_t m_dwProxyIP = 0;  // host order

    RelayHandshakeQueue m_Handshakes{this, m_Timing};
    // As many workers as the CPUs this process may run on, at most eight.
    RelaySendWorkers m_SendWorkers;
    RelayHeartbeatRounds m_HeartbeatRounds;
    PlatformEvent m_StopEvent{true, false};  // ends the maintenance wait at once
    PlatformEvent m_UpkeepWake{false, false};
    std::atomic<uint64_t> m_nUpkeepPasses{0};
    PortProbe m_PortProbe;
    tag_RELAY_SERVER_SETUP m_ServerSetup;
    // Local mode only. Created by Start before any thread that reads it, deleted by the
    // tear-down after those threads ended.
    std::unique_ptr<RelayServerMode> m_pServer;
};

// The UDP probe: opens a datagram socket on port only to learn a free port number.
uint16_t ProbeUdpPort(uint16_t port);
