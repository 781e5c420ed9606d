// decompressor_pool.h: the 16 prepared LZHAM decompressor states that every
// LZHAM unpacking of the engine borrows, each claimed by compare-and-swap of
// its busy byte. Also routes every LZHAM allocation through the global
// jxallocator (tag "lz_allocator", alignment 16, zero fill).
// Uses foundation (memory layer) and the LZHAM codec.
#pragma once

#include <atomic>

#include "jx/foundation/jxtypes.h"

namespace jx {

class jxdecompressor_pool {
public:
    static constexpr uint32 kStates = 16;

    // Installs the allocation hooks and prepares all states.
    jxdecompressor_pool();
    // Releases the states.
    ~jxdecompressor_pool();

    jxdecompressor_pool(const jxdecompressor_pool&) = delete;
    jxdecompressor_pool& operator=(const jxdecompressor_pool&) = delete;

    // The process-wide pool, built during static initialisation.
    static jxdecompressor_pool& Get();

    // Claims a free state: tries the busy bytes in index order with a
    // compare-and-swap from 0 to 1; when all are busy, yields and scans again
    // until one is released. Returns the state's index.
    uint32 Claim();

    // Releases a claimed state (exchange of its busy byte to 0).
    void Release(uint32 index);

    // The LZHAM state of a claimed index (an lzham_decompress_state_ptr; null
    // when preparing it failed, which the re-initialisation then reports).
    void* State(uint32 index) const { return states_[index]; }

    // Scans that found every state busy, since start-up.
    uint64 BusyScans() const { return busy_scans_.load(std::memory_order_relaxed); }

private:
    void* states_[kStates] = {};
    std::atomic<uint8> busy_[kStates] = {};
    std::atomic<uint64> busy_scans_{0};
};

// Releases a claimed state when it goes out of scope.
class jxdecompressor_claim {
public:
    explicit jxdecompressor_claim(jxdecompressor_pool& pool) : pool_(pool), index_(pool.Claim()) {}
    ~jxdecompressor_claim() { pool_.Release(index_); }
    jxdecompressor_claim(const jxdecompressor_claim&) = delete;
    jxdecompressor_claim& operator=(const jxdecompressor_claim&) = delete;

    void* State() const { return pool_.State(index_); }

private:
    jxdecompressor_pool& pool_;
    uint32 index_;
};

}  // namespace jx
