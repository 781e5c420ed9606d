// patch_fixtures.h: small patches for the mesh processing tests, and what a
// patch draws, as positions, to compare before and after.
#pragma once

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "jx/scene/patch.h"

using namespace jx;

namespace jxtest {

// Layout of the fixtures: position (3 at 0), normal (3 at 3), texture
// coordinates (2 at 6); vf_size 8.
inline void set_fixture_layout(jxxglpatch& patch)
{
    patch.vf_size = 8;
    const int32 size[8] = {3, 3, 0, 0, 2, 0, 0, 0};
    const int32 offset[8] = {0, 3, -1, -1, 6, -1, -1, -1};
    for (int32 k = 0; k < 8; ++k) {
        patch.vertex_attrib_size[k] = size[k];
        patch.vertex_attrib_offset[k] = offset[k];
    }
}

// An indexed patch of the given positions (normal up, texture coordinates
// from x and y) and triangles.
inline jxxglpatch indexed_patch(const std::vector<std::array<float32, 3>>& positions, const std::vector<uint32>& triangles)
{
    jxxglpatch patch;
    set_fixture_layout(patch);
    for (const auto& p : positions) {
        const float32 v[8] = {p[0], p[1], p[2], 0, 0, 1, p[0] * 0.5f, p[1] * 0.5f};
        patch.vertices.AppendRange(v, 8);
    }
    patch.index_list.AppendRange(triangles.data(), triangles.size());
    patch.num_faces = uint32(triangles.size() / 3);
    return patch;
}

// A w x h grid of positions (spacing 1, gently curved) as consistently wound
// triangles; with flip_every set, every flip_every-th quad is wound the other way.
inline jxxglpatch grid_patch(uint32 w, uint32 h, uint32 flip_every = 0)
{
    std::vector<std::array<float32, 3>> positions;
    for (uint32 y = 0; y < h; ++y)
        for (uint32 x = 0; x < w; ++x)
            positions.push_back({float32(x), float32(y), float32(std::sin(x * 0.3) * std::cos(y * 0.2))});
    std::vector<uint32> triangles;
    uint32 quad = 0;
    for (uint32 y = 0; y + 1 < h; ++y)
        for (uint32 x = 0; x + 1 < w; ++x, ++quad) {
            const uint32 a = y * w + x, b = a + 1, c = a + w, d = c + 1;
            if (flip_every != 0 && quad % flip_every == flip_every - 1)
                triangles.insert(triangles.end(), {a, d, b, a, c, d});
            else
                triangles.insert(triangles.end(), {a, b, d, a, d, c});
        }
    return indexed_patch(positions, triangles);
}

using position_triangle = std::array<std::array<float32, 3>, 3>;

// The triangles the patch draws (its index list, or its strips when the list
// is empty), as positions, each rotated to start at its smallest corner: the
// winding is kept.
inline std::multiset<position_triangle> drawn_triangles(const jxxglpatch& patch)
{
    std::multiset<position_triangle> out;
    const jxlist<uint32> indices = patch.GetTriangleIndices(0);
    for (uint64 t = 0; t + 2 < indices.Count(); t += 3) {
        position_triangle tri;
        for (int32 k = 0; k < 3; ++k) {
            const vector3_float32 p = patch.GetVertexPosition(indices[t + k]);
            tri[k] = {p.x, p.y, p.z};
        }
        int32 first = 0;
        for (int32 k = 1; k < 3; ++k)
            if (tri[k] < tri[first])
                first = k;
        out.insert({tri[first], tri[(first + 1) % 3], tri[(first + 2) % 3]});
    }
    return out;
}

// The patch's vertices as a set of whole vertices.
inline std::multiset<std::vector<float32>> vertex_set(const jxxglpatch& patch)
{
    std::multiset<std::vector<float32>> out;
    const uint64 stride = uint64(patch.vf_size);
    for (uint64 v = 0; v < patch.GetVertexCount(); ++v)
        out.insert(std::vector<float32>(patch.vertices.items + v * stride, patch.vertices.items + (v + 1) * stride));
    return out;
}

}  // namespace jxtest
