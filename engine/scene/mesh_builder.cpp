/*
 * Builds an indexed mesh from triangles over a point array. Each triple is checked for range,
 * repeated corners and earlier rotations, then each corner is mapped through a position-keyed hash
 * map to a merged output point, and the face is kept only if its mapped corners differ. Two tables
 * last for the whole walk: rotated triangle keys to catch repeats, and positions to output
 * indices. The position functors treat -0.0 and +0.0 as one key and keep NaN out.
 */
#include "jx/scene/mesh_builder.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "jx/foundation/key_hash.h"

namespace jx {

namespace {

// A coordinate's hash; -0.0 hashes as +0.0, since the two compare equal.
uint64 hash_coordinate(float32 v)
{
    // The test is true for both zeros, so -0.0 is rewritten as +0.0. Without this the two bit
    // patterns would hash apart while position_equal calls them equal, and equal positions could
    // fail to merge.
    if (v == 0.0f)
        v = 0.0f;
    uint32 bits;
    std::memcpy(&bits, &v, 4);
    return jxhash_fnv1a_32(bits);
}

struct position_hash {
    size_t operator()(const vector3_float32& p) const
    {
        // Each coordinate hash is folded in x, y, z order, starting from 0.
        return size_t(jxhash_combine(jxhash_combine(jxhash_combine(0, hash_coordinate(p.x)), hash_coordinate(p.y)),
                                     hash_coordinate(p.z)));
    }
};

// Positions with a NaN never enter the map, so == is an equivalence here.
struct position_equal {
    bool operator()(const vector3_float32& a, const vector3_float32& b) const
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

struct triangle_key {
    uint32 a, b, c;
    bool operator==(const triangle_key&) const = default;
};

struct triangle_hash {
    size_t operator()(const triangle_key& k) const
    {
        return size_t(jxhash_combine(jxhash_combine(jxhash_combine(0, jxhash_fnv1a_32(k.a)), jxhash_fnv1a_32(k.b)),
                                     jxhash_fnv1a_32(k.c)));
    }
};

// The triple rotated so that its smallest index comes first.
triangle_key rotated(uint32 a, uint32 b, uint32 c)
{
    // The corners are distinct by the time this is called, so the smallest is unique. For example,
    // (5, 2, 9) and (9, 5, 2) both give {2, 9, 5}, while the reversed (5, 9, 2) gives {2, 5, 9}
    // and counts as a different triangle.
    if (a < b && a < c)
        return {a, b, c};
    if (b < c)
        return {b, c, a};
    return {c, a, b};
}

// Gives the smallest power of two that is at least points, and never less than 8; for example, 100
// gives 128.
uint64 bucket_count(uint64 points)
{
    uint64 b = 8;
    while (b < points)
        b *= 2;
    return b;
}

}  // namespace

uint64 jxmesh_build_indexed(const vector3_float32* points, uint64 point_count, const uint32* indices,
                            uint64 index_count, jxlist<vector3_float32>& out_points, jxlist<uint32>& out_faces)
{
    const uint64 buckets = bucket_count(point_count);
    std::unordered_set<triangle_key, triangle_hash> seen;
    std::unordered_map<vector3_float32, uint32, position_hash, position_equal> positions;
    seen.reserve(buckets);
    positions.reserve(buckets);
    if (out_points.capacity < point_count)
        out_points.Reserve(point_count);
    if (out_faces.capacity < index_count)
        out_faces.Reserve(index_count);

    uint64 skipped = 0;
    // Only whole triples are read. With an index_count of 7, t is 0 and then 3, and the seventh
    // index is ignored.
    for (uint64 t = 0; t + 3 <= index_count; t += 3) {
        const uint32 corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        // The range check comes first, so a triple that is both out of range and degenerate is
        // still counted and never enters seen.
        if (corner[0] >= point_count || corner[1] >= point_count || corner[2] >= point_count) {
            ++skipped;
            continue;
        }
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
            continue;
        // The key is recorded before the positions are merged, so a triangle later dropped at the
        // mapped-corner check still blocks its own rotations.
        if (!seen.insert(rotated(corner[0], corner[1], corner[2])).second)
            continue;
        uint32 mapped[3];
        for (int k = 0; k < 3; ++k) {
            const vector3_float32& p = points[corner[k]];
            const uint32 next = uint32(out_points.count);
            // A NaN coordinate would break the map's equality, so each NaN corner bypasses the map
            // and gets its own new point.
            if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
                mapped[k] = next;  // equal to nothing, not even itself
                out_points.Append(p);
                continue;
            }
            // An existing equal position keeps its earlier index. If positions P, Q, P arrive in
            // that order, they map to 0, 1, 0.
            const auto [at, inserted] = positions.try_emplace(p, next);
            mapped[k] = at->second;
            if (inserted)
                out_points.Append(p);
        }
        // Distinct input indices can share a position. In the P, Q, P case the mapped triple {0,
        // 1, 0} is dropped, but the points it appended stay in out_points.
        if (mapped[0] == mapped[1] || mapped[1] == mapped[2] || mapped[0] == mapped[2])
            continue;
        out_faces.Append(mapped[0]);
        out_faces.Append(mapped[1]);
        out_faces.Append(mapped[2]);
    }
    // Only out-of-range triples are counted; degenerate triples and repeats are dropped silently.
    return skipped;
}

}  // namespace jx
