#include "vertex_weld.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "key_hash.h"

namespace {

// Tolerance of each slot's components; a negative value asks for equality.
constexpr float64 kSlotTolerance[kWeldSlots] = {
    0.0001,  // position
    0.02,    // normal
    0.001,   // colour
    0.0005,  // weights
    -1, -1, -1, -1,
};

// Components compared per slot.
constexpr uint32 kComparedComponents = 4;

int32 cell_of(float64 v)
{
    const float64 t = std::trunc(v * 10.0);
    if (t >= -2147483648.0 && t <= 2147483647.0)
        return int32(t);
    return INT32_MIN;  // NaN or out of range
}

// One present slot as the weld compares and copies it.
struct weld_slot {
    uint32 offset = 0;
    uint32 size = 0;       // floats copied
    uint32 compared = 0;   // floats compared: min(size, 4)
    float64 tolerance = 0;
};

struct weld_plan {
    weld_slot slots[kWeldSlots];
    uint32 count = 0;
    int32 position = -1;  // plan entry of slot 0, when present with three floats
};

weld_plan make_plan(uint32 vf_size, const int32 size[kWeldSlots], const int32 offset[kWeldSlots])
{
    weld_plan plan;
    for (uint32 k = 0; k < kWeldSlots; ++k) {
        if (size[k] < 1 || offset[k] < 0 || uint64(offset[k]) + uint64(size[k]) > vf_size)
            continue;
        weld_slot& s = plan.slots[plan.count];
        s.offset = uint32(offset[k]);
        s.size = uint32(size[k]);
        s.compared = s.size < kComparedComponents ? s.size : kComparedComponents;
        s.tolerance = kSlotTolerance[k];
        if (k == 0 && s.size >= 3)
            plan.position = int32(plan.count);
        ++plan.count;
    }
    return plan;
}

bool vertices_equal(const weld_plan& plan, const float32* a, const float32* b)
{
    for (uint32 i = 0; i < plan.count; ++i) {
        const weld_slot& s = plan.slots[i];
        const float32* x = a + s.offset;
        const float32* y = b + s.offset;
        if (s.tolerance < 0) {
            for (uint32 c = 0; c < s.compared; ++c)
                if (!(x[c] == y[c]))
                    return false;
        } else {
            for (uint32 c = 0; c < s.compared; ++c)
                if (!(std::fabs(float64(x[c]) - float64(y[c])) < s.tolerance))
                    return false;
        }
    }
    return true;
}

// Cells of the position hash, each with its merged vertices in the order they
// were made: open addressing on the 64-bit hash, grown at half load.
class cell_table {
public:
    static constexpr uint32 kEmpty = 0xFFFFFFFFu;

    struct cell {
        uint64 hash = 0;
        uint32 first = kEmpty;  // first merged vertex of the cell
        uint32 last = kEmpty;   // last one, where the next is linked
    };

    explicit cell_table(uint64 expected)
    {
        uint64 capacity = 1024;
        while (capacity < expected * 2 && capacity < (uint64(1) << 40))
            capacity *= 2;
        cells_.assign(capacity, cell());
    }

    // The cell of hash, created empty when new.
    cell& Find(uint64 hash)
    {
        if (2 * (used_ + 1) > cells_.size())
            Grow();
        const uint64 mask = cells_.size() - 1;
        uint64 i = Mix(hash) & mask;
        while (cells_[i].first != kEmpty) {
            if (cells_[i].hash == hash)
                return cells_[i];
            i = (i + 1) & mask;
        }
        cells_[i].hash = hash;
        return cells_[i];
    }

