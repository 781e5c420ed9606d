// lzham_helper_pool.cpp: starting, waking and joining the helper threads;
// the thread-start callback; the CPUs the process may use.
#include "lzham_helper_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <utility>

namespace lzham
{

namespace
{

std::atomic<lzham_thread_start_func> g_start{nullptr};
std::atomic<void*> g_start_user{nullptr};

// The CPUs in the calling thread's affinity mask; 0 when the system does
// not tell (a mask wider than cpu_set_t, or no such call).
uint32_t affinity_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
    {
        return 0;
    }
    return uint32_t(CPU_COUNT(&set));
}

// Starts a thread that runs body into out; false when the callback or the
// system refuses it (no thread runs then).
template <class Body>
bool start_thread(std::thread& out, Body&& body)
{
    const lzham_thread_start_func start = g_start.load(std::memory_order_acquire);
    if (start && !start(g_start_user.load(std::memory_order_acquire)))
    {
        return false;
    }
    try
    {
        out = std::thread(std::forward<Body>(body));
        return true;
    }
    catch (const std::system_error&)
    {
    }
    catch (const std::bad_alloc&)
    {
    }
    return false;
}

} // namespace

uint32_t default_helper_count()
{
    uint32_t cpus = affinity_cpus();
    if (cpus == 0)
    {
        cpus = std::thread::hardware_concurrency();
    }
    // A system that reports no CPU has the one this thread runs on.
    cpus = std::max<uint32_t>(cpus, 1);
    return std::min<uint32_t>(cpus - 1, LZHAM_MAX_HELPER_THREADS);
}

HelperPool::~HelperPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (uint32_t i = 0; i < started_; ++i)
    {
        threads_[i].join();
    }
}

uint32_t HelperPool::run(uint32_t n, Body body, void* context)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (; started_ < n && started_ < LZHAM_MAX_HELPER_THREADS; ++started_)
    {
        // A thread that cannot be started: the threads there do its share.
        if (!start_thread(threads_[started_], [this, helper = started_ + 1] { serve(helper); }))
        {
            break;
        }
    }
    wanted_ = std::min(n, started_);
    active_ = wanted_;
    body_ = body;
    context_ = context;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    return wanted_;
}

void HelperPool::finish()
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return active_ == 0; });
}

void HelperPool::serve(uint32_t helper)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;)
    {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_)
        {
            return;
        }
        seen = generation_;
        if (helper > wanted_)
        {
            continue;
        }
        const Body body = body_;
        void* const context = context_;
        lock.unlock();
        body(context, helper);
        lock.lock();
        if (--active_ == 0)
        {
            done_.notify_all();
        }
    }
}

} // namespace lzham

extern "C" void lzham_lib_set_thread_start_callback(lzham_thread_start_func pStart, void* pUser_data)
{
    lzham::g_start_user.store(pStart ? pUser_data : nullptr, std::memory_order_release);
    lzham::g_start.store(pStart, std::memory_order_release);
}
