#pragma once
// An encoded audio frame for the tests that feed channels by hand.

#include <cmath>
#include <cstdint>
#include <vector>

#include "libs/mevik/audio/IAudioCodec.h"

// One encoded frame of codec 21 (20 ms of a 440 Hz tone); empty without the codec.
inline std::vector<uint8_t> OneSpeexWideFrame() {
    IAudioEncoder* enc = nullptr;
    if (!CreateIAudioEncoder(21, &enc) || !enc || !enc->Open(0)) return {};
    std::vector<int16_t> pcm(16000);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 16000));
    }
    std::vector<uint8_t> out(64 * 1024);
    int got = int(out.size());
    enc->Encode(pcm.data(), int(pcm.size() * 2), out.data(), &got);
    const int frame = enc->GetEncodedFrameBytes();
    enc->Release();
    if (got < frame || frame <= 0) return {};
    out.resize(size_t(frame));
    return out;
}
