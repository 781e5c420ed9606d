#include "memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>

static_assert(alignof(std::max_align_t) >= 16, "the LZ code needs 16-byte aligned blocks");

jxallocator jxglobal_allocator;

namespace {

thread_local jxmemory_work* t_work = nullptr;
std::atomic<void (*)(const char*)> g_exhausted_report{nullptr};
std::atomic<uint64> g_request_limit{0};

// A zero-byte request still yields a unique block, so null always means failure.
size_t HeapSize(uint64 size)
{
    return size == 0 ? 1 : static_cast<size_t>(size);
}

// A request above the limit, or beyond any block the heap can give.
bool Refuses(uint64 size)
{
    const uint64 limit = g_request_limit.load(std::memory_order_relaxed);
    return (limit != 0 && size > limit) || size > uint64(PTRDIFF_MAX);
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

// Nothing else can be done for an exhausted heap: say so, naming the work,
// and stop. Built without the heap.
[[noreturn]] void OutOfMemory(uint64 size)
{
    char line[1536];
    const char* work = t_work != nullptr ? t_work->name : nullptr;
    if (work != nullptr)
        std::snprintf(line, sizeof line, "jxsysmemory: out of memory (%llu bytes requested) while converting '%s'\n",
                      static_cast<unsigned long long>(size), work);
    else
        std::snprintf(line, sizeof line, "jxsysmemory: out of memory (%llu bytes requested)\n",
                      static_cast<unsigned long long>(size));
    std::fputs(line, stderr);
    std::fflush(stderr);
    if (void (*report)(const char*) = g_exhausted_report.load())
        report(line);
    std::_Exit(kOutOfMemoryExitCode);
}

}  // namespace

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

void jxsysmemory::SetRequestLimit(uint64 bytes)
{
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
