/*
 * Renders test pictures ahead of a measurement, by reading a synthetic source and passing each
 * picture through the capture filter, and reads the CPU clocks whose differences give the cost.
 */
#include "BenchFrames.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "libs/mevik/video/CaptureFilter.h"
#include "libs/mevik/video/CaptureSource.h"

std::vector<AVFrame*> MakeTestPatternFrames(int width, int height, int fps, int count) {
    std::atomic<bool> stop{false};
    CCaptureSource source(&stop);
    tag_CAPTURE_SOURCE_SPEC spec;
    spec.strFormat = "lavfi";
    spec.strUrl = "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                  ":rate=" + std::to_string(fps);
    spec.strLogName = "test pattern";
    std::vector<AVFrame*> frames;
    if (!source.Open(spec)) {
        std::fprintf(stderr, "cannot open the test pattern\n");
        return frames;
    }
    CCaptureFilter filter;
    tag_CAPTURE_FILTER_SETTINGS settings;
    settings.nWidth = width;
    settings.nHeight = height;
    AVFrame* in = av_frame_alloc();
    // Any result but 1 ends the loop, so fewer than count pictures may come back.
    while (static_cast<int>(frames.size()) < count && source.ReadPicture(in) == 1) {
        AVFrame* out = av_frame_alloc();
        // A picture the filter turns down is freed and not counted; reading goes on.
        if (filter.Process(settings, in, out)) {
            frames.push_back(out);
        } else {
            av_frame_free(&out);
        }
    }
    av_frame_free(&in);
    return frames;
}

void FreeFrames(std::vector<AVFrame*>* frames) {
    // By reference, so av_frame_free nulls the vector's own entry.
    for (AVFrame*& f : *frames) av_frame_free(&f);
    frames->clear();
}

double ThreadCpuSeconds() {
    timespec ts{};
    // Work on other threads is left out; take both readings on one thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    timespec ts{};
    // Sums all threads: 8 CPU seconds within 4 s of wall time means 2 cores.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
