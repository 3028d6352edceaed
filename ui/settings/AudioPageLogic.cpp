/*
 * Converts audio settings between stored records, a member's block and the values the controls
 * hold. Both ways in end in AudioPageOffered, which replaces whatever the controls cannot show. On
 * the way out AudioPageToBlock applies it again, while AudioPageToStored copies the values as
 * given. AudioRemoteAnswerRead splits a raw answer into two device lists and a block, and
 * AudioRemoteDeviceNames then turns a list into bounded strings.
 */
#include "ui/settings/AudioPageLogic.h"

#include <algorithm>
#include <cstring>

namespace {

int ClampVolume(int v) { return std::clamp(v, AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX); }

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The list at `p` (244 bytes): u32 count, then four 60-byte names.
tag_REMOTE_DEVICE_LIST ReadDeviceList(const uint8_t* p) {
    // There is no bounds check at this level: AudioRemoteAnswerRead has compared the whole length
    // before it calls.
    tag_REMOTE_DEVICE_LIST list{};
    // The count is kept as sent, even above four, so code that loops over Name must clamp it
    // first, as AudioRemoteDeviceNames does.
    list.Count = ReadU32(p);
    std::memcpy(list.Name, p + 4, sizeof(list.Name));
    return list;
}

// The block at `p` (12 bytes), field by field.
tag_REMOTE_AUDIO_SETTING ReadBlock(const uint8_t* p) {
    tag_REMOTE_AUDIO_SETTING b{};
    // The signed cast makes byte 0xFF the index -1, the disable item, instead of 255.
    b.WaveInIndex = static_cast<int8_t>(p[0]);
    b.WaveInVolumn = p[1];
    b.AudioCodec = p[2];
    b.AEC = p[3];
    b.AEC_Delay_MS = p[4];
    b.VAD = p[5];
    b.NS = p[6];
    b.AGC = p[7];
    b.WaveOutIndex = static_cast<int8_t>(p[8]);
    b.WaveOutVolumn = p[9];
    b.Reserved[0] = p[10];
    b.Reserved[1] = p[11];
    return b;
}

}  // namespace

