/*
 * Keeps local sources by id and lets several threads work on them side by side. Lookups and
 * upkeep, the processing pass and a subscribe each hold a different lock, so they do not wait for
 * one another. Adding or removing a source takes all three locks in one fixed order, and so waits
 * until those readers are out.
 */
#include "media/relay/VideoLocalManager.h"

#include <vector>

#include "media/relay/VideoLocalSource.h"

void VideoLocalManager::RetireSource::operator()(VideoLocalSource* source) const {
    source->Clear();
    delete source;
}

VideoLocalManager::~VideoLocalManager() { RemoveAll(); }

bool VideoLocalManager::Register(uint32_t id, SourcePtr& source) {
    ZRAutoLock m(m_MemberLock);
    ZRAutoLock s(m_SubscribeLock);
    ZRAutoLock p(m_ProcessLock);
    return m_Sources.Add(id, source);
}

bool VideoLocalManager::Contains(uint32_t id) {
    ZRAutoLock m(m_MemberLock);
    return m_Sources.Contains(id);
}

bool VideoLocalManager::Contains(const IVideoLocalSource* source) {
    ZRAutoLock m(m_MemberLock);
    bool found = false;
    m_Sources.ForEach([&](uint32_t, const VideoLocalSource& s) {
        // The cast yields the address of the interface base, the one callers hold; source is only
        // compared, not dereferenced.
        found = found || static_cast<const IVideoLocalSource*>(&s) == source;
    });
    return found;
}

VideoLocalSource* VideoLocalManager::Find(uint32_t id) {
    ZRAutoLock m(m_MemberLock);
    return m_Sources.Find(id);
}

size_t VideoLocalManager::GetCount() {
    ZRAutoLock m(m_MemberLock);
    return m_Sources.Size();
}

void VideoLocalManager::Destroy(uint32_t id) {
    ZRAutoLock m(m_MemberLock);
    ZRAutoLock s(m_SubscribeLock);
    ZRAutoLock p(m_ProcessLock);
    // Retired under the locks, before they are released.
    m_Sources.Take(id).reset();
}

void VideoLocalManager::RemoveAll() {
    ZRAutoLock m(m_MemberLock);
    ZRAutoLock s(m_SubscribeLock);
    ZRAutoLock p(m_ProcessLock);
    m_Sources.TakeAll().clear();
}

DWORD VideoLocalManager::Maintain() {
    std::vector<uint32_t> closed;
    DWORD due = kNoUpkeepDue;
    {
        ZRAutoLock m(m_MemberLock);
        closed = m_Sources.CollectClosed(
            kMaxCollect, [&due](VideoLocalSource& s) { due = NearerDue(due, s.Maintain()); });
    }
    // Destroy takes all three locks itself, so it runs after the scan has released the member
    // lock.
    for (uint32_t id : closed) {
        Destroy(id);
    }
    return due;
}

bool VideoLocalManager::ProcessData() {
    ZRAutoLock p(m_ProcessLock);
    bool any = false;
    // The call stands left of ||, so a source is still processed after an earlier one returned
    // true.
    m_Sources.ForEach([&](uint32_t, VideoLocalSource& s) { any = s.ProcessData() || any; });
    return any;
}

int VideoLocalManager::OnSubscribe(uint32_t reserved, ZRTcpSocket* socket, uint32_t receiverId,
                                   uint32_t ip, uint16_t port, const tag_STREAM_REQUEST* request,
                                   uint32_t size) {
    if (size != STREAM_REQUEST_SIZE || request == nullptr) {
        return -1;
    }
    // Held until the source has answered, which keeps Destroy from deleting it during the call.
    ZRAutoLock s(m_SubscribeLock);
    VideoLocalSource* source = m_Sources.Find(request->StreamID);
    if (source == nullptr) {
        return RELAY_ANSWER_NO_SOURCE;
    }
    return source->OnStreamRequest(reserved, socket, receiverId, ip, port, request, size);
}
