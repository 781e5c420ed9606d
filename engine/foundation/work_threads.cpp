// work_threads.cpp: the loops, the cores and the workers.
//
// Every loop a caller starts is listed (newest first) while it has indices
// to hand out. A thread joins a loop under the mutex, then claims its indices
// one at a time with an atomic counter until none is left, and leaves under
// the mutex. The mutex guards the list, each loop's count of threads inside
// and the count of busy cores; bodies always run without it. A released
// loop hands out indices only below its released count: a thread that finds
// none released leaves it, and a release wakes the workers again.
#include "jx/foundation/work_threads.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "jx/foundation/log.h"
#include "jx/foundation/memory.h"
#include "jx/platform/platform_system.h"

namespace jx {

struct jxsysthread_loop {
    const void* context = nullptr;
    jxsysthread_workers::body_call call = nullptr;
    uint64 count = 0;
    uint32 limit = 0;            // most threads inside at once
    uint32 depth = 0;            // loops it is nested in
    const jxsysthread_loop* parent = nullptr;  // the loop whose body started it
    jxmemory_work* work = nullptr;  // the starter's (jxsysmemory::Work), for every thread that runs it
    std::atomic<uint64> next{0};      // next index to hand out
    std::atomic<uint64> released{0};  // indices below it may be handed out
    std::atomic<bool> stopped{false};  // no further index is handed out

    // Under the scheduler's mutex.
    uint32 inside = 0;  // threads running its indices
    bool listed = false;
    jxsysthread_loop* older = nullptr;  // neighbours in the list of listed loops
    jxsysthread_loop* newer = nullptr;

    // A released loop's starter: its thread, and whether it took a core for
    // the loop's life.
    std::thread::id starter;
    bool claimed_core = false;