    // Counts a cell that Find created and that now holds a vertex.
    void Used() { ++used_; }

private:
    static uint64 Mix(uint64 h) { return (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull; }

    void Grow()
    {
        std::vector<cell> old;
        old.swap(cells_);
        cells_.assign(old.size() * 2, cell());
        const uint64 mask = cells_.size() - 1;
        for (const cell& c : old) {
            if (c.first == kEmpty)
                continue;
            uint64 i = Mix(c.hash) & mask;
            while (cells_[i].first != kEmpty)
                i = (i + 1) & mask;
            cells_[i] = c;
        }
    }

    std::vector<cell> cells_;
    uint64 used_ = 0;
};

}  // namespace

uint64 weld_key_hash(float64 x, float64 y, float64 z)
{
    uint64 seed = 0;
    for (const float64 v : {x, y, z}) {
        seed = jxhash_combine(seed, jxhash_fnv1a_32(uint32(cell_of(v))));
    }
    return seed;
}

uint32 weld_vertex_remap(const float32* vertices, uint64 vertex_count, uint32 vf_size, const int32 size[kWeldSlots],
                         const int32 offset[kWeldSlots], uint32* remap, jxlist<uint32>& representatives)
{
    const weld_plan plan = make_plan(vf_size, size, offset);
    representatives.Clear();
    representatives.Reserve(vertex_count);
    if (plan.position < 0) {
        for (uint64 i = 0; i < vertex_count; ++i) {
            remap[i] = uint32(i);
            representatives.Append(uint32(i));
        }
        return uint32(vertex_count);
    }
    const uint32 position = plan.slots[plan.position].offset;
    std::vector<uint32> next_in_cell;  // per merged vertex: the next one of its cell
    next_in_cell.reserve(vertex_count);
    cell_table cells(vertex_count / 4);
    for (uint64 i = 0; i < vertex_count; ++i) {
        const float32* v = vertices + i * vf_size;
        const float32* p = v + position;
        const uint32 made = uint32(representatives.Count());
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            // Never equal to anything: a vertex of its own, outside the cells.
            remap[i] = made;
            representatives.Append(uint32(i));
            next_in_cell.push_back(cell_table::kEmpty);
            continue;
        }
        cell_table::cell& c = cells.Find(weld_key_hash(p[0], p[1], p[2]));
        uint32 match = cell_table::kEmpty;
        for (uint32 r = c.first; r != cell_table::kEmpty; r = next_in_cell[r]) {
            if (vertices_equal(plan, v, vertices + uint64(representatives[r]) * vf_size)) {
                match = r;
                break;
            }
        }
        if (match != cell_table::kEmpty) {
            remap[i] = match;
            continue;
        }
        remap[i] = made;
        representatives.Append(uint32(i));
        next_in_cell.push_back(cell_table::kEmpty);
        if (c.first == cell_table::kEmpty) {
            c.first = made;
            cells.Used();
        } else {
            next_in_cell[c.last] = made;
        }
        c.last = made;
    }
    return uint32(representatives.Count());
}

int64 weld_triangle_list(jxlist<float32>& vertices, int32 vf_size, const int32 size[kWeldSlots],
                         const int32 offset[kWeldSlots], jxlist<uint32>& index_list, uint64 face_count)
{
    if (vf_size < 1)
        return -1;
    const uint32 stride = uint32(vf_size);
    const weld_plan plan = make_plan(stride, size, offset);
    if (plan.position < 0)
        return -1;
    const uint64 vertex_count = vertices.Count() / stride;

    std::vector<uint32> remap(vertex_count);
    jxlist<uint32> representatives;
    const uint32 merged = weld_vertex_remap(vertices.Data(), vertex_count, stride, size, offset, remap.data(),
                                            representatives);

    // Triangles: renumbered in place, collapsed ones dropped.
    const uint64 faces = face_count < index_list.Count() / 3 ? face_count : index_list.Count() / 3;
    uint32* idx = index_list.Data();
    uint64 kept = 0;
    for (uint64 f = 0; f < faces; ++f) {
        const uint32 a = idx[3 * f], b = idx[3 * f + 1], c = idx[3 * f + 2];
        if (a >= vertex_count || b >= vertex_count || c >= vertex_count)
            continue;
        const uint32 ra = remap[a], rb = remap[b], rc = remap[c];
        if (ra == rb || rb == rc || ra == rc)
            continue;
        idx[3 * kept] = ra;
        idx[3 * kept + 1] = rb;
        idx[3 * kept + 2] = rc;
        ++kept;
    }
    index_list.count = 3 * kept;

    // Vertices: merged vertex r comes from vertex representatives[r] >= r, so
    // the list compacts in place from the front.
    // One vertex of scratch, only when a vertex exists: the vertex size
    // alone says nothing about the memory the list really holds.
    std::vector<float32> staged(merged != 0 ? stride : 0);
    float32* data = vertices.Data();
    for (uint32 r = 0; r < merged; ++r) {
        const float32* source = data + uint64(representatives[r]) * stride;
        std::fill(staged.begin(), staged.end(), 0.0f);
        for (uint32 i = 0; i < plan.count; ++i)
            std::memcpy(staged.data() + plan.slots[i].offset, source + plan.slots[i].offset,
                        plan.slots[i].size * sizeof(float32));
        std::memcpy(data + uint64(r) * stride, staged.data(), stride * sizeof(float32));
    }
    vertices.count = uint64(merged) * stride;
    return int64(kept);
}
