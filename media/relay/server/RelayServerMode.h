#pragma once
// The relay-server mode of the relay manager: a stand-alone stream relay. It reads the
// installation's identity, optionally logs in to the centre server, sends watchdog
// datagrams, accepts publishers and subscribers on the manager's listener (through ten
// login threads, the overflow through the manager's handshake workers), pulls streams from
// upstream relays on demand and keeps the control sessions.
//
// Threads: Start and Stop on the owner's thread (from the manager's Start and tear-down);
// StartRelay and Maintain on the maintenance thread; OnAccept on the accept thread;
// OnRelayConnection on a login thread or a handshake worker; ProcessData on the processing
// thread.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "media/relay/RelayRecords.h"
#include "media/relay/RelayTiming.h"
#include "media/relay/server/CLoginThread.h"
#include "media/relay/server/CServerStatus.h"
#include "media/relay/server/RelayServerConfig.h"
#include "media/relay/server/RelayWatchdog.h"
#include "media/relay/server/VideoSourceManager.h"

class VideoMCUManager;
class CCCSSession;
class ZRCCSSession;
class ZRTcpSocket;

// Where the relay-server mode takes its settings from (the program fills it; tests too).
struct tag_RELAY_SERVER_SETUP {
    std::string installFolder;  // holds conf/vtdu_config.ini
    std::string watchdogHost = "127.0.0.1";
    uint16_t usWatchdogPort = 9999;
    // Null: this host's interface addresses.
    VideoSourceManager::OwnAddressTest ownAddress;
    tag_HOST_INFO_FILES hostInfo;
};

class RelayServerMode : public ILoginHandshakeHandler {
public:
    static constexpr int kLoginThreads = 10;
    // Select-thread pairs started with the listener in this mode. Further pairs start as
    // the started ones fill up (64 sockets each way) and end once they have been empty for
    // the idle limit, so that the threads follow the links instead of ten pairs waiting.
    static constexpr int kThreadPairs = 1;

    // manager: borrowed, owns this object.
    RelayServerMode(VideoMCUManager* manager, const tag_RELAY_TIMING& timing,
                    tag_RELAY_SERVER_SETUP setup);
    ~RelayServerMode();
    RelayServerMode(const RelayServerMode&) = delete;
    RelayServerMode& operator=(const RelayServerMode&) = delete;

    // Owner thread. Reads the identity (a failure only means no centre session), starts the
    // centre session when ccs is set and the identity allows, opens the watchdog socket and
    // sends the first alive. False when the watchdog socket cannot be opened.
    bool Start(uint8_t ccs, uint32_t workers);
    // Maintenance thread. Starts the relay: source manager, listener with its select
    // threads, login threads, handshake workers, pool. False when the session manager does
    // not start (the caller tries again).
    bool StartRelay();
    // Maintenance thread, every pass: the upkeep of sources and control sessions with their
    // watchdog marks, the alive datagram and the watchdog check; the ms until the next of
    // them is due.
    DWORD Maintain();
    // Processing thread.
    bool ProcessData();
    // Accept thread. Hands the socket to the first idle login thread, else to the manager's
    // handshake workers.
    void OnAccept(int hSocket, uint32_t ip, uint16_t port, DWORD acceptTick);
    // A handshake thread (loginIndex < 0: a handshake worker). The answer to a handshake.
    int OnRelayConnection(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                          const tag_RELAY_HANDSHAKE& handshake, int loginIndex);
    // Owner thread, after the listener stopped: the login threads end.
    void StopLoginThreads();
    // Owner thread, after every thread that reaches them ended: sources, control sessions,
    // the centre session, the watchdog socket.
    void Stop();

    void SendAlive() { m_Watchdog.SendAlive(); }
    uint16_t GetListenPort() const { return m_Config.usListenPort; }
    const tag_VTDU_CONFIG& GetConfig() const { return m_Config; }
    bool IsConfigValid() const { return m_bConfigValid; }
    bool IsRelayStarted() const { return m_bRelayStarted.load() != 0; }
    // Any thread, for inspection. Null before the relay started and after Stop.
    VideoSourceManager* GetSourceManager() { return m_pSources.load(); }
    CCCSSession* GetCcsSession() { return m_pCcs; }
    RelayWatchdog& GetWatchdog() { return m_Watchdog; }
    size_t GetControlSessionCount();
    size_t GetIdleLoginThreads();
    // Any thread, for inspection: login threads whose thread runs.
    size_t GetRunningLoginThreads();

    // Login thread.
    int OnLoginHandshake(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                         const tag_RELAY_HANDSHAKE& handshake, uint32_t loginIndex) override;

private:
    DWORD MaintainControlSessions();

    VideoMCUManager* m_pManager;  // borrowed
    const tag_RELAY_TIMING m_Timing;
    tag_RELAY_SERVER_SETUP m_Setup;
    tag_VTDU_CONFIG m_Config;
    bool m_bConfigValid = false;
    uint32_t m_dwWorkers = 1;
    RelayWatchdog m_Watchdog;
    std::atomic<uint8_t> m_bRelayStarted{0};
    // Owned. Created by StartRelay before the threads that read it, deleted by Stop.
    std::atomic<VideoSourceManager*> m_pSources{nullptr};
    // Owned; created by Start, deleted by Stop.
    CCCSSession* m_pCcs = nullptr;
    // Owned. Written by StartRelay before the listener runs, read by the accept thread.
    std::unique_ptr<CLoginThread> m_LoginThreads[kLoginThreads];
    std::mutex m_ControlMutex;
    // Guarded by m_ControlMutex. Owned.
    std::list<ZRCCSSession*> m_ControlSessions;
};