int AudioChoiceIndex(const tag_AUDIO_CHOICE* choices, size_t count, int data) {
    for (size_t i = 0; i < count; ++i) {
        if (choices[i].data == data) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

int AudioSelectDevice(int index, int count, bool hasDisable) {
    if (index >= 0 && index < count) {
        return index;
    }
    if (hasDisable) {
        return -1;
    }
    return count > 0 ? 0 : -1;
}

tag_AUDIO_PAGE_VALUES AudioPageOffered(const tag_AUDIO_PAGE_VALUES& values, const tag_AUDIO_DEVICE_CHOICES& devices) {
    tag_AUDIO_PAGE_VALUES v = values;
    // With two devices on each side, index 5 becomes -1 for the input, but 0 for an output without
    // the disable item.
    v.inputDevice = AudioSelectDevice(v.inputDevice, devices.inputCount, true);
    v.outputDevice = AudioSelectDevice(v.outputDevice, devices.outputCount, devices.outputHasDisable);
    // A volume of 0 comes out as 1, and 255 as 100.
    v.inputVolume = ClampVolume(v.inputVolume);
    v.outputVolume = ClampVolume(v.outputVolume);
    // The lookup returns a listed value unchanged; an unlisted codec becomes 2, the table's first
    // entry, and an unlisted delay such as 120 becomes 50.
    v.codec = kAudioCodecChoices[AudioChoiceIndex(kAudioCodecChoices, v.codec)].data;
    v.aecDelay = kAudioDelayChoices[AudioChoiceIndex(kAudioDelayChoices, v.aecDelay)].data;
    return v;
}

tag_AUDIO_PAGE_VALUES AudioPageFromStored(const tag_AUDIO_CAPTURE_SETTING& capture, const tag_AUDIO_PLAY_SETTING& play,
                                          const tag_AUDIO_DEVICE_CHOICES& devices) {
    tag_AUDIO_PAGE_VALUES v;
    v.inputDevice = capture.nDevice;
    v.inputVolume = capture.nVolume;
    v.codec = capture.nCodec;
    v.aec = capture.nAEC != 0;
    v.aecDelay = capture.nAECDelay;
    v.vad = capture.nVAD != 0;
    v.ns = capture.nNS != 0;
    v.agc = capture.nAGC != 0;
    v.outputDevice = play.nDevice;
    v.outputVolume = play.nVolume;
    return AudioPageOffered(v, devices);
}

void AudioPageToStored(const tag_AUDIO_PAGE_VALUES& values, tag_AUDIO_CAPTURE_SETTING* capture,
                       tag_AUDIO_PLAY_SETTING* play) {
    // Either record may be null and is then skipped; in the other, only the fields assigned below
    // change.
    if (capture != nullptr) {
        capture->nDevice = values.inputDevice;
        capture->nVolume = values.inputVolume;
        capture->nCodec = values.codec;
        // Switches are written as 0 or 1, so a stored 5 turns into 1 after one load and save.
        capture->nAEC = values.aec ? 1 : 0;
        capture->nAECDelay = values.aecDelay;
        capture->nVAD = values.vad ? 1 : 0;
        capture->nNS = values.ns ? 1 : 0;
        capture->nAGC = values.agc ? 1 : 0;
    }
    if (play != nullptr) {
        play->nDevice = values.outputDevice;
        play->nVolume = values.outputVolume;
    }
}

tag_AUDIO_PAGE_VALUES AudioPageFromBlock(const tag_REMOTE_AUDIO_SETTING& block, const tag_AUDIO_DEVICE_CHOICES& devices) {
    tag_AUDIO_PAGE_VALUES v;
    v.inputDevice = block.WaveInIndex;
    v.inputVolume = block.WaveInVolumn;
    v.codec = block.AudioCodec;
    v.aec = block.AEC != 0;
    v.aecDelay = block.AEC_Delay_MS;
    v.vad = block.VAD != 0;
    v.ns = block.NS != 0;
    v.agc = block.AGC != 0;
    v.outputDevice = block.WaveOutIndex;
    v.outputVolume = block.WaveOutVolumn;
    return AudioPageOffered(v, devices);
}

tag_REMOTE_AUDIO_SETTING AudioPageToBlock(const tag_AUDIO_PAGE_VALUES& values, const tag_AUDIO_DEVICE_CHOICES& devices) {
    // This step also makes the narrowing casts below lossless: volumes end at 100, codecs at 22
    // and delays at 200, all within a byte. A device index fits int8_t as long as a combo lists no
    // more than 128 devices.
    const tag_AUDIO_PAGE_VALUES v = AudioPageOffered(values, devices);
    tag_REMOTE_AUDIO_SETTING b{};
    b.WaveInIndex = static_cast<int8_t>(v.inputDevice);
    b.WaveInVolumn = static_cast<uint8_t>(v.inputVolume);
    b.AudioCodec = static_cast<uint8_t>(v.codec);
    b.AEC = v.aec ? 1 : 0;
    b.AEC_Delay_MS = static_cast<uint8_t>(v.aecDelay);
    b.VAD = v.vad ? 1 : 0;
    b.NS = v.ns ? 1 : 0;
    b.AGC = v.agc ? 1 : 0;
    b.WaveOutIndex = static_cast<int8_t>(v.outputDevice);
    b.WaveOutVolumn = static_cast<uint8_t>(v.outputVolume);
    return b;
}

std::array<uint8_t, kRemoteAudioSetBytes> AudioRemoteSetBytes(int channel, const tag_REMOTE_AUDIO_SETTING& block) {
    std::array<uint8_t, kRemoteAudioSetBytes> out{};
    // Only the low eight bits are sent, so the channel has to be within 0..255.
    out[0] = static_cast<uint8_t>(channel);
    out[1] = 0;  // kind: audio
    // Block byte n goes to out[n + 2]. Index -1 leaves as 0xFF, which ReadBlock's signed cast
    // would turn back into -1.
    out[2] = static_cast<uint8_t>(block.WaveInIndex);
    out[3] = block.WaveInVolumn;
    out[4] = block.AudioCodec;
    out[5] = block.AEC;
    out[6] = block.AEC_Delay_MS;
    out[7] = block.VAD;
    out[8] = block.NS;
    out[9] = block.AGC;
    out[10] = static_cast<uint8_t>(block.WaveOutIndex);
    out[11] = block.WaveOutVolumn;
    // 12 and 13: reserved, 0.
    return out;
}

tag_AUDIO_PAGE_VALUES AudioPageDefaults(const tag_AUDIO_PAGE_VALUES& current) {
    tag_AUDIO_PAGE_VALUES v = current;
    v.inputVolume = 50;
    // This is 100, whereas a fresh tag_AUDIO_PAGE_VALUES starts with an output volume of 50.
    v.outputVolume = 100;
    v.codec = 21;
    v.aecDelay = 150;
    v.aec = v.vad = v.ns = v.agc = true;
    return v;
}

std::vector<std::string> AudioRemoteDeviceNames(const tag_REMOTE_DEVICE_LIST& list) {
    // A copy first: the packed field may sit at any address.
    const uint32_t stored = list.Count;
    // The comparison is unsigned, so a count of 0xFFFFFFFF gives 4 instead of passing as a
    // negative number.
    const uint32_t count = std::min<uint32_t>(stored, AUDIO_REMOTE_MAX_DEVICES);
    std::vector<std::string> names;
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = list.Name[i];
        size_t n = 0;
        // A name that fills its field without a terminator stops after 59 bytes, inside the field.
        while (n < AUDIO_REMOTE_NAME_MAX && name[n] != '\0') {
            ++n;
        }
        // An empty name is added too, so each name keeps its position in the member's list.
        names.emplace_back(name, n);
    }
    return names;
}

bool AudioRemoteAnswerRead(const uint8_t* data, size_t len, tag_AUDIO_REMOTE_ANSWER* out) {
    // The pointer and length tests come before data[1], so the kind byte is read only from a
    // message of full length. The exact length also covers the reads below: the lists start at 2
    // and 246, the block at 490, and it ends at 502.
    if (data == nullptr || out == nullptr || len != static_cast<size_t>(kRemoteAudioAnswerBytes) || data[1] != 0) {
        return false;
    }
    out->channel = data[0];
    out->capture = ReadDeviceList(data + 2);
    out->output = ReadDeviceList(data + 2 + sizeof(tag_REMOTE_DEVICE_LIST));
    out->block = ReadBlock(data + 2 + 2 * sizeof(tag_REMOTE_DEVICE_LIST));
    return true;
}
