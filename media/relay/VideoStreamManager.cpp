/*
 * Keeps the senders of one stream in a map and runs packets, received data and upkeep over them. A
 * sender enters through AddStream or, for a subscriber's connection, OnStreamRequest, and leaves
 * through RemoveStream, RemoveAllStreams or a replacement under its key. Changing the map takes
 * all four locks in one fixed order, while FanOut, ProcessStreams and Maintain each walk it under
 * a single lock, so these three can run side by side. A removed or replaced sender leaves the map
 * first and is closed and deleted after the locks are released.
 */
#include "media/relay/VideoStreamManager.h"

#include <new>
#include <vector>

#include "media/relay/RelaySendWorkers.h"
#include "media/relay/VideoMCUManager.h"

VideoStreamManager::VideoStreamManager(VideoMCUManager* owner) : m_pOwner(owner) {}

VideoStreamManager::~VideoStreamManager() { RemoveAllStreams(); }

bool VideoStreamManager::AddStream(uint32_t key, VideoMCUStream* stream) {
    if (stream == nullptr) {
        return false;
    }
    ZRAutoLock u(m_UpkeepLock);
    ZRAutoLock f(m_FanOutLock);
    ZRAutoLock s(m_SecondLock);
    ZRAutoLock p(m_ProcessLock);
    // emplace never overwrites: a key in use leaves both the map and the rejected stream as they
    // were, which is why SetManager comes only after it.
    if (!m_Streams.emplace(key, stream).second) {
        return false;
    }
    // The atomic copy of the size lets GetStreamCount answer without a lock, so each change of the
    // map has to store it again.
    m_nStreams.store(m_Streams.size());
    stream->SetManager(this);
    // What the sender's link brought before it joined is read by the next pass.
    if (m_pOwner != nullptr) {
        m_pOwner->WakeProcessing();
    }
    return true;
}

bool VideoStreamManager::FanOut(const RelayPacketRef& packet) {
    ZRAutoLock f(m_FanOutLock);
    if (m_Streams.empty()) {
        return false;
    }
    // Every subscriber's queue takes the frame before any send worker is woken: each
    // worker then wakes once and writes its share in one pass.
    RelaySendWorkers::WakeBatch batch;
    // The batch is declared after the lock, so it is destroyed first, while the fan-out lock is
    // still held.
    for (auto& entry : m_Streams) {
        entry.second->Enqueue(packet);
    }
    return true;
}

bool VideoStreamManager::ProcessStreams() {
    ZRAutoLock p(m_ProcessLock);
    bool any = false;
    for (auto& entry : m_Streams) {
        // The call stands left of the || on purpose: with any first, a sender that had data would
        // short-circuit the calls for the senders after it. If the first of three returns true,
        // the other two are still processed.
        any = entry.second->ProcessReceiveData() || any;
    }
    return any;
}

// Sorts the senders under the upkeep lock alone: closed ones are noted by key, timed-out ones
// handled, the rest get their heart-beat. The result is narrowed step by step from "nothing due"
// to the nearest due time found.
DWORD VideoStreamManager::Maintain() {
    std::vector<uint32_t> closed;
    // A sender marked closed here is removed at the next pass.
    const DWORD nextPass = VideoMCUManager::TimingOf(m_pOwner).dwMaintenanceMs;
    DWORD due = kNoUpkeepDue;
    {
        ZRAutoLock u(m_UpkeepLock);
        for (auto& entry : m_Streams) {
            VideoMCUStream* stream = entry.second;
            if (stream->IsClosed()) {
                if (closed.size() < kMaxCollect) {
                    closed.push_back(entry.first);
                }
            } else if (stream->IsConnected() && stream->IsTimeout()) {
                if (stream->IsAccepted()) {
                    stream->SetClosed();
                    due = NearerDue(due, nextPass);
                } else {
                    // A sender that was not accepted is not marked closed here, and this branch
                    // adds no due time of its own.
                    stream->DropTimedOutPublish();
                }
            } else {
                stream->SendHeartbeat();
                if (stream->IsConnected()) {
                    due = NearerDue(due, NearerDue(stream->HeartbeatDueMs(),
                                                   stream->TimeoutDueMs()));
                }
            }
        }
    }
    // Removal waits until the loop is over and its lock released: RemoveStream takes the upkeep
    // lock itself, and an erase inside the loop would invalidate its iterator. A key that has gone
    // meanwhile is simply not found.
    for (uint32_t key : closed) {
        RemoveStream(key);
    }
    if (closed.size() == kMaxCollect) {
        // More closed ones may wait for the next pass.
        due = NearerDue(due, nextPass);
    }
    return due;
}

