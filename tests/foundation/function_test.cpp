/*
 * Tests jxfunction<int32(int32)>. The object is 64 bytes. Small trivially copyable callables are
 * stored inline, and larger or self-referencing callables go to a heap block whose Size equals the
 * callable's size. Copy, move, swap and assignment must keep IsInline and Storage consistent and
 * destroy any replaced callable.
 */
#include "jx/foundation/function.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

using namespace jx;

namespace {

using int_function = jxfunction<int32(int32)>;

int32 Twice(int32 x) { return 2 * x; }
int32 Negate(int32 x) { return -x; }

// Five 8-byte members put it above the two-pointer (16-byte) case that stays inline. Calling it
// adds add to x, so with add = 5, calling with 1 returns 6.
struct Big {  // 40 bytes, trivially copyable
    int64 add = 0;
    int64 pad[4] = {};
    int32 operator()(int32 x) const { return static_cast<int32>(x + add); }
};
static_assert(sizeof(Big) == 40);

}  // namespace

TEST(jxfunction, layout_is_64_bytes_and_empty_by_default)
{
    EXPECT_EQ(sizeof(int_function), 64u);
    int_function f;
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_FALSE(static_cast<bool>(f));
    EXPECT_TRUE(f.IsInline());
    EXPECT_EQ(f.Size(), 0u);
    int_function copy(f);
    EXPECT_TRUE(copy.IsEmpty());
}

TEST(jxfunction, small_trivial_callables_stay_inline)
{
    int_function pointer(&Twice);
    EXPECT_TRUE(pointer.IsInline());
    EXPECT_EQ(pointer.Size(), 8u);
    EXPECT_EQ(pointer(21), 42);

    int32 a = 1, b = 2;
    int_function two_pointers([pa = &a, pb = &b](int32 x) { return x + *pa + *pb; });
    EXPECT_TRUE(two_pointers.IsInline());
    EXPECT_EQ(two_pointers.Size(), 16u);
    EXPECT_EQ(two_pointers(10), 13);
    int_function copy(two_pointers);
    EXPECT_TRUE(copy.IsInline());
    EXPECT_EQ(copy(0), 3);
}

TEST(jxfunction, large_callables_live_in_exact_heap_blocks)
{
    Big big;
    big.add = 5;
    int_function f(big);
    EXPECT_FALSE(f.IsInline());
    EXPECT_EQ(f.Size(), 40u);
    int_function copy(f);
    EXPECT_FALSE(copy.IsInline());
    // A copied heap callable gets its own block rather than sharing the source's block.
    EXPECT_NE(copy.Storage(), f.Storage());
    EXPECT_EQ(copy(1), 6);
}

TEST(jxfunction, callables_with_self_pointers_go_to_the_heap)
{
    // A std::string fits in 32 bytes but points into itself: copying its
    // bytes would corrupt it, so it must not be kept inline.
    std::string text = "short";
    int_function f([text](int32 x) { return static_cast<int32>(text.size()) + x; });
    EXPECT_FALSE(f.IsInline());
    int_function g(&Twice);
    int_function::Swap(f, g);
    // After the swap g holds the lambda, giving text.size() 5 + 1 = 6, and f holds Twice, giving 2
    // * 1 = 2.
    EXPECT_EQ(g(1), 6);
    EXPECT_EQ(f(1), 2);
    f = g;
    EXPECT_EQ(f(2), 7);
    auto shared = std::make_shared<int32>(3);
    int_function counted([shared](int32 x) { return x * *shared; });
    EXPECT_FALSE(counted.IsInline());
    // One reference is the local shared, the other is the copy captured inside counted.
    EXPECT_EQ(shared.use_count(), 2);
    counted = &Negate;
    EXPECT_EQ(shared.use_count(), 1);  // the old callable was destroyed
    EXPECT_TRUE(counted.IsInline());
    EXPECT_EQ(counted(3), -3);
}

TEST(jxfunction, swap_keeps_storage_pointing_at_own_inline_area_or_received_block)
{
    Big big;
    big.add = 100;
    int_function heap(big);
    int_function local(&Twice);
    const void* heap_block = heap.Storage();
    int_function::Swap(heap, local);
    EXPECT_TRUE(heap.IsInline());
    // The heap block is handed to local, not copied, while heap now uses its own inline area.
    EXPECT_EQ(local.Storage(), heap_block);
    EXPECT_EQ(heap(4), 8);
    EXPECT_EQ(local(4), 104);
    // A self-swap must leave the callable intact: 0 + 100 = 100.
    int_function::Swap(local, local);
    EXPECT_EQ(local(0), 100);
}

TEST(jxfunction, assign_function_pointer_replaces_heap_callable)
{
    Big big;
    int_function f(big);
    f.AssignFunction(&Negate);
    EXPECT_TRUE(f.IsInline());
    EXPECT_EQ(f.Size(), 8u);
    EXPECT_EQ(f(5), -5);
    // A null function pointer empties the object instead of storing a callable.
    f.AssignFunction(nullptr);
    EXPECT_TRUE(f.IsEmpty());
}

TEST(jxfunction, moves_leave_source_empty)
{
    int_function f(&Twice);
    int_function g(std::move(f));
    EXPECT_TRUE(f.IsEmpty());
    EXPECT_EQ(g(3), 6);
    int_function h;
    h = std::move(g);
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_EQ(h(3), 6);
}
