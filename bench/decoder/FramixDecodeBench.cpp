// Decode throughput of Framix on the same access units that `ffmpeg -threads 1 -i <stream>
// -f null -` decodes, for H.264 720p, MPEG-4 704 x 576 and MJPEG 640 x 480. The streams are
// made with the ffmpeg tool at start; the access units are read with the same demuxer the tool
// uses. The baseline's times are the tool's own for its transcoding (-benchmark: utime + stime,
// and rtime), which leave out its start-up and probing; Framix's are the decoding thread's CPU
// time and the wall time of creating, opening, decoding every access unit and releasing.
// Both run on one core. Prints, per stream, the throughput ratio Framix / ffmpeg on CPU time
// and on wall time, each from the best of the repetitions. Framix's figure includes copying
// each picture into the host's buffer (mode 1); the tool's null output copies nothing.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "decoder/include/IVideoDecoder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Stream {
    const char* name;
    const char* file;
    int framixType;
    int width;
    int height;
    std::vector<std::string> encodeArgs;  // ffmpeg arguments after the lavfi input
    std::vector<std::vector<uint8_t>> accessUnits = {};
};

constexpr int kFrames = 250;
constexpr int kRepetitions = 7;

std::vector<Stream> g_streams = {
    {"h264_720p",
     "h264_720p.h264",
     6,
     1280,
     720,
     {"-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-g", "50",
      "-crf", "23", "-pix_fmt", "yuv420p"}},
    {"mpeg4_4cif",
     "mpeg4_4cif.m4v",
     0,
     704,
     576,
     {"-c:v", "mpeg4", "-q:v", "4", "-bf", "0", "-g", "25", "-pix_fmt", "yuv420p"}},
    {"mjpeg_vga",
     "mjpeg_vga.mjpeg",
     9,
     640,
     480,
     {"-c:v", "mjpeg", "-q:v", "4", "-pix_fmt", "yuvj420p"}},
};

fs::path g_dir;
PFN_CreateIVideoDecoder g_create = nullptr;

// Runs the ffmpeg tool with `args`; its stderr goes to `errFile`. True on exit status 0.
bool RunFfmpeg(const std::vector<std::string>& args, const fs::path& errFile) {
    std::vector<char*> argv;
    std::string tool = "ffmpeg";
    argv.push_back(tool.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeStream(Stream& s) {
    const fs::path file = g_dir / s.file;
    std::vector<std::string> args = {
        "-hide_banner",
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=" + std::to_string(s.width) + "x" + std::to_string(s.height) + ":rate=25",
        "-frames:v",
        std::to_string(kFrames)};
    args.insert(args.end(), s.encodeArgs.begin(), s.encodeArgs.end());
    args.push_back(file.string());
    if (!RunFfmpeg(args, g_dir / "encode.log")) {
        std::fprintf(stderr, "cannot encode %s\n", s.name);
        return false;
    }
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    avformat_find_stream_info(fmt, nullptr);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        s.accessUnits.emplace_back(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return !s.accessUnits.empty();
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_Framix(benchmark::State& state, Stream* s) {
    std::vector<uint8_t> out(static_cast<size_t>(s->width) * s->height * 3 / 2);
    int pictures = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        const double wall0 = WallSeconds();
        IVideoDecoder* decoder = nullptr;
        if (!g_create(&decoder, s->framixType) ||
            !decoder->Open(s->framixType, s->width, s->height, 0, 0, nullptr)) {
            state.SkipWithError("Framix did not open");
            if (decoder) {
                decoder->Release();
            }
            return;
        }
        pictures = 0;
        for (const auto& au : s->accessUnits) {
            int outLength = 0;
            int width = s->width;
            int height = s->height;
            if (decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(), &outLength,
                                FRAMIX_OUTPUT_YVU420, &width, &height, 0) > 0) {
                ++pictures;
            }
        }
        decoder->Release();
        benchmark::DoNotOptimize(out.data());
        const double cpu = ThreadCpuSeconds() - cpu0;
        state.SetIterationTime(cpu);
        state.counters["cpu_s"] = cpu;
        state.counters["wall_s"] = WallSeconds() - wall0;
    }
    state.counters["pictures"] = pictures;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s->accessUnits.size()));
}

// The tool's "bench: utime=<s>s stime=<s>s rtime=<s>s" line.
struct ToolTimes {
    double cpu = -1;
    double wall = -1;
};

