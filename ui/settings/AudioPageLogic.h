#pragma once
// The audio page's logic as plain functions over plain values: what the controls show for
// stored values or a member's answer, and what a save stores or sends. The page renders and
// forwards. A member's answer is a peer's input: device counts are clamped to 0..4, names cut
// within their 60-byte fields, and a codec, delay or device index that no control offers
// selects the control's first item; a save only ever carries values the controls offer.
//
// Any thread, one value per caller. No widgets here: the fuzz target links this file alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/settings/CaptureSettings.h"
#include "media/settings/RemoteSettingRecords.h"

// A combo item: its label and its item data.
struct tag_AUDIO_CHOICE {
    const char* label;
    int data;
};

// Combo 1144, in order (AUDIO_CODEC ids).
constexpr tag_AUDIO_CHOICE kAudioCodecChoices[] = {
    {"G723.1 (6.4kbps)", 2},       {"NB (16kbps)(8000HZ)", 20}, {"WB (16kbps)(16000HZ)", 21},
    {"UWB (16kbps)(32000HZ)", 22}, {"GSM6.10", 0},              {"G722", 19},
};
// Combo 3074, in order (milliseconds).
constexpr tag_AUDIO_CHOICE kAudioDelayChoices[] = {{"50", 50}, {"100", 100}, {"150", 150}, {"200", 200}};

// A member lists at most this many devices of each kind.
constexpr int AUDIO_REMOTE_MAX_DEVICES = 4;
// Bytes of a listed name, without its terminator.
constexpr size_t AUDIO_REMOTE_NAME_MAX = 59;
// The volume sliders' range.
constexpr int AUDIO_VOLUME_MIN = 1;
constexpr int AUDIO_VOLUME_MAX = 100;

// The page's values as its controls hold them: device indexes are the item data of the
// device combos (-1 "setting_audio_disable"), codec and delay the item data of theirs.
struct tag_AUDIO_PAGE_VALUES {
    int inputDevice = 0;
    int inputVolume = 50;
    int codec = 21;
    bool aec = true;
    int aecDelay = 150;
    bool vad = true;
    bool ns = true;
    bool agc = true;
    int outputDevice = 0;
    int outputVolume = 50;
};

// The device combos' contents: how many devices each lists and whether it has the
// "setting_audio_disable" item (-1) first. The input combo always has it; the output combo
// only in remote mode.
struct tag_AUDIO_DEVICE_CHOICES {
    int inputCount = 0;
    int outputCount = 0;
    bool outputHasDisable = false;
};

// The position of `data` in a choice table, or 0 when it is not listed (the first item).
int AudioChoiceIndex(const tag_AUDIO_CHOICE* choices, size_t count, int data);
template <size_t N>
int AudioChoiceIndex(const tag_AUDIO_CHOICE (&choices)[N], int data) {
    return AudioChoiceIndex(choices, N, data);
}

// A device index as a device combo selects it: listed indexes stay; any other selects the
// combo's first item (-1 with a "disable" item, else device 0, or -1 for an empty combo).
int AudioSelectDevice(int index, int count, bool hasDisable);

// Values only the controls can hold: devices as AudioSelectDevice gives them, volumes within
// the sliders' range, codec and delay listed (else the first item).
tag_AUDIO_PAGE_VALUES AudioPageOffered(const tag_AUDIO_PAGE_VALUES& values, const tag_AUDIO_DEVICE_CHOICES& devices);

// Stored values ↔ the controls (local mode).
tag_AUDIO_PAGE_VALUES AudioPageFromStored(const tag_AUDIO_CAPTURE_SETTING& capture, const tag_AUDIO_PLAY_SETTING& play,
                                          const tag_AUDIO_DEVICE_CHOICES& devices);
void AudioPageToStored(const tag_AUDIO_PAGE_VALUES& values, tag_AUDIO_CAPTURE_SETTING* capture,
                       tag_AUDIO_PLAY_SETTING* play);

// A member's block ↔ the controls (remote mode). Every byte but the two device indexes is
// read unsigned; a non-zero switch is on.
tag_AUDIO_PAGE_VALUES AudioPageFromBlock(const tag_REMOTE_AUDIO_SETTING& block, const tag_AUDIO_DEVICE_CHOICES& devices);
// Through AudioPageOffered first, so that only what the controls offer goes out.
tag_REMOTE_AUDIO_SETTING AudioPageToBlock(const tag_AUDIO_PAGE_VALUES& values, const tag_AUDIO_DEVICE_CHOICES& devices);
// The set message's payload: {u8 channel, u8 kind 0, the 12-byte block}.
std::array<uint8_t, kRemoteAudioSetBytes> AudioRemoteSetBytes(int channel, const tag_REMOTE_AUDIO_SETTING& block);

// The defaults button: input volume 50, output volume 100, codec 21, delay 150, the four
// switches on; the devices stay as they are.
tag_AUDIO_PAGE_VALUES AudioPageDefaults(const tag_AUDIO_PAGE_VALUES& current);

// A member's device names: the count clamped to 0..4, each name up to its terminator and at
// most 59 bytes.
std::vector<std::string> AudioRemoteDeviceNames(const tag_REMOTE_DEVICE_LIST& list);

// A member's audio answer {u8 channel, u8 kind 0, capture list, output list, block}, read
// field by field (little-endian) from exactly kRemoteAudioAnswerBytes bytes.
struct tag_AUDIO_REMOTE_ANSWER {
    uint8_t channel = 0;
    tag_REMOTE_DEVICE_LIST capture{};
    tag_REMOTE_DEVICE_LIST output{};
    tag_REMOTE_AUDIO_SETTING block{};
};
// False (and `out` untouched) for any other length or a kind other than 0 (audio).
bool AudioRemoteAnswerRead(const uint8_t* data, size_t len, tag_AUDIO_REMOTE_ANSWER* out);
