// work_threads.h: the process-wide worker threads that run the engine's CPU
// work as parallel loops, and the core budget they share with every thread
// that calls them: the images of a folder, the block rows and mip levels of
// one image, the tiles of a panorama, the helper threads of a compressor.
// Uses foundation (log) and platform (hardware concurrency, fork).
//
// The budget is the number of cores the work may keep busy at once: the
// hardware concurrency (a machine that reports 0 counts as 1), or what a
// jxsysthread_scoped_core_budget forces. A thread runs loop bodies only
// while it holds one of the budget's cores, so never more threads run them
// than the budget allows, however loops nest, except the callers outside all
// loops that find every core held (below). There are budget - 1 workers,
// started on first use and kept for the life of the process; the calling
// thread is the budget's last core.
//
// A loop's caller takes part: it runs indices of its loop, and, while it
// waits for indices that other threads run, indices of the loops that those
// bodies started (never other work, so a caller's wait stays short and it
// never starts unrelated work). A caller that holds no core (a thread outside
// all loops) takes one and gives it back when it waits; when every core is
// held it runs its loop's indices all the same, beyond the budget, since the
// threads holding them may be waiting for it (its own claimed cores, the
// loop of a thread that waits for its job). So every loop ends, whichever
// thread starts it. A body may itself run a loop: its thread keeps its core
// for the inner loop.
// Free threads serve the most deeply nested loops first, so work already
// started is finished before new work (a new image) is begun.
//
// The work is split by the caller (block rows, mip levels, images), never by
// the number of threads, so results that depend only on the index do not
// change with the budget.
//
// A released loop (jxsysthread_released_loop) is begun by a thread that goes
// on with work of its own (decoding an image) and hands the loop's indices
// out as their inputs become ready (the bands of rows decoded so far); the
// starter keeps its core for its own work meanwhile, and the loop's released
// indices run on the cores left.
//
// A process that forks outside every loop gets a fresh set of workers in the
// child on its first loop there.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// What went wrong in a loop: the calls of the body that threw.
struct jxsysthread_loop_result {
    uint64 failed = 0;             // calls that threw
    uint64 first_index = 0;        // the lowest index among them
    char first_message[160] = {};  // its exception's text ("unknown exception" for a non-standard one)

    bool Ok() const { return failed == 0; }
};

struct jxsysthread_workers {
    // One call of a loop's body: context as handed to Run, index in [0, count).
    using body_call = void (*)(const void* context, uint64 index);

    // The cores the work may keep busy at once (at least 1).
    static uint32 CoreBudget();

    // Runs call(context, i) for every i in [0, count), on at most threads
    // threads at once (0: no limit but the budget), and returns when every
    // call has ended. Indices are handed out in increasing order; which
    // thread runs one is not fixed, except that a loop of one thread runs on
    // its caller, in order. The caller always takes part, so the loop ends
    // even when every other core stays held. The
    // body is called from several threads at once. No exception leaves: a
    // call that throws is counted in the result and the other indices run.
    static jxsysthread_loop_result Run(uint64 count, uint32 threads, const void* context, body_call call);

    // Run with any callable of one uint64.
    template <class F>
    static jxsysthread_loop_result ForEach(uint64 count, uint32 threads, const F& body)
    {
        return Run(count, threads, &body, [](const void* f, uint64 i) { (*static_cast<const F*>(f))(i); });
    }

    // ForEach over the pieces of bytes bytes: body(at, length) for every
    // piece of piece bytes from the start (the last one takes the rest).
    template <class F>
    static jxsysthread_loop_result ForEachPiece(uint64 bytes, uint64 piece, const F& body)
    {
        return ForEach((bytes + piece - 1) / piece, 0, [&body, bytes, piece](uint64 i) {
            const uint64 at = i * piece;
            body(at, bytes - at < piece ? bytes - at : piece);
        });
    }

    // Takes up to wanted of the budget's free cores for threads that are not
    // workers (a compressor's helper threads) and returns how many it took
    // (0 when none is free); they count as busy until ReleaseCores.
    static uint32 ClaimCores(uint32 wanted);
    static void ReleaseCores(uint32 count);
};

struct jxsysthread_loop;  // a loop's state (work_threads.cpp)

// A loop begun now and ended later, whose indices its starter releases as
// their inputs become ready. Released indices run on the workers, and on
// threads that wait for the loop the starter's thread is running a body of,
// in increasing order, while the starter goes on with its own work on its
// own core; Finish releases the rest and ends the loop as Run's caller does.
// A starter that holds no core (a thread outside all loops) takes one for
// the life of the loop, and the loop is not begun when none is free.
//
// Begin, Release, Finish and Stop are called on the starting thread; the
// body (and whatever it reads) must stay valid until Finish or Stop has
// returned. Destroying a begun loop stops it.
class jxsysthread_released_loop {
public:
    jxsysthread_released_loop() = default;
    ~jxsysthread_released_loop();
    jxsysthread_released_loop(const jxsysthread_released_loop&) = delete;
    jxsysthread_released_loop& operator=(const jxsysthread_released_loop&) = delete;

    // Begins a loop of call(context, i) for i in [0, count), no index
    // released yet, on at most threads threads at once (0: no limit but the
    // budget). False, with nothing begun, when the starter holds no core and
    // none is free, or memory runs out.
    bool Begin(uint64 count, uint32 threads, const void* context, jxsysthread_workers::body_call call);

    // Begin with any callable of one uint64, which must outlive the loop.
    template <class F>
    bool BeginEach(uint64 count, uint32 threads, const F& body)
    {
        return Begin(count, threads, &body, [](const void* f, uint64 i) { (*static_cast<const F*>(f))(i); });
    }

    bool Begun() const { return loop_ != nullptr; }

    // Indices below count may now be handed out (a count no larger than an
    // earlier one changes nothing).
    void Release(uint64 count);

    // Releases every index, runs indices on the calling thread as Run's
    // caller does and returns when every call has ended. The loop ends (a
    // loop not begun returns an empty result).
    jxsysthread_loop_result Finish();

    // Hands out no further index and returns when the calls already begun
    // have ended. The loop ends.
    jxsysthread_loop_result Stop();

private:
    jxsysthread_loop* loop_ = nullptr;
};

// Cores claimed for the life of the object (ClaimCores / ReleaseCores).
class jxsysthread_core_claim {
public:
    explicit jxsysthread_core_claim(uint32 wanted) : count_(jxsysthread_workers::ClaimCores(wanted)) {}
    ~jxsysthread_core_claim() { jxsysthread_workers::ReleaseCores(count_); }
    jxsysthread_core_claim(const jxsysthread_core_claim&) = delete;
    jxsysthread_core_claim& operator=(const jxsysthread_core_claim&) = delete;

    uint32 Count() const { return count_; }

private:
    uint32 count_ = 0;
};

// Test seam: forces the core budget (at least 1) for its lifetime and puts
// the previous setting back afterwards. Create it while no loop runs.
class jxsysthread_scoped_core_budget {
public:
    explicit jxsysthread_scoped_core_budget(uint32 cores);
    ~jxsysthread_scoped_core_budget();
    jxsysthread_scoped_core_budget(const jxsysthread_scoped_core_budget&) = delete;
    jxsysthread_scoped_core_budget& operator=(const jxsysthread_scoped_core_budget&) = delete;

private:
    uint32 previous_ = 0;
};

}  // namespace jx
