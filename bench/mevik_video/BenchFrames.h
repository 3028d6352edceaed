#pragma once
// Pictures for the video benchmarks: the moving test pattern of libavfilter (testsrc2),
// rendered once into memory as YUV 4:2:0 so that only the measured work is measured.

#include <vector>

struct AVFrame;

// `count` consecutive pictures of width x height; the caller frees them with FreeFrames.
std::vector<AVFrame*> MakeTestPatternFrames(int width, int height, int fps, int count);
void FreeFrames(std::vector<AVFrame*>* frames);
// CPU seconds used by the calling thread / by the whole process so far.
double ThreadCpuSeconds();
double ProcessCpuSeconds();
