// 45 reads of a 10 MB settings file, as the login form makes at start: through IniReadString
// (one parse, then the kept copy) against the baseline of reading and splitting the whole file
// for every value. Each iteration takes a file not read before, so its first read parses it.
// Counters: ms for 45 reads each way and their ratio (baseline / kept copy).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "platform/IniSyntax.h"

namespace {

constexpr int kReads = 45;
constexpr int kFiles = 4;

// The keys the reads ask for, in a section after 10 MB of others.
std::string KeyName(int i) { return "Key" + std::to_string(i); }

std::string MakeText() {
    std::string text;
    text.reserve(10 * 1024 * 1024 + 4096);
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
        text += "[History" + std::to_string(i) + "]\n";
        for (int k = 0; k < 8; ++k)
            text += "Entry" + std::to_string(k) + "=10.0.0." + std::to_string(k) +
                    ":9901 some recent text of the list\n";
    }
    text += "[Login]\n";
    for (int i = 0; i < kReads; ++i) text += KeyName(i) + "=" + std::to_string(i) + "\n";
    return text;
}

// The reading path before parsed copies were kept: the file read and split for each value.
std::string ReparseRead(const std::string& path, const std::string& key) {
    std::string text;
    if (!IniReadWholeFile(path, &text)) return {};
    IniLocation loc = IniFind(text, IniSplitLines(text), "Login", key);
    return loc.keyFound ? std::string(IniStripQuotes(loc.value)) : std::string();
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_FortyFiveReadsOf10MB(benchmark::State& state) {
    const char* base = getenv("NUVRO_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base && *base ? base : "/tmp") /
                                ("nuvro-inibench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string text = MakeText();
    std::vector<std::string> files;
    for (int f = 0; f < kFiles; ++f) {
        files.push_back((dir / ("nuvro" + std::to_string(f) + ".ini")).string());
        std::ofstream(files.back(), std::ios::binary) << text;
    }
    // Copies are kept only of files whose stamps are older than the clock's step.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    double baselineMs = 0, cachedMs = 0;
    size_t next = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        const std::string& path = files[next++ % files.size()];
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReads; ++i) checksum += ReparseRead(path, KeyName(i)).size();
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReads; ++i)
            checksum += IniReadInt(path, "Login", KeyName(i).c_str(), -1);
        auto t2 = std::chrono::steady_clock::now();
        baselineMs += Ms(t1 - t0);
        cachedMs += Ms(t2 - t1);
    }
    benchmark::DoNotOptimize(checksum);
    const double n = static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = baselineMs / n;
    state.counters["kept_copy_ms"] = cachedMs / n;
    state.counters["ratio"] = cachedMs > 0 ? baselineMs / cachedMs : 0;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_FortyFiveReadsOf10MB)->Iterations(kFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
