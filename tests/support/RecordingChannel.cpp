/*
 * Stores the latest requests in the channel's own fields and appends updates, mutes and closes to
 * the log shared with its manager.
 */
#include "support/RecordingChannel.h"

#include <cstdio>

#include "support/RecordingAVManager.h"

RecordingChannel::RecordingChannel(RecordingAVManager* owner, AVManagerLog* log,
                                   const AVCreateCall& call)
    : key(call.key),
      mode(call.mode),
      notifyWindow(call.notifyWindow),
      videoWindow(call.videoWindow),
      info(call.info),
      event(call.event),
      m_owner(owner),
      m_log(log) {}

void RecordingChannel::Close() {
    m_log->closed.push_back(key);
    // The manager must drop its pointer before the delete, and no member may be touched after it.
    m_owner->Forget(this);
    delete this;
}

void RecordingChannel::UpdateInfo(const void* d, int n) {
    const BYTE* p = static_cast<const BYTE*>(d);
    // Null data or a length of 0 or less gives an empty range, which clears info but still counts
    // as an update.
    info.assign(p, p + (p && n > 0 ? n : 0));
    ++updates;
    m_log->updates.push_back({key, info});
}

void RecordingChannel::SetAudioMute(bool on) {
    muted = on;
    // The size places the mute among the creates: 2 means it came after the second CreateChannel
    // call.
    m_log->mutes.push_back({key, on, m_log->creates.size()});
}

void RecordingChannel::SendCommand(int t, const void* d, int n) {
    const BYTE* p = static_cast<const BYTE*>(d);
    commands.push_back({t, std::vector<BYTE>(p, p + (p && n > 0 ? n : 0))});
}

bool RecordingChannel::SaveSnapshot(const char* path) {
    snapshotPaths.push_back(path ? path : "");
    if (!m_log->script.snapshotsSucceed || !path) return false;
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    fputs("BM", file);
    fclose(file);
    return true;
}
