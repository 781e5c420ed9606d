#include "memory.h"

#include <cstdlib>
#include <cstddef>
#include <iostream>

static_assert(alignof(std::max_align_t) >= 16, "the LZ code needs 16-byte aligned blocks");

jxallocator jxglobal_allocator;

namespace {

// The engine has no recovery path for an exhausted heap: say so and stop.
[[noreturn]] void OutOfMemory(uint64 size)
{
    std::cerr << "jxsysmemory: out of memory (" << size << " bytes requested)" << std::endl;
    std::abort();
}

// A zero-byte request still yields a unique block, so null always means failure.
size_t HeapSize(uint64 size)
{
    return size == 0 ? 1 : static_cast<size_t>(size);
}

}  // namespace

void* jxsysmemory::Allocate(uint64 size, uint64 /*alignment*/, const char* /*tag*/, bool zero_fill)
{
    void* block = zero_fill ? std::calloc(1, HeapSize(size)) : std::malloc(HeapSize(size));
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
    // realloc(p, 0) may free the block; always keep at least one byte.
    void* moved = std::realloc(block, HeapSize(size));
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

jxmemory_block jxallocator::Allocate(uint64 size, uint64 /*alignment*/, bool zero_fill,
                                     const char* /*tag*/)
{
    jxmemory_block block;
    block.data = zero_fill ? std::calloc(1, HeapSize(size)) : std::malloc(HeapSize(size));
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
