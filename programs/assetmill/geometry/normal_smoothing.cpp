#include "normal_smoothing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "point_grid.h"

namespace jx {

namespace {

// No candidate chosen yet.
constexpr uint32 kNoCandidate = 0xFFFFFFFFu;
// Dot product a candidate normal must exceed to be taken.
constexpr float64 kLeastDot = 0.2;
constexpr float64 kEpsilon = 2.220446049250313e-16;

// A corner of an unmarked face, copied before any normal is written.
struct corner_record {
    float64 position[3];
    float64 normal[3];
};

// What a patch offers, or why it does not take part.
struct patch_layout {
    bool usable = false;
    uint32 stride = 0;
    uint32 position = 0;
    uint32 normal = 0;
    uint64 vertex_count = 0;
    uint64 faces = 0;  // faces with indices and an attribute
};

bool slot_holds_three(const normal_smoothing_patch& p, uint32 slot)
{
    return p.vertex_attrib_size[slot] >= 3 && p.vertex_attrib_offset[slot] >= 0 &&
           int64(p.vertex_attrib_offset[slot]) + 3 <= int64(p.vertex_format_size);
}

patch_layout layout_of(const normal_smoothing_patch& p)
{
    patch_layout l;
    if (p.vertex_format_size < 1 || p.vertex_list == nullptr || p.vertex_attrib_size == nullptr ||
        p.vertex_attrib_offset == nullptr || !slot_holds_three(p, 0) || !slot_holds_three(p, 1))
        return l;
    l.usable = true;
    l.stride = uint32(p.vertex_format_size);
    l.position = uint32(p.vertex_attrib_offset[0]);
    l.normal = uint32(p.vertex_attrib_offset[1]);
    l.vertex_count = p.vertex_value_count / l.stride;
    l.faces = p.index_list == nullptr ? 0 : std::min<uint64>(p.num_faces, p.index_count / 3);
    return l;
}

bool corners_inside(const normal_smoothing_patch& p, const patch_layout& l, uint64 face)
{
    for (int32 k = 0; k < 3; ++k)
        if (p.index_list[3 * face + k] >= l.vertex_count)
            return false;
    return true;
}

// The corners the patches' index lists hold: what the grid may receive.
uint64 corners_of(const normal_smoothing_patch* patches, uint64 patch_count)
{
    uint64 corners = 0;
    for (uint64 i = 0; i < patch_count; ++i)
        corners += patches[i].index_list == nullptr ? 0 : patches[i].index_count;
    return corners;
}

// Order in which the sweep over the corners sorted by x meets two candidates
// of a corner at x = px: first those at px or ahead, nearest first, then
// those behind, nearest first; corners at equal x in the order they were
// gathered, backwards when behind. True when a is met before b.
bool met_before(const corner_record& a, uint32 a_order, const corner_record& b, uint32 b_order, float64 px)
{
    const bool a_ahead = a.position[0] >= px;
    const bool b_ahead = b.position[0] >= px;
    if (a_ahead != b_ahead)
        return a_ahead;
    if (a.position[0] == b.position[0])
        return a_ahead ? a_order < b_order : a_order > b_order;
    return a_ahead ? a.position[0] < b.position[0] : a.position[0] > b.position[0];
}

class smoother {
public:
    smoother(const normal_smoothing_patch* patches, uint64 patch_count, float64 distance)
        : patches_(patches), patch_count_(patch_count), distance_(distance),
          grid_(distance, corners_of(patches, patch_count))
    {
        layouts_.reserve(patch_count);
        for (uint64 i = 0; i < patch_count; ++i)
            layouts_.push_back(layout_of(patches[i]));
    }

    // Gathers the corner records of the unmarked faces, the only candidates,
    // into the grid (records with a NaN coordinate are left out). Returns the
    // number of corners of all faces.
    uint32 Build()
    {
        uint32 corners = 0;
        ForEachFace([&](const normal_smoothing_patch& p, const patch_layout& l, uint64 f) {
            corners += 3;
            if (Flagged(p, f))
                return;
            for (int32 k = 0; k < 3; ++k) {
                const float64* v = p.vertex_list + uint64(p.index_list[3 * f + k]) * l.stride;
                corner_record r;
                for (int32 c = 0; c < 3; ++c) {
                    r.position[c] = v[l.position + c];
                    r.normal[c] = v[l.normal + c];
                }
                if (std::isnan(r.position[0]) || std::isnan(r.position[1]) || std::isnan(r.position[2]))
                    continue;
                grid_.Add(r.position, uint32(candidates_.size()));
                candidates_.push_back(r);
            }
        });
        return corners;
    }

