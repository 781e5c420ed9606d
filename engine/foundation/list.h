// list.h: the engine's growable arrays: jxlist<T> {items, count, capacity},
// jxlist_inline<T,N> with N elements kept in the object, the byte buffer
// jxlist<uint8>, and jxquicksort over a list range.
// Uses the memory layer (jxsysmemory) and jxfunction for comparators.
//
// Growth when one more element does not fit: capacity*3/2 + max(4, 64/sizeof(T)).
// Bulk appends grow to max(that, needed); copies and reserves are exact.
// Plain (trivially copyable) elements grow by in-place reallocation; elements
// that own resources are moved one by one into a fresh block.
#pragma once

#include <cassert>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "jx/foundation/function.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/memory.h"

namespace jx {

namespace jxlist_detail {

template <class T>
constexpr uint64 GrowthStep()
{
    return 64 / sizeof(T) > 4 ? 64 / sizeof(T) : 4;
}

template <class T>
constexpr uint64 Grow(uint64 capacity)
{
    return capacity * 3 / 2 + GrowthStep<T>();
}

template <class T>
constexpr bool kPlain = std::is_trivially_copyable_v<T>;

template <class T>
void DestroyRange(T* items, uint64 count)
{
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (uint64 i = 0; i < count; ++i)
            items[i].~T();
    }
}

// Moves count elements from source into raw storage at destination, in index
// order, destroying each source element after its move.
template <class T>
void RelocateRange(T* destination, T* source, uint64 count)
{
    if constexpr (kPlain<T>) {
        if (count != 0)
            std::memcpy(static_cast<void*>(destination), source, count * sizeof(T));
    } else {
        for (uint64 i = 0; i < count; ++i) {
            new (destination + i) T(std::move(source[i]));
            source[i].~T();
        }
    }
}

template <class T>
T* AllocateItems(uint64 n)
{
    return static_cast<T*>(jxsysmemory::Allocate(jxsysmemory::ArrayBytes(n, sizeof(T))));
}

}  // namespace jxlist_detail

template <class T>
class jxlist {
public:
    static constexpr uint64 kGrowthStep = jxlist_detail::GrowthStep<T>();

    // Empty list {null, 0, 0}.
    jxlist() = default;

    // Exactly n copies of value, capacity n; allocates nothing when n is 0.
    jxlist(uint64 n, const T& value)
    {
        if (n == 0)
            return;
        items = jxlist_detail::AllocateItems<T>(n);
        capacity = n;
        Fill(n, value);
    }

    // Copy with capacity exactly the source's count.
    jxlist(const jxlist& other)
    {
        if (other.count == 0)
            return;
        items = jxlist_detail::AllocateItems<T>(other.count);
        capacity = other.count;
        CopyIn(other.items, other.count);
    }

    // Takes the source's block; the source is left {null, 0, 0}.
    jxlist(jxlist&& other) noexcept
        : items(other.items), count(other.count), capacity(other.capacity)
    {
        other.items = nullptr;
        other.count = 0;
        other.capacity = 0;
    }

    // Reuses the block when it can hold the source, else reallocates it to
    // exactly the source count.
    jxlist& operator=(const jxlist& other)
    {
        if (this == &other)
            return *this;
        Clear();
        if (capacity < other.count)
            ReplaceBlock(other.count);
        CopyIn(other.items, other.count);
        return *this;
    }

    jxlist& operator=(jxlist&& other) noexcept
    {
        if (this != &other) {
            Free();
            items = other.items;
            count = other.count;
            capacity = other.capacity;
            other.items = nullptr;
            other.count = 0;
            other.capacity = 0;
        }
        return *this;
    }

    ~jxlist() { Free(); }

    // Replaces the contents by n copies of value. A block too small is freed
    // (contents dropped) and one of exactly n elements allocated.
    void Assign(uint64 n, const T& value)
    {
        const T saved(value);  // value may live in this list
        Clear();
        if (capacity < n)
            ReplaceBlock(n);
        Fill(n, saved);
    }

