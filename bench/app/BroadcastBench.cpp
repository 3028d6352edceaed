// Audio broadcast latency, from the tone's onset in the sender's microphone file to its onset
// in the listener's output file:
//  - program: two copies of the program under the stage's X server, fake server and relay; A
//    broadcasts (F6, then Enter to start and to stop), B listens, over loopback;
//  - baseline: the media library's own capture-to-playback path in this process, without
//    network: the microphone capture with the same codec straight into a player;
// alternating, median of 5 each, with the same microphone file (2 s of silence, then the tone)
// and the same output back end; reported as a ratio.
//
// Both file back ends run in real time from the moment their hub starts. The microphone's
// onset is 2 s after its start: for the program, the moment A's start record reaches the
// server (the broadcast channel, and with it the microphone, is made just before the record is
// sent); for the baseline, the capture's Open. The output's onset is its file's start time
// (the earliest poll time less the samples present, as the file grows while it plays) plus
// the position of the first 20 ms window that holds the tone.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/program/ProgramStage.h"
#include "app/program/ToneDetector.h"
#include "libs/mevik/audio/AudioServices.h"
#include "libs/mevik/audio/IAudioCapture.h"
#include "libs/mevik/audio/IAudioPlayer.h"
#include "libs/mevik/audio/AudioTestSignals.h"
#include "platform/IniFile.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kRate = 16000;
constexpr double kSilenceS = 2.0;
constexpr double kToneHz = 700;
constexpr int kCodec = 21;  // the broadcast's codec: the capture settings' default
constexpr double kMinAmplitude = 800;
constexpr int kWindow = kRate / 50;  // 20 ms
constexpr int kWaitMs = 20000;
constexpr uint32_t kKeyEnter = 13, kKeyF6 = 117;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

bool WriteMicrophone(const std::string& path) {
    std::vector<int16_t> mic(static_cast<size_t>(kRate * kSilenceS), 0);
    const std::vector<int16_t> tone = audiotest::Sine(kToneHz, kRate, 8000, 30);
    mic.insert(mic.end(), tone.begin(), tone.end());
    return audiotest::WriteWav(path, mic, kRate);
}

