// Push/pop throughput of ZRDataPool2 between a producer and a consumer thread, against a
// plain baseline: a std::mutex around a std::deque of the same heap blocks. Reports blocks/s
// for both; the ratio is ZRDataPool2 / baseline.
//
// Both sides run the same harness: the producer copies each block into a new[] buffer
// (PushCopy, or new[] + memcpy for the baseline), the consumer pops, frees with delete[] and,
// when the queue is empty, waits with the same CPU pause. Repetitions of all four cases are
// interleaved in random order by default, so that a change of load on the machine hits both
// sides alike; at the end the run prints, per block size, the ratio of the medians and the
// spread of each side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/runtime/ZRDataPool2.h"

namespace {

constexpr int kBlocks = 200000;

class BaselineQueue {
public:
    void Push(const void* data, int len) {
        uint8_t* b = new uint8_t[len];
        memcpy(b, data, len);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_q.push_back(b);
    }
    uint8_t* Pop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_q.empty()) return nullptr;
        uint8_t* b = m_q.front();
        m_q.pop_front();
        return b;
    }

private:
    std::mutex m_mutex;
    std::deque<uint8_t*> m_q;
};

// The wait of both consumers on an empty queue.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

template <typename Queue, typename PushFn>
void RunTwoThreads(benchmark::State& state, Queue& q, PushFn push) {
    const int size = static_cast<int>(state.range(0));
    std::vector<uint8_t> payload(size, 0x5A);
    long emptyPolls = 0;
    for (auto _ : state) {
        std::thread producer([&] {
            for (int i = 0; i < kBlocks; ++i) push(q, payload.data(), size);
        });
        int got = 0;
        while (got < kBlocks) {
            uint8_t* b = q.Pop();
            if (b != nullptr) {
                delete[] b;
                ++got;
            } else {
                ++emptyPolls;
                Relax();
            }
        }
        producer.join();
    }
    const double blocks = static_cast<double>(state.iterations()) * kBlocks;
    state.SetItemsProcessed(state.iterations() * kBlocks);
    state.counters["blocks_per_s"] = benchmark::Counter(blocks, benchmark::Counter::kIsRate);
    state.counters["empty_polls_per_block"] = static_cast<double>(emptyPolls) / blocks;
}

void BM_ZRDataPool2_TwoThreads(benchmark::State& state) {
    ZRDataPool2 q;
    RunTwoThreads(state, q, [](ZRDataPool2& pool, const void* d, int n) { pool.PushCopy(d, n); });
}

void BM_Baseline_MutexDeque_TwoThreads(benchmark::State& state) {
    BaselineQueue q;
    RunTwoThreads(state, q, [](BaselineQueue& b, const void* d, int n) { b.Push(d, n); });
}

BENCHMARK(BM_ZRDataPool2_TwoThreads)->Arg(64)->Arg(1024)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MutexDeque_TwoThreads)->Arg(64)->Arg(1024)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// The console output, and at the end of the run the ratio of the medians per block size
// with the lowest and highest repetition of each side.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const auto it = run.counters.find("blocks_per_s");
            if (it == run.counters.end()) continue;
            const std::string name = run.run_name.function_name;
            const std::string arg = run.run_name.args;
            Side& side = m_sides[arg][name];
            if (run.run_type == Run::RT_Iteration) {
                side.each.push_back(it->second.value);
            } else if (run.aggregate_name == "median") {
                side.median = it->second.value;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (auto& [arg, sides] : m_sides) {
            const Side& pool = sides["BM_ZRDataPool2_TwoThreads"];
            const Side& base = sides["BM_Baseline_MutexDeque_TwoThreads"];
            if (pool.each.empty() || base.each.empty()) continue;
            const double poolMid = pool.median > 0 ? pool.median : pool.each.front();
            const double baseMid = base.median > 0 ? base.median : base.each.front();
            printf("ratio /%s: %.2f  (ZRDataPool2 %.2f M/s [%.2f-%.2f], baseline %.2f M/s "
                   "[%.2f-%.2f], %zu repetitions)\n",
                   arg.c_str(), poolMid / baseMid, poolMid / 1e6, Low(pool) / 1e6,
                   High(pool) / 1e6, baseMid / 1e6, Low(base) / 1e6, High(base) / 1e6,
                   pool.each.size());
        }
    }

private:
    struct Side {
        std::vector<double> each;
        double median = 0;
    };
    static double Low(const Side& s) { return *std::min_element(s.each.begin(), s.each.end()); }
    static double High(const Side& s) { return *std::max_element(s.each.begin(), s.each.end()); }

    std::map<std::string, std::map<std::string, Side>> m_sides;
};

}  // namespace

int main(int argc, char** argv) {
    // Defaults that the command line may override (a later flag wins).
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char tabular[] = "--benchmark_counters_tabular=true";
    args.insert(args.begin() + 1, {repetitions, interleave, tabular});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
