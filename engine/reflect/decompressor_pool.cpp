#include "jx/reflect/decompressor_pool.h"

#include <cstring>
#include <thread>

#include "jx/lzham/lzham.h"
#include "jx/foundation/memory.h"

namespace jx {

namespace {

// Every LZHAM block carries its size in front of the caller's bytes, so that
// reallocation knows how much to copy and freeing can rebuild the allocator's
// block.
constexpr uint64 kBlockPrefix = 16;

void* block_bytes(void* base) { return static_cast<uint8*>(base) + kBlockPrefix; }
void* block_base(void* p) { return static_cast<uint8*>(p) - kBlockPrefix; }
uint64 block_size(void* p)
{
    uint64 size = 0;
    std::memcpy(&size, block_base(p), sizeof size);
    return size;
}

void* lz_allocate(uint64 size)
{
    jxmemory_block block = jxglobal_allocator.Allocate(size + kBlockPrefix, 16, true, "lz_allocator");
    if (block.data == nullptr)
        return nullptr;
    std::memcpy(block.data, &size, sizeof size);
    return block_bytes(block.data);
}

void lz_free(void* p)
{
    jxmemory_block block;
    block.data = block_base(p);
    block.base = block.data;
    block.size = block_size(p) + kBlockPrefix;
    jxglobal_allocator.Free(block);
}

// LZHAM's realloc hook: size 0 frees, a null block allocates, anything else
// moves to a new block when movable (LZHAM never asks to grow in place).
void* lz_realloc(void* p, size_t size, size_t* actual_size, lzham_bool movable, void*)
{
    if (actual_size != nullptr)
        *actual_size = 0;
    if (size == 0) {
        if (p != nullptr)
            lz_free(p);
        return nullptr;
    }
    if (p == nullptr) {
        void* q = lz_allocate(size);
        if (q != nullptr && actual_size != nullptr)
            *actual_size = size;
        return q;
    }
    const uint64 old_size = block_size(p);
    if (!movable) {
        if (actual_size != nullptr)
            *actual_size = old_size;
        return nullptr;
    }
    void* q = lz_allocate(size);
    if (q == nullptr)
        return nullptr;
    std::memcpy(q, p, old_size < size ? old_size : size);
    lz_free(p);
    if (actual_size != nullptr)
        *actual_size = size;
    return q;
}

size_t lz_msize(void* p, void*) { return p != nullptr ? block_size(p) : 0; }

// Parameters the states are prepared with; each use re-initialises its state
// with the parameters of the buffer's header.
lzham_decompress_params prepared_params()
{
    lzham_decompress_params params{};
    params.m_struct_size = sizeof(lzham_decompress_params);
    params.m_dict_size_log2 = 21;
    params.m_table_update_rate = 20;
    params.m_decompress_flags = LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED | LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM;
    return params;
}

// Builds the pool during static initialisation, before main.
jxdecompressor_pool& built_at_start_up = jxdecompressor_pool::Get();

}  // namespace

jxdecompressor_pool::jxdecompressor_pool()
{
    lzham_lib_set_memory_callbacks(&lz_realloc, &lz_msize, nullptr);
    const lzham_decompress_params params = prepared_params();
    for (uint32 i = 0; i < kStates; ++i)
        states_[i] = lzham_lib_decompress_init(&params);
}

jxdecompressor_pool::~jxdecompressor_pool()
{
    for (uint32 i = 0; i < kStates; ++i)
        lzham_lib_decompress_deinit(states_[i]);
}

jxdecompressor_pool& jxdecompressor_pool::Get()
{
    static jxdecompressor_pool pool;
    return pool;
}

uint32 jxdecompressor_pool::Claim()
{
    for (;;) {
        for (uint32 i = 0; i < kStates; ++i) {
            uint8 expected = 0;
            if (busy_[i].load(std::memory_order_relaxed) == 0 &&
                busy_[i].compare_exchange_strong(expected, 1, std::memory_order_acquire))
                return i;
        }
        busy_scans_.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
    }
}

void jxdecompressor_pool::Release(uint32 index)
{
    busy_[index].exchange(0, std::memory_order_release);
}

}  // namespace jx
