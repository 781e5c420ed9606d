// mesh_decimation_internal.h: the two small containers of the decimation:
// a vertex's short ordered lists of neighbour and face numbers, and the queue
// of vertices by collapse cost.
#pragma once

#include <cstring>
#include <limits>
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
            std::memmove(d + i, d + i + 1, (count_ - i - 1) * sizeof(int32));
            --count_;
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
// holding the cheapest vertex below it. A vertex's cost changes by walking up
// from its leaf only as far as the winners change; the vertices whose costs
// change together are neighbours, usually with close numbers, so their walks
// share the nodes low in the tree and stay in few cache lines.
class cost_queue {
public:
    explicit cost_queue(uint64 vertex_count) : cost_(vertex_count, kAbsent)
    {
        while (leaves_ < vertex_count)
            leaves_ *= 2;
        winners_.assign(leaves_, {kAbsent, 0});
        for (uint64 i = leaves_ - 1; i > 0; --i)
            winners_[i] = Better(Child(2 * i), Child(2 * i + 1));
    }

    // Puts v in with its cost, or gives it its new cost.
    void Set(int32 v, float64 cost)
    {
        cost_[v] = cost;
        Replay(v);
    }

    void Remove(int32 v)
    {
        if (cost_[v] == kAbsent)
            return;
        cost_[v] = kAbsent;
        Replay(v);
    }

    // Starts loading what changing v's cost reads first.
    void Prefetch(int32 v) const
    {
        __builtin_prefetch(&cost_[v]);
        __builtin_prefetch(&winners_[(leaves_ + uint64(v)) / 2]);
    }

    // The cheapest vertex; the queue must not be empty.
    int32 Top() const { return Root().vertex; }

    bool IsEmpty() const { return Root().cost == kAbsent; }

private:
    // The cost of a vertex that is not in the queue.
    static constexpr float64 kAbsent = std::numeric_limits<float64>::infinity();

    struct entry {
        float64 cost;
        int32 vertex;
    };

    static const entry& Better(const entry& a, const entry& b)
    {
        if (a.cost != b.cost)
            return a.cost < b.cost ? a : b;
        return a.vertex < b.vertex ? a : b;
    }

    // Node i of the tree: inner nodes are 1 to leaves_ - 1 (node i has the
    // children 2i and 2i + 1), leaf leaves_ + v is vertex v.
    entry Child(uint64 i) const
    {
        if (i < leaves_)
            return winners_[i];
        const uint64 v = i - leaves_;
        return {v < cost_.size() ? cost_[v] : kAbsent, int32(v)};
    }

    entry Root() const { return leaves_ > 1 ? winners_[1] : Child(1); }

    // Plays v's matches again from its leaf up, while the winners change.
    void Replay(int32 v)
    {
        for (uint64 i = (leaves_ + uint64(v)) / 2; i > 0; i /= 2) {
            const entry winner = Better(Child(2 * i), Child(2 * i + 1));
            entry& node = winners_[i];
            if (winner.cost == node.cost && winner.vertex == node.vertex)
                return;
            node = winner;
        }
    }

    uint64 leaves_ = 1;
    std::vector<float64> cost_;    // of each vertex; kAbsent when not in the queue
    std::vector<entry> winners_;   // of the inner nodes; entry 0 is unused
};

}  // namespace decimation_detail
