#include "framework/net/ZRTeamManager.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "framework/net/ZRTeamChannel.h"
#include "framework/net/ZRTeamChannelManager.h"

ZRTeamManager::ZRTeamManager() = default;

ZRTeamManager::~ZRTeamManager() { ZRTeamManager::Disconnect(); }

bool ZRTeamManager::Connect(uint16_t port, uint32_t, uint32_t, int32_t threadCount,
                            bool startProcessing) {
    m_usPort = port;
    m_nThreadCount = std::max(1, std::min(threadCount, static_cast<int32_t>(kMaxThreads)));
    for (int i = 0; i < m_nThreadCount; ++i) {
        {
            ZRAutoLock lock(m_SendThreadsLock);
            if (m_pSendThreads[i] == nullptr) {
                auto* t = new ZRTeamSendChannelManager();
                if (!t->Start()) {
                    t->Stop();
                    delete t;
                    return false;
                }
                m_pSendThreads[i] = t;
            }
        }
        {
            ZRAutoLock lock(m_RecvThreadsLock);
            if (m_pRecvThreads[i] == nullptr) {
                auto* t = new ZRTeamReceiveChannelManager();
                t->SetDataEvent(m_ProcessData.GetWakeEvent());
                if (!t->Start()) {
                    t->Stop();
                    delete t;
                    return false;
                }
                m_pRecvThreads[i] = t;
            }
        }
    }
    // The listener starts once the select threads run: a connection accepted earlier would
    // find no thread for its channels and never move a byte.
    if (port != 0) {
        m_Listener.SetListenerEvent(this);
        if (!m_Listener.Start(port, false)) {
            printf("ZRTeamManager::Connect m_usPort=%d... failed!\n", port);
            fflush(stdout);
        }
    }
    if (startProcessing && !m_ProcessData.Start(this)) {
        return false;
    }
    return true;
}

void ZRTeamManager::Disconnect() {
    m_Listener.Stop();
    m_ProcessData.Stop();
    for (int i = 0; i < kMaxThreads; ++i) {
        {
            ZRAutoLock lock(m_SendThreadsLock);
            if (m_pSendThreads[i] != nullptr) {
                m_pSendThreads[i]->Stop();
                delete m_pSendThreads[i];
                m_pSendThreads[i] = nullptr;
            }
        }
        {
            ZRAutoLock lock(m_RecvThreadsLock);
            if (m_pRecvThreads[i] != nullptr) {
                m_pRecvThreads[i]->Stop();
                delete m_pRecvThreads[i];
                m_pRecvThreads[i] = nullptr;
            }
        }
    }
}

void ZRTeamManager::OnAccept(int hSocket, const char*, uint16_t) {
    if (hSocket >= 0) {
        close(hSocket);
    }
}

ZRTeamSendChannelManager* ZRTeamManager::GetIdleSendChannelManager() {
    ZRAutoLock lock(m_SendThreadsLock);
    ZRTeamSendChannelManager* best = nullptr;
    int bestCount = TEAM_CHANNELS_PER_THREAD;
    for (int i = 0; i < kMaxThreads; ++i) {
        if (m_pSendThreads[i] == nullptr) continue;
        const int n = m_pSendThreads[i]->GetChannelCount();
        if (n < bestCount) {
            best = m_pSendThreads[i];
            bestCount = n;
        }
    }
    return best;
}

ZRTeamReceiveChannelManager* ZRTeamManager::GetIdleReceiveChannelManager() {
    ZRAutoLock lock(m_RecvThreadsLock);
    ZRTeamReceiveChannelManager* best = nullptr;
    int bestCount = TEAM_CHANNELS_PER_THREAD;
    for (int i = 0; i < kMaxThreads; ++i) {
        if (m_pRecvThreads[i] == nullptr) continue;
        const int n = m_pRecvThreads[i]->GetChannelCount();
        if (n < bestCount) {
            best = m_pRecvThreads[i];
            bestCount = n;
        }
    }
    return best;
}

void ZRTeamManager::AddSendChannel(ZRTeamSendChannel* channel) {
    ZRAutoLock lock(m_SendThreadsLock);
    if (ZRTeamSendChannelManager* t = GetIdleSendChannelManager()) {
        t->AddChannel(channel);
    }
}

void ZRTeamManager::AddReceiveChannel(ZRTeamReceiveChannel* channel) {
    ZRAutoLock lock(m_RecvThreadsLock);
    if (ZRTeamReceiveChannelManager* t = GetIdleReceiveChannelManager()) {
        t->AddChannel(channel);
    }
}

void ZRTeamManager::RemoveSendChannel(ZRTeamSendChannel* channel) {
    ZRAutoLock lock(m_SendThreadsLock);
    for (auto* t : m_pSendThreads) {
        if (t != nullptr) t->RemoveChannel(channel);
    }
}

void ZRTeamManager::RemoveReceiveChannel(ZRTeamReceiveChannel* channel) {
    ZRAutoLock lock(m_RecvThreadsLock);
    for (auto* t : m_pRecvThreads) {
        if (t != nullptr) t->RemoveChannel(channel);
    }
}

bool ZRTeamManager::IsListening() const { return m_Listener.IsListening(); }

uint16_t ZRTeamManager::GetPort() const { return m_usPort; }

ZRTeamSendChannelManager* ZRTeamManager::GetSendThread(int slot) {
    if (slot < 0 || slot >= kMaxThreads) return nullptr;
    ZRAutoLock lock(m_SendThreadsLock);
    return m_pSendThreads[slot];
}

ZRTeamReceiveChannelManager* ZRTeamManager::GetReceiveThread(int slot) {
    if (slot < 0 || slot >= kMaxThreads) return nullptr;
    ZRAutoLock lock(m_RecvThreadsLock);
    return m_pRecvThreads[slot];
}
