/*
 * Keeps the list of live channels and decides which local capture feeds which meeting stream.
 * CreateChannel builds a channel, links it to its counterpart, lists it and joins it to a running
 * recording. DestroyChannel undoes the links first and then either closes the channel or only
 * detaches it from its window. Init must come before CreateChannel, which refuses to work without
 * an owner. The UI thread reads the list without the lock because no other thread changes it.
 */
#include "media/channels/CAVChannelManager.h"

#include <algorithm>
#include <new>

#include "libs/mevik/audio/AudioCodec.h"
#include "libs/mevik/audio/IAudioEngine.h"
#include "media/channels/AVChannelKinds.h"
#include "media/record/IAVMediaRecord.h"
#include "media/relay/IVideoMCUManager.h"

namespace {
constexpr DWORD kScreenChannel = 7;
constexpr int32_t kMeetingInRoom = 2;

bool KeyMatches(IAVChannelBase* c, DWORD type, DWORD number) {
    return c->GetChannelType() == type && c->GetChannelNumber() == number;
}
}  // namespace

CAVManager* CreateDefaultAVManager() { return new (std::nothrow) CAVChannelManager(); }

CAVChannelManager::CAVChannelManager() = default;

CAVChannelManager::~CAVChannelManager() {
    // Only for an owner that skipped Uninit.
    CAVChannelManager::Uninit();
}

bool CAVChannelManager::Init(IAVManagerOwner* owner) {
    m_pOwner = owner;
    // A service that already exists is kept, so calling Init again after the relay failed reuses
    // the engine from the first try and does not open it twice.
    if (!m_pAudioEngine) {
        if (!CreateIAudioEngine(&m_pAudioEngine) || !m_pAudioEngine) {
            m_pAudioEngine = nullptr;
            return false;
        }
        // Opened on a thread of its own: the first user of the engine waits for it.
        m_EngineOpener.Start(m_pAudioEngine);
    }
    if (!m_pRelay) {
        if (!CreateIVideoMCUManager(&m_pRelay) || !m_pRelay) {
            m_pRelay = nullptr;
            return false;
        }
        if (!m_pRelay->Start(0, 0, 0, 1)) {
            m_pRelay->Stop();
            m_pRelay = nullptr;
            return false;
        }
    }
    return true;
}

void CAVChannelManager::Uninit() {
    // A camera's capture thread may be inside a linked meeting channel's send: unlinking
    // waits that send out, so no channel is closed while another still hands it frames.
    for (IAVChannelBase* c : m_Channels) {
        if (c->GetChannelType() == AV_CHANNEL_MY) Link(c, nullptr);
    }
    std::vector<IAVChannelBase*> closing;
    {
        // Emptying the list under the lock means that another thread walking it afterwards finds
        // nothing, rather than a channel that is being closed.
        std::lock_guard<std::mutex> lock(m_ListLock);
        closing.swap(m_Channels);
    }
    for (IAVChannelBase* c : closing) c->Close();
    m_pRecord = nullptr;
    if (m_pRelay) {
        m_pRelay->Stop();
        m_pRelay = nullptr;
    }
    // The opener's thread may still be inside the engine's Open, so it is joined before the engine
    // is released.
    m_EngineOpener.Stop();
    if (m_pAudioEngine) {
        m_pAudioEngine->Release();
        m_pAudioEngine = nullptr;
    }
    m_pOwner = nullptr;
}