    // Grows the block to exactly n elements; nothing when it already holds n.
    void Reserve(uint64 n)
    {
        if (n <= capacity)
            return;
        if constexpr (jxlist_detail::kPlain<T>) {
            items = static_cast<T*>(jxsysmemory::Reallocate(items, jxsysmemory::ArrayBytes(n, sizeof(T))));
        } else {
            T* block = jxlist_detail::AllocateItems<T>(n);
            jxlist_detail::RelocateRange(block, items, count);
            jxsysmemory::Free(items);
            items = block;
        }
        capacity = n;
    }

    // As Reserve, for a size the input decides: false, with the list as it
    // was, when the heap refuses the block (jxsysmemory::TryAllocate).
    bool TryReserve(uint64 n)
    {
        if (n <= capacity)
            return true;
        if (n > ~uint64(0) / sizeof(T))
            return jxsysmemory::TryAllocate(~uint64(0)) != nullptr;  // refused (and noted) as any request too big
        if constexpr (jxlist_detail::kPlain<T>) {
            T* moved = static_cast<T*>(jxsysmemory::TryReallocate(items, n * sizeof(T)));
            if (moved == nullptr)
                return false;
            items = moved;
        } else {
            T* block = static_cast<T*>(jxsysmemory::TryAllocate(n * sizeof(T)));
            if (block == nullptr)
                return false;
            jxlist_detail::RelocateRange(block, items, count);
            jxsysmemory::Free(items);
            items = block;
        }
        capacity = n;
        return true;
    }

    // Appends a copy (or a move) of element; returns its address.
    T* Append(const T& element)
    {
        if (count == capacity) {
            T saved(element);  // element may live in the block that moves
            Reserve(jxlist_detail::Grow<T>(capacity));
            return new (items + count++) T(std::move(saved));
        }
        return new (items + count++) T(element);
    }

    T* Append(T&& element)
    {
        if (count == capacity) {
            T saved(std::move(element));
            Reserve(jxlist_detail::Grow<T>(capacity));
            return new (items + count++) T(std::move(saved));
        }
        return new (items + count++) T(std::move(element));
    }

    // Appends a value-initialised element (zero for numbers); returns its address.
    T* AppendDefault()
    {
        if (count == capacity)
            Reserve(jxlist_detail::Grow<T>(capacity));
        return new (items + count++) T();
    }

    // Appends all elements of other in order.
    void Append(const jxlist& other) { AppendRange(other.items, other.count); }

    // Appends the byte form of a stored value (byte lists only). Defined with
    // the value codecs of the reflection layer (value_codec.h).
    template <class V>
    void AppendValue(const V& value);

    // Appends m elements from source in order (bulk growth rule).
    void AppendRange(const T* source, uint64 m)
    {
        if (m == 0)
            return;
        if (count + m > capacity) {
            if (source >= items && source < items + count) {
                jxlist copy;  // source lies inside this list
                copy.ReplaceBlock(m);
                copy.CopyIn(source, m);
                AppendRange(copy.items, m);
                return;
            }
            const uint64 grown = jxlist_detail::Grow<T>(capacity);
            Reserve(grown > count + m ? grown : count + m);
        }
        CopyIn(source, m);
    }

    // Destroys every element; keeps the block.
    void Clear()
    {
        jxlist_detail::DestroyRange(items, count);
        count = 0;
    }

    // Destroys every element and frees the block: {null, 0, 0}.
    void Free()
    {
        Clear();
        jxsysmemory::Free(items);
        items = nullptr;
        capacity = 0;
    }

    // Drops elements and block, then allocates room for max(previous count, n).
    void ResetCapacity(uint64 n)
    {
        const uint64 previous = count;
        Free();
        const uint64 wanted = previous > n ? previous : n;
        if (wanted != 0)
            ReplaceBlock(wanted);
    }

    // Destroys the last element.
    void RemoveLast()
    {
        assert(count > 0);
        --count;
        jxlist_detail::DestroyRange(items + count, 1);
    }

    // Removes element i: the last element is move-assigned into its place
    // (unless i is the last), then the last is destroyed. The order of the
    // rest changes; a loop that removes this way examines index i again.
    void RemoveAtMovingLast(uint64 i)
    {
        assert(i < count);
        if (i + 1 != count)
            items[i] = std::move(items[count - 1]);
        RemoveLast();
    }

