#include "memory.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

TEST(jxsysmemory, zero_fill_allocation_and_reallocation_keep_contents)
{
    auto* block = static_cast<uint8*>(jxsysmemory::Allocate(100, 0, nullptr, true));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    std::memset(block, 0x5a, 100);
    block = static_cast<uint8*>(jxsysmemory::Reallocate(block, 5000));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(block[i], 0x5a);
    block = static_cast<uint8*>(jxsysmemory::Reallocate(block, 0));  // still a block
    EXPECT_NE(block, nullptr);
    jxsysmemory::Free(block);
    jxsysmemory::Free(nullptr);
}

TEST(jxsysmemory, reallocate_of_null_allocates)
{
    void* block = jxsysmemory::Reallocate(nullptr, 32);
    ASSERT_NE(block, nullptr);
    jxsysmemory::Free(block);
}

TEST(jxallocator, allocate_and_free_clear_the_block)
{
    jxmemory_block block = jxglobal_allocator.Allocate(64, 16, true, "lz_allocator");
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(block.data, block.base);
    EXPECT_EQ(block.size, 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % 16, 0u);
    EXPECT_EQ(static_cast<uint8*>(block.data)[63], 0);
    jxglobal_allocator.Free(block);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.base, nullptr);
    EXPECT_EQ(block.size, 0u);

    // A block with null data is left alone.
    jxmemory_block odd;
    odd.size = 7;
    jxglobal_allocator.Free(odd);
    EXPECT_EQ(odd.size, 7u);
}

TEST(jxsysmemory, array_sizes_beyond_64_bits_end_the_process)
{
    EXPECT_EQ(jxsysmemory::ArrayBytes(3, 8), 24u);
    EXPECT_EQ(jxsysmemory::ArrayBytes(0, 8), 0u);
    EXPECT_DEATH(jxsysmemory::ArrayBytes(uint64(1) << 62, 8), "out of memory");
}
