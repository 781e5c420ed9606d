// thread_pool.h: the long-lived worker pool fed by three bounded queues
// (frame, background high, background low) and the jobs handed to it.
// Uses foundation (lists, callables, log) and platform (hardware concurrency).
//
// A job is owned by its submitter through a jxsysthread_job_ptr; its busy
// flag is set by a successful Submit and cleared by the worker when the job's
// callable has returned. Destroying or overwriting an owner waits until the
// job is idle. Submit is meant for one submitting thread per pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "jx/foundation/function.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

struct jxsysthread_job;
struct jxsysthread_job_ptr;

// Queue kinds of Submit.
constexpr int32 kThreadQueueFrame = 0;
constexpr int32 kThreadQueueBackgroundHigh = 1;
constexpr int32 kThreadQueueBackgroundLow = 2;

// The body of a job: called with a pointer to the running worker's context
// pointer (workers carry no context, so it points to null). Its result is
// not used by the pool.
using jxsysthread_job_function = jxfunction<int32(void**)>;

struct jxsysthread_queue_entry
{
    jxsysthread_job* job = nullptr;
    uint64 kind = kThreadQueueBackgroundLow;
};

// A bounded ring buffer of queued jobs. Empty when read == write, full when
// the index after write equals read: it holds at most capacity - 1 jobs.
struct jxsysthread_queue
{
    uint64 capacity = 0;
    uint64 read = 0;
    uint64 write = 0;
    uint32 workers = 0;  // workers started on it; without any, its jobs run on their submitter
    jxlist<jxsysthread_queue_entry> entries;
    std::mutex mutex;
    std::condition_variable condition;

    // capacity := max(n, 2); entries preset; read = write = 0.
    void Init(uint64 n);
    // Whether one more job would not fit (takes the mutex).
    bool IsFull();
    // Stores the entry and wakes one worker; false (nothing stored) when full.
    bool Push(const jxsysthread_queue_entry& entry);
    // Wakes all waiters and frees the entries.
    void Shutdown();
};

// The callable of a job: the body handed to Submit.
struct jxsysthread_job_callable
{
    jxsysthread_job_function function;

    virtual ~jxsysthread_job_callable() = default;
    // Calls the body; an empty body returns 0.
    virtual int32 Call(void** context);
};

struct jxsysthread_job
{
    jxsysthread_job_callable callable;
    std::atomic<uint8> busy{0};
    std::mutex mutex;
    std::condition_variable condition;

    // Allocates an idle job into out (an owner that held a job first waits
    // for it and frees it).
    static void Create(jxsysthread_job_ptr& out);
    // Waits until the held job is idle, frees it, out := empty. An empty
    // owner is left alone.
    static void Destroy(jxsysthread_job_ptr& job);
    // The busy flag, read without locking: true from a successful Submit
    // until the job's callable has returned. False for an empty owner.
    static bool IsBusy(const jxsysthread_job_ptr& job);

    // Blocks until busy is 0.
    void WaitIdle();
};

// The one owner of a job (empty when job is null).
struct jxsysthread_job_ptr
{
    jxsysthread_job* job = nullptr;

    jxsysthread_job_ptr() = default;
    jxsysthread_job_ptr(jxsysthread_job_ptr&& from) noexcept { MoveConstruct(*this, from); }
    jxsysthread_job_ptr& operator=(jxsysthread_job_ptr&& from) noexcept
    {
        MoveAssign(*this, from);
        return *this;
    }
    jxsysthread_job_ptr(const jxsysthread_job_ptr&) = delete;
    jxsysthread_job_ptr& operator=(const jxsysthread_job_ptr&) = delete;
    ~jxsysthread_job_ptr() { jxsysthread_job::Destroy(*this); }

    // Takes over from's job; from := empty.
    static void MoveConstruct(jxsysthread_job_ptr& out, jxsysthread_job_ptr& from);
    // Waits for and frees to's job, then takes over from's; from := empty.
    static void MoveAssign(jxsysthread_job_ptr& to, jxsysthread_job_ptr& from);
};

struct jxsysthread_pool
{
    jxlist<std::thread> threads;
    jxsysthread_queue frame;
    jxsysthread_queue background_high;
    jxsysthread_queue background_low;
    std::atomic<uint8> running{0};
    // Signalled whenever one of the pool's jobs has become idle.
    std::mutex ended_mutex;
    std::condition_variable ended;

    // Builds a pool with fth frame, bth background-high and btl background-low
    // workers and stores it in out. btl is raised to at least 2, 3, 4 or 5
    // when the hardware concurrency h is 3-4, 5-6, 7-8 or above 8, and always
    // to at least 1, so that background-low jobs can run. The background-low
    // queue has capacity max(queue_size, 256), the others 8. Logs
    // "num threads=%u:  fth=%u  bth=%u  btl=%u\n" (h, fth, bth, raised btl).
    // A worker the system refuses to start is an error line, "(unable to
    // start worker thread %u: %s)" (its number, the system's words); the
    // pool goes on with the others, and a queue left without any worker
    // runs its jobs on the thread that submits them ("(no worker thread of
    // the %s queue could start: its jobs run on the submitting thread)").
    static void Create(jxsysthread_pool*& out, uint32 fth, uint32 bth, uint32 btl,
                       uint32 queue_size);

    // Stops the workers after their current job, joins them and frees the
    // pool; pool := null. Jobs still queued are not run: their busy flags are
    // cleared (waiters woken) and an error line says how many were dropped.
    static void Destroy(jxsysthread_pool*& pool);

    // Stores fn in the job (replacing an earlier body) and queues the job on
    // the queue of kind 0 (frame), 1 (background high) or 2 (background low);
    // any other kind does nothing more. A queue without workers runs the job
    // on the calling thread before Submit returns. A busy job logs "job is
    // still busy.\n" and keeps its work (fn is dropped); a full queue logs
    // its message and leaves the job idle.
    static void Submit(jxsysthread_pool*& pool, int32 kind, jxsysthread_job_ptr& job,
                       jxsysthread_job_function fn);

    // Blocks until at least one of the count jobs (submitted to this pool,
    // or never submitted) is idle, without polling; returns at once when one
    // is idle already or count is 0. For the one submitting thread.
    static void WaitForIdle(jxsysthread_pool*& pool, const jxsysthread_job_ptr* jobs, uint64 count);

    // Internal.
    void Push(int32 kind, jxsysthread_job* job);
    static void WorkerMain(jxsysthread_pool* pool, uint64 kind, jxsysthread_queue* queue,
                           uint32 number);
};

}  // namespace jx
