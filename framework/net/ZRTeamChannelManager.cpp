#include "framework/net/ZRTeamChannelManager.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "framework/net/ZRPollWake.h"
#include "framework/net/ZRTeamChannel.h"
#include "platform/Tick.h"

namespace {

// Adds fd to a set of at most TEAM_CHANNELS_PER_THREAD unless it is there; removes it,
// keeping the order of the others.
void SetAdd(std::vector<int>& set, int fd) {
    if (std::find(set.begin(), set.end(), fd) == set.end() &&
        set.size() < static_cast<size_t>(TEAM_CHANNELS_PER_THREAD)) {
        set.push_back(fd);
    }
}

void SetRemove(std::vector<int>& set, int fd) {
    auto it = std::find(set.begin(), set.end(), fd);
    if (it != set.end()) {
        set.erase(it);
    }
}

// Whether the map can take a channel on fd: the socket is not in it, or its entry is a
// channel whose session closed that socket without removing it, whose number a new
// connection has been given since. That entry is dropped (the thread no longer touches its
// channel, which its session still owns and removes later to no effect).
template <typename Channel>
bool TakesSocket(std::map<int, Channel*>& channels, int fd) {
    auto it = channels.find(fd);
    if (it == channels.end()) {
        return true;
    }
    if (!it->second->IsStale()) {
        return false;
    }
    channels.erase(it);
    return true;
}

// Blocks one channel may write in one pass of its send thread.
constexpr int kBlocksPerPass = 64;

int PollRetry(pollfd* fds, int n, int ms) {
    int r;
    do {
        r = poll(fds, static_cast<nfds_t>(n), ms);
    } while (r < 0 && errno == EINTR);
    return r;
}

}  // namespace

// ---- receive ----

ZRTeamReceiveChannelManager::ZRTeamReceiveChannelManager()
    : m_pWake(std::make_shared<ZRPollWake>()) {}

ZRTeamReceiveChannelManager::~ZRTeamReceiveChannelManager() { Stop(); }

void ZRTeamReceiveChannelManager::Wake() { m_pWake->Wake(); }

bool ZRTeamReceiveChannelManager::AddChannel(ZRTeamReceiveChannel* channel) {
    if (channel == nullptr || channel->GetSocket() < 0) {
        return false;
    }
    const int fd = channel->GetSocket();
    ZRAutoLock map(m_MapLock);
    if (!TakesSocket(m_Channels, fd)) {
        return false;
    }
    m_Channels[fd] = channel;
    channel->SetWake(m_pWake);
    {
        ZRAutoLock set(m_SetLock);
        SetAdd(m_Set, fd);
    }
    // The thread may be waiting on a poll set without this socket.
    Wake();
    return true;
}

void ZRTeamReceiveChannelManager::RemoveChannel(ZRTeamReceiveChannel* channel) {
    if (channel == nullptr) {
        return;
    }
    ZRAutoLock map(m_MapLock);
    for (auto it = m_Channels.begin(); it != m_Channels.end(); ++it) {
        if (it->second == channel) {
            const int fd = it->first;
            m_Channels.erase(it);
            channel->SetWake(nullptr);
            ZRAutoLock set(m_SetLock);
            SetRemove(m_Set, fd);
            return;
        }
    }
}

bool ZRTeamReceiveChannelManager::Start() {
    m_bStop.store(0);
    if (!ZRThread::Start()) {
        m_bStop.store(1);
        return false;
    }
    return true;
}

void ZRTeamReceiveChannelManager::Stop() {
    m_bStop.store(1);
    Wake();
    ZRThread::Stop();
    ZRAutoLock map(m_MapLock);
    m_Channels.clear();
    ZRAutoLock set(m_SetLock);
    m_Set.clear();
}

int ZRTeamReceiveChannelManager::GetChannelCount() {
    ZRAutoLock map(m_MapLock);
    return static_cast<int>(m_Channels.size());
}

void ZRTeamReceiveChannelManager::Run() {
    // The wake descriptor first, then the channels' sockets; grown with the set.
    std::vector<pollfd> fds(1);
    const int first = m_pWake->Fd() >= 0 ? 1 : 0;
    if (first != 0) {
        fds[0].fd = m_pWake->Fd();
        fds[0].events = POLLIN;
    }
    while (m_bStop.load() == 0) {
        int n = first;
        {
            ZRAutoLock map(m_MapLock);
            ZRAutoLock set(m_SetLock);
            if (fds.size() < 1 + m_Set.size()) {
                fds.resize(1 + m_Set.size());
            }
            for (size_t i = 0; i < m_Set.size(); ++i) {
                // A closed channel is not read again; leaving it out keeps its hang-up
                // from waking every pass. A full one waits until its consumer made room
                // (which wakes this thread).
                auto it = m_Channels.find(m_Set[i]);
                if (it != m_Channels.end() && !it->second->IsClosed() &&
                    !it->second->IsFull()) {
                    fds[n].fd = m_Set[i];
                    fds[n].events = POLLIN;
                    fds[n].revents = 0;
                    ++n;
                }
            }
        }
        if (n == 0) {
            SleepMs(TEAM_IDLE_WAIT_MS);
            continue;
        }
        fds[0].revents = 0;
        m_qwPasses.fetch_add(1, std::memory_order_relaxed);
        // At rest the thread sleeps until a socket is readable or its wake descriptor is
        // set (a channel joined, a full buffer got room, Stop); only without a wake
        // descriptor does it look again every 10 ms.
        const int wait = first != 0 ? -1 : static_cast<int>(TEAM_IDLE_WAIT_MS);
        if (PollRetry(fds.data(), n, wait) <= 0) {
            continue;
        }
        if (first != 0 && fds[0].revents != 0) {
            m_pWake->Drain();
        }
        bool ready = false;
        bool any = false;
        // A peer's close or a read error reads no byte, yet its session has to end: the
        // processing thread, asleep once no data comes, is woken for it as for data.
        bool ended = false;
        {
            ZRAutoLock map(m_MapLock);
            for (int i = first; i < n; ++i) {
                if (fds[i].revents == 0) continue;
                ready = true;
                auto it = m_Channels.find(fds[i].fd);
                if (it != m_Channels.end() && !it->second->IsClosed()) {
                    any = it->second->DoReceive() || any;
                    ended = ended || it->second->IsClosed();
                }
            }
        }
        if (any || ended) {
            if (m_pDataEvent) {
                m_pDataEvent->Set();
            }
        } else if (ready) {
            // Ready sockets that gave nothing (no memory to read into): not at once again.
            SleepMs(TEAM_IDLE_WAIT_MS);
        }
    }
}

