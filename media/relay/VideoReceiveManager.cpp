/*
 * Keeps receive sources by id and deletes those that were closed. Changes to the map hold all four
 * locks, while lookups take just the first. Maintain works in two steps: it gathers closed ids
 * under the first lock, then takes all four to remove them.
 */
#include "media/relay/VideoReceiveManager.h"

#include <vector>

#include "media/relay/VideoReceiveSource.h"

void VideoReceiveManager::RetireSource::operator()(VideoReceiveSource* source) const {
    // Detaches the receive loop and stops the delivery thread while the object is still whole; the
    // destructor's own call then finds nothing attached.
    source->CloseSource();
    delete source;
}

VideoReceiveManager::~VideoReceiveManager() { RemoveAll(); }

bool VideoReceiveManager::Register(uint32_t id, SourcePtr& source) {
    ZRAutoLock a(m_UpkeepLock);
    ZRAutoLock b(m_RegisterLock);
    ZRAutoLock c(m_EventLock);
    ZRAutoLock d(m_DeleteLock);
    return m_Sources.Add(id, source);
}

bool VideoReceiveManager::Contains(uint32_t id) {
    ZRAutoLock a(m_UpkeepLock);
    return m_Sources.Contains(id);
}

VideoReceiveSource* VideoReceiveManager::Find(uint32_t id) {
    ZRAutoLock a(m_UpkeepLock);
    return m_Sources.Find(id);
}

size_t VideoReceiveManager::GetCount() {
    ZRAutoLock a(m_UpkeepLock);
    return m_Sources.Size();
}

void VideoReceiveManager::RemoveAll() {
    ZRAutoLock a(m_UpkeepLock);
    ZRAutoLock b(m_RegisterLock);
    ZRAutoLock c(m_EventLock);
    ZRAutoLock d(m_DeleteLock);
    m_Sources.TakeAll().clear();
}

DWORD VideoReceiveManager::Maintain() {
    std::vector<uint32_t> closed;
    DWORD due = kNoUpkeepDue;
    {
        ZRAutoLock a(m_UpkeepLock);
        closed = m_Sources.CollectClosed(
            kMaxCollect, [&due](VideoReceiveSource& s) { due = NearerDue(due, s.Maintain()); });
    }
    if (closed.empty()) {
        return due;
    }
    ZRAutoLock a(m_UpkeepLock);
    ZRAutoLock b(m_RegisterLock);
    ZRAutoLock c(m_EventLock);
    ZRAutoLock d(m_DeleteLock);
    for (uint32_t id : closed) {
        // Reset runs RetireSource, so this waits for the source's threads with all four locks
        // held.
        m_Sources.Take(id).reset();
    }
    // A full pass may have left closed sources behind: the next pass follows at once.
    return closed.size() == kMaxCollect ? 0 : due;
}
