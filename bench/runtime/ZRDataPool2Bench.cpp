// Push/pop throughput of ZRDataPool2 between a producer and a consumer thread, against a
// plain baseline: a std::mutex around a std::deque of the same heap blocks. Reports blocks/s
// for both; the ratio is ZRDataPool2 / baseline.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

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

template <typename Queue, typename PushFn>
void RunTwoThreads(benchmark::State& state, Queue& q, PushFn push) {
    const int size = static_cast<int>(state.range(0));
    std::vector<uint8_t> payload(size, 0x5A);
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
            }
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlocks,
                           benchmark::Counter::kIsRate);
}

void BM_ZRDataPool2_TwoThreads(benchmark::State& state) {
    ZRDataPool2 q;
    RunTwoThreads(state, q, [](ZRDataPool2& pool, const void* d, int n) { pool.PushCopy(d, n); });
}

void BM_Baseline_MutexDeque_TwoThreads(benchmark::State& state) {
    BaselineQueue q;
    RunTwoThreads(state, q, [](BaselineQueue& b, const void* d, int n) { b.Push(d, n); });
}

BENCHMARK(BM_ZRDataPool2_TwoThreads)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MutexDeque_TwoThreads)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
