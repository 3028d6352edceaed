#pragma once
// The select threads of the session manager: each serves at most TEAM_CHANNELS_PER_THREAD
// channels with one poll() per pass over a set that grows with them. A receive thread reads
// every readable socket into its channel; a send thread writes queued messages to every
// writable socket. A pass that moved bytes is followed at once by the next. At rest a thread
// sleeps without a time limit: a receive thread in poll() until a socket is readable or its
// wake descriptor is set, a send thread until a message is queued; a channel that joins a
// thread, and Stop, end its wait. A receive thread sets its data event after a pass that
// queued data or saw a link end (a peer's close or a read error reads nothing, yet the
// processing thread has to wake to end that session).
//
// Threads: AddChannel, RemoveChannel and GetChannelCount from any thread (the sessions'
// owners, under the manager's threads lock); Start and Stop from the manager's owner.
// RemoveChannel waits until the thread's current pass is over, after which the thread no
// longer touches that channel.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/runtime/ZRCritSec.h"
#include "framework/runtime/ZRThread.h"
#include "platform/PlatformEvent.h"

class ZRPollWake;
class ZRTeamReceiveChannel;
class ZRTeamSendChannel;

// Channels per select thread, program-wide: enough that a relay's thousand subscribers need
// a handful of receive threads, few enough that one pass over the set stays short.
constexpr int TEAM_CHANNELS_PER_THREAD = 256;
// Wait of an idle pass.
constexpr DWORD TEAM_IDLE_WAIT_MS = 10;

class ZRTeamReceiveChannelManager : public ZRThread {
public:
    ZRTeamReceiveChannelManager();
    ~ZRTeamReceiveChannelManager() override;

    // False for a negative socket or a socket already in the map. channel: borrowed.
    bool AddChannel(ZRTeamReceiveChannel* channel);
    void RemoveChannel(ZRTeamReceiveChannel* channel);
    bool Start();
    void Stop();
    int GetChannelCount();
    // Owner thread, before Start: an event to set after a pass that queued data or saw a
    // link end (the processing thread waits on it).
    void SetDataEvent(std::shared_ptr<PlatformEvent> event) { m_pDataEvent = std::move(event); }
    // Any thread, for inspection. Waits the thread has begun.
    uint64_t GetPassCount() const { return m_qwPasses.load(); }

protected:
    void Run() override;

private:
    // Ends the thread's wait at once: a new channel joins the very next poll, and Stop
    // does not wait out an idle pass.
    void Wake();

    std::atomic<uint8_t> m_bStop{1};
    std::atomic<uint64_t> m_qwPasses{0};
    std::shared_ptr<PlatformEvent> m_pDataEvent;
    // Polled with the channels (a new channel then waits for the current pass's 10 ms when
    // it has no descriptor); shared with them, so that a channel whose full buffer got room
    // ends the wait too.
    std::shared_ptr<ZRPollWake> m_pWake;
    ZRCritSec m_MapLock;
    // Guarded by m_MapLock.
    std::map<int, ZRTeamReceiveChannel*> m_Channels;
    ZRCritSec m_SetLock;
    // Guarded by m_SetLock. The sockets in the order they joined.
    std::vector<int> m_Set;
};

class ZRTeamSendChannelManager : public ZRThread {
public:
    ZRTeamSendChannelManager();
    ~ZRTeamSendChannelManager() override;

    // False for a negative socket or a socket already in the map. channel: borrowed.
    bool AddChannel(ZRTeamSendChannel* channel);
    void RemoveChannel(ZRTeamSendChannel* channel);
    bool Start();
    void Stop();
    int GetChannelCount();
    // Any thread, for inspection. Waits the thread has begun.
    uint64_t GetPassCount() const { return m_qwPasses.load(); }

protected:
    void Run() override;

private:
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<uint64_t> m_qwPasses{0};
    // Set when a channel of this thread queues a message; shared with the channels so that
    // a late push never touches a destroyed event.
    std::shared_ptr<PlatformEvent> m_pWake;
    ZRCritSec m_Lock;
    // Guarded by m_Lock.
    std::map<int, ZRTeamSendChannel*> m_Channels;
    // The sockets in the order they joined.
    std::vector<int> m_Set;
};
