/*
 * Drives CAudioMixer through its public calls: inputs are added, 16-bit samples are written under
 * an id with their own rate, and Mix fills one summed block with an output gain. The cases cover
 * the half-second queue limit, saturation and gains, ids of removed inputs, and a writer and a
 * mixing thread running while inputs are swapped. Mix uses up what it reads, so the order of Write
 * and Mix calls decides the expected values. A last table checks GetWaveVolume, which needs no
 * mixer.
 */
#include "libs/mevik/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AudioTestSignals.h"
#include "libs/mevik/audio/AudioServices.h"

namespace {

TEST(AudioMixer, KeepsOnlyTheNewestHalfSecondPerInput) {
    CAudioMixer mixer(16000);
    int id = mixer.AddInput();
    ASSERT_NE(id, -1);
    // One second: 0.5 s of 100, then 0.5 s of 2000; only the second half fits.
    std::vector<int16_t> pcm(16000, 100);
    std::fill(pcm.begin() + 8000, pcm.end(), 2000);
    ASSERT_TRUE(mixer.Write(id, pcm.data(), int(pcm.size()), 16000));
    EXPECT_EQ(mixer.GetQueued(id), 8000);
    std::vector<int16_t> out(320);
    mixer.Mix(out.data(), 320, 1.0f);
    EXPECT_EQ(out.front(), 2000);
    EXPECT_EQ(out.back(), 2000);
    // Written in small pieces the overflow drops the oldest samples too.
    for (int i = 0; i < 100; ++i) {
        // Each piece is filled with its own index, so a sample's value tells which piece it came
        // from: 100 pieces of 160 make 16000 samples, and the 8000 kept start at piece 50.
        std::vector<int16_t> piece(160, int16_t(i));
        ASSERT_TRUE(mixer.Write(id, piece.data(), 160, 16000));
    }
    EXPECT_EQ(mixer.GetQueued(id), 8000);
    mixer.Mix(out.data(), 320, 1.0f);
    EXPECT_EQ(out.front(), 50) << "the first 50 pieces were dropped";
}

TEST(AudioMixer, SumsSaturatesAndFillsGapsWithSilence) {
    CAudioMixer mixer(8000);
    int a = mixer.AddInput(), b = mixer.AddInput();
    std::vector<int16_t> loud(160, 30000), quiet(80, -1000);
    ASSERT_TRUE(mixer.Write(a, loud.data(), 160, 8000));
    ASSERT_TRUE(mixer.Write(b, quiet.data(), 80, 8000));
    std::vector<int16_t> out(200);
    // The block outlasts both inputs: samples 0-79 have both (30000 - 1000), 80-159 only a,
    // 160-199 neither.
    mixer.Mix(out.data(), 200, 1.0f);
    EXPECT_EQ(out[0], 29000);
    EXPECT_EQ(out[100], 30000) << "input b ran dry";
    EXPECT_EQ(out[180], 0) << "both ran dry";
    ASSERT_TRUE(mixer.Write(a, loud.data(), 160, 8000));
    ASSERT_TRUE(mixer.Write(b, loud.data(), 160, 8000));
    mixer.Mix(out.data(), 160, 1.0f);
    // The sum of 60000 must clamp to the int16_t limit; wrapping would give -5536.
    EXPECT_EQ(out[0], 32767);
    std::vector<int16_t> neg(160, -30000);
    ASSERT_TRUE(mixer.Write(a, neg.data(), 160, 8000));
    ASSERT_TRUE(mixer.Write(b, neg.data(), 160, 8000));
    mixer.Mix(out.data(), 160, 1.0f);
    EXPECT_EQ(out[0], -32768);
    // Input gain and output gain multiply.
    ASSERT_TRUE(mixer.SetInputGain(a, 0.5f));
    ASSERT_TRUE(mixer.Write(a, loud.data(), 160, 8000));
    mixer.Mix(out.data(), 160, 0.5f);
    // 30000 * 0.5 * 0.5 = 7500; b adds nothing, as the previous Mix used up its samples.
    EXPECT_EQ(out[0], 7500);
}

TEST(AudioMixer, SixtyFourInputsAndStaleIdsRefused) {
    CAudioMixer mixer(16000);
    std::vector<int> ids;
    for (int i = 0; i < CAudioMixer::kMaxInputs; ++i) {
        int id = mixer.AddInput();
        ASSERT_NE(id, -1) << i;
        ids.push_back(id);
    }
    EXPECT_EQ(mixer.AddInput(), -1) << "65th input";
    int16_t pcm[160] = {1};
    int stale = ids[10];
    ASSERT_TRUE(mixer.RemoveInput(stale));
    EXPECT_FALSE(mixer.RemoveInput(stale)) << "removed twice";
    // With the other slots still taken, this can only succeed in the slot just freed, so the stale
    // id is tried against a reused slot.
    int reused = mixer.AddInput();
    ASSERT_NE(reused, -1);
    EXPECT_NE(reused, stale) << "the slot comes back under a new id";
    EXPECT_FALSE(mixer.Write(stale, pcm, 160, 16000)) << "stale id wrote into the new input";
    EXPECT_EQ(mixer.GetQueued(reused), 0);
    EXPECT_FALSE(mixer.Write(0, pcm, 160, 16000));
    EXPECT_FALSE(mixer.Write(-1, pcm, 160, 16000));
    EXPECT_FALSE(mixer.Write(reused, pcm, 160, 999)) << "rate out of range";
    // A hub makes a new mixer at each start: an id of the old one must not fit the new one.
    CAudioMixer next(16000);
    int fresh = next.AddInput();
    // ids[0] is still live in the first mixer, so the refusal has to come from ids differing
    // between mixers.
    EXPECT_FALSE(next.Write(ids[0], pcm, 160, 16000));
    EXPECT_TRUE(next.Write(fresh, pcm, 160, 16000));
}

// A writer keeps writing an input while another thread removes it and adds new ones; the
// mixing thread runs all along. Writes to a removed id fail and nothing crashes or races.
TEST(AudioMixer, RemoveWhileWrittenAndMixed) {
    CAudioMixer mixer(16000);
    std::atomic<int> current{mixer.AddInput()};
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread writer([&] {
        std::vector<int16_t> pcm = audiotest::Sine(440, 8000, 3000, 0.02);
        while (!stop.load()) {
            int id = current.load();
            // A refusal is legitimate here: the id can be removed between the load and the write.
            if (!mixer.Write(id, pcm.data(), int(pcm.size()), 8000)) ++refused;
        }
    });
    std::thread mixing([&] {
        std::vector<int16_t> out(320);
        while (!stop.load()) mixer.Mix(out.data(), 320, 1.0f);
    });
    for (int i = 0; i < 200; ++i) {
        int old = current.load();
        // Adding before removing keeps at most two inputs live, and until the store below the
        // writer still picks up the removed id.
        int next = mixer.AddInput();
        ASSERT_NE(next, -1);
        ASSERT_TRUE(mixer.RemoveInput(old));
        EXPECT_FALSE(mixer.Write(old, nullptr, 0, 8000));
        current.store(next);
        std::this_thread::yield();
    }
    stop.store(true);
    writer.join();
    mixing.join();
    EXPECT_TRUE(mixer.RemoveInput(current.load()));
}

TEST(AudioLevel, WaveVolumeScalesRmsByPercent) {
    std::vector<int16_t> square(320);
    // Alternating +1000 and -1000 has an RMS of exactly 1000, whatever the even length.
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i & 1) ? 1000 : -1000;
    std::vector<int16_t> full(320, 32767), zero(320, 0);
    // The level is the RMS times 100 / percent, so 50 gives 2000. Percentages of 0 and -5 act like
    // 100, and full scale at 50 is capped at 32768.
    struct { const std::vector<int16_t>* pcm; int samples; int percent; int level; } table[] = {
        {&square, 320, 100, 1000}, {&square, 320, 50, 2000}, {&square, 320, 0, 1000},
        {&square, 320, -5, 1000},  {&full, 320, 50, 32768},  {&full, 320, 100, 32767},
        {&zero, 320, 50, 0},       {&square, 0, 50, 0}};
    for (const auto& row : table)
        EXPECT_EQ(GetWaveVolume(row.pcm->data(), row.samples, row.percent), row.level)
            << row.percent;
    EXPECT_EQ(GetWaveVolume(nullptr, 320, 50), 0);
}

}  // namespace
