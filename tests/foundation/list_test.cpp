/*
 * Tests jxlist, its inline-storage variant jxlist_inline, and jxquicksort. The growth tests pin
 * one rule: a full list grows to its capacity plus half of it plus 64 bytes' worth of elements,
 * with 4 added for 24- and 56-byte elements (Bytes24 from 100: 100 + 50 + 4 = 154). Copies, fills
 * and bulk appends are checked for exact capacities, for values read from the list's own storage
 * while it grows, and, through the Tracked counter, for each element being destroyed once.
 * Quicksort is checked against std::sort and against comparators that are not orders.
 */
#include "jx/foundation/list.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jx/foundation/string8.h"

using namespace jx;

namespace {

// Capacities an empty list passes through while appending `appends` elements.
template <class T>
std::vector<uint64> GrowthSteps(int appends)
{
    jxlist<T> list;
    std::vector<uint64> steps;
    for (int i = 0; i < appends; ++i) {
        list.AppendDefault();
        // A step is recorded only when the capacity changed, so the first entry is the capacity
        // chosen by the first append.
        if (steps.empty() || steps.back() != list.capacity)
            steps.push_back(list.capacity);
    }
    return steps;
}

// With 12-, 24- and 56-byte elements, 64 bytes hold 5, 2 and 1 whole elements.
struct Bytes12 { uint8 b[12]; };
struct Bytes24 { uint8 b[24]; };
struct Bytes56 { uint8 b[56]; };

// Counts live instances so tests can see that every element is destroyed once.
struct Tracked {
    // Shared by all tests; each test that counts resets it to 0 first.
    static inline int live = 0;
    int value = 0;
    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    // A move marks its source with -1, so reading a moved-from element shows up in the values.
    Tracked(Tracked&& o) noexcept : value(o.value) { o.value = -1; ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};

}  // namespace

TEST(jxlist, growth_follows_half_plus_64_bytes_of_elements)
{
    // uint8 starts at 64 elements, then 64 + 32 + 64 = 160 and 160 + 80 + 64 = 304; void* goes 8,
    // 8 + 4 + 8 = 20, 20 + 10 + 8 = 38.
    EXPECT_EQ(GrowthSteps<uint8>(161), (std::vector<uint64>{64, 160, 304}));
    EXPECT_EQ(GrowthSteps<uint16>(33), (std::vector<uint64>{32, 80}));
    EXPECT_EQ(GrowthSteps<float32>(17), (std::vector<uint64>{16, 40}));
    EXPECT_EQ(GrowthSteps<void*>(21), (std::vector<uint64>{8, 20, 38}));
    // Bytes12 adds 64 / 12 = 5, giving 5 + 2 + 5 = 12; Bytes24 starts at 4 and adds 4, giving 4 +
    // 2 + 4 = 10.
    EXPECT_EQ(GrowthSteps<Bytes12>(6), (std::vector<uint64>{5, 12}));
    EXPECT_EQ(GrowthSteps<Bytes24>(5), (std::vector<uint64>{4, 10}));
}

TEST(jxlist, growth_from_100_matches_table)
{
    // The pointer argument only selects T; Reserve(100) fixes the capacity, so the 101st append
    // forces exactly one growth from 100.
    auto grow_from_100 = []<class T>(T*) {
        jxlist<T> list;
        list.Reserve(100);
        for (int i = 0; i < 101; ++i)
            list.AppendDefault();
        return list.capacity;
    };
    // uint8: 100 + 50 + 64 = 214; uint64: 100 + 50 + 8 = 158.
    EXPECT_EQ(grow_from_100(static_cast<uint8*>(nullptr)), 214u);
    EXPECT_EQ(grow_from_100(static_cast<uint16*>(nullptr)), 182u);
    EXPECT_EQ(grow_from_100(static_cast<uint32*>(nullptr)), 166u);
    EXPECT_EQ(grow_from_100(static_cast<uint64*>(nullptr)), 158u);
    EXPECT_EQ(grow_from_100(static_cast<Bytes12*>(nullptr)), 155u);
    EXPECT_EQ(grow_from_100(static_cast<Bytes24*>(nullptr)), 154u);
}

TEST(jxlist, copies_are_exact_and_empty_copies_allocate_nothing)
{
    jxlist<int32> list;
    list.Reserve(20);
    for (int i = 0; i < 5; ++i)
        list.Append(i);
    // A copy takes the source's count, 5, as its capacity, not the reserved 20.
    jxlist<int32> copy(list);
    EXPECT_EQ(copy.capacity, 5u);
    EXPECT_EQ(copy.count, 5u);
    EXPECT_EQ(copy[4], 4);

    jxlist<int32> empty;
    jxlist<int32> empty_copy(empty);
    EXPECT_EQ(empty_copy.items, nullptr);
    EXPECT_EQ(empty_copy.capacity, 0u);

    // Assignment reuses a block that is large enough, else sizes it exactly.
    jxlist<int32> target;
    target.Reserve(50);
    int32* block = target.items;
    // The target's 50-element block holds the 5 copied elements, so it is kept.
    target = list;
    EXPECT_EQ(target.items, block);
    EXPECT_EQ(target.capacity, 50u);
    jxlist<int32> small;
    small.Append(9);
    jxlist<int32>& same = list;
    list = same;  // self-assignment does nothing
    EXPECT_EQ(list.count, 5u);
    small = jxlist<int32>(7, 3);
    EXPECT_EQ(small.count, 7u);
    jxlist<int32> exact(2, 1);
    // exact holds only 2, too few for 5, so it gets a new block of exactly 5.
    exact = copy;
    EXPECT_EQ(exact.capacity, 5u);
}

TEST(jxlist, constructor_and_assign_fill)
{
    // A zero-count fill allocates nothing.
    jxlist<uint8> none(0, 7);
    EXPECT_EQ(none.items, nullptr);
    jxlist<uint8> bytes(5, 0xab);
    EXPECT_EQ(bytes.capacity, 5u);
    EXPECT_EQ(bytes[4], 0xab);

    jxlist<int32> list;
    list.Reserve(10);
    for (int i = 0; i < 7; ++i)
        list.Append(i);
    int32* block = list.items;
    // 3 fits in the reserved 10, so block and capacity stay; 12 does not, and the new block is
    // exactly 12.
    list.Assign(3, 42);
    EXPECT_EQ(list.items, block);
    EXPECT_EQ(list.capacity, 10u);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list[2], 42);
    list.Assign(12, 5);
    EXPECT_EQ(list.capacity, 12u);
    EXPECT_EQ(list.count, 12u);
    EXPECT_EQ(list[11], 5);
    // The value may come from the list itself.
    list.Assign(30, list[0]);
    // The value was a reference into the old 12-element block, yet all 30 elements hold 5.
    EXPECT_EQ(list[29], 5);
}

