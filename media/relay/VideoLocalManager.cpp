#include "media/relay/VideoLocalManager.h"

#include <vector>

#include "media/relay/VideoLocalSource.h"

VideoLocalManager::~VideoLocalManager() { RemoveAll(); }

bool VideoLocalManager::Register(uint32_t id, VideoLocalSource* source) {
    if (source == nullptr) {
        return false;
    }
    ZRAutoLock m(m_MemberLock);
    ZRAutoLock s(m_SubscribeLock);
    ZRAutoLock p(m_ProcessLock);
    return m_Sources.emplace(id, source).second;
}

bool VideoLocalManager::Contains(uint32_t id) {
    ZRAutoLock m(m_MemberLock);
    return m_Sources.count(id) != 0;
}

bool VideoLocalManager::Contains(const IVideoLocalSource* source) {
    ZRAutoLock m(m_MemberLock);
    for (const auto& entry : m_Sources) {
        if (static_cast<const IVideoLocalSource*>(entry.second) == source) {
            return true;
        }
    }
    return false;
}

VideoLocalSource* VideoLocalManager::Find(uint32_t id) {
    ZRAutoLock m(m_MemberLock);
    auto it = m_Sources.find(id);
    return it != m_Sources.end() ? it->second : nullptr;
}

size_t VideoLocalManager::GetCount() {
    ZRAutoLock m(m_MemberLock);
    return m_Sources.size();
}

void VideoLocalManager::Destroy(uint32_t id) {
    ZRAutoLock m(m_MemberLock);
    ZRAutoLock s(m_SubscribeLock);
    ZRAutoLock p(m_ProcessLock);
    auto it = m_Sources.find(id);
    if (it == m_Sources.end()) {
        return;
    }
    VideoLocalSource* source = it->second;
    m_Sources.erase(it);
    source->Clear();
    delete source;
}

void VideoLocalManager::RemoveAll() {
    ZRAutoLock m(m_MemberLock);
    ZRAutoLock s(m_SubscribeLock);
    ZRAutoLock p(m_ProcessLock);
    for (auto& entry : m_Sources) {
        entry.second->Clear();
        delete entry.second;
    }
    m_Sources.clear();
}

void VideoLocalManager::Maintain() {
    std::vector<uint32_t> closed;
    {
        ZRAutoLock m(m_MemberLock);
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
    for (uint32_t id : closed) {
        Destroy(id);
    }
}

bool VideoLocalManager::ProcessData() {
    ZRAutoLock p(m_ProcessLock);
    bool any = false;
    for (auto& entry : m_Sources) {
        any = entry.second->ProcessData() || any;
    }
    return any;
}

int VideoLocalManager::OnSubscribe(uint32_t reserved, ZRTcpSocket* socket, uint32_t receiverId,
                                   uint32_t ip, uint16_t port, const tag_STREAM_REQUEST* request,
                                   uint32_t size) {
    if (size != STREAM_REQUEST_SIZE || request == nullptr) {
        return -1;
    }
    ZRAutoLock s(m_SubscribeLock);
    auto it = m_Sources.find(request->StreamID);
    if (it == m_Sources.end()) {
        return RELAY_ANSWER_NO_SOURCE;
    }
    return it->second->OnStreamRequest(reserved, socket, receiverId, ip, port, request, size);
}