    std::mutex failure_mutex;
    jxsysthread_loop_result result;
};

namespace {

constexpr jxstring_view kTag = "tp";
constexpr uint64 kNoIndex = ~uint64(0);

using loop = jxsysthread_loop;

struct scheduler {
    std::mutex mutex;
    std::condition_variable work;     // workers: a loop to join, a core freed
    std::condition_variable changed;  // callers: a loop ended, a nested loop listed, a core freed
    loop* newest = nullptr;           // the listed loops, linked through older/newer
    uint32 busy = 0;                  // cores held: threads running bodies, claims
    uint32 workers = 0;               // worker threads started
    uint32 coreless_waiters = 0;      // callers without a core waiting for one
    bool start_failed = false;
};

std::atomic<uint32> g_forced_budget{0};  // 0: the hardware concurrency

// The loop whose index this thread is running (the innermost), and whether
// the thread holds a core.
thread_local const loop* t_loop = nullptr;
thread_local bool t_core = false;

void start_afresh();

// The scheduler of this process. Never destroyed: workers wait on it until
// the process ends. A forked child gets a new one (its workers are gone).
scheduler*& instance_pointer()
{
    static scheduler* s = [] {
        jxplatform::on_fork_child(&start_afresh);
        return new scheduler;
    }();
    return s;
}

scheduler& instance()
{
    return *instance_pointer();
}

void start_afresh()
{
    instance_pointer() = new scheduler;  // the parent's may be locked by a thread that is not here
}

uint32 budget()
{
    const uint32 forced = g_forced_budget.load();
    return forced != 0 ? forced : jxplatform::hardware_concurrency();
}

bool joinable(const loop& l)
{
    return l.listed && l.inside < l.limit && !l.stopped.load() && l.next.load() < l.released.load();
}

// No index is left to hand out: all were, or the loop was stopped.
bool exhausted(const loop& l)
{
    return l.next.load() >= l.count || l.stopped.load();
}

bool finished(const loop& l)
{
    return exhausted(l) && l.inside == 0;
}

// Takes the loop's next released index, or kNoIndex when none is left.
uint64 claim(loop& l)
{
    uint64 n = l.next.load();
    while (n < l.released.load() && !l.stopped.load()) {
        if (l.next.compare_exchange_weak(n, n + 1))
            return n;
    }
    return kNoIndex;
}

// The listed loop a thread should join: the most deeply nested, then the
// newest. With a root, only the root and the loops nested in it qualify.
loop* pick(const scheduler& s, const loop* root)
{
    loop* best = nullptr;
    for (loop* l = s.newest; l != nullptr; l = l->older) {
        if (!joinable(*l) || (best != nullptr && l->depth <= best->depth))
            continue;
        if (root != nullptr) {
            const loop* p = l;
            while (p != nullptr && p != root)
                p = p->parent;
            if (p == nullptr)
                continue;
        }
        best = l;
    }
    return best;
}

// Lists l as the newest loop (nothing is allocated).
void list(scheduler& s, loop& l)
{
    l.older = s.newest;
    l.newer = nullptr;
    if (s.newest != nullptr)
        s.newest->newer = &l;
    s.newest = &l;
    l.listed = true;
}

void unlist(scheduler& s, loop& l)
{
    if (!l.listed)
        return;
    if (l.newer != nullptr)
        l.newer->older = l.older;
    else
        s.newest = l.older;
    if (l.older != nullptr)
        l.older->newer = l.newer;
    l.older = l.newer = nullptr;
    l.listed = false;
}

// Wakes the workers when one of them could join a loop now. Under the mutex.
void wake_workers(scheduler& s)
{
    if (s.busy < budget() && pick(s, nullptr) != nullptr)
        s.work.notify_all();
}

// A core has been given back: the workers and the callers that wait for one
// may take it. Under the mutex.
void core_freed(scheduler& s)
{
    wake_workers(s);
    if (s.coreless_waiters != 0)
        s.changed.notify_all();
}

void record_failure(loop& l, uint64 index, const char* message)
{
    std::lock_guard<std::mutex> lock(l.failure_mutex);
    jxsysthread_loop_result& r = l.result;
    if (r.failed++ == 0 || index < r.first_index) {
        r.first_index = index;
        std::strncpy(r.first_message, message, sizeof r.first_message - 1);
    }
}

// Runs the loop's indices until none is left to hand out, as a thread that
// holds a core, with the loop as the thread's innermost; first, unless
// kNoIndex, is an index the thread has already taken.
void run_indices(loop& l, uint64 first = kNoIndex)
{
    const loop* outer = t_loop;
    const bool outer_core = t_core;
    t_loop = &l;
    t_core = true;
    jxmemory_work* outer_work = jxsysmemory::SetWork(l.work);
    for (uint64 i = first != kNoIndex ? first : claim(l); i != kNoIndex; i = claim(l)) {
        try {
            l.call(l.context, i);
        } catch (const std::exception& e) {
            record_failure(l, i, e.what());
        } catch (...) {
            record_failure(l, i, "unknown exception");
        }
    }
    jxsysmemory::SetWork(outer_work);
    t_loop = outer;
    t_core = outer_core;
}

// Joins l, runs its indices and leaves it. The lock is held on entry and on
// return, released in between. first as for run_indices. A worker that took
// part from its own loop ends the log line its bodies left open before it
// leaves, as a thread that ends would, so the loop's caller finds the log
// complete when the loop has ended.
void take_part(scheduler& s, std::unique_lock<std::mutex>& lock, loop& l, uint64 first = kNoIndex,
               bool end_line = false)
{
    ++l.inside;
    lock.unlock();
    run_indices(l, first);
    if (end_line)
        jxsysdebug::EndThreadLine();
    lock.lock();
    --l.inside;
    if (exhausted(l))
        unlist(s, l);
    if (finished(l))
        s.changed.notify_all();  // its caller
    else if (l.inside + 1 == l.limit)
        wake_workers(s);  // room for another thread
}

void worker_main(scheduler* s, uint32 number)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
        loop* l = nullptr;
        // Worker k serves while k + 1 cores of the budget are left to the
        // workers (the last is the caller's).
        s->work.wait(lock, [&] {
            const uint32 b = budget();
            return number + 1 < b && s->busy < b && (l = pick(*s, nullptr)) != nullptr;
        });
        ++s->busy;
        take_part(*s, lock, *l, kNoIndex, true);
        --s->busy;
        if (s->coreless_waiters != 0)
            s->changed.notify_all();
    }
}