    uint64 Count() const { return count; }
    uint64 Capacity() const { return capacity; }
    bool IsEmpty() const { return count == 0; }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T& operator[](uint64 i) { assert(i < count); return items[i]; }
    const T& operator[](uint64 i) const { assert(i < count); return items[i]; }
    T& Last() { assert(count > 0); return items[count - 1]; }
    const T& Last() const { assert(count > 0); return items[count - 1]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    T* items = nullptr;
    uint64 count = 0;
    uint64 capacity = 0;

private:
    // Frees the (empty) block and allocates exactly n elements.
    void ReplaceBlock(uint64 n)
    {
        assert(count == 0);
        jxsysmemory::Free(items);
        items = jxlist_detail::AllocateItems<T>(n);
        capacity = n;
    }
    void Fill(uint64 n, const T& value)
    {
        if constexpr (sizeof(T) == 1 && jxlist_detail::kPlain<T>) {
            if (n != 0)
                std::memset(static_cast<void*>(items + count), static_cast<int>(reinterpret_cast<const uint8&>(value)), n);
            count += n;
        } else {
            for (uint64 i = 0; i < n; ++i)
                new (items + count++) T(value);
        }
    }
    void CopyIn(const T* source, uint64 m)
    {
        if constexpr (jxlist_detail::kPlain<T>) {
            if (m != 0)
                std::memcpy(static_cast<void*>(items + count), source, m * sizeof(T));
            count += m;
        } else {
            for (uint64 i = 0; i < m; ++i)
                new (items + count++) T(source[i]);
        }
    }
};

// A list keeping its first N elements inside the object. Once it outgrows
// them it moves to a heap block and never returns.
template <class T, uint64 N>
class jxlist_inline {
    static_assert(N > 0);

public:
    static constexpr uint64 kGrowthStep = jxlist_detail::GrowthStep<T>();
    static constexpr uint64 kInlineCount = N;

    jxlist_inline() = default;

    jxlist_inline(const jxlist_inline& other)
    {
        Reserve(other.count);
        CopyIn(other.items, other.count);
    }

    // Takes the heap block when there is one, else moves the inline
    // elements one by one; the source is left empty.
    jxlist_inline(jxlist_inline&& other) noexcept { TakeFrom(other); }

    jxlist_inline& operator=(const jxlist_inline& other)
    {
        if (this == &other)
            return *this;
        Clear();
        Reserve(other.count);
        CopyIn(other.items, other.count);
        return *this;
    }

    jxlist_inline& operator=(jxlist_inline&& other) noexcept
    {
        if (this != &other) {
            Free();
            TakeFrom(other);
        }
        return *this;
    }

    ~jxlist_inline() { Free(); }

    bool IsInline() const { return items == InlineItems(); }

    uint64 Capacity() const
    {
        if (IsInline())
            return N;
        uint64 heap_capacity;
        std::memcpy(&heap_capacity, inline_area, sizeof(heap_capacity));
        return heap_capacity;
    }

    // Nothing when the capacity already holds n; else a block of exactly n
    // elements receives the elements (the inline area is never freed).
    void Reserve(uint64 n)
    {
        if (n <= Capacity())
            return;
        T* block = jxlist_detail::AllocateItems<T>(n);
        jxlist_detail::RelocateRange(block, items, count);
        if (!IsInline())
            jxsysmemory::Free(items);
        items = block;
        std::memcpy(inline_area, &n, sizeof(n));
    }

    T* Append(const T& element)
    {
        if (count == Capacity()) {
            T saved(element);
            Reserve(jxlist_detail::Grow<T>(Capacity()));
            return new (items + count++) T(std::move(saved));
        }
        return new (items + count++) T(element);
    }

    T* Append(T&& element)
    {
        if (count == Capacity()) {
            T saved(std::move(element));
            Reserve(jxlist_detail::Grow<T>(Capacity()));
            return new (items + count++) T(std::move(saved));
        }
        return new (items + count++) T(std::move(element));
    }

    T* AppendDefault()
    {
        if (count == Capacity())
            Reserve(jxlist_detail::Grow<T>(Capacity()));
        return new (items + count++) T();
    }