IAVChannelBase* CAVChannelManager::CreateChannel(DWORD type, DWORD mode, DWORD ownerId,
                                                 DWORD channelNumber, HWND notifyWindow,
                                                 HWND videoWindow, const void* info,
                                                 int infoSize, IAVChannelBaseEvent* event) {
    if (!m_pOwner) return nullptr;
    if (type == AV_CHANNEL_MY) ownerId = 0;
    // A second request for the same key returns the listed channel with its windows and event
    // replaced; mode and info are ignored. This is how a camera or meeting channel that
    // DestroyChannel only detached gets a window again.
    if (IAVChannelBase* existing = FindChannel(type, ownerId, channelNumber)) {
        existing->SetVideoWindow(videoWindow);
        existing->SetNotifyWindow(notifyWindow);
        existing->SetEvent(event);
        return existing;
    }
    const AVChannelConstructor construct = GetAVChannelConstructor(type);
    IAVChannelBase* channel = construct ? construct(this) : nullptr;
    if (!channel) return nullptr;
    channel->SetNotifyWindow(notifyWindow);
    if (!channel->Init(mode, ownerId, channelNumber, m_pRelay, videoWindow, info, infoSize,
                       event)) {
        // The channel is not listed yet, so nothing else would close it.
        channel->Close();
        return nullptr;
    }
    if (type == AV_CHANNEL_DEVICE || type == AV_CHANNEL_USER || type == AV_CHANNEL_MEETING) {
        channel->SetMeetingMute(m_byMeetingMute != 0);
    }
    // Linking comes before listing, so the searches inside see only older channels.
    LinkNewChannel(channel, type, channelNumber);
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        m_Channels.push_back(channel);
    }
    AttachRecordStreams(channel);
    return channel;
}

void CAVChannelManager::LinkNewChannel(IAVChannelBase* channel, DWORD type, DWORD number) {
    if (type == AV_CHANNEL_MEETING) {
        // Meeting stream 1 prefers the screen: with channels 7 and 1 both open, 7 is linked and
        // camera 1 stays free. Stream 2 goes straight to camera 2.
        IAVChannelBase* screen = number == 1 ? FindLocal(kScreenChannel) : nullptr;
        if (IAVChannelBase* local = screen ? screen : FindLocal(number)) Link(local, channel);
    } else if (type == AV_CHANNEL_MY && number == kScreenChannel) {
        // Camera 1 lets go before the screen is linked, so the two never feed stream 1 together.
        if (IAVChannelBase* camera1 = FindLocal(1)) Link(camera1, nullptr);
        if (IAVChannelBase* meeting = FindMeeting(1)) Link(channel, meeting);
    } else if (type == AV_CHANNEL_MY) {
        // While the screen feeds meeting stream 1, camera 1 stays off it: two encoders on
        // one stream would interleave their pictures.
        if (number == 1 && FindLocal(kScreenChannel)) return;
        if (IAVChannelBase* meeting = FindMeeting(number)) Link(channel, meeting);
    }
}

IAVChannelBase* CAVChannelManager::FindChannel(DWORD type, DWORD ownerId,
                                               DWORD channelNumber) {
    if (type == AV_CHANNEL_MY) ownerId = 0;
    for (IAVChannelBase* c : m_Channels) {
        // The oldest match wins: with owner id 0 and two channels of the same type and number, the
        // one created first is returned.
        if (KeyMatches(c, type, channelNumber) && (ownerId == 0 || c->GetOwnerID() == ownerId)) {
            return c;
        }
    }
    return nullptr;
}