    uint32 Smooth()
    {
        uint32 smoothed = 0;
        if (!(distance_ > 0))
            return smoothed;  // nothing lies closer than that
        ForEachFace([&](const normal_smoothing_patch& p, const patch_layout& l, uint64 f) {
            if (!Flagged(p, f))
                return;
            for (int32 k = 0; k < 3; ++k) {
                float64* v = p.vertex_list + uint64(p.index_list[3 * f + k]) * l.stride;
                if (SmoothCorner(v + l.position, v + l.normal))
                    ++smoothed;
            }
        });
        return smoothed;
    }

private:
    static bool Flagged(const normal_smoothing_patch& p, uint64 face)
    {
        return face < p.face_attrib_count && p.face_attrib_list[face] != 0;
    }

    // Calls visit(patch, layout, face) for every face that takes part, patch
    // after patch, in face order.
    template <class Visit>
    void ForEachFace(Visit&& visit) const
    {
        for (uint64 i = 0; i < patch_count_; ++i) {
            const patch_layout& l = layouts_[i];
            if (!l.usable)
                continue;
            for (uint64 f = 0; f < l.faces; ++f)
                if (corners_inside(patches_[i], l, f))
                    visit(patches_[i], l, f);
        }
    }

    // A candidate is an unmarked corner closer than the distance that the
    // sweep over the slab px - distance < x < px + distance meets; of the
    // candidates whose normal has a dot product above kLeastDot with the
    // corner's own, the largest wins, the one the sweep meets first on equal
    // products (met_before).
    bool SmoothCorner(const float64* position, float64* normal)
    {
        const float64 px = position[0], py = position[1], pz = position[2];
        if (std::isnan(px) || std::isnan(py) || std::isnan(pz))
            return false;
        const float64 n[3] = {normal[0], normal[1], normal[2]};
        const float64 ahead = px + distance_;
        const float64 behind = px - distance_;
        bool any = false;
        const float64* best = n;
        float64 best_dot = kLeastDot;
        uint32 best_order = kNoCandidate;
        auto consider = [&](uint32 order) {
            const corner_record& r = candidates_[order];
            const bool in_slab = r.position[0] >= px ? r.position[0] < ahead : r.position[0] > behind;
            if (!in_slab)
                return;
            const float64 dx = r.position[0] - px, dy = r.position[1] - py, dz = r.position[2] - pz;
            if (!(std::sqrt(dx * dx + dy * dy + dz * dz) < distance_))
                return;
            any = true;
            const float64 d = n[0] * r.normal[0] + n[1] * r.normal[1] + n[2] * r.normal[2];
            const bool earlier_tie = d == best_dot && best_order != kNoCandidate &&
                                     met_before(r, order, candidates_[best_order], best_order, px);
            if (d > best_dot || earlier_tie) {
                best = r.normal;
                best_dot = d;
                best_order = order;
            }
        };
        grid_.ForEachAt(position, [&](uint32 order) {
            consider(order);
            return true;
        });
        if (!any)
            return false;
        const float64 length = std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
        if (length > kEpsilon) {
            const float64 chosen[3] = {best[0] / length, best[1] / length, best[2] / length};
            normal[0] = chosen[0];
            normal[1] = chosen[1];
            normal[2] = chosen[2];
        } else {
            normal[0] = 0;
            normal[1] = 0;
            normal[2] = 1;
        }
        return true;
    }

    const normal_smoothing_patch* patches_;
    const uint64 patch_count_;
    const float64 distance_;
    std::vector<patch_layout> layouts_;
    std::vector<corner_record> candidates_;  // unmarked corners, in the order gathered
    point_grid grid_;
};

}  // namespace

normal_smoothing_counts smooth_normals(const normal_smoothing_patch* patches, uint64 patch_count, float64 distance)
{
    smoother s(patches, patch_count, distance);
    normal_smoothing_counts counts;
    counts.corners = s.Build();
    counts.smoothed = s.Smooth();
    return counts;
}

}  // namespace jx
