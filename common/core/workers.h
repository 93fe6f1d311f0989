// Work spread over threads: a task index range run by a few std::threads.
// No pool stays alive between calls; each call starts and joins its own.
#pragma once
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// Threads a load uses when the caller asks for "all cores" (at least 1).
int worker_default_count();

// The thread count a caller asked for, made usable: 0 or less means one per
// core; the count is never above kWorkerMax.
int worker_count(int asked);
const int kWorkerMax = 256;

// Runs task(i) for every i in 0..count-1 on up to `threads` threads (the
// calling thread among them), each thread taking the next index when it is
// done with one. One thread runs every task in order on the calling thread.
template <typename F>
void run_tasks(int count, int threads, F&& task)
{
    if (count <= 0)
        return;
    if (threads > count)
        threads = count;
    if (threads <= 1) {
        for (int i = 0; i < count; i++)
            task(i);
        return;
    }
    std::atomic<int> next{0};
    auto worker = [&]() {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            task(i);
    };
    std::vector<std::thread> pool;
    pool.reserve((size_t)threads - 1);
    for (int t = 1; t < threads; t++) {
        // Short of memory (or of threads) a thread cannot start: the ones
        // running, and this one, take its share instead of the program ending.
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker();
    for (std::thread& t : pool)
        t.join();
}