// ---- send ----

ZRTeamSendChannelManager::ZRTeamSendChannelManager()
    : m_pWake(std::make_shared<PlatformEvent>(false, false)) {}

ZRTeamSendChannelManager::~ZRTeamSendChannelManager() { Stop(); }

bool ZRTeamSendChannelManager::AddChannel(ZRTeamSendChannel* channel) {
    if (channel == nullptr || channel->GetSocket() < 0) {
        return false;
    }
    const int fd = channel->GetSocket();
    ZRAutoLock lock(m_Lock);
    if (!TakesSocket(m_Channels, fd)) {
        return false;
    }
    m_Channels[fd] = channel;
    SetAdd(m_Set, fd);
    channel->SetWakeEvent(m_pWake);
    m_pWake->Set();
    return true;
}

void ZRTeamSendChannelManager::RemoveChannel(ZRTeamSendChannel* channel) {
    if (channel == nullptr) {
        return;
    }
    ZRAutoLock lock(m_Lock);
    for (auto it = m_Channels.begin(); it != m_Channels.end(); ++it) {
        if (it->second == channel) {
            SetRemove(m_Set, it->first);
            m_Channels.erase(it);
            channel->SetWakeEvent(nullptr);
            return;
        }
    }
}

bool ZRTeamSendChannelManager::Start() {
    m_bStop.store(0);
    if (!ZRThread::Start()) {
        m_bStop.store(1);
        return false;
    }
    return true;
}

void ZRTeamSendChannelManager::Stop() {
    m_bStop.store(1);
    m_pWake->Set();
    ZRThread::Stop();
    // The channels keep their share of the wake event; a late push sets an event that no
    // thread waits on.
    ZRAutoLock lock(m_Lock);
    m_Channels.clear();
    m_Set.clear();
}

int ZRTeamSendChannelManager::GetChannelCount() {
    ZRAutoLock lock(m_Lock);
    return static_cast<int>(m_Channels.size());
}

void ZRTeamSendChannelManager::Run() {
    // Grown with the set.
    std::vector<pollfd> fds;
    while (m_bStop.load() == 0) {
        int n = 0;
        {
            // Only sockets with something to write are polled: an idle socket is always
            // writable and would turn the wait into a spin.
            ZRAutoLock lock(m_Lock);
            if (fds.size() < m_Set.size()) {
                fds.resize(m_Set.size());
            }
            for (size_t i = 0; i < m_Set.size(); ++i) {
                auto it = m_Channels.find(m_Set[i]);
                if (it != m_Channels.end() && !it->second->IsClosed() &&
                    it->second->HasPending()) {
                    fds[n].fd = m_Set[i];
                    fds[n].events = POLLOUT;
                    fds[n].revents = 0;
                    ++n;
                }
            }
        }
        m_qwPasses.fetch_add(1, std::memory_order_relaxed);
        if (n == 0) {
            // Nothing to write: asleep until a message is queued on an empty queue, a
            // channel joins or Stop.
            m_pWake->Wait(INFINITE_WAIT);
            continue;
        }
        if (PollRetry(fds.data(), n, static_cast<int>(TEAM_IDLE_WAIT_MS)) <= 0) {
            continue;
        }
        bool any = false;
        {
            ZRAutoLock lock(m_Lock);
            for (int i = 0; i < n; ++i) {
                if (fds[i].revents == 0) continue;
                auto it = m_Channels.find(fds[i].fd);
                if (it == m_Channels.end()) continue;
                // A writable socket takes queued blocks one after another in the same pass,
                // up to a share that keeps the other channels of the thread served.
                ZRTeamSendChannel* ch = it->second;
                for (int n = 0; n < kBlocksPerPass && !ch->IsClosed() && ch->DoSend(); ++n) {
                    any = true;
                    if (!ch->HasPending()) break;
                }
            }
        }
        if (!any) {
            m_pWake->Wait(TEAM_IDLE_WAIT_MS);
        }
    }
}