// Starts workers until there are want of them. Under the mutex.
void start_workers(scheduler& s, uint32 want)
{
    while (s.workers < want && !s.start_failed) {
        std::thread thread;
        if (!jxplatform::start_thread(thread, [&s, number = s.workers] { worker_main(&s, number); })) {
            // The callers run the work themselves; the line is logged once.
            s.start_failed = true;
            break;
        }
        thread.detach();
        ++s.workers;
    }
}

// Waits until l has finished, running meanwhile the indices of the loops
// that its bodies start (with own_core as the caller's, else on a core taken
// while one is free). The lock is held on entry and on return.
void wait_for(scheduler& s, std::unique_lock<std::mutex>& lock, loop& l, bool own_core)
{
    while (!finished(l)) {
        loop* nested = nullptr;
        if (own_core) {
            nested = pick(s, &l);
            if (nested != nullptr) {
                take_part(s, lock, *nested);
                continue;
            }
        } else if (s.busy < budget() && (nested = pick(s, &l)) != nullptr) {
            ++s.busy;
            take_part(s, lock, *nested);
            --s.busy;
            core_freed(s);
            continue;
        }
        if (!own_core)
            ++s.coreless_waiters;
        s.changed.wait(lock);
        if (!own_core)
            --s.coreless_waiters;
    }
}

// New indices of l may be run: the workers, and the callers waiting for the
// loops it is nested in, may take them. Under the mutex.
void indices_added(scheduler& s, const loop& l)
{
    wake_workers(s);
    if (l.parent != nullptr)
        s.changed.notify_all();  // callers that wait may help
}

// Starts the workers a loop may need; true when that failed just now (the
// caller logs it once, without the mutex). Under the mutex.
bool start_workers_for_loop(scheduler& s)
{
    const bool had_start_failed = s.start_failed;
    start_workers(s, budget() - 1);
    return s.start_failed && !had_start_failed;
}

void log_start_failure()
{
    jxlog_error(kTag, "(unable to start the worker threads: the work runs on fewer threads)\n");
}

}  // namespace

uint32 jxsysthread_workers::CoreBudget()
{
    return budget();
}

jxsysthread_loop_result jxsysthread_workers::Run(uint64 count, uint32 threads, const void* context, body_call call)
{
    loop l;
    l.context = context;
    l.call = call;
    l.count = count;
    l.limit = threads != 0 ? threads : ~uint32(0);
    l.parent = t_loop;
    l.work = jxsysmemory::Work();
    l.depth = l.parent != nullptr ? l.parent->depth + 1 : 0;
    l.released = count;
    if (count == 0)
        return l.result;
    if (t_core && (count == 1 || threads == 1)) {
        run_indices(l);  // nothing to share
        return l.result;
    }

    scheduler& s = instance();
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool start_failed_now = start_workers_for_loop(s);
    const bool own_core = t_core;
    // A caller without a core takes one, and when none is free it runs its
    // loop all the same, as one thread beyond the budget: the cores may be
    // held by threads that wait for this one (its own claim for a
    // compressor's helpers, a loop of the thread that waits for its folder
    // job), so waiting for one could last for ever. It takes the first index
    // before anyone else can, so a loop of one index or of one thread runs on
    // it, in order.
    const bool took_core = !own_core;
    if (took_core)
        ++s.busy;
    const uint64 first = claim(l);
    // Listed when others may run some of it: indices left, and room for a
    // thread beside the caller.
    if (l.next.load() < count && l.limit > 1) {
        list(s, l);
        indices_added(s, l);
    }
    take_part(s, lock, l, first);
    if (took_core) {
        --s.busy;
        core_freed(s);
    }
    // Wait for the indices others run, running those of the loops their
    // bodies start meanwhile.
    wait_for(s, lock, l, own_core);
    unlist(s, l);
    lock.unlock();
    if (start_failed_now)
        log_start_failure();
    return l.result;
}