TEST(jxlist, free_clear_and_reset_capacity)
{
    jxlist<uint8> bytes;
    for (int i = 0; i < 70; ++i)
        bytes.Append(static_cast<uint8>(i));
    bytes.Clear();
    EXPECT_EQ(bytes.count, 0u);
    // Clear keeps the block grown for 70 bytes: 64, then 160.
    EXPECT_EQ(bytes.capacity, 160u);
    bytes.Free();
    EXPECT_EQ(bytes.items, nullptr);
    EXPECT_EQ(bytes.count, 0u);
    EXPECT_EQ(bytes.capacity, 0u);
    bytes.Append(1);
    // After Free, growth starts over at the 64-element first capacity.
    EXPECT_EQ(bytes.capacity, 64u);

    jxlist<int32> list(9, 1);
    list.ResetCapacity(4);  // max(previous count, n)
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 9u);
    // After the reset the count is 0, so the request of 30 decides.
    list.ResetCapacity(30);
    EXPECT_EQ(list.capacity, 30u);
}

TEST(jxlist, bulk_append_grows_to_max_of_rule_and_need)
{
    jxlist<uint8> a(10, 1);  // capacity 10
    jxlist<uint8> b(100, 2);
    a.Append(b);
    EXPECT_EQ(a.capacity, 110u);  // g(10) = 79 < 110
    jxlist<uint8> c(3, 3);
    // Needs only 113, below the growth step 110 + 55 + 64, so the growth rule decides.
    a.Append(c);
    EXPECT_EQ(a.capacity, 229u);  // g(110) = 229
    EXPECT_EQ(a.count, 113u);
    EXPECT_EQ(a[112], 3);
    // Appending a range of the list to itself while it moves.
    jxlist<uint8> self(4, 9);
    // Source and destination share storage: the 4 source elements sit in the block that growing to
    // 8 replaces.
    self.AppendRange(self.items, self.count);
    EXPECT_EQ(self.count, 8u);
    EXPECT_EQ(self[7], 9);
}

