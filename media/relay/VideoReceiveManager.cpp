#include "media/relay/VideoReceiveManager.h"

#include <vector>

#include "media/relay/VideoReceiveSource.h"

VideoReceiveManager::~VideoReceiveManager() { RemoveAll(); }

bool VideoReceiveManager::Register(uint32_t id, VideoReceiveSource* source) {
    if (source == nullptr) {
        return false;
    }
    ZRAutoLock a(m_UpkeepLock);
    ZRAutoLock b(m_RegisterLock);
    ZRAutoLock c(m_EventLock);
    ZRAutoLock d(m_DeleteLock);
    return m_Sources.emplace(id, source).second;
}

bool VideoReceiveManager::Contains(uint32_t id) {
    ZRAutoLock a(m_UpkeepLock);
    return m_Sources.count(id) != 0;
}

VideoReceiveSource* VideoReceiveManager::Find(uint32_t id) {
    ZRAutoLock a(m_UpkeepLock);
    auto it = m_Sources.find(id);
    return it != m_Sources.end() ? it->second : nullptr;
}

size_t VideoReceiveManager::GetCount() {
    ZRAutoLock a(m_UpkeepLock);
    return m_Sources.size();
}

void VideoReceiveManager::RemoveAll() {
    ZRAutoLock a(m_UpkeepLock);
    ZRAutoLock b(m_RegisterLock);
    ZRAutoLock c(m_EventLock);
    ZRAutoLock d(m_DeleteLock);
    for (auto& entry : m_Sources) {
        entry.second->CloseSource();
        delete entry.second;
    }
    m_Sources.clear();
}

void VideoReceiveManager::Maintain() {
    std::vector<uint32_t> closed;
    {
        ZRAutoLock a(m_UpkeepLock);
        for (auto& entry : m_Sources) {
            if (entry.second->IsClosed()) {
                if (closed.size() < kMaxCollect) {
                    closed.push_back(entry.first);
                }
            } else {
                entry.second->Maintain();
            }
        }
    }
    if (closed.empty()) {
        return;
    }
    ZRAutoLock a(m_UpkeepLock);
    ZRAutoLock b(m_RegisterLock);
    ZRAutoLock c(m_EventLock);
    ZRAutoLock d(m_DeleteLock);
    for (uint32_t id : closed) {
        auto it = m_Sources.find(id);
        if (it != m_Sources.end()) {
            it->second->CloseSource();
            delete it->second;
            m_Sources.erase(it);
        }
    }
}
