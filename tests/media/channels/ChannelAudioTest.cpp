// Received audio through the channel base: frames made by the real encoders are decoded and
// written into a real audio engine (null back end) through a tap that records every mixer
// write, at the codec's rate and within the PCM buffer; and the level message to the notify
// window is throttled to one per 50 ms.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "libs/mevik/audio/IAudioCodec.h"
#include "support/RecordingAVManager.h"
#include "support/TapEngine.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMyAVChannelBase.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/Tick.h"

namespace {


class AudioChannel : public CMyAVChannelBase {
public:
    explicit AudioChannel(CAVManager* m) : CMyAVChannelBase(m) {}
};

// Encoded frames of a 440 Hz tone, as many whole frames as fit into maxBytes.
std::vector<BYTE> Encoded(int codec, int maxBytes) {
    IAudioEncoder* enc = nullptr;
    if (!CreateIAudioEncoder(codec, &enc) || !enc || !enc->Open(0)) return {};
    const int rate = GetAudioCodecSampleRate(codec);
    std::vector<int16_t> pcm(rate);  // one second
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    }
    // Two seconds, given one at a time: a 1280-byte packet of G.723.1 holds more than one.
    std::vector<BYTE> out(64 * 1024);
    int length = 0;
    for (int second = 0; second < 2; ++second) {
        int got = int(out.size()) - length;
        enc->Encode(pcm.data(), int(pcm.size() * 2), out.data() + length, &got);
        length += got;
    }
    const int frame = enc->GetEncodedFrameBytes();
    enc->Release();
    const int whole = std::min(length, maxBytes / frame * frame);
    out.resize(whole > 0 ? whole : 0);
    return out;
}

class ChannelAudio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(channel.OpenAudioMixer()); }
    void TearDown() override { channel.Close(); }

    TapEngine engine;
    RecordingAVManager manager{&engine};
    AudioChannel channel{&manager};
};

TEST_F(ChannelAudio, FramesOfEveryCodecAreMixedAtTheirRate) {
    struct Case {
        int codec;
        int frames;  // whole frames of a 1280-byte packet
        int rate;
        int pcmBytes;
    } cases[] = {
        {21, 40, 16000, 40 * 640},  {22, 34, 32000, 34 * 1280}, {20, 33, 8000, 33 * 320},
        {0, 38, 8000, 38 * 320},    {2, 53, 8000, 53 * 480},    {19, 8, 8000, 8 * 320},
        // 1280 bytes of relay-station audio give 2560 bytes of PCM.
        {18, 8, 8000, 2560},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> frame = Encoded(c.codec, 1280);
        ASSERT_FALSE(frame.empty()) << c.codec;
        engine.writes.clear();
        EXPECT_TRUE(channel.DecodeAudio(frame.data(), int(frame.size()), c.codec, 0)) << c.codec;
        ASSERT_EQ(engine.writes.size(), 1u) << c.codec;
        EXPECT_EQ(engine.writes[0].rate, c.rate) << c.codec;
        EXPECT_EQ(engine.writes[0].bytes, c.pcmBytes) << c.codec;
        EXPECT_EQ(engine.writes[0].input, channel.GetMixerInput());
        EXPECT_LE(engine.writes[0].bytes, CMyAVChannelBase::kPcmBufferBytes);
    }
}

TEST_F(ChannelAudio, FrameLengthsOutsideOneTo1280AreDropped) {
    std::vector<BYTE> big(1281, 0x55);  // relay-station audio takes any bytes
    EXPECT_FALSE(channel.DecodeAudio(big.data(), 1281, 18, 0));
    EXPECT_FALSE(channel.DecodeAudio(big.data(), 0, 18, 0));
    EXPECT_FALSE(channel.DecodeAudio(nullptr, 160, 18, 0));
    EXPECT_TRUE(engine.writes.empty());
    EXPECT_TRUE(channel.DecodeAudio(big.data(), 1280, 18, 0));
    EXPECT_EQ(engine.writes.size(), 1u);
}

TEST_F(ChannelAudio, CodecChangeRecreatesTheDecoder) {
    const std::vector<BYTE> wb = Encoded(21, 32);
    const std::vector<BYTE> nb = Encoded(20, 38);
    for (int round = 0; round < 2; ++round) {
        engine.writes.clear();
        ASSERT_TRUE(channel.DecodeAudio(wb.data(), int(wb.size()), 21, 0));
        ASSERT_TRUE(channel.DecodeAudio(nb.data(), int(nb.size()), 20, 0));
        ASSERT_EQ(engine.writes.size(), 2u);
        EXPECT_EQ(engine.writes[0].bytes, 640);
        EXPECT_EQ(engine.writes[0].rate, 16000);
        EXPECT_EQ(engine.writes[1].bytes, 320);
        EXPECT_EQ(engine.writes[1].rate, 8000);
    }
    // An unknown codec has no decoder: dropped.
    EXPECT_FALSE(channel.DecodeAudio(wb.data(), int(wb.size()), 99, 0));
}

TEST_F(ChannelAudio, WithoutMixerInputNothingIsWritten) {
    const std::vector<BYTE> wb = Encoded(21, 32);
    const int input = channel.GetMixerInput();
    channel.CloseAudioMixer();
    EXPECT_EQ(engine.removed, std::vector<int>{input});
    EXPECT_FALSE(channel.DecodeAudio(wb.data(), int(wb.size()), 21, 0));
    EXPECT_TRUE(engine.writes.empty());
}

TEST_F(ChannelAudio, LevelIsPostedAtMostEvery50MsAndOnlyWithAWindow) {
    std::vector<DWORD> levels;
    MessageOnlyWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CHANNEL_AUDIO_LEVEL) levels.push_back(GetTickCount());
        return 0;
    });
    std::vector<int16_t> pcm(320, 12000);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(pcm.data());
    // No window: mixed, nothing posted.
    EXPECT_TRUE(channel.WriteMixer(bytes, 640, 16000));
    window.PumpMessages();
    EXPECT_TRUE(levels.empty());

    channel.SetNotifyWindow(window.GetSafeHwnd());
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 400) {
        EXPECT_TRUE(channel.WriteMixer(bytes, 640, 16000));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const DWORD elapsed = GetTickCount() - start;
    window.PumpMessages();
    ASSERT_GE(levels.size(), 1u);
    EXPECT_LE(levels.size(), elapsed / 50 + 1);
    channel.SetNotifyWindow(0);
    levels.clear();
    EXPECT_TRUE(channel.WriteMixer(bytes, 640, 16000));
    window.PumpMessages();
    EXPECT_TRUE(levels.empty());
}

// The first level goes out with the first mixed frame.
TEST(ChannelAudioLevel, LevelMessageCarriesTheWaveVolume) {
    TapEngine engine;
    RecordingAVManager manager{&engine};
    AudioChannel channel(&manager);
    ASSERT_TRUE(channel.OpenAudioMixer());
    std::vector<LPARAM> levels;
    MessageOnlyWindow window([&](UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == WM_CHANNEL_AUDIO_LEVEL) levels.push_back(l);
        return 0;
    });
    channel.SetNotifyWindow(window.GetSafeHwnd());
    std::vector<int16_t> silence(320, 0);
    EXPECT_TRUE(channel.WriteMixer(reinterpret_cast<const BYTE*>(silence.data()), 640, 16000));
    window.PumpMessages();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], 0);
    channel.Close();
}

}  // namespace
