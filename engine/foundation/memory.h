// memory.h: the memory layer under every engine string, list and byte buffer
// (jxsysmemory), and the allocator object handed to the LZ codec (jxallocator).
// Uses the C run-time heap only. Blocks are aligned to at least 16 bytes.
//
// Two kinds of request:
// - Allocate and Reallocate (and every container growth built on them) never
//   fail: an exhausted heap stops the process. Its line, "jxsysmemory: out of
//   memory (%u bytes requested)" followed by " while converting '%s'" when
//   the thread names its work, goes to standard error and to the report the
//   log installs (jx.log), and the process exits with kOutOfMemoryExitCode.
// - TryAllocate and TryReallocate, for buffers whose size the input decides
//   (file contents, decoded images, encoder and packer output): null when the
//   heap refuses, with the refused size noted in the thread's work, so the
//   caller fails the one file and the run goes on.
// - The C++ run time's operator new throws std::bad_alloc as the standard
//   says. In a program that links the out-of-memory stop (jx::memory_stop,
//   as both engine programs do) the refused size is noted likewise, and a
//   std::bad_alloc that nothing catches (start-up, the main thread, a
//   thread's own code) ends in the same stop.
#pragma once

#include <atomic>

#include "jx/foundation/jxtypes.h"

namespace jx {

// Exit code of a process stopped by an exhausted heap.
constexpr int kOutOfMemoryExitCode = 3;

// What a thread allocates for: the file it converts, which the out-of-memory
// stop names, and the size of the last fallible request refused for it by
// any thread that works for it (0: none). work_note.h sets one up.
struct jxmemory_work {
    const char* name = nullptr;  // zero-terminated
    std::atomic<uint64> refused{0};
};

// Static operations over the C run-time heap; no instances.
struct jxsysmemory {
    // A new block of size bytes, zero-filled when zero_fill is set, else
    // uninitialised. Alignment and tag are accepted and ignored (the heap's
    // natural alignment is at least 16). Never returns null.
    static void* Allocate(uint64 size, uint64 alignment = 0, const char* tag = nullptr,
                          bool zero_fill = false);
    // Returns the block to the heap; null is ignored.
    static void Free(void* block);
    // Resizes the block keeping its first min(old, new) bytes; a null block
    // allocates. Returns the possibly moved block; never null.
    static void* Reallocate(void* block, uint64 size, uint64 alignment = 0,
                            const char* tag = nullptr);
    // count * element_size in bytes; a product beyond 64 bits is treated as
    // an exhausted heap.
    static uint64 ArrayBytes(uint64 count, uint64 element_size);

    // As Allocate and Reallocate, but null when the block cannot be had (the
    // block handed to TryReallocate then stays as it was). A refusal is noted
    // in the calling thread's work, if it has one.
    static void* TryAllocate(uint64 size, bool zero_fill = false);
    static void* TryReallocate(void* block, uint64 size);

    // Stops the process as an exhausted heap does, for a request of size
    // bytes that a caller without a failure result could not have.
    [[noreturn]] static void Exhausted(uint64 size);

    // With the out-of-memory stop linked (memory_stop.cpp), the C++ run
    // time's requests (operator new, under every standard string and
    // container) go to the same heap; one that is refused notes its size
    // here, on the calling thread and in its work (as a refused TryAllocate
    // does), before std::bad_alloc is thrown (a nothrow request, whose caller
    // does without, notes nothing). A std::bad_alloc that nothing
    // catches stops the process as an exhausted heap does, with that size (a
    // std::bad_alloc of no refused request: "a request of unknown size").
    static void NoteRefusedRequest(uint64 size);
    // The size of the last such request refused on this thread (0: none).
    static uint64 RefusedRequest();
    // Bytes of the last request the heap refused for the calling thread's
    // work (its jxwork_note); 0 when none was, or the thread has no work.
    static uint64 WorkRefused();

    // The work the calling thread allocates for (null: none); returns the
    // work it replaces. The worker threads that run the thread's loops take
    // it on for the loop (work_threads.h).
    static jxmemory_work* SetWork(jxmemory_work* work);
    static jxmemory_work* Work();

    // Where the out-of-memory stop writes its line besides standard error
    // (the log sets it up). The report must not need the heap.
    static void SetExhaustedReport(void (*report)(const char* line));

    // Refuses every request of more than bytes bytes, and of at most up_to
    // bytes, as an exhausted heap would (bytes 0: none refused), so that
    // tests can show what a run does when memory runs out (up_to picks the
    // requests of one size: a heap that runs out as a smaller buffer comes).
    static void SetRequestLimit(uint64 bytes, uint64 up_to = ~uint64(0));
};

// Test seam: jxsysmemory::SetRequestLimit for its lifetime, no limit after.
class jxsysmemory_request_limit {
public:
    explicit jxsysmemory_request_limit(uint64 bytes, uint64 up_to = ~uint64(0))
    {
        jxsysmemory::SetRequestLimit(bytes, up_to);
    }
    ~jxsysmemory_request_limit() { jxsysmemory::SetRequestLimit(0); }
    jxsysmemory_request_limit(const jxsysmemory_request_limit&) = delete;
    jxsysmemory_request_limit& operator=(const jxsysmemory_request_limit&) = delete;
};

// One block of the allocator: data is the usable start, base what goes back
// to the heap (always equal to data), size the size that was asked for.
struct jxmemory_block {
    void* data = nullptr;
    void* base = nullptr;
    uint64 size = 0;
};

// Stateless allocator object for the LZ codec.
struct jxallocator {
    // calloc(1, size) when zero_fill is set, else malloc(size); alignment and
    // tag are ignored.
    jxmemory_block Allocate(uint64 size, uint64 alignment, bool zero_fill, const char* tag);
    // Frees base and clears all three fields; a block with null data is left alone.
    void Free(jxmemory_block& block);
};

// The one allocator instance the LZ code uses.
extern jxallocator jxglobal_allocator;

}  // namespace jx
