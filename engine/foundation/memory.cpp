#include "jx/foundation/memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <new>

namespace jx {

static_assert(alignof(std::max_align_t) >= 16, "the LZ code needs 16-byte aligned blocks");

jxallocator jxglobal_allocator;

namespace {

thread_local jxmemory_work* t_work = nullptr;
std::atomic<void (*)(const char*)> g_exhausted_report{nullptr};
std::atomic<uint64> g_request_limit{0};
std::atomic<uint64> g_request_limit_up_to{~uint64(0)};

// A zero-byte request still yields a unique block, so null always means failure.
size_t HeapSize(uint64 size)
{
    return size == 0 ? 1 : static_cast<size_t>(size);
}

// A request above the limit, or beyond any block the heap can give.
bool Refuses(uint64 size)
{
    const uint64 limit = g_request_limit.load(std::memory_order_relaxed);
    const bool limited = limit != 0 && size > limit && size <= g_request_limit_up_to.load(std::memory_order_relaxed);
    return limited || size > uint64(PTRDIFF_MAX);
}

void* HeapAllocate(uint64 size, bool zero_fill)
{
    if (Refuses(size))
        return nullptr;
    return zero_fill ? std::calloc(1, HeapSize(size)) : std::malloc(HeapSize(size));
}

void* HeapReallocate(void* block, uint64 size)
{
    if (Refuses(size))
        return nullptr;
    // realloc(p, 0) may free the block; always keep at least one byte.
    return std::realloc(block, HeapSize(size));
}

// Size of the last request of the C++ run time (operator new) the heap
// refused on this thread; 0 when none was, or its size is not known.
thread_local uint64 t_refused_new = 0;

// Nothing else can be done for an exhausted heap: say so, naming the work,
// and stop. Built without the heap. A size of 0 is a request of unknown size
// (a std::bad_alloc that did not come from a refused operator new).
[[noreturn]] void OutOfMemory(uint64 size)
{
    char requested[64] = "a request of unknown size";
    if (size != 0)
        std::snprintf(requested, sizeof requested, "%llu bytes requested", static_cast<unsigned long long>(size));
    char line[1536];
    const char* work = t_work != nullptr ? t_work->name : nullptr;
    if (work != nullptr)
        std::snprintf(line, sizeof line, "jxsysmemory: out of memory (%s) while converting '%s'\n", requested, work);
    else
        std::snprintf(line, sizeof line, "jxsysmemory: out of memory (%s)\n", requested);
    std::fputs(line, stderr);
    std::fflush(stderr);
    if (void (*report)(const char*) = g_exhausted_report.load())
        report(line);
    std::_Exit(kOutOfMemoryExitCode);
}

}  // namespace

void jxsysmemory::NoteRefusedRequest(uint64 size)
{
    t_refused_new = size;
    if (t_work != nullptr)
        t_work->refused.store(size);
}

uint64 jxsysmemory::RefusedRequest()
{
    return t_refused_new;
}

uint64 jxsysmemory::WorkRefused()
{
    return t_work != nullptr ? t_work->refused.load() : 0;
}

void* jxsysmemory::Allocate(uint64 size, uint64 /*alignment*/, const char* /*tag*/, bool zero_fill)
{
    void* block = HeapAllocate(size, zero_fill);
    if (block == nullptr)
        OutOfMemory(size);
    return block;
}

void jxsysmemory::Free(void* block)
{
    std::free(block);
}

void* jxsysmemory::Reallocate(void* block, uint64 size, uint64 /*alignment*/, const char* /*tag*/)
{
    void* moved = HeapReallocate(block, size);
    if (moved == nullptr)
        OutOfMemory(size);
    return moved;
}

uint64 jxsysmemory::ArrayBytes(uint64 count, uint64 element_size)
{
    if (element_size != 0 && count > ~uint64(0) / element_size)
        OutOfMemory(~uint64(0));
    return count * element_size;
}

void* jxsysmemory::TryAllocate(uint64 size, bool zero_fill)
{
    void* block = HeapAllocate(size, zero_fill);
    if (block == nullptr && t_work != nullptr)
        t_work->refused.store(size);
    return block;
}

void* jxsysmemory::TryReallocate(void* block, uint64 size)
{
    void* moved = HeapReallocate(block, size);
    if (moved == nullptr && t_work != nullptr)
        t_work->refused.store(size);
    return moved;
}

void jxsysmemory::Exhausted(uint64 size)
{
    OutOfMemory(size);
}

jxmemory_work* jxsysmemory::SetWork(jxmemory_work* work)
{
    jxmemory_work* previous = t_work;
    t_work = work;
    return previous;
}

jxmemory_work* jxsysmemory::Work()
{
    return t_work;
}

void jxsysmemory::SetExhaustedReport(void (*report)(const char* line))
{
    g_exhausted_report.store(report);
}

void jxsysmemory::SetRequestLimit(uint64 bytes, uint64 up_to)
{
    g_request_limit_up_to.store(up_to);
    g_request_limit.store(bytes);
}

jxmemory_block jxallocator::Allocate(uint64 size, uint64 /*alignment*/, bool zero_fill,
                                     const char* /*tag*/)
{
    jxmemory_block block;
    block.data = HeapAllocate(size, zero_fill);
    if (block.data == nullptr)
        OutOfMemory(size);
    block.base = block.data;
    block.size = size;
    return block;
}

void jxallocator::Free(jxmemory_block& block)
{
    if (block.data == nullptr)
        return;
    std::free(block.base);
    block.data = nullptr;
    block.base = nullptr;
    block.size = 0;
}

}  // namespace jx
