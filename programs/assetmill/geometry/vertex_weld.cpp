#include "vertex_weld.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "jx/foundation/key_hash.h"
#include "point_grid.h"

namespace jx {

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

bool same_cell(const float32* a, const float32* b)
{
    return cell_of(a[0]) == cell_of(b[0]) && cell_of(a[1]) == cell_of(b[1]) && cell_of(a[2]) == cell_of(b[2]);
}

}  // namespace

uint64 weld_key_hash(float64 x, float64 y, float64 z)
{
    uint64 seed = 0;
    for (const float64 v : {x, y, z})
        seed = jxhash_combine(seed, jxhash_fnv1a_32(uint32(cell_of(v))));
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
    // Merged vertices by position, numbered as they are made. A vertex joins
    // the earliest merged vertex of its 0.1-unit cell that it equals: such a
    // vertex lies within the position tolerance, so it is filed under the
    // grid cell of the vertex, which lists its vertices in the order made.
    point_grid grid(kSlotTolerance[0], vertex_count / 4);
    for (uint64 i = 0; i < vertex_count; ++i) {
        const float32* v = vertices + i * vf_size;
        const float32* p = v + position;
        const uint32 made = uint32(representatives.Count());
        remap[i] = made;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            // Never equal to anything: a vertex of its own, outside the grid.
            representatives.Append(uint32(i));
            continue;
        }
        const float64 at[3] = {p[0], p[1], p[2]};
        bool found = false;
        grid.ForEachAt(at, [&](uint32 r) {
            const float32* candidate = vertices + uint64(representatives[r]) * vf_size;
            found = vertices_equal(plan, v, candidate) && same_cell(p, candidate + position);
            if (found)
                remap[i] = r;
            return !found;
        });
        if (found)
            continue;
        representatives.Append(uint32(i));
        grid.Add(at, made);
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

}  // namespace jx