void VideoStreamManager::RemoveStream(uint32_t key) {
    VideoMCUStream* stream = nullptr;
    {
        ZRAutoLock u(m_UpkeepLock);
        ZRAutoLock f(m_FanOutLock);
        ZRAutoLock s(m_SecondLock);
        ZRAutoLock p(m_ProcessLock);
        auto it = m_Streams.find(key);
        if (it == m_Streams.end()) {
            return;
        }
        stream = it->second;
        m_Streams.erase(it);
        m_nStreams.store(m_Streams.size());
    }
    // Out of the map no thread of the manager reaches it; the close waits for its send
    // loop without holding the locks that frames and commands need.
    stream->Close();
    delete stream;
}

void VideoStreamManager::RemoveAllStreams() {
    std::map<uint32_t, VideoMCUStream*> streams;
    {
        ZRAutoLock u(m_UpkeepLock);
        ZRAutoLock f(m_FanOutLock);
        ZRAutoLock s(m_SecondLock);
        ZRAutoLock p(m_ProcessLock);
        // The swap empties the shared map in one step, so the slow closes below work on a private
        // copy without any lock.
        streams.swap(m_Streams);
        m_nStreams.store(0);
    }
    for (auto& entry : streams) {
        entry.second->Close();
        delete entry.second;
    }
}

size_t VideoStreamManager::GetStreamCount() { return m_nStreams.load(); }

bool VideoStreamManager::HasStream(uint32_t key) {
    ZRAutoLock u(m_UpkeepLock);
    return m_Streams.count(key) != 0;
}

bool VideoStreamManager::AnyReceiving() {
    ZRAutoLock u(m_UpkeepLock);
    for (auto& entry : m_Streams) {
        if (entry.second->GetMode() != STREAM_MODE_NONE) {
            return true;
        }
    }
    return false;
}

int VideoStreamManager::OnStreamRequest(uint32_t, ZRTcpSocket* socket, uint32_t key,
                                        uint32_t ip, uint16_t port,
                                        const tag_STREAM_REQUEST* request, uint32_t size) {
    if (size != STREAM_REQUEST_SIZE || request == nullptr || socket == nullptr) {
        return -1;
    }
    VideoMCUStream* replaced = nullptr;
    int answer = RELAY_ANSWER_START_FAILED;
    {
        // All four: no frame is queued and no command handled on the new sender before its
        // answer byte is out.
        ZRAutoLock u(m_UpkeepLock);
        ZRAutoLock f(m_FanOutLock);
        ZRAutoLock s(m_SecondLock);
        ZRAutoLock p(m_ProcessLock);
        auto it = m_Streams.find(key);
        // The take-over check comes before any change, so a refused request leaves the present
        // sender serving.
        if (it != m_Streams.end() &&
            VideoMCUManager::KeepsIdAgainst(m_pOwner, *it->second, ip)) {
            return RELAY_ANSWER_ID_IN_USE;
        }
        if (it != m_Streams.end()) {
            // The old entry must go first, or the emplace of the new sender under the same key
            // would fail. Its close waits until the locks are released.
            replaced = it->second;
            m_Streams.erase(it);
            m_nStreams.store(m_Streams.size());
        }
        auto* stream = new (std::nothrow) VideoMCUStream(m_pOwner);
        if (stream != nullptr) {
            stream->SetMode(STREAM_MODE_ALL);
            stream->SetPeer(ip, port);
            stream->SetLinkId(key);
            stream->SetStreamId(request->ReceiverID);
            stream->SetManager(this);
            const int fd = socket->GetHandle();
            bool ok = stream->Connect(1);
            if (ok && !stream->Open(fd, false, true)) {
                // The handshake's socket still holds the descriptor and sends the refusal.
                stream->ReleaseSocket();
                ok = false;
            }
            if (ok) {
                stream->SetConnected(true);
                ok = m_Streams.emplace(key, stream).second;
                m_nStreams.store(m_Streams.size());
            }
            const uint8_t zero = RELAY_ANSWER_OK;
            // The answer goes out through the handshake's socket while the sender holds the same
            // descriptor. Only after the byte is sent does Detach make the sender its sole holder.
            if (ok && stream->GetSocket() == fd &&
                socket->SendAllPoll(&zero, 1) == 1) {
                socket->Detach();
                answer = RELAY_ANSWER_OK;
            } else {
                if (ok) {
                    m_Streams.erase(key);
                    m_nStreams.store(m_Streams.size());
                    // The sender lets go of the descriptor before its close, so the handshake's
                    // socket stays open for the caller's answer.
                    stream->ReleaseSocket();
                }
                stream->SetManager(nullptr);
                stream->Close();
                delete stream;
            }
        }
    }
    if (replaced != nullptr) {
        replaced->Close();
        delete replaced;
    }
    if (answer == RELAY_ANSWER_OK) {
        // Called with no lock held, so an override may use methods of this class that take the
        // locks.
        OnStreamEvent(LOCAL_LINK_CONNECTED, ip, port, 0);
        OnKeyFrameRequest();
    }
    return answer;
}
