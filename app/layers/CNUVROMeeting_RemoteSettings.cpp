// The meeting layer's remote capture settings: a manager's query answered from this
// terminal's settings, a manager's set checked and applied with the capture restarted, and a
// member's answer handed to the open remote-settings window.
#include "app/layers/CNUVROMeeting.h"

#include <cstdio>
#include <cstring>

#include "app/layers/IRemoteSettingsPages.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/video/VideoDevices.h"

namespace {

// More than the answers carry (four), so that a set may name any local device.
constexpr int kAudioDeviceSlots = 64;

bool IsRemoteManagerRole(int32_t role) { return role == MEETING_USER_CONTROLLER || role == MEETING_USER_HOST; }

// Takes the listing function as a parameter so that capture and output devices share the code. The
// count it returns is capped at the buffer's slots, and each name is measured within its slot, so
// one that fills the slot without a terminator is still read correctly.
std::vector<std::string> AudioNames(int (*list)(char (*)[kAudioDeviceNameSize], int)) {
    auto buffer = std::make_unique<char[][kAudioDeviceNameSize]>(kAudioDeviceSlots);
    const int n = list(buffer.get(), kAudioDeviceSlots);
    std::vector<std::string> names;
    for (int i = 0; i < n && i < kAudioDeviceSlots; ++i) {
        names.emplace_back(buffer[i], strnlen(buffer[i], kAudioDeviceNameSize));
    }
    return names;
}

}  // namespace

// Queried afresh on every call, so a device plugged in since the last one is included. The name
// buffer is zeroed each time round, and every index adds an entry, which keeps list positions
// equal to device indexes.
tag_LOCAL_DEVICE_LISTS CNUVROMeeting::GetLocalDeviceLists() {
    tag_LOCAL_DEVICE_LISTS lists;
    const int count = GetVideoCaptureDeviceCount();
    for (int i = 0; i < count; ++i) {
        char name[256] = {};
        GetVideoCaptureDeviceName(i, name, sizeof(name));
        lists.videoCapture.emplace_back(name);
    }
    lists.soundCapture = AudioNames(GetSoundCaptureDeviceName);
    lists.waveOut = AudioNames(GetWaveOutDeviceName);
    return lists;
}

// Only a controller or host of the room gets an answer; others, the own member and peer 0 are
// ignored without a reply. A non-zero kind asks for video, zero for audio.
void CNUVROMeeting::OnRemoteSettingsQuery(DWORD peer, BYTE channel, BYTE kind) {
    ZR_ASSERT_UI_THREAD();
    if (peer == 0 || IsOwnMember(peer) || !IsRemoteManagerRole(GetMeetingUserType(peer))) {
        return;
    }
    const tag_LOCAL_DEVICE_LISTS devices = GetLocalDeviceLists();
    const std::vector<uint8_t> block =
        kind != 0 ? BuildRemoteVideoAnswer(channel, devices) : BuildRemoteAudioAnswer(channel, devices);
    SendRemoteSettings(peer, block.data(), static_cast<int32_t>(block.size()));
}

void CNUVROMeeting::OnRemoteSettings(DWORD peer, const BYTE* data, int32_t len) {
    ZR_ASSERT_UI_THREAD();
    if (peer == 0 || data == nullptr || len <= 2) {
        return;
    }
    // An answer counts only if the open window is for this very member and channel; one arriving
    // after the user has moved on is dropped.
    std::unique_ptr<IRemoteSettingsPages> pages = OpenRemoteSettingsPages();
    if (!pages || pages->GetRemoteUserId() != peer || pages->GetChannel() != data[0]) {
        return;
    }
    // Copied out of the frame: the records are read as whole structs.
    if (data[1] == 0 && len == kRemoteAudioAnswerBytes && pages->HasAudioPage()) {
        tag_REMOTE_DEVICE_LIST capture, output;
        tag_REMOTE_AUDIO_SETTING audio;
        memcpy(&capture, data + 2, sizeof(capture));
        memcpy(&output, data + 2 + sizeof(capture), sizeof(output));
        memcpy(&audio, data + 2 + 2 * sizeof(capture), sizeof(audio));
        pages->ShowAudio(audio, capture, output);
    } else if (data[1] != 0 && len == kRemoteVideoAnswerBytes && pages->HasVideoPage()) {
        tag_REMOTE_DEVICE_LIST capture;
        tag_REMOTE_VIDEO_SETTING video;
        memcpy(&capture, data + 2, sizeof(capture));
        memcpy(&video, data + 2 + sizeof(capture), sizeof(video));
        pages->ShowVideo(video, capture);
    }
}

// The role is checked at the time the set arrives, so a member who has lost the manager role can
// no longer change anything. A length above 2 also guarantees that the channel and kind bytes
// logged below exist.
void CNUVROMeeting::OnRemoteSettingsSet(DWORD peer, const BYTE* data, int32_t len) {
    ZR_ASSERT_UI_THREAD();
    if (peer == 0 || IsOwnMember(peer) || !IsRemoteManagerRole(GetMeetingUserType(peer)) || data == nullptr ||
        len <= 2) {
        return;
    }
    // A refused set is only logged and the capture runs on. A failed write falls through to the
    // restart, because part of the settings may already be stored and the capture should run with
    // what is there now. Audio and video restart separately, so a change to one does not interrupt
    // the other.
    switch (ApplyRemoteSettingsSet(data, static_cast<size_t>(len), GetLocalDeviceLists())) {
        case REMOTE_SET_RESULT::Refused:
            fprintf(stderr, "Meeting: remote settings set from member %u refused (channel %u, kind %u, %d bytes)\n",
                    static_cast<unsigned>(peer), data[0], data[1], static_cast<int>(len));
            break;
        case REMOTE_SET_RESULT::AudioWriteFailed:
            fprintf(stderr, "Meeting: remote audio settings of channel %u not written whole\n", data[0]);
            [[fallthrough]];
        case REMOTE_SET_RESULT::AudioWritten:
            RestartAudioCapture();
            break;
        case REMOTE_SET_RESULT::VideoWriteFailed:
            fprintf(stderr, "Meeting: remote video settings of channel %u not written whole\n", data[0]);
            [[fallthrough]];
        case REMOTE_SET_RESULT::VideoWritten:
            RestartVideoCapture();
            break;
    }
}
