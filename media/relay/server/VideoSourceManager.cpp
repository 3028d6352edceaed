/*
 * Keeps a map from stream id to relay source and decides which source takes each publisher or
 * subscriber handed in. A publish puts a fresh source in the map, in place of an earlier one that
 * may be taken over; a subscribe joins the source of its stream or starts one that pulls from
 * another host. Maintain later drops the sources that have closed, and ProcessData runs the
 * pending work of those in the map. A source leaves the map under all four locks before it is
 * deleted, so holding any one of them keeps the pointers found there valid.
 */
#include "media/relay/server/VideoSourceManager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <new>
#include <vector>

#include "media/relay/UDPSession.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/VideoMCUSource.h"

bool IsOwnInterfaceAddress(uint32_t ip) {
    ifaddrs* list = nullptr;
    if (ip == 0 || getifaddrs(&list) != 0) {
        return false;
    }
    bool own = false;
    for (ifaddrs* i = list; i != nullptr && !own; i = i->ifa_next) {
        // ifa_addr may be null for an interface without an address, so that test has to come
        // before the family is read.
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            own = ntohl(sin->sin_addr.s_addr) == ip;
        }
    }
    freeifaddrs(list);
    return own;
}

// Calling an empty std::function throws, so an empty own is swapped for the interface test here
// and m_OwnAddress holds something callable.
VideoSourceManager::VideoSourceManager(VideoMCUManager* owner, OwnAddressTest own)
    : m_pOwner(owner), m_OwnAddress(own ? std::move(own) : OwnAddressTest(IsOwnInterfaceAddress)) {}

VideoSourceManager::~VideoSourceManager() { RemoveAll(); }

// Null is accepted so that OnPublish can pass a source that was never made or that the map has
// kept.
void VideoSourceManager::Destroy(VideoMCUSource* source) {
    if (source != nullptr) {
        source->Close();
        delete source;
    }
}

VideoMCUSource* VideoSourceManager::TakeLocked(uint32_t streamId) {
    auto it = m_Sources.find(streamId);
    if (it == m_Sources.end()) {
        return nullptr;
    }
    VideoMCUSource* source = it->second;
    m_Sources.erase(it);
    return source;
}

int VideoSourceManager::OnPublish(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                  uint32_t streamId) {
    if (socket == nullptr) {
        return -1;
    }
    VideoMCUSource* replaced = nullptr;
    VideoMCUSource* source = nullptr;
    int answer = RELAY_ANSWER_OK;
    {
        ZRAutoLock m(m_MemberLock);
        ZRAutoLock p(m_PublishLock);
        ZRAutoLock s(m_SubscribeLock);
        ZRAutoLock q(m_ProcessLock);
        auto current = m_Sources.find(streamId);
        // The take-over check comes before anything is changed: on refusal the running source is
        // still in the map and the newcomer's socket has not been used.
        if (current != m_Sources.end() &&
            VideoMCUManager::KeepsIdAgainst(m_pOwner, *current->second, ip)) {
            return RELAY_ANSWER_ID_IN_USE;
        }
        // Out of the map now but deleted only after the locks are released, so closing it does not
        // hold up threads waiting for them. This also frees the id, so the emplace below finds no
        // entry in its way.
        replaced = TakeLocked(streamId);
        source = new (std::nothrow) VideoMCUSource(m_pOwner);
        if (source == nullptr) {
            answer = RELAY_ANSWER_NO_MEMORY;
        } else if (!source->StartLoop()) {
            answer = RELAY_ANSWER_START_FAILED;
        } else {
            source->SetPeer(ip, port);
            source->SetLinkId(streamId);
            source->SetStreamId(streamId);
            if (!m_Sources.emplace(streamId, source).second) {
                answer = RELAY_ANSWER_ID_IN_USE;
            }
        }
        if (answer == RELAY_ANSWER_OK) {
            const uint8_t zero = RELAY_ANSWER_OK;
            // The source is in the map before the publisher hears the answer, so the OK byte does
            // not go out for an unregistered stream. If it cannot be sent, the entry is taken out
            // again and source, still set, is deleted below.
            if (socket->SendAllPoll(&zero, 1) != 1) {
                m_Sources.erase(streamId);
                answer = -1;
            } else {
                // Detached only after the send, which still needs the socket. If the attach then
                // fails, the result stays OK and the closed source waits in the map for Maintain
                // to collect it.
                const int fd = socket->Detach();
                if (!source->AttachSocket(fd, ip, port)) {
                    // The answer went out: the source's close ends the publisher's link.
                    source->SetClosed();
                }
                source = nullptr;  // the map holds it
            }
        }
    }
    Destroy(replaced);
    Destroy(source);
    return answer;
}

// Stops at the first own address, so one such slot refuses the whole request even when another
// names a different host. *any tells an empty address list from one that names only other hosts,
// since both return false.
bool VideoSourceManager::NamesOwnAddress(const tag_STREAM_REQUEST& request, bool* any) {
    *any = false;
    for (size_t i = 0; i < RELAY_ADDRESS_COUNT; ++i) {
        const uint32_t ip = ResolveRelayAddressSlot(request.Address[i]);
        if (ip == 0) {
            continue;
        }
        *any = true;
        if (m_OwnAddress(ip)) {
            return true;
        }
    }
    return false;
}

