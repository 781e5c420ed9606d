// mesh_decimation_internal.h: the two small containers of the decimation:
// a vertex's short ordered lists of neighbour and face numbers, and the queue
// of vertices by collapse cost.
#pragma once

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
// equal costs: a binary heap that knows where each vertex sits, so that a
// changed cost moves its vertex instead of adding a second entry. A raised
// cost only moves its vertex once the vertex comes to the top: an entry never
// holds more than the vertex's cost, so the top entry holding the true cost is
// the cheapest vertex.
class cost_queue {
public:
    explicit cost_queue(uint64 vertex_count) : at_(vertex_count, kAbsent), cost_(vertex_count, 0) {}

    // Puts v in with its cost, or gives it its new cost.
    void Set(int32 v, float64 cost)
    {
        cost_[v] = cost;
        if (at_[v] == kAbsent) {
            at_[v] = uint32(heap_.size());
            heap_.push_back({cost, v});
            Up(at_[v]);
            return;
        }
        const uint32 i = at_[v];
        if (Before({cost, v}, heap_[i])) {
            heap_[i].cost = cost;
            Up(i);
        }
    }

    void Remove(int32 v)
    {
        const uint32 i = at_[v];
        if (i == kAbsent)
            return;
        at_[v] = kAbsent;
        const entry last = heap_.back();
        heap_.pop_back();
        if (i == heap_.size())
            return;
        heap_[i] = last;
        at_[last.vertex] = i;
        if (i > 0 && Before(last, heap_[(i - 1) / kArity]))
            Up(i);
        else
            Down(i);
    }

    // The cheapest vertex; the queue must not be empty.
    int32 Top()
    {
        for (;;) {
            entry& top = heap_.front();
            if (top.cost == cost_[top.vertex])
                return top.vertex;
            top.cost = cost_[top.vertex];
            Down(0);
        }
    }

    bool IsEmpty() const { return heap_.empty(); }

private:
    static constexpr uint32 kAbsent = 0xFFFFFFFFu;
    // Children per node: four make a shallow heap whose siblings share a
    // cache line.
    static constexpr uint32 kArity = 4;

    struct entry {
        float64 cost;
        int32 vertex;
    };

    static bool Before(const entry& a, const entry& b)
    {
        return a.cost != b.cost ? a.cost < b.cost : a.vertex < b.vertex;
    }

    void Place(uint32 i, const entry& e)
    {
        heap_[i] = e;
        at_[e.vertex] = i;
    }

    void Up(uint32 i)
    {
        const entry e = heap_[i];
        while (i > 0) {
            const uint32 parent = (i - 1) / kArity;
            if (!Before(e, heap_[parent]))
                break;
            Place(i, heap_[parent]);
            i = parent;
        }
        Place(i, e);
    }

    void Down(uint32 i)
    {
        const entry e = heap_[i];
        const uint32 n = uint32(heap_.size());
        for (;;) {
            const uint32 first = kArity * i + 1;
            if (first >= n)
                break;
            const uint32 last = first + kArity < n ? first + kArity : n;
            uint32 child = first;
            for (uint32 c = first + 1; c < last; ++c)
                if (Before(heap_[c], heap_[child]))
                    child = c;
            if (!Before(heap_[child], e))
                break;
            Place(i, heap_[child]);
            i = child;
        }
        Place(i, e);
    }

    std::vector<entry> heap_;
    std::vector<uint32> at_;      // heap position of each vertex
    std::vector<float64> cost_;   // each vertex's true cost
};

}  // namespace decimation_detail