    // Appends m elements from source in order (bulk growth rule); source
    // must not lie inside this list.
    void AppendRange(const T* source, uint64 m)
    {
        if (m == 0)
            return;
        assert(!(source >= items && source < items + count));
        if (count + m > Capacity()) {
            const uint64 grown = jxlist_detail::Grow<T>(Capacity());
            Reserve(grown > count + m ? grown : count + m);
        }
        CopyIn(source, m);
    }

    // Replaces the contents by n copies of value.
    void Assign(uint64 n, const T& value)
    {
        const T saved(value);
        Clear();
        Reserve(n);
        for (uint64 i = 0; i < n; ++i)
            new (items + count++) T(saved);
    }

    void Clear()
    {
        jxlist_detail::DestroyRange(items, count);
        count = 0;
    }

    // Destroys the elements and frees a heap block; the list is inline again.
    void Free()
    {
        Clear();
        if (!IsInline())
            jxsysmemory::Free(items);
        items = InlineItems();
    }

    void RemoveLast()
    {
        assert(count > 0);
        --count;
        jxlist_detail::DestroyRange(items + count, 1);
    }

    uint64 Count() const { return count; }
    bool IsEmpty() const { return count == 0; }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T& operator[](uint64 i) { assert(i < count); return items[i]; }
    const T& operator[](uint64 i) const { assert(i < count); return items[i]; }
    T& Last() { assert(count > 0); return items[count - 1]; }
    const T& Last() const { assert(count > 0); return items[count - 1]; }
    T* begin() { return items; }
    T* end() { return items + count; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }

    T* items = InlineItems();
    uint64 count = 0;

private:
    T* InlineItems() { return reinterpret_cast<T*>(inline_area); }
    const T* InlineItems() const { return reinterpret_cast<const T*>(inline_area); }

    void CopyIn(const T* source, uint64 m)
    {
        for (uint64 i = 0; i < m; ++i)
            new (items + count++) T(source[i]);
    }

    void TakeFrom(jxlist_inline& other)
    {
        if (other.IsInline()) {
            items = InlineItems();
            jxlist_detail::RelocateRange(items, other.items, other.count);
            count = other.count;
        } else {
            items = other.items;
            count = other.count;
            std::memcpy(inline_area, other.inline_area, sizeof(uint64));
            other.items = other.InlineItems();
        }
        other.count = 0;
    }

    // The inline elements; once on the heap its first 8 bytes hold the heap capacity.
    alignas(T) alignas(uint64) unsigned char inline_area[sizeof(T) * N < 8 ? 8 : sizeof(T) * N];
};

// Sorts items first..last (both included) into ascending order of compare
// (negative: less, positive: greater). Hoare partition around a copy of the
// middle element; not stable. Ranges of fewer than two items are left alone,
// and the scans never leave [first, last] even under a comparator that is not
// a strict weak order. An empty compare leaves the order unchanged except
// that equal-looking items are swapped pairwise.
template <class T>
void jxquicksort(int64 first, int64 last, T* items,
                 const jxfunction<int32(const T&, const T&)>& compare)
{
    auto order = [&compare](const T& a, const T& b) -> int32 {
        return compare ? compare(a, b) : 0;
    };
    while (first < last) {
        const T pivot(items[first + (last - first) / 2]);
        int64 i = first;
        int64 j = last;
        while (i <= j) {
            while (i <= last && order(items[i], pivot) < 0)
                ++i;
            while (j >= first && order(items[j], pivot) > 0)
                --j;
            if (i < j) {
                using std::swap;
                swap(items[i], items[j]);
            }
            if (i <= j) {
                ++i;
                --j;
            }
        }
        // Only a comparator that is not an order can leave a side as large as
        // the whole range; shrink it so every step makes progress.
        if (j >= last)
            j = last - 1;
        if (i <= first)
            i = first + 1;
        if (first < j)
            jxquicksort(first, j, items, compare);
        first = i;
    }
}

template <class T>
void jxquicksort(int64 first, int64 last, jxlist<T>& list,
                 const jxfunction<int32(const T&, const T&)>& compare)
{
    assert(first >= last || (first >= 0 && last < static_cast<int64>(list.count)));
    jxquicksort(first, last, list.items, compare);
}

}  // namespace jx
