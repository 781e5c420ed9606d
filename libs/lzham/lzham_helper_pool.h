// lzham_helper_pool.h: the encoder's helper threads. They are started when a
// block first asks for them (never more than asked for), wait between
// blocks, and are joined when the pool is released; a thread that cannot be
// started (refused by the system, or by the thread-start callback) is simply
// not there. Standard library threads; the CPU count of the -1 setting.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "lzham.h"

namespace lzham
{

// Helpers of the -1 setting: one fewer than the CPUs the process may use
// (those of its affinity mask; the standard library's count where the
// system does not tell), at most LZHAM_MAX_HELPER_THREADS.
uint32_t default_helper_count();

class HelperPool
{
public:
    using Body = void (*)(void* context, uint32_t helper);

    HelperPool() = default;
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;
    ~HelperPool();

    // Runs body(context, i) for i = 1..n on helper threads, starting those
    // not running yet; returns how many run it (fewer when threads could not
    // be started). Call finish() before the next run.
    uint32_t run(uint32_t n, Body body, void* context);

    // Waits until every helper of the last run has returned from its body.
    void finish();

private:
    void serve(uint32_t helper);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::thread threads_[LZHAM_MAX_HELPER_THREADS];
    uint32_t started_ = 0;
    uint64_t generation_ = 0; // runs so far
    uint32_t wanted_ = 0;     // helpers 1..wanted_ take part in the current run
    uint32_t active_ = 0;     // of them, still in the body
    Body body_ = nullptr;
    void* context_ = nullptr;
    bool stop_ = false;
};

} // namespace lzham
