// text_storage.h: the shared storage of the engine's owning texts (string8,
// string8u, jxpath): units kept inline up to N, then in a heap block from the
// memory layer. No terminating zero is stored.
// Uses the memory layer (jxsysmemory).
//
// Growth when one unit does not fit: capacity*3/2 + K units (the capacity
// counts N while inline). Copies are exact; nothing ever shrinks a block.
#pragma once

#include <cassert>
#include <cstring>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/memory.h"

namespace jx {

template <class Unit, uint64 N, uint64 K>
class jxtext_storage {
    static_assert(N * sizeof(Unit) >= sizeof(uint64));

public:
    using unit_type = Unit;
    static constexpr uint64 kInlineCapacity = N;
    static constexpr uint64 kGrowthStep = K;

    jxtext_storage() = default;

    // Copy: all units; a heap block of exactly the length when it exceeds N.
    jxtext_storage(const jxtext_storage& other)
    {
        if (other.length > N)
            SetCapacity(other.length);
        CopyUnits(data, other.data, other.length);
        length = other.length;
    }

    // Move: takes a heap block, or copies inline units; the source is left
    // empty and inline.
    jxtext_storage(jxtext_storage&& other) noexcept
    {
        if (other.IsInline()) {
            CopyUnits(data, other.data, other.length);
        } else {
            data = other.data;
            SetStoredCapacity(other.Capacity());
            other.data = other.inline_units;
        }
        length = other.length;
        other.length = 0;
    }

    // Self-assignment does nothing; a short block grows to exactly the
    // source length; the block is never shrunk.
    jxtext_storage& operator=(const jxtext_storage& other)
    {
        if (this == &other)
            return *this;
        if (length != other.length && Capacity() < other.length)
            SetCapacity(other.length);
        CopyUnits(data, other.data, other.length);
        length = other.length;
        return *this;
    }

    // Move assignment. Both on the heap: blocks, lengths and capacities are
    // exchanged (the source keeps the target's former text). Source on the
    // heap, target inline: the target takes the block. Source inline: its
    // units are copied and it is left empty.
    jxtext_storage& operator=(jxtext_storage&& other) noexcept
    {
        MoveFrom(other);
        return *this;
    }

    void MoveFrom(jxtext_storage& other)
    {
        if (this == &other)
            return;
        if (other.IsInline()) {
            CopyUnits(data, other.data, other.length);
            length = other.length;
            other.length = 0;
        } else if (IsInline()) {
            data = other.data;
            length = other.length;
            SetStoredCapacity(other.Capacity());
            other.data = other.inline_units;
            other.length = 0;
        } else {
            const uint64 my_capacity = Capacity();
            const uint64 other_capacity = other.Capacity();
            Unit* const my_data = data;
            const uint64 my_length = length;
            data = other.data;
            length = other.length;
            SetStoredCapacity(other_capacity);
            other.data = my_data;
            other.length = my_length;
            other.SetStoredCapacity(my_capacity);
        }
    }

    // Frees a heap block and leaves the text empty and inline.
    ~jxtext_storage()
    {
        if (!IsInline())
            jxsysmemory::Free(data);
        data = inline_units;
        length = 0;
    }

    bool IsInline() const { return data == inline_units; }

    uint64 Capacity() const
    {
        if (IsInline())
            return N;
        uint64 stored;
        std::memcpy(&stored, inline_units, sizeof(stored));
        return stored;
    }

    uint64 Length() const { return length; }
    bool IsEmpty() const { return length == 0; }
    const Unit* Data() const { return data; }
    Unit* Data() { return data; }
    Unit operator[](uint64 i) const { assert(i < length); return data[i]; }
    Unit& operator[](uint64 i) { assert(i < length); return data[i]; }

    // When the capacity is below n, SetCapacity(n); else nothing.
    void Reserve(uint64 n)
    {
        if (Capacity() < n)
            SetCapacity(n);
    }

    // Grows the block to exactly n units (nothing when n <= N or when the
    // capacity already holds n). Leaving the inline area copies all of it.
    void SetCapacity(uint64 n)
    {
        if (n <= N || n <= Capacity())
            return;
        if (IsInline()) {
            Unit* block = static_cast<Unit*>(
                jxsysmemory::Reallocate(nullptr, jxsysmemory::ArrayBytes(n, sizeof(Unit))));
            std::memcpy(block, inline_units, sizeof(inline_units));
            data = block;
        } else {
            data = static_cast<Unit*>(
                jxsysmemory::Reallocate(data, jxsysmemory::ArrayBytes(n, sizeof(Unit))));
        }
        SetStoredCapacity(n);
    }

    // Empty, any heap block freed, back inline; then a fresh block of exactly
    // n units when n exceeds N. Nothing is copied.
    void ResetCapacity(uint64 n)
    {
        if (!IsInline())
            jxsysmemory::Free(data);
        data = inline_units;
        length = 0;
        if (n > N) {
            data = static_cast<Unit*>(jxsysmemory::Allocate(jxsysmemory::ArrayBytes(n, sizeof(Unit))));
            SetStoredCapacity(n);
        }
    }

    // Length 0; block kept.
    void Clear() { length = 0; }
    // length := min(length, n).
    void Truncate(uint64 n) { if (n < length) length = n; }
    // Removes the last n units; empty when n >= length.
    void DropLast(uint64 n) { length = n >= length ? 0 : length - n; }

    // Appends one unit (zero too), growing by capacity*3/2 + K when full.
    void PushUnit(Unit u)
    {
        if (length == Capacity())
            SetCapacity(Capacity() * 3 / 2 + K);
        data[length++] = u;
    }

    // Appends m units as one block, growing to max(capacity*3/2 + K, needed).
    // The source may lie inside this text.
    void PushUnits(const Unit* units, uint64 m)
    {
        if (m == 0)
            return;
        const uint64 needed = length + m;
        if (needed > Capacity()) {
            const uint64 grown = Capacity() * 3 / 2 + K;
            const bool inside = units >= data && units < data + length;
            const uint64 offset = inside ? static_cast<uint64>(units - data) : 0;
            SetCapacity(grown > needed ? grown : needed);
            if (inside)
                units = data + offset;
        }
        std::memmove(data + length, units, m * sizeof(Unit));
        length = needed;
    }

    // In place: 'A'-'Z' become 'a'-'z'.
    void ToLower()
    {
        for (uint64 i = 0; i < length; ++i) {
            if (data[i] >= 'A' && data[i] <= 'Z')
                data[i] = static_cast<Unit>(data[i] + ('a' - 'A'));
        }
    }

    Unit* data = inline_units;
    uint64 length = 0;

protected:
    // The raw units of [first, first + count) clipped to the text, for
    // substring builders.
    static void CopyUnits(Unit* destination, const Unit* source, uint64 count)
    {
        if (count != 0)
            std::memmove(destination, source, count * sizeof(Unit));
    }

    void SetStoredCapacity(uint64 n) { std::memcpy(inline_units, &n, sizeof(n)); }

    // The inline units; once the text is on the heap, its first 8 bytes hold
    // the heap capacity in units.
    alignas(uint64) Unit inline_units[N];
};

}  // namespace jx
