// The engine's microphone serves a set of capture sinks: two channels (the camera and the
// audio broadcast) capture at once, and stopping or restarting one leaves the other's
// microphone running.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AudioEngineFixture.h"
#include "libs/mevik/audio/IAudioEngine.h"

namespace {

class AudioEngineSinks : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("NUVRO_AUDIO_BACKEND", "null", 1);
        Mevik_SetAudioVAD(false);  // the null microphone is silent
        engine = OpenTestEngine();
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override {
        if (engine) engine->Release();
        Mevik_SetAudioVAD(true);
        unsetenv("NUVRO_AUDIO_BACKEND");
    }
    // Whether rec gets n more frames within a generous bound.
    static bool Flows(CaptureRecorder& rec, size_t n = 3) {
        return rec.WaitFor(rec.Count() + n, 5000);
    }
    // Whether rec stays silent for a while (callbacks in flight have returned already).
    static bool Silent(CaptureRecorder& rec) {
        const size_t before = rec.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return rec.Count() == before;
    }
    IAudioEngine* engine = nullptr;
};

TEST_F(AudioEngineSinks, StoppingOneSinkLeavesTheOtherRunning) {
    CaptureRecorder camera, broadcast;
    ASSERT_TRUE(engine->StartCapture(0, &camera));
    ASSERT_TRUE(engine->StartCapture(-1, &broadcast));
    EXPECT_TRUE(Flows(camera));
    EXPECT_TRUE(Flows(broadcast));

    engine->StopCapture(&broadcast);
    EXPECT_TRUE(Silent(broadcast));
    EXPECT_TRUE(Flows(camera)) << "the other sink's microphone was stopped";

    // Restarting one replaces only its own capture.
    ASSERT_TRUE(engine->StartCapture(-1, &broadcast));
    ASSERT_TRUE(engine->StartCapture(-1, &broadcast));
    EXPECT_TRUE(Flows(broadcast));
    EXPECT_TRUE(Flows(camera));

    // The whole-engine stop ends every sink.
    engine->StopCapture();
    EXPECT_TRUE(Silent(camera));
    EXPECT_TRUE(Silent(broadcast));
}

TEST_F(AudioEngineSinks, StopOfAnUnknownOrNullSinkChangesNothing) {
    CaptureRecorder camera, stranger;
    ASSERT_TRUE(engine->StartCapture(0, &camera));
    engine->StopCapture(&stranger);
    engine->StopCapture(nullptr);
    EXPECT_TRUE(Flows(camera));
    engine->StopCapture(&camera);
    EXPECT_TRUE(Silent(camera));
}

}  // namespace