int VideoSourceManager::OnSubscribe(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                                    const tag_STREAM_REQUEST& request) {
    if (socket == nullptr) {
        return -1;
    }
    // All four: the upkeep cannot close a new pulling source before its first subscriber is
    // in, nor remove the source serving this request.
    ZRAutoLock m(m_MemberLock);
    ZRAutoLock p(m_PublishLock);
    ZRAutoLock s(m_SubscribeLock);
    ZRAutoLock q(m_ProcessLock);
    auto it = m_Sources.find(request.StreamID);
    if (it != m_Sources.end()) {
        // An existing source's answer goes back as it is, while a failure of a new source further
        // down becomes RELAY_ANSWER_NO_SOURCE.
        return it->second->OnStreamRequest(0, socket, request.ReceiverID, ip, port, &request,
                                           STREAM_REQUEST_SIZE);
    }
    bool anyAddress = false;
    // The order matters: NamesOwnAddress fills anyAddress, which is read only after it. An own
    // address is refused because the new source would pull the stream from this very host, which
    // has just been found not to have it.
    if (request.Port == 0 || NamesOwnAddress(request, &anyAddress) || !anyAddress) {
        return RELAY_ANSWER_NO_SOURCE;
    }
    auto* source = new (std::nothrow) VideoMCUSource(m_pOwner);
    if (source == nullptr) {
        return RELAY_ANSWER_NO_SOURCE;
    }
    source->SetUpstream(request.Address, request.Port);
    source->SetLinkId(request.ReceiverID);
    source->SetStreamId(request.StreamID);
    // A failed StartLoop skips the emplace, so in both failing cases the source is not in the map
    // and deleting it is enough.
    if (!source->StartLoop() || !m_Sources.emplace(request.StreamID, source).second) {
        Destroy(source);
        return RELAY_ANSWER_NO_SOURCE;
    }
    const int answer = source->OnStreamRequest(0, socket, request.ReceiverID, ip, port, &request,
                                               STREAM_REQUEST_SIZE);
    // A pulling source whose first subscriber was not accepted would be left with nobody to serve,
    // so it is taken out again.
    if (answer != RELAY_ANSWER_OK) {
        m_Sources.erase(request.StreamID);
        Destroy(source);
        return RELAY_ANSWER_NO_SOURCE;
    }
    return answer;
}

DWORD VideoSourceManager::Maintain() {
    // Ids are kept rather than pointers, because the lock is released between the two passes and a
    // source may be deleted in that gap.
    std::vector<uint32_t> closed;
    DWORD due = kNoUpkeepDue;
    {
        ZRAutoLock m(m_MemberLock);
        for (auto& entry : m_Sources) {
            VideoMCUSource* source = entry.second;
            if (source->IsClosed()) {
                if (closed.size() < kMaxCollect) {
                    closed.push_back(entry.first);
                }
            } else if (source->IsTimeout()) {
                // Only marked here: a later pass finds it closed and removes it, which is why that
                // pass is asked for within dwMaintenanceMs.
                source->SetClosed();
                due = NearerDue(due, VideoMCUManager::TimingOf(m_pOwner).dwMaintenanceMs);
            } else {
                due = NearerDue(due, NearerDue(source->Maintain(), source->TimeoutDueMs()));
            }
        }
    }
    for (uint32_t id : closed) {
        VideoMCUSource* source = nullptr;
        {
            // The locks are taken anew for each id, so handshakes and processing can get in
            // between two removals.
            ZRAutoLock m(m_MemberLock);
            ZRAutoLock p(m_PublishLock);
            ZRAutoLock s(m_SubscribeLock);
            ZRAutoLock q(m_ProcessLock);
            auto it = m_Sources.find(id);
            // A new publish may have replaced the closed source meanwhile.
            if (it != m_Sources.end() && it->second->IsClosed()) {
                source = it->second;
                m_Sources.erase(it);
            }
        }
        Destroy(source);
    }
    // With 600 closed sources this pass takes 511 and the next the other 89. Exactly 511 also asks
    // for another pass, which may find none.
    if (closed.size() == kMaxCollect) {
        // More closed ones may wait for the next pass.
        due = NearerDue(due, VideoMCUManager::TimingOf(m_pOwner).dwMaintenanceMs);
    }
    return due;
}

bool VideoSourceManager::ProcessData() {
    ZRAutoLock q(m_ProcessLock);
    bool any = false;
    for (auto& entry : m_Sources) {
        // ProcessStreams stands left of the || so that it runs for each source; the other way
        // round, the first true would skip the rest.
        any = entry.second->ProcessStreams() || any;
    }
    return any;
}

void VideoSourceManager::RemoveAll() {
    std::map<uint32_t, VideoMCUSource*> sources;
    {
        ZRAutoLock m(m_MemberLock);
        ZRAutoLock p(m_PublishLock);
        ZRAutoLock s(m_SubscribeLock);
        ZRAutoLock q(m_ProcessLock);
        // The swap empties the map in one step, so later callers find no source while the old ones
        // are closed outside the locks.
        sources.swap(m_Sources);
    }
    for (auto& entry : sources) {
        Destroy(entry.second);
    }
}

size_t VideoSourceManager::GetCount() {
    ZRAutoLock m(m_MemberLock);
    return m_Sources.size();
}

bool VideoSourceManager::Contains(uint32_t streamId) {
    ZRAutoLock m(m_MemberLock);
    return m_Sources.count(streamId) != 0;
}

bool VideoSourceManager::WithSource(uint32_t streamId,
                                    const std::function<void(VideoMCUSource&)>& f) {
    ZRAutoLock m(m_MemberLock);
    auto it = m_Sources.find(streamId);
    if (it == m_Sources.end()) {
        return false;
    }
    // f must not keep the reference: once the lock is released, Maintain or a new publish may
    // delete the source. A slow f also holds up publishing, subscribing and upkeep, which need the
    // same lock.
    f(*it->second);
    return true;
}
