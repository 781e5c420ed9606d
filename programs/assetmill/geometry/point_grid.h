// point_grid.h: a hash grid over positions for the neighbour searches of
// mesh processing (vertex welding, normal smoothing). Each item, numbered by
// the caller in increasing order as it is added, is filed under every cell
// that lies within a reach of its position; a search then reads the one cell
// of the position it asks about, and meets every item within that reach of
// it, in the order the items were added. The cost of a search follows the
// items near the position, not the items in total.
// Uses nothing but the basic types and the standard library.
#pragma once

#include <vector>

#include "jx/foundation/jxtypes.h"

namespace jx {

class point_grid {
public:
    // A grid for searches within `distance` (a positive finite number; any
    // other puts everything into one cell). Cells are cubes about eleven
    // distances wide, of an irregular side so that coordinates on a round
    // grid (whole millimetres, tenths, halves) do not all sit on cell edges;
    // a cell index is floor(coordinate / side), held within +-2^62 so that
    // far coordinates share the outermost cells, and a NaN coordinate
    // counts as 0. expected_items sizes the table; it grows as needed.
    point_grid(float64 distance, uint64 expected_items);

    // Files item under every cell that holds a point whose coordinates each
    // lie within the distance of p's, with room for rounding (1 to 8
    // cells). Items are added in increasing order (numbers may be skipped).
    void Add(const float64 p[3], uint32 item);

    // Calls visit(item) for the items filed under the cell of p, in the
    // order they were added, until visit returns false. Every item whose
    // coordinates each differ from p's by less than the distance is met;
    // items farther away may come along.
    template <class Visit>
    void ForEachAt(const float64 p[3], Visit&& visit) const
    {
        for (uint32 e = Find(KeyOf(CellOf(p[0]), CellOf(p[1]), CellOf(p[2]))); e != kNone; e = entries_[e].next) {
            if (!visit(entries_[e].item))
                return;
        }
    }

private:
    static constexpr uint32 kNone = 0xFFFFFFFFu;

    // A cell is known by a 64-bit hash of its three indices: two cells of
    // one hash share their entries, which only brings more items along.
    struct cell {
        uint64 key = 0;
        uint32 first = kNone;  // entries of the cell, linked in the order added
        uint32 last = kNone;
    };
    struct entry {
        uint32 item = 0;
        uint32 next = kNone;
    };

    int64 CellOf(float64 v) const;
    static uint64 KeyOf(int64 x, int64 y, int64 z);
    // The first entry of the cell of key, or kNone.
    uint32 Find(uint64 key) const;
    void File(uint64 key, uint32 item);
    void Grow();

    float64 scale_ = 0;        // 1 / side, or 0 for one cell
    float64 reach_ = 0;        // how far Add files an item
    std::vector<cell> cells_;  // open addressing, at most half full
    uint64 used_ = 0;
    std::vector<entry> entries_;
};

}  // namespace jx
