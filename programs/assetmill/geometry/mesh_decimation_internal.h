// mesh_decimation_internal.h: the two small containers of the decimation:
// a vertex's short ordered lists of neighbour and face numbers, and the queue
// of vertices by collapse cost.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "jxtypes.h"
#include "memory.h"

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
// holding the cheapest vertex below it. A vertex's cost changes by playing
// its matches again from its leaf up, only as far as the winners change; the
// vertices whose costs change together are neighbours, usually with close
// numbers, so their walks share the nodes low in the tree and stay in few
// cache lines. A node is one 128-bit number, the cost's bits (turned into an
// unsigned number of the same order) above the vertex number, so that a
// match is one comparison without branches.
class cost_queue {
public:
    explicit cost_queue(uint64 vertex_count)
    {
        while (leaves_ < vertex_count)
            leaves_ *= 2;
        nodes_.resize(2 * leaves_);
        for (uint64 v = 0; v < leaves_; ++v)
            nodes_[leaves_ + v] = Node(kAbsent, v);
        for (uint64 i = leaves_ - 1; i > 0; --i)
            nodes_[i] = std::min(nodes_[2 * i], nodes_[2 * i + 1]);
    }

    // Puts v in with its cost (never NaN), or gives it its new cost.
    void Set(int32 v, float64 cost) { Replay(v, Node(OrderedBits(cost), uint64(v))); }

    void Remove(int32 v) { Replay(v, Node(kAbsent, uint64(v))); }

    // Starts loading what changing v's cost reads first.
    void Prefetch(int32 v) const { __builtin_prefetch(&nodes_[leaves_ + uint64(v)]); }

    // The cheapest vertex; the queue must not be empty.
    int32 Top() const { return int32(uint64(nodes_[1])); }

    bool IsEmpty() const { return uint64(nodes_[1] >> 64) == kAbsent; }

private:
    using node = unsigned __int128;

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

    // Sets v's leaf and plays its matches again up the tree while the
    // winners change. Node i has the children 2i and 2i + 1, the leaf of
    // vertex v is node leaves_ + v, and node 1 is the root (the leaf of
    // vertex 0 in a tree of one leaf).
    void Replay(int32 v, node leaf)
    {
        uint64 i = leaves_ + uint64(v);
        nodes_[i] = leaf;
        for (i /= 2; i > 0; i /= 2) {
            const node a = nodes_[2 * i], b = nodes_[2 * i + 1];
            const node winner = a < b ? a : b;
            if (winner == nodes_[i])
                return;
            nodes_[i] = winner;
        }
    }

    uint64 leaves_ = 1;
    std::vector<node> nodes_;  // node 0 is unused
};

}  // namespace decimation_detail
