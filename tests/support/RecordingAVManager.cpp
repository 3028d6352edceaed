/*
 * Keeps the live channels as pointers in m_channels and writes what happens to the log behind
 * m_log, either the manager's own or a caller's. DestroyChannel, ReleaseChannel and CloseAll end a
 * channel through its Close, which calls back into Forget before the channel deletes itself. The
 * scope makes its log reachable through a static pointer, because the factory function takes no
 * arguments.
 */
#include "support/RecordingAVManager.h"

#include <algorithm>

RecordingAVManager::RecordingAVManager() : m_log(&m_ownLog) { ++m_log->managersMade; }

RecordingAVManager::RecordingAVManager(AVManagerLog* log) : m_log(log) { ++m_log->managersMade; }

RecordingAVManager::RecordingAVManager(IAudioEngine* engine)
    : m_log(&m_ownLog), m_pAudioEngine(engine) {
    ++m_log->managersMade;
}

RecordingAVManager::~RecordingAVManager() {
    // Must run while the members still exist: each closing channel writes to the log and calls
    // Forget on this manager.
    CloseAll();
    ++m_log->managersDeleted;
}

bool RecordingAVManager::Init(IAVManagerOwner* owner) {
    ++m_log->inits;
    m_log->owner = owner;
    CAVManager::Init(owner);
    return m_log->script.initResult;
}

void RecordingAVManager::Uninit() {
    ++m_log->uninits;
    // Empties the list, so the destructor's CloseAll doesn't log these channels a second time.
    CloseAll();
    CAVManager::Uninit();
}

IAVChannelBase* RecordingAVManager::CreateChannel(DWORD type, DWORD mode, DWORD ownerId,
                                                  DWORD channelNumber, HWND notifyWindow,
                                                  HWND videoWindow, const void* info,
                                                  int infoSize, IAVChannelBaseEvent* event) {
    AVCreateCall call;
    call.key = {type, ownerId, channelNumber};
    call.mode = mode;
    call.notifyWindow = notifyWindow;
    call.videoWindow = videoWindow;
    if (info && infoSize > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(info);
        call.info.assign(p, p + infoSize);
    }
    call.infoSize = infoSize;
    call.event = event;
    // Logged before either early return, so refused and reused calls count in creates too.
    m_log->creates.push_back(call);
    if (m_log->script.createFails) {
        return nullptr;
    }
    if (IAVChannelBase* existing = FindChannel(type, ownerId, channelNumber)) {
        // A reused channel keeps its old mode and info; the new ones appear only in the logged
        // call.
        existing->SetVideoWindow(videoWindow);
        existing->SetNotifyWindow(notifyWindow);
        existing->SetEvent(event);
        return existing;
    }
    m_channels.push_back(new RecordingChannel(this, m_log, call));
    return m_channels.back();
}

IAVChannelBase* RecordingAVManager::FindChannel(DWORD type, DWORD ownerId, DWORD channelNumber) {
    for (RecordingChannel* c : m_channels) {
        if (c->key.type == type && c->key.number == channelNumber &&
            (ownerId == 0 || c->key.owner == ownerId)) {
            return c;
        }
    }
    return nullptr;
}

bool RecordingAVManager::DestroyChannel(DWORD type, DWORD ownerId, DWORD channelNumber) {
    // The whole key must match here, so owner 0 is no wildcard: with a channel {2, 7, 1},
    // FindChannel(2, 0, 1) returns it but DestroyChannel(2, 0, 1) returns false.
    const AVChannelKey key{type, ownerId, channelNumber};
    auto it = std::find_if(m_channels.begin(), m_channels.end(),
                           [&](RecordingChannel* c) { return c->key == key; });
    if (it == m_channels.end()) {
        return false;
    }
    (*it)->Close();
    // Close has erased the entry and deleted the channel, so the iterator must not be used from
    // here on.
    return true;
}

bool RecordingAVManager::ReleaseChannel(IAVChannelBase* channel) {
    if (!channel) return false;
    // No lookup is made, so the pointer must be to a channel that is still live.
    channel->Close();
    return true;
}

void RecordingAVManager::RequestLocalKeyFrame(DWORD channelNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyFrames.push_back(channelNumber);
}

void RecordingAVManager::LocalPTZControl(DWORD channelNumber, DWORD command, DWORD param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ptz.push_back({channelNumber, command, param});
}

std::vector<DWORD> RecordingAVManager::KeyFrames() {
    // The caller gets a copy taken under the lock, which stays stable while other threads record
    // more.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keyFrames;
}

std::vector<std::vector<DWORD>> RecordingAVManager::Ptz() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ptz;
}

void RecordingAVManager::Forget(RecordingChannel* channel) {
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
}

void RecordingAVManager::CloseAll() {
    // In creation order; each Close finds itself no more in the list.
    std::vector<RecordingChannel*> channels;
    // Forget erases from m_channels, which would invalidate a loop running over that list
    // directly.
    channels.swap(m_channels);
    for (RecordingChannel* c : channels) {
        c->Close();
    }
}

RecordingAVManagerScope::RecordingAVManagerScope(AVManagerScript script) {
    log.script = script;
    // Set before the factory is installed, since Make dereferences it unchecked.
    s_log = &log;
    m_previous = SetAVManagerFactory(&Make);
}

RecordingAVManagerScope::~RecordingAVManagerScope() {
    SetAVManagerFactory(m_previous);
    s_log = nullptr;
}

CAVManager* RecordingAVManagerScope::Make() {
    return s_log->script.allocFails ? nullptr : new RecordingAVManager(s_log);
}
