// memory.h: the memory layer under every engine string, list and byte buffer
// (jxsysmemory), and the allocator object handed to the LZ codec (jxallocator).
// Uses the C run-time heap only. Blocks are aligned to at least 16 bytes.
// An exhausted heap ends the process with a message: no caller can recover.
#pragma once

#include "jxtypes.h"

// Static operations over the C run-time heap; no state, no instances.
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