ToolTimes ReadToolTimes(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    ToolTimes t;
    while (std::getline(in, line)) {
        if (line.rfind("bench:", 0) != 0) {
            continue;
        }
        double utime = 0;
        double stime = 0;
        double rtime = 0;
        if (std::sscanf(line.c_str(), "bench: utime=%lfs stime=%lfs rtime=%lfs", &utime, &stime,
                        &rtime) == 3) {
            t.cpu = utime + stime;
            t.wall = rtime;
        }
    }
    return t;
}

void BM_FfmpegTool(benchmark::State& state, Stream* s) {
    const fs::path log = g_dir / "decode.log";
    const std::vector<std::string> args = {
        "-hide_banner", "-nostdin", "-benchmark", "-threads", "1", "-i", (g_dir / s->file).string(),
        "-f",           "null",     "-"};
    for (auto _ : state) {
        if (!RunFfmpeg(args, log)) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const ToolTimes t = ReadToolTimes(log);
        if (t.cpu <= 0 || t.wall <= 0) {
            state.SkipWithError("no -benchmark line from ffmpeg");
            return;
        }
        state.SetIterationTime(t.cpu);
        state.counters["cpu_s"] = t.cpu;
        state.counters["wall_s"] = t.wall;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s->accessUnits.size()));
}

// Keeps the best CPU and wall time of each benchmark over its repetitions (the machines are
// shared; the fastest run is the least disturbed), to print the ratios after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Best {
        double cpu = -1;
        double wall = -1;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) {
                continue;
            }
            Best& b = m_best[r.run_name.function_name];
            Keep(b.cpu, r.counters, "cpu_s");
            Keep(b.wall, r.counters, "wall_s");
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Best Of(const std::string& name) const {
        const auto it = m_best.find(name);
        return it == m_best.end() ? Best{} : it->second;
    }

private:
    static void Keep(double& best, const benchmark::UserCounters& counters, const char* key) {
        const auto it = counters.find(key);
        if (it != counters.end() && (best < 0 || it->second.value < best)) {
            best = it->second.value;
        }
    }
    std::map<std::string, Best> m_best;
};

}  // namespace

int main(int argc, char** argv) {
    // Runs of Framix and of the tool are interleaved at random, so that a change in the
    // machine's load falls on both sides alike.
    // Framix and the tool (which inherits this) run on one and the same core, so that both see
    // the same clock and caches; on a shared machine this steadies the ratio most.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    char pattern[] = "/tmp/framix-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        return 1;
    }
    g_dir = pattern;
    void* module = dlopen(FRAMIX_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
    g_create = module
                   ? reinterpret_cast<PFN_CreateIVideoDecoder>(dlsym(module, "CreateIVideoDecoder"))
                   : nullptr;
    if (!g_create) {
        std::fprintf(stderr, "cannot load %s\n", FRAMIX_MODULE_FILE);
        return 1;
    }
    for (Stream& s : g_streams) {
        if (!MakeStream(s)) {
            return 1;
        }
        benchmark::RegisterBenchmark("Framix", BM_Framix, &s)
            ->Name(std::string("Framix/") + s.name)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark("FfmpegTool", BM_FfmpegTool, &s)
            ->Name(std::string("FfmpegTool/") + s.name)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nDecode throughput, Framix / ffmpeg -threads 1 (same access units, best of "
        "%d):\n",
        kRepetitions);
    for (const Stream& s : g_streams) {
        const RatioReporter::Best fx = reporter.Of(std::string("Framix/") + s.name);
        const RatioReporter::Best ff = reporter.Of(std::string("FfmpegTool/") + s.name);
        if (fx.cpu > 0 && ff.cpu > 0 && fx.wall > 0 && ff.wall > 0) {
            const double n = static_cast<double>(s.accessUnits.size());
            std::printf(
                "  %-11s %3zu units  CPU: Framix %5.0f fps, ffmpeg %5.0f fps, ratio %.2f   "
                "wall: Framix %5.0f fps, ffmpeg %5.0f fps, ratio %.2f\n",
                s.name, s.accessUnits.size(), n / fx.cpu, n / ff.cpu, ff.cpu / fx.cpu, n / fx.wall,
                n / ff.wall, ff.wall / fx.wall);
        }
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