jxsysthread_released_loop::~jxsysthread_released_loop()
{
    Stop();
}

bool jxsysthread_released_loop::Begin(uint64 count, uint32 threads, const void* context,
                                      jxsysthread_workers::body_call call)
{
    assert(loop_ == nullptr);
    loop* l = new (std::nothrow) loop;
    if (l == nullptr)
        return false;
    l->context = context;
    l->call = call;
    l->count = count;
    l->limit = threads != 0 ? threads : ~uint32(0);
    l->parent = t_loop;
    l->work = jxsysmemory::Work();
    l->depth = l->parent != nullptr ? l->parent->depth + 1 : 0;
    l->starter = std::this_thread::get_id();

    scheduler& s = instance();
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool start_failed_now = start_workers_for_loop(s);
    if (!t_core) {
        // The starter's own work counts against the budget like the loop's.
        if (s.busy >= budget()) {
            lock.unlock();
            delete l;
            return false;
        }
        ++s.busy;
        l->claimed_core = true;
        t_core = true;
    }
    if (count != 0)
        list(s, *l);  // joinable once indices are released
    lock.unlock();
    if (start_failed_now)
        log_start_failure();
    loop_ = l;
    return true;
}

void jxsysthread_released_loop::Release(uint64 count)
{
    if (loop_ == nullptr)
        return;
    loop& l = *loop_;
    assert(l.starter == std::this_thread::get_id());
    count = std::min(count, l.count);
    if (count <= l.released.load())
        return;
    scheduler& s = instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    l.released = count;
    indices_added(s, l);
}

namespace {

// Ends a released loop on its starter: waits until it has finished, gives
// back the core the starter took for it, and frees it.
jxsysthread_loop_result end_released(scheduler& s, std::unique_lock<std::mutex>& lock, loop*& owned)
{
    loop& l = *owned;
    wait_for(s, lock, l, true);
    unlist(s, l);
    if (l.claimed_core) {
        --s.busy;
        core_freed(s);
        t_core = false;
    }
    lock.unlock();
    const jxsysthread_loop_result result = l.result;
    delete owned;
    owned = nullptr;
    return result;
}

}  // namespace

jxsysthread_loop_result jxsysthread_released_loop::Finish()
{
    if (loop_ == nullptr)
        return {};
    loop& l = *loop_;
    assert(l.starter == std::this_thread::get_id());
    scheduler& s = instance();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (l.released.load() < l.count) {
        l.released = l.count;
        indices_added(s, l);
    }
    if (!exhausted(l) && l.inside < l.limit)
        take_part(s, lock, l);
    return end_released(s, lock, loop_);
}

jxsysthread_loop_result jxsysthread_released_loop::Stop()
{
    if (loop_ == nullptr)
        return {};
    assert(loop_->starter == std::this_thread::get_id());
    scheduler& s = instance();
    std::unique_lock<std::mutex> lock(s.mutex);
    loop_->stopped = true;
    unlist(s, *loop_);
    return end_released(s, lock, loop_);
}

uint32 jxsysthread_workers::ClaimCores(uint32 wanted)
{
    scheduler& s = instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    const uint32 b = budget();
    const uint32 taken = s.busy < b ? std::min(wanted, b - s.busy) : 0;
    s.busy += taken;
    return taken;
}

void jxsysthread_workers::ReleaseCores(uint32 count)
{
    if (count == 0)
        return;
    scheduler& s = instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.busy -= std::min(count, s.busy);
    core_freed(s);
}

jxsysthread_scoped_core_budget::jxsysthread_scoped_core_budget(uint32 cores)
    : previous_(g_forced_budget.load())
{
    g_forced_budget.store(std::max<uint32>(cores, 1));
    // Threads waiting for the budget to grow look again.
    scheduler& s = instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.work.notify_all();
    s.changed.notify_all();
}

jxsysthread_scoped_core_budget::~jxsysthread_scoped_core_budget()
{
    g_forced_budget.store(previous_);
    scheduler& s = instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.work.notify_all();
    s.changed.notify_all();
}

}  // namespace jx