TEST(jxlist, append_of_own_element_survives_growth)
{
    jxlist<string8> names;
    // Element 0 is appended ten times while the list grows, each time passed as a reference into
    // the block being replaced.
    names.Append(string8("a name longer than thirty-two units, on the heap"));
    for (int i = 0; i < 10; ++i)
        names.Append(names[0]);
    EXPECT_EQ(names.count, 11u);
    EXPECT_TRUE(names[10] == names[0]);
}

TEST(jxlist, owning_elements_move_on_reserve_and_are_destroyed_once)
{
    Tracked::live = 0;
    {
        jxlist<Tracked> list;
        for (int i = 0; i < 20; ++i)
            list.Append(Tracked(i));
        // 16 + 8 + 16 = 40 at the 17th append, since Tracked holds one int.
        EXPECT_EQ(list.capacity, 40u);  // 4-byte elements: 16, then 40
        // Still 20: the temporaries are gone and moves during growth leave no extra live objects.
        EXPECT_EQ(Tracked::live, 20);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(list[i].value, i);
        jxlist<Tracked> copy(list);
        // The copy constructs 20 more; Clear then destroys the original's 20.
        EXPECT_EQ(Tracked::live, 40);
        list.Clear();
        EXPECT_EQ(Tracked::live, 20);
    }
    // Leaving the scope destroys the copy's 20.
    EXPECT_EQ(Tracked::live, 0);
}

// The last element moves into the removed one's place (a move-only element
// shows the move), the removed element is freed, and nothing else changes.
TEST(jxlist, remove_at_moving_last)
{
    struct Case { int count; uint64 remove; std::vector<int> want; };
    const Case kCases[] = {
        // count  remove  want
        { 5,      1,      {0, 4, 2, 3} },
        { 5,      0,      {4, 1, 2, 3} },
        { 5,      4,      {0, 1, 2, 3} },   // the last: no move
        { 1,      0,      {} },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.remove);
        Tracked::live = 0;
        // unique_ptr makes the element move-only, so the removal can only move.
        jxlist<std::unique_ptr<Tracked>> list;
        for (int i = 0; i < c.count; ++i)
            list.Append(std::make_unique<Tracked>(i));
        list.RemoveAtMovingLast(c.remove);
        std::vector<int> values;
        for (const std::unique_ptr<Tracked>& item : list) {
            ASSERT_NE(item, nullptr);
            values.push_back(item->value);
        }
        EXPECT_EQ(values, c.want);
        // Live equals the remaining count, so the removed element was destroyed.
        EXPECT_EQ(Tracked::live, int(c.want.size()));
    }
}

TEST(jxlist_inline, stays_inline_then_moves_to_heap_for_good)
{
    // Eight 56-byte elements fit inline; the ninth moves the list to a heap block of 8 + 4 + 4 =
    // 16.
    jxlist_inline<Bytes56, 8> list;
    EXPECT_TRUE(list.IsInline());
    EXPECT_EQ(list.Capacity(), 8u);
    for (int i = 0; i < 8; ++i)
        list.AppendDefault()->b[0] = static_cast<uint8>(i);
    EXPECT_TRUE(list.IsInline());
    list.AppendDefault();
    EXPECT_FALSE(list.IsInline());
    EXPECT_EQ(list.Capacity(), 16u);
    // Elements written while inline survive the move to the heap.
    EXPECT_EQ(list[7].b[0], 7);
    list.Clear();
    EXPECT_FALSE(list.IsInline());
    list.Reserve(4);  // never back inline
    EXPECT_EQ(list.Capacity(), 16u);

    jxlist_inline<int32, 4> numbers;
    numbers.Assign(3, 7);
    EXPECT_TRUE(numbers.IsInline());
    const int32 more[] = {1, 2, 3};
    // Needing 6 leaves the 4 inline slots, and growth from 4 for 4-byte elements gives 4 + 2 + 16
    // = 22.
    numbers.AppendRange(more, 3);
    EXPECT_EQ(numbers.Capacity(), 22u);  // max(4*3/2 + 16, 6)
    EXPECT_EQ(numbers.Last(), 3);
    EXPECT_EQ(numbers[2], 7);
}

