// libFuzzer target over the audio decoders of every codec id: any packet decodes into at most
// the capacity given (a buffer of exactly that size, so that a write past it is caught), in
// whole samples; and what the codec's encoder makes of any PCM decodes again.
//
// Input: byte 0 picks the codec, byte 1 the PCM capacity in 64-byte steps, the rest is the
// packet; the same rest, as PCM, goes through the encoder.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSeeds.h"
#include "libs/mevik/audio/IAudioCodec.h"

namespace {

constexpr int kCodecs[] = {0, 2, 18, 19, 20, 21, 22};
constexpr size_t kCodecCount = sizeof(kCodecs) / sizeof(kCodecs[0]);

IAudioDecoder* Decoder(size_t i) {
    static IAudioDecoder* decoders[kCodecCount] = {};
    if (!decoders[i]) {
        if (!CreateIAudioDecoder(kCodecs[i], &decoders[i]) || !decoders[i]->Open()) abort();
    }
    return decoders[i];
}

IAudioEncoder* Encoder(size_t i) {
    static IAudioEncoder* encoders[kCodecCount] = {};
    if (!encoders[i]) {
        if (!CreateIAudioEncoder(kCodecs[i], &encoders[i]) || !encoders[i]->Open(0)) abort();
    }
    return encoders[i];
}

bool DecodeInto(IAudioDecoder* decoder, const uint8_t* data, size_t size, int capacity) {
    std::vector<uint8_t> pcm(static_cast<size_t>(capacity));
    int length = capacity;
    const bool ok = decoder->Decode(data, static_cast<int>(size), pcm.data(), &length);
    if (ok && (length <= 0 || length > capacity || length % 2 != 0)) abort();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<std::string> seeds;
    for (size_t i = 0; i < kCodecCount; ++i) {
        seeds.push_back(std::string{static_cast<char>(i), 20} + std::string(160, '\x55'));
        seeds.push_back(std::string{static_cast<char>(i), 1} + std::string(33, '\xD8'));
    }
    WriteFuzzSeeds(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    const size_t codec = data[0] % kCodecCount;
    const int capacity = 2 + 64 * data[1];
    DecodeInto(Decoder(codec), data + 2, size - 2, capacity);

    // Round trip: the rest as PCM through the encoder, then the decoder.
    IAudioEncoder* encoder = Encoder(codec);
    std::vector<uint8_t> out(static_cast<size_t>(size) * 4 + 4096);
    int outLength = static_cast<int>(out.size());
    const int pcmLength = static_cast<int>((size - 2) & ~size_t{1});
    if (pcmLength > 0 && encoder->Encode(data + 2, pcmLength, out.data(), &outLength) &&
        outLength > 0) {
        if (outLength > static_cast<int>(out.size())) abort();
        if (!DecodeInto(Decoder(codec), out.data(), static_cast<size_t>(outLength), 65536 * 16))
            abort();
    }
    return 0;
}
