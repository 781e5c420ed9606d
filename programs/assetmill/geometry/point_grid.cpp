#include "point_grid.h"

#include <cmath>

namespace jx {

namespace {

constexpr float64 kCellLimit = 4611686018427387904.0;  // 2^62
// Side of a cell, in distances: about eleven, so that an item is mostly
// filed under one cell, and irregular, so that round coordinates do not sit
// on cell edges.
constexpr float64 kSidePerDistance = 11.087;
// How far an item is filed, in distances: the distance with room for the
// rounding of coordinate differences.
constexpr float64 kReachPerDistance = 1.01;

// The slot of a key in a table of mask + 1 slots.
uint64 slot_of(uint64 key, uint64 mask)
{
    return (key ^ (key >> 32)) & mask;
}

}  // namespace

point_grid::point_grid(float64 distance, uint64 expected_items)
{
    if (distance > 0 && std::isfinite(distance)) {
        scale_ = 1.0 / (kSidePerDistance * distance);
        reach_ = kReachPerDistance * distance;
    }
    uint64 capacity = 1024;
    while (capacity < expected_items * 2 && capacity < (uint64(1) << 40))
        capacity *= 2;
    cells_.assign(capacity, cell());
    entries_.reserve(expected_items);
}

int64 point_grid::CellOf(float64 v) const
{
    const float64 t = std::floor(v * scale_);
    if (std::isnan(t))
        return 0;
    return t >= kCellLimit ? int64(kCellLimit) : t <= -kCellLimit ? -int64(kCellLimit) : int64(t);
}

uint64 point_grid::KeyOf(int64 x, int64 y, int64 z)
{
    const uint64 h =
        uint64(x) * 0x9e3779b97f4a7c15ull ^ uint64(y) * 0xc2b2ae3d27d4eb4full ^ uint64(z) * 0x165667b19e3779f9ull;
    return (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull;
}

uint32 point_grid::Find(uint64 key) const
{
    const uint64 mask = cells_.size() - 1;
    for (uint64 i = slot_of(key, mask); cells_[i].first != kNone; i = (i + 1) & mask) {
        if (cells_[i].key == key)
            return cells_[i].first;
    }
    return kNone;
}

void point_grid::Add(const float64 p[3], uint32 item)
{
    int64 low[3], high[3];
    for (int32 c = 0; c < 3; ++c) {
        low[c] = CellOf(p[c] - reach_);
        high[c] = CellOf(p[c] + reach_);
    }
    for (int64 x = low[0]; x <= high[0]; ++x)
        for (int64 y = low[1]; y <= high[1]; ++y)
            for (int64 z = low[2]; z <= high[2]; ++z)
                File(KeyOf(x, y, z), item);
}

void point_grid::File(uint64 key, uint32 item)
{
    if (2 * (used_ + 1) > cells_.size())
        Grow();
    const uint32 added = uint32(entries_.size());
    entries_.push_back(entry{item, kNone});
    const uint64 mask = cells_.size() - 1;
    uint64 i = slot_of(key, mask);
    while (cells_[i].first != kNone && cells_[i].key != key)
        i = (i + 1) & mask;
    cell& c = cells_[i];
    if (c.first == kNone) {
        c.key = key;
        c.first = added;
        ++used_;
    } else {
        entries_[c.last].next = added;
    }
    c.last = added;
}

void point_grid::Grow()
{
    std::vector<cell> old;
    old.swap(cells_);
    cells_.assign(old.size() * 2, cell());
    const uint64 mask = cells_.size() - 1;
    for (const cell& c : old) {
        if (c.first == kNone)
            continue;
        uint64 i = slot_of(c.key, mask);
        while (cells_[i].first != kNone)
            i = (i + 1) & mask;
        cells_[i] = c;
    }
}

}  // namespace jx