TEST(jxlist_inline, moves_take_heap_blocks_or_move_inline_elements)
{
    Tracked::live = 0;
    {
        jxlist_inline<string8u, 2> inline_list;
        inline_list.Append(string8u("one"));
        // An inline list moves its elements across and is left empty.
        jxlist_inline<string8u, 2> moved(std::move(inline_list));
        EXPECT_EQ(inline_list.Count(), 0u);
        ASSERT_EQ(moved.Count(), 1u);
        EXPECT_EQ(moved[0].AsStringView(), "one");

        jxlist_inline<Tracked, 2> heap_list;
        for (int i = 0; i < 5; ++i)
            heap_list.Append(Tracked(i));
        Tracked* block = heap_list.items;
        const uint64 capacity = heap_list.Capacity();
        // A heap list hands its block over unchanged, and the source falls back to inline storage.
        jxlist_inline<Tracked, 2> taken(std::move(heap_list));
        EXPECT_EQ(taken.items, block);
        EXPECT_EQ(taken.Capacity(), capacity);
        EXPECT_TRUE(heap_list.IsInline());
        EXPECT_EQ(taken[4].value, 4);
        jxlist_inline<Tracked, 2> copy(taken);
        EXPECT_EQ(copy.Count(), 5u);
        // 5 in taken and 5 in copy; the moved-from heap_list holds none.
        EXPECT_EQ(Tracked::live, 10);
    }
    EXPECT_EQ(Tracked::live, 0);
}

namespace {

// Returns -1, 0 or 1 by comparing rather than subtracting, so no difference can overflow.
int32 CompareInts(const int32& a, const int32& b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

TEST(jxquicksort, sorts_random_lists_and_leaves_short_ranges_alone)
{
    std::mt19937 random(7);
    for (int size : {2, 3, 10, 100, 1000}) {
        jxlist<int32> list;
        std::vector<int32> want;
        for (int i = 0; i < size; ++i) {
            const int32 v = static_cast<int32>(random() % 50);
            list.Append(v);
            want.push_back(v);
        }
        std::sort(want.begin(), want.end());
        // Bounds are inclusive indices, first and last, passed as signed values.
        jxquicksort<int32>(0, size - 1, list, &CompareInts);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), list.begin())) << size;
    }
    // Empty and one-element lists are not read (first >= last).
    jxlist<int32> empty;
    // last = -1 describes an empty range.
    jxquicksort<int32>(0, -1, empty, &CompareInts);
    jxlist<int32> one(1, 5);
    jxquicksort<int32>(0, 0, one, &CompareInts);
    EXPECT_EQ(one[0], 5);
}

TEST(jxquicksort, swaps_equal_items_and_stays_inside_range_with_bad_comparators)
{
    struct Item { int32 key; int32 tag; };
    jxlist<Item> pair;
    pair.Append(Item{1, 0});
    pair.Append(Item{1, 1});
    // The comparator returns the key difference, 0 for this pair.
    jxquicksort<Item>(0, 1, pair, [](const Item& a, const Item& b) { return a.key - b.key; });
    EXPECT_EQ(pair[0].tag, 1);  // the partition swaps equal elements

    // Comparators that are not orders must neither leave the range nor loop.
    jxlist<int32> list;
    for (int i = 0; i < 50; ++i)
        list.Append(i % 7);
    const jxfunction<int32(const int32&, const int32&)> always_less =
        [](const int32&, const int32&) { return -1; };
    const jxfunction<int32(const int32&, const int32&)> always_greater =
        [](const int32&, const int32&) { return 1; };
    const jxfunction<int32(const int32&, const int32&)> overflowing =
        [](const int32& a, const int32& b) {
            // "a minus b" in wrapping 32-bit arithmetic, as a careless comparator would.
            const uint32 x = static_cast<uint32>(a % 2 ? INT32_MIN : INT32_MAX);
            return static_cast<int32>(x - static_cast<uint32>(b));
        };
    // These runs only have to finish; the order they leave is not checked, only the count
    // afterwards.
    jxquicksort(10, 40, list, always_less);
    jxquicksort(10, 40, list, always_greater);
    jxquicksort(0, 49, list, overflowing);
    jxquicksort(0, 49, list, jxfunction<int32(const int32&, const int32&)>());
    EXPECT_EQ(list.count, 50u);
}