// True means that a channel was closed and has left the list. False covers both a key that was not
// found and a channel that was kept, and DestroyAllChannels relies on this to know when to stop.
bool CAVChannelManager::DestroyChannel(DWORD type, DWORD ownerId, DWORD channelNumber) {
    if (type == AV_CHANNEL_MY && channelNumber == kScreenChannel) {
        // Here the order is the reverse of the screen's opening: the screen leaves stream 1 first,
        // then camera 1 takes it back if both it and the meeting channel exist.
        if (IAVChannelBase* screen = FindLocal(kScreenChannel)) Link(screen, nullptr);
        IAVChannelBase* meeting = FindMeeting(1);
        IAVChannelBase* camera1 = FindLocal(1);
        if (meeting && camera1) Link(camera1, meeting);
        return CloseExact(type, 0, channelNumber);
    }
    if (type == AV_CHANNEL_MY) {
        IAVChannelBase* local = FindLocal(channelNumber);
        if (local && IsLinked(local)) {
            // The meeting keeps its camera; only the window lets go.
            Detach(local);
            return false;
        }
        return CloseExact(type, 0, channelNumber);
    }
    if (type == AV_CHANNEL_MEETING) {
        if (m_pOwner && m_pOwner->GetMeetingState() == kMeetingInRoom) {
            IAVChannelBase* meeting = nullptr;
            for (IAVChannelBase* c : m_Channels) {
                // The owner must match exactly here; 0 does not stand for any owner as it does in
                // FindChannel.
                if (KeyMatches(c, type, channelNumber) && c->GetOwnerID() == ownerId) {
                    meeting = c;
                    break;
                }
            }
            if (meeting) {
                meeting->SetReceiveVideoData(false);
                Detach(meeting);
            }
            return false;
        }
        // The local side is unlinked before the meeting channel closes, or it would go on handing
        // frames to a closed channel. Stream 1 may be fed by the screen instead of camera 1, so
        // both are unlinked.
        if (IAVChannelBase* local = FindLocal(channelNumber)) Link(local, nullptr);
        if (channelNumber == 1) {
            if (IAVChannelBase* screen = FindLocal(kScreenChannel)) Link(screen, nullptr);
        }
    }
    return CloseExact(type, ownerId, channelNumber);
}

bool CAVChannelManager::CloseExact(DWORD type, DWORD ownerId, DWORD number) {
    IAVChannelBase* closing = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        auto it = std::find_if(m_Channels.begin(), m_Channels.end(), [&](IAVChannelBase* c) {
            return KeyMatches(c, type, number) && c->GetOwnerID() == ownerId;
        });
        if (it == m_Channels.end()) return false;
        closing = *it;
        // Once erased under the lock, the channel can no longer be reached by a walk on another
        // thread, and Close can run without the lock.
        m_Channels.erase(it);
    }
    closing->Close();
    return true;
}

void CAVChannelManager::DestroyAllChannels() {
    bool removed = true;
    while (removed) {
        removed = false;
        // Each removal changes the list and may free a channel that was refused before, so the
        // walk restarts on a fresh copy. Outside the room, with camera 1 linked to meeting 1, the
        // first pass only detaches the camera and then closes the meeting, which unlinks it; the
        // second pass closes the camera. A pass that removes nothing ends the loop.
        for (IAVChannelBase* c : std::vector<IAVChannelBase*>(m_Channels)) {
            if (DestroyChannel(c->GetChannelType(), c->GetOwnerID(), c->GetChannelNumber())) {
                removed = true;
                break;
            }
        }
    }
}

void CAVChannelManager::SetMeetingMute(BYTE on) {
    // The value is stored as well as applied, so that CreateChannel can pass it on to channels
    // made later.
    m_byMeetingMute = on;
    for (IAVChannelBase* c : m_Channels) {
        const DWORD type = c->GetChannelType();
        if (type == AV_CHANNEL_DEVICE || type == AV_CHANNEL_USER) c->SetMeetingMute(on != 0);
    }
}

void CAVChannelManager::SetReceiveVideoData(int on) {
    for (IAVChannelBase* c : m_Channels) {
        const DWORD type = c->GetChannelType();
        if (type == AV_CHANNEL_DEVICE || type == AV_CHANNEL_USER) c->SetReceiveVideoData(on != 0);
    }
}

void CAVChannelManager::RequestLocalKeyFrame(DWORD channelNumber) {
    // The lock is held through the call on the channel, so the UI thread cannot take that channel
    // off the list and close it meanwhile.
    std::lock_guard<std::mutex> lock(m_ListLock);
    for (IAVChannelBase* c : m_Channels) {
        if (KeyMatches(c, AV_CHANNEL_MY, channelNumber)) c->RequestKeyFrame();
    }
}

