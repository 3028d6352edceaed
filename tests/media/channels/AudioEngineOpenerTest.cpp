/*
 * Checks that Start leaves an engine's Open running in the background while Wait blocks until it
 * ends and then repeats its result, even after Stop. The fake engine reports its entry through one
 * promise and blocks on another, so the test decides when the open finishes.
 */
#include "media/channels/AudioEngineOpener.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <thread>

#include "libs/mevik/audio/IAudioEngine.h"

namespace {

// An engine whose Open holds until the test lets it go, and answers as told.
class GatedEngine : public IAudioEngine {
public:
    explicit GatedEngine(bool result) : m_result(result) {}
    bool Open(int codec, int channels, int playback, int capture, int) override {
        args = {codec, channels, playback, capture};
        entered.set_value();
        gate.get_future().wait();
        return m_result;
    }
    int GetCodec() override { return 0; }
    bool StartCapture(int, IAudioCaptureEvent*) override { return false; }
    void StopCapture() override {}
    int AddMixerInput() override { return -1; }
    void RemoveMixerInput(int) override {}
    bool WriteMixerInput(int, const void*, int, int) override { return false; }
    void Release() override {}

    // A promise can be set only once, so an engine serves a single Open and each pass builds a new
    // one.
    std::promise<void> entered, gate;
    std::array<int, 4> args{};

private:
    const bool m_result;
};

TEST(AudioEngineOpener, StartReturnsWhileTheOpenRunsAndWaitAnswersItsResult) {
    for (bool result : {true, false}) {
        SCOPED_TRACE(result ? "open succeeds" : "open fails");
        GatedEngine engine(result);
        AudioEngineOpener opener;
        // Start comes back although Open has not finished.
        ASSERT_TRUE(opener.Start(&engine));
        engine.entered.get_future().wait();
        std::atomic<bool> waited{false};
        // Starts as the opposite of the expected result, so a match can only come from Wait.
        std::atomic<bool> answer{!result};
        std::thread user([&] {
            answer.store(opener.Wait());
            waited.store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(waited.load()) << "a user of the engine went on before its open ended";
        // Must come before the join: user is blocked in Wait until Open returns.
        engine.gate.set_value();
        user.join();
        EXPECT_EQ(answer.load(), result);
        EXPECT_EQ(opener.Wait(), result);
        opener.Stop();
        EXPECT_EQ(opener.Wait(), result);
        EXPECT_EQ(engine.args, (std::array<int, 4>{21, 1, 1, 1}));
    }
}

TEST(AudioEngineOpener, WaitWithoutAStartAnswersFalseAtOnceAndStopReturns) {
    AudioEngineOpener opener;
    // With no open started there is nothing to wait for, so blocking here would hang forever.
    EXPECT_FALSE(opener.Wait());
    opener.Stop();
}

}  // namespace