// The onset of the tone in a growing output file, in ms after `origin`, looking from sample
// `from` on; -1 when none comes in time.
double WaitOutputOnset(const std::string& path, Clock::time_point origin, size_t from) {
    double start = 1e300;  // the file's first sample, ms after origin
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
        std::vector<int16_t> samples;
        int rate = 0;
        std::string error;
        const double now = Ms(origin, Clock::now());
        if (ReadToneWav(path, &samples, &rate, &error) && rate > 0) {
            start = std::min(start, now - 1000.0 * static_cast<double>(samples.size()) / rate);
            const size_t window = static_cast<size_t>(rate / 50);
            for (size_t at = from - from % window; at + window <= samples.size(); at += window) {
                const std::vector<int16_t> one(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                               samples.begin() + static_cast<std::ptrdiff_t>(at + window));
                if (CountToneWindows(one, rate, kToneHz, kMinAmplitude).withTone == 1) {
                    return start + 1000.0 * static_cast<double>(at) / rate;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

size_t OutputSamples(const std::string& path) {
    std::vector<int16_t> samples;
    int rate = 0;
    std::string error;
    return ReadToneWav(path, &samples, &rate, &error) ? samples.size() : 0;
}

// The library's capture delivering into a player, as a listener's channel would.
class CaptureToPlayer : public IAudioCaptureEvent {
public:
    explicit CaptureToPlayer(IAudioPlayer* player) : m_pPlayer(player) {}
    void OnAudioCaptured(int, const void*, int, int) override {}
    void OnAudioEncoded(const void* data, int length, int codec, int) override {
        m_pPlayer->PlayFrame(data, length, codec, 0);
    }

private:
    IAudioPlayer* m_pPlayer;
};

// One baseline round: ms from the microphone's onset to the output's; -1 when it failed.
double BaselineRound(const std::string& dir, int round) {
    const std::string out = dir + "/baseline" + std::to_string(round) + ".wav";
    setenv("NUVRO_AUDIO_OUT_FILE", out.c_str(), 1);
    IAudioPlayer* player = nullptr;
    IAudioCapture* capture = nullptr;
    if (!CreateIAudioPlayer(&player) || !player->Open(0, 0, kCodec, 1) || !CreateIAudioCapture(0, &capture)) {
        if (player) player->Release();
        return -1;
    }
    CaptureToPlayer sink(player);
    const Clock::time_point origin = Clock::now();
    const int codec = kCodec;
    const bool open = capture->Open(0, 0, &codec, &sink);
    const double onset = open ? WaitOutputOnset(out, origin, 0) : -1;
    capture->Release();
    player->Release();
    return onset < 0 ? -1 : onset - 1000.0 * kSilenceS;
}

class BroadcastStage {
public:
    bool Start(const std::string& mic) {
        tag_STAGE_OPTIONS options;
        options.bRelay = true;
        m_stage = std::make_unique<ProgramStage>(options);
        if (!m_stage->IsReady()) return false;
        tag_TERMINAL_ACCOUNT a{"alice", 9001, 0, 1u << 26, kToneHz};
        tag_TERMINAL_ACCOUNT b{"bob", 9002, 0, 0, 1100};
        m_a = &m_stage->AddTerminal(a);
        m_b = &m_stage->AddTerminal(b);
        for (ProgramTerminal* t : {m_a, m_b}) {
            t->WriteAutoLogin();
            // The microphone as it is: noise suppression and the voice gate take a steady tone
            // for noise.
            for (const char* key : {"AEC", "VAD", "NS", "AGC"}) {
                (void)IniWriteInt(t->Home() + "/data/nuvro.ini", "audio_0", key, 0);
            }
        }
        std::error_code error;
        std::filesystem::copy_file(mic, m_a->MicFile(), std::filesystem::copy_options::overwrite_existing, error);
        XWindowInfo main;
        return !error && m_a->Start() > 0 && m_stage->Server().WaitForLoginPacket(0, kWaitMs) &&
               m_a->WaitForWindow("XELT", kWaitMs, &main) && m_b->Start() > 0 &&
               m_stage->Server().WaitForLoginPacket(1, kWaitMs) && m_b->WaitForWindow("XELT", kWaitMs, &main) &&
               m_b->WaitForTopLevelCount(1, kWaitMs) && m_a->SendKey(kKeyF6) && m_a->WaitForTopLevelCount(2, kWaitMs);
    }
    // One start and stop of A's broadcast: ms from A's microphone onset to B's output onset.
    double Round() {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const size_t frames = m_stage->Server().GetFrames(0).size();
        if (!m_a->SendKey(kKeyEnter)) return -1;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kWaitMs);
        Clock::time_point started{};
        size_t played = 0;
        while (Clock::now() < end && started == Clock::time_point{}) {
            const std::vector<PeerFrame> sent = m_stage->Server().GetFrames(0);
            for (size_t i = frames; i < sent.size(); ++i) {
                const std::vector<uint8_t>& p = sent[i].payload;
                if (sent[i].cmd == 80011 && p.size() == 5 + 177 && p[0] == 10 && p[5] == 1) {
                    started = Clock::now();
                    played = OutputSamples(m_b->OutFile());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double onset = started == Clock::time_point{} ? -1 : WaitOutputOnset(m_b->OutFile(), started, played);
        // Stopped again; B's listening window goes before the next round.
        m_a->SendKey(kKeyEnter);
        m_b->WaitForTopLevelCount(1, kWaitMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return onset < 0 ? -1 : onset - 1000.0 * kSilenceS;
    }
    void Quit() {
        for (ProgramTerminal* t : {m_a, m_b}) {
            t->Kill(SIGTERM);
            t->WaitExit(kWaitMs);
        }
    }

private:
    std::unique_ptr<ProgramStage> m_stage;
    ProgramTerminal* m_a = nullptr;
    ProgramTerminal* m_b = nullptr;
};

}  // namespace

int main() {
    char pattern[] = "/tmp/nuvro-broadcast-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern;
    const std::string mic = dir + "/mic.wav";
    if (!WriteMicrophone(mic)) return 1;
    BroadcastStage stage;
    if (!stage.Start(mic)) {
        fprintf(stderr, "the stage did not come up (needs Xvfb and nuvro-relay)\n");
        return 1;
    }
    // The baseline in this process: the same back ends, microphone and codec.
    setenv("NUVRO_AUDIO_BACKEND", "file", 1);
    setenv("NUVRO_AUDIO_MIC_FILE", mic.c_str(), 1);
    for (auto set : {Mevik_SetAudioAEC, Mevik_SetAudioNS, Mevik_SetAudioVAD, Mevik_SetAudioAGC}) set(false);
    std::vector<double> program, baseline;
    for (int i = 0; i < kRounds; ++i) {
        baseline.push_back(BaselineRound(dir, i));
        program.push_back(stage.Round());
        printf("round %d: program %.1f ms, baseline %.1f ms\n", i + 1, program.back(), baseline.back());
    }
    stage.Quit();
    const double pm = Median(program), bm = Median(baseline);
    printf("broadcast, microphone onset to output onset: program over loopback %.1f ms, library capture to "
           "player in process %.1f ms, ratio %.2f (medians of %d)\n",
           pm, bm, bm > 0 ? pm / bm : -1.0, kRounds);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
