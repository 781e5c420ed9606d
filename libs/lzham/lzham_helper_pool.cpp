// lzham_helper_pool.cpp: starting, waking and joining the helper threads.
#include "lzham_helper_pool.h"

#include <algorithm>

#include "platform_system.h"

namespace lzham
{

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
        // A thread the system refuses: the threads there do its share.
        if (!jxplatform::start_thread(threads_[started_], [this, helper = started_ + 1] { serve(helper); }))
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
