// mesh_decimation_internal.h: the two small containers of the decimation:
// a vertex's short ordered lists of neighbour and face numbers, and the queue
// of vertices by collapse cost.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/memory.h"

namespace jx {

namespace decimation_detail {

// A short list of vertex or face numbers kept in order: six inside the
// object, more on the heap; 32 bytes, so that a vertex's two lists share one
// cache line.
class id_list {
public:
    id_list() = default;
    id_list(const id_list& other)
    {
        Reserve(other.count_);
        std::memcpy(Data(), other.Data(), other.count_ * sizeof(int32));
        count_ = other.count_;
    }
    id_list& operator=(const id_list&) = delete;
    ~id_list() { Free(); }

    uint32 Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int32 operator[](uint32 i) const { return Data()[i]; }
    const int32* begin() const { return Data(); }
    const int32* end() const { return Data() + count_; }

    void Append(int32 x)
    {
        if (count_ == capacity_)
            Reserve(capacity_ * 2);
        Data()[count_++] = x;
    }

    void AppendUnique(int32 x)
    {
        if (!Contains(x))
            Append(x);
    }

    bool Contains(int32 x) const
    {
        const int32* d = Data();
        for (uint32 i = 0; i < count_; ++i)
            if (d[i] == x)
                return true;
        return false;
    }

    // Removes the first x, keeping the order of the others.
    void Remove(int32 x)
    {
        int32* d = Data();
        for (uint32 i = 0; i < count_; ++i) {
            if (d[i] != x)
                continue;
            // The lists are short: a plain loop beats a call to memmove.
            for (--count_; i < count_; ++i)
                d[i] = d[i + 1];
            return;
        }
    }

    void Free()
    {
        if (OnHeap())
            jxsysmemory::Free(Heap());
        count_ = 0;
        capacity_ = kInline;
    }

private:
    static constexpr uint32 kInline = 6;

    bool OnHeap() const { return capacity_ > kInline; }
    int32* Heap() const
    {
        int32* p;
        std::memcpy(&p, storage_, sizeof(p));
        return p;
    }
    int32* Data() { return OnHeap() ? Heap() : storage_; }
    const int32* Data() const { return OnHeap() ? Heap() : storage_; }

    void Reserve(uint32 n)
    {
        if (n <= capacity_)
            return;
        int32* block = static_cast<int32*>(jxsysmemory::Allocate(jxsysmemory::ArrayBytes(n, sizeof(int32))));
        std::memcpy(block, Data(), count_ * sizeof(int32));
        if (OnHeap())
            jxsysmemory::Free(Heap());
        std::memcpy(storage_, &block, sizeof(block));
        capacity_ = n;
    }

    uint32 count_ = 0;
    uint32 capacity_ = kInline;
    int32 storage_[kInline] = {};  // the numbers, or the heap block's address
};

static_assert(sizeof(id_list) == 32);

// The vertices that may be picked, cheapest first and the lower number on
// equal costs: a tournament tree over the vertex numbers, each inner node
// holding the cheapest vertex of its four children. A vertex's cost changes
// by playing its matches again from its leaf up, only as far as the winners
// change; the vertices whose costs change together are neighbours, usually
// with close numbers, so their walks share the nodes low in the tree. A node
// is one 128-bit number, the cost's bits (turned into an unsigned number of
// the same order) above the vertex number, so that a match is a comparison
// without branches; the four children of a node fill one cache line.
class cost_queue {
public:
    explicit cost_queue(uint64 vertex_count)
    {
        // Level 0 holds the leaves, each further level one node per group
        // of four below, up to the root alone; every level is padded to
        // whole groups of four.
        std::vector<uint64> counts;
        uint64 total = 0;
        for (uint64 count = std::max<uint64>(vertex_count, 1);; count = (count + kGroup - 1) / kGroup) {
            levels_.push_back(total);
            counts.push_back(count);
            total += (count + kGroup - 1) / kGroup * kGroup;
            if (count == 1)
                break;
        }
        storage_.resize(total + kGroup - 1);
        const uint64 misaligned = reinterpret_cast<uintptr_t>(storage_.data()) / sizeof(node) % kGroup;
        nodes_ = storage_.data() + (kGroup - misaligned) % kGroup;
        for (uint64 i = 0; i < total; ++i)
            nodes_[i] = Node(kAbsent, i);
        for (uint64 k = 1; k < levels_.size(); ++k)
            for (uint64 j = 0; j < counts[k]; ++j)
                nodes_[levels_[k] + j] = Group(k - 1, j);
    }

    // Puts v in with its cost (never NaN), or gives it its new cost.
    void Set(int32 v, float64 cost) { Replay(v, Node(OrderedBits(cost), uint64(v))); }

    void Remove(int32 v) { Replay(v, Node(kAbsent, uint64(v))); }

    // Starts loading what changing v's cost reads first.
    void Prefetch(int32 v) const { __builtin_prefetch(&nodes_[uint64(v)]); }

    // The cheapest vertex; the queue must not be empty.
    int32 Top() const { return int32(uint64(Root())); }

    bool IsEmpty() const { return uint64(Root() >> 64) == kAbsent; }

private:
    using node = unsigned __int128;

    static constexpr uint64 kGroup = 4;  // children of a node

    // The bits of a cost as an unsigned number of the same order (-0 taken
    // as 0).
    static uint64 OrderedBits(float64 cost)
    {
        const float64 c = cost + 0.0;
        uint64 bits;
        std::memcpy(&bits, &c, sizeof(bits));
        return bits >> 63 ? ~bits : bits | (uint64(1) << 63);
    }

    // OrderedBits of the infinite cost that stands for "not in the queue".
    static constexpr uint64 kAbsent = 0xFFF0000000000000ull;

    static node Node(uint64 cost_bits, uint64 vertex) { return (node(cost_bits) << 64) | vertex; }

    node Root() const { return nodes_[levels_.back()]; }

    // The winner of group j of level k: its nodes 4j to 4j + 3.
    node Group(uint64 k, uint64 j) const
    {
        const node* c = nodes_ + levels_[k] + kGroup * j;
        const node a = c[0] < c[1] ? c[0] : c[1];
        const node b = c[2] < c[3] ? c[2] : c[3];
        return a < b ? a : b;
    }

    // Sets v's leaf and plays its matches again up the tree while the
    // winners change.
    void Replay(int32 v, node leaf)
    {
        uint64 j = uint64(v);
        nodes_[j] = leaf;
        for (uint64 k = 1; k < levels_.size(); ++k) {
            j /= kGroup;
            const node winner = Group(k - 1, j);
            node& at = nodes_[levels_[k] + j];
            if (winner == at)
                return;
            at = winner;
        }
    }

    std::vector<uint64> levels_;  // where each level starts in nodes_
    std::vector<node> storage_;
    node* nodes_ = nullptr;       // in storage_, on a whole group of four
};

}  // namespace decimation_detail

}  // namespace jx