void CAVChannelManager::LocalPTZControl(DWORD channelNumber, DWORD command, DWORD param) {
    std::lock_guard<std::mutex> lock(m_ListLock);
    for (IAVChannelBase* c : m_Channels) {
        if (KeyMatches(c, AV_CHANNEL_MY, channelNumber)) c->PTZControl(command, param);
    }
}

void CAVChannelManager::StartRecord(IAVMediaRecord* record) {
    // A second recording is ignored while one runs; StopRecord has to come first.
    if (!record || m_pRecord) return;
    m_pRecord = record;
    for (IAVChannelBase* c : m_Channels) AttachRecordStreams(c);
}

bool CAVChannelManager::AttachRecordStreams(IAVChannelBase* channel) {
    if (!channel || !m_pRecord) return false;
    IAVMediaStream* stream = nullptr;
    if (m_pRecord->CreateStream(1, channel->GetOwnerID(), channel->GetChannelNumber(),
                                &stream) &&
        stream) {
        channel->StartVideoRecord(stream);
    }
    // Cleared so that the video stream cannot be taken for the audio stream if the second call
    // leaves the pointer unset.
    stream = nullptr;
    if (m_pRecord->CreateStream(2, channel->GetOwnerID(), channel->GetChannelNumber(),
                                &stream) &&
        stream) {
        channel->StartAudioRecord(stream);
    }
    // True says only that a recording is running; either stream may have failed to be created.
    return true;
}

void CAVChannelManager::StopRecord() {
    for (IAVChannelBase* c : m_Channels) {
        c->StopVideoRecord();
        c->StopAudioRecord();
    }
    m_pRecord = nullptr;
}

IAudioEngine* CAVChannelManager::GetAudioEngine() {
    // This can block until the open has finished. After a failed open, later calls return null at
    // once, since the opener keeps the result.
    if (m_pAudioEngine == nullptr || !m_EngineOpener.Wait()) {
        return nullptr;
    }
    return m_pAudioEngine;
}

double CAVChannelManager::GetSendBitrate() { return m_pRelay ? m_pRelay->GetSendBitrate() : 0.0; }

double CAVChannelManager::GetReceiveBitrate() {
    return m_pRelay ? m_pRelay->GetReceiveBitrate() : 0.0;
}

IAVChannelBase* CAVChannelManager::FindLocal(DWORD number) {
    return FindChannel(AV_CHANNEL_MY, 0, number);
}

IAVChannelBase* CAVChannelManager::FindMeeting(DWORD number) {
    // A meeting id of 0, also used when there is no owner, makes FindChannel accept a meeting
    // channel of any owner.
    return FindChannel(AV_CHANNEL_MEETING, m_pOwner ? m_pOwner->GetMeetingId() : 0, number);
}

void CAVChannelManager::Link(IAVChannelBase* local, IAVChannelBase* meeting) {
    auto* link = dynamic_cast<ILocalChannelLink*>(local);
    // A null channel, or one that does not implement ILocalChannelLink, is left alone.
    if (!link) return;
    link->SetMeetingChannel(meeting);
    // A stream that changes encoders mid-picture-group: the meeting channel waits for a key
    // frame again, and the newly linked channel is asked for one.
    if (meeting) {
        meeting->RequestKeyFrame();
        local->RequestKeyFrame();
    }
}

bool CAVChannelManager::IsLinked(IAVChannelBase* local) {
    auto* link = dynamic_cast<ILocalChannelLink*>(local);
    return link && link->GetMeetingChannel();
}

// The channel stays listed and running; it only loses its windows and event receiver, which may go
// away after this.
void CAVChannelManager::Detach(IAVChannelBase* channel) {
    channel->SetVideoWindow(0);
    channel->SetNotifyWindow(0);
    channel->SetEvent(nullptr);
}
