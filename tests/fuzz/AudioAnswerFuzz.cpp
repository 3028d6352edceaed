// A meeting member's audio-settings answer as the audio page reads it: any bytes through the
// 502-byte reader, then the answer (the input cut or padded to 502 bytes) through the narrowing
// to what the page's controls offer and back to the 14 bytes a save sends. Whatever the peer
// sent, no name runs past its slot, no list holds more than four devices, and a save carries
// only values the controls offer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ui/settings/AudioPageLogic.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Listed(const tag_AUDIO_CHOICE* choices, size_t n, int data) {
    for (size_t i = 0; i < n; ++i) {
        if (choices[i].data == data) return true;
    }
    return false;
}

void CheckOffered(const tag_AUDIO_PAGE_VALUES& v, const tag_AUDIO_DEVICE_CHOICES& d) {
    Check(v.inputDevice >= -1 && v.inputDevice < d.inputCount);
    Check(v.outputDevice >= -1 && v.outputDevice < d.outputCount);
    Check(v.inputVolume >= AUDIO_VOLUME_MIN && v.inputVolume <= AUDIO_VOLUME_MAX);
    Check(v.outputVolume >= AUDIO_VOLUME_MIN && v.outputVolume <= AUDIO_VOLUME_MAX);
    Check(Listed(kAudioCodecChoices, std::size(kAudioCodecChoices), v.codec));
    Check(Listed(kAudioDelayChoices, std::size(kAudioDelayChoices), v.aecDelay));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tag_AUDIO_REMOTE_ANSWER answer;
    const bool whole = AudioRemoteAnswerRead(data, size, &answer);
    Check(!whole || (size == static_cast<size_t>(kRemoteAudioAnswerBytes) && data[1] == 0));

    std::vector<uint8_t> buf(kRemoteAudioAnswerBytes, 0);
    std::memcpy(buf.data(), data, std::min(size, buf.size()));
    buf[1] = 0;
    Check(AudioRemoteAnswerRead(buf.data(), buf.size(), &answer));

    const std::vector<std::string> capture = AudioRemoteDeviceNames(answer.capture);
    const std::vector<std::string> output = AudioRemoteDeviceNames(answer.output);
    for (const auto* names : {&capture, &output}) {
        Check(names->size() <= static_cast<size_t>(AUDIO_REMOTE_MAX_DEVICES));
        for (const std::string& n : *names) {
            Check(n.size() <= AUDIO_REMOTE_NAME_MAX && n.find('\0') == std::string::npos);
        }
    }
    tag_AUDIO_DEVICE_CHOICES devices;
    devices.inputCount = static_cast<int>(capture.size());
    devices.outputCount = static_cast<int>(output.size());
    devices.outputHasDisable = true;
    const tag_AUDIO_PAGE_VALUES shown = AudioPageFromBlock(answer.block, devices);
    CheckOffered(shown, devices);

    // A save of what is shown sends it unchanged, and nothing but offered values.
    const auto bytes = AudioRemoteSetBytes(answer.channel, AudioPageToBlock(shown, devices));
    Check(bytes[0] == answer.channel && bytes[1] == 0 && bytes[12] == 0 && bytes[13] == 0);
    Check(static_cast<int8_t>(bytes[2]) == shown.inputDevice && bytes[3] == shown.inputVolume);
    Check(bytes[4] == shown.codec && bytes[6] == shown.aecDelay);
    Check(static_cast<int8_t>(bytes[10]) == shown.outputDevice && bytes[11] == shown.outputVolume);
    for (size_t i : {5, 7, 8, 9}) Check(bytes[i] <= 1);
    return 0;
}
