/*
 * Builds a triangle strip for one patch in two stages and keeps the shorter one.
 * build_patch_strips drops degenerate triangles and refuses patches whose indices run past the
 * vertex list. It then runs the adjacency stripper with two tie rules and leaves the shorter valid
 * result in strip_index_list. That list becomes the reference for build_patch_strips_meshopt,
 * which reorders a copy of the vertices and the triangles for the cache. It installs its own
 * strip, triangles and vertices only when its strip is under both the 98% limit and the reference;
 * if the strip list left on the patch is still not worth keeping, the patch is reordered as a
 * plain triangle list.
 */
#include "patch_strips.h"

#include <meshoptimizer.h>

#include <vector>

#include "jx/foundation/log.h"
#include "jx/scene/patch.h"
#include "jx/foundation/string8.h"
#include "strip_generator.h"
#include "stripper.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// A strip is kept only below this share of the triangle list's indices.
constexpr float64 kWorthIt = 0.98;

// Vertex cache reordering may trade this much cache efficiency for less overdraw.
constexpr float32 kOverdrawThreshold = 1.01f;

// The patch's triangles without those with two equal corners (each reported).
std::vector<uint32> degenerate_free_triangles(const jxxglpatch& patch, const string8& geometry_name)
{
    const jxlist<uint32>& list = patch.index_list;
    std::vector<uint32> triangles;
    // Reserves the index count rounded down to whole triangles; a trailing one or two indices are
    // never read, since the loop needs three left (t + 3 <= count).
    triangles.reserve(list.Count() - list.Count() % 3);
    for (uint64 t = 0; t + 3 <= list.Count(); t += 3) {
        const uint32 a = list[t], b = list[t + 1], c = list[t + 2];
        if (a == b || b == c || a == c) {
            jxlog_info(kTag, "WARNING:  degenerate triangle for object '%s'.\n", geometry_name);
            continue;
        }
        triangles.insert(triangles.end(), {a, b, c});
    }
    return triangles;
}

// The first index that is not below vertex_count, or -1.
int64 first_index_beyond(const std::vector<uint32>& triangles, uint64 vertex_count)
{
    // Returns the offending index value itself, not its position; any uint32 fits in an int64, so
    // -1 stays distinct from every index.
    for (uint32 index : triangles)
        if (index >= vertex_count)
            return index;
    return -1;
}

void assign(jxlist<uint32>& list, const uint32* items, uint64 count)
{
    list.Free();
    if (count == 0)
        return;
    list.Reserve(count);
    list.AppendRange(items, count);
}

// Reorders triangles (in place) and a copy of the patch's vertices for the
// vertex cache, overdraw and vertex fetch: the plain-list cache order, or the
// order for strips. Returns the reordered vertices.
jxlist<float32> reorder_for_cache(const jxxglpatch& patch, std::vector<uint32>& triangles, bool for_strips)
{
    const uint64 vertex_count = patch.GetVertexCount();
    const uint64 stride = uint64(patch.vf_size);
    jxlist<float32> vertices(patch.vertices);
    if (triangles.empty())
        return vertices;
    const uint64 count = triangles.size();
    std::vector<uint32> cache_order(count);
    if (for_strips)
        meshopt_optimizeVertexCacheStrip(cache_order.data(), triangles.data(), count, vertex_count);
    else
        meshopt_optimizeVertexCache(cache_order.data(), triangles.data(), count, vertex_count);
    // Positions gathered apart, so that any vertex size works.
    std::vector<float32> positions(3 * vertex_count);
    const uint64 position = uint64(patch.vertex_attrib_offset[kSlotPosition]);
    for (uint64 v = 0; v < vertex_count; ++v)
        for (uint64 c = 0; c < 3; ++c)
            positions[3 * v + c] = patch.vertices[v * stride + position + c];
    // Reads the cache order and writes the final triangle order back into triangles, allowing at
    // most 1% worse cache efficiency for less overdraw.
    meshopt_optimizeOverdraw(triangles.data(), cache_order.data(), count, positions.data(), vertex_count,
                             3 * sizeof(float32), kOverdrawThreshold);
    // Vertices renumbered in order of first use; vertices no triangle uses
    // keep what the list held at the end.
    std::vector<uint32> remap(vertex_count);
    meshopt_optimizeVertexFetchRemap(remap.data(), triangles.data(), count, vertex_count);
    // Triangles are renumbered first; the copy below then moves each used vertex from slot v to
    // slot remap[v] of the copied list.
    for (uint32& index : triangles)
        index = remap[index];
    for (uint64 v = 0; v < vertex_count; ++v)
        if (remap[v] != ~0u)
            std::copy(patch.vertices.items + v * stride, patch.vertices.items + (v + 1) * stride,
                      vertices.items + uint64(remap[v]) * stride);
    return vertices;
}

}  // namespace

void build_patch_strips(jxxglpatch& patch, const string8& geometry_name, bool verbose)
{
    const std::vector<uint32> triangles = degenerate_free_triangles(patch, geometry_name);
    const uint64 vertex_count = patch.GetVertexCount();
    const int64 beyond = first_index_beyond(triangles, vertex_count);
    if (beyond >= 0) {
        jxlog_error(kTag, "geometry '%s' -> (vertex index %u beyond the %u vertices: no strip)\n", geometry_name,
                    uint64(beyond), vertex_count);
        return;
    }
    const uint64 n = triangles.size() / 3;
    // run_stripper takes int32 counts; a patch too large for them skips the adjacency stripper, so
    // both results stay invalid and the strip list is freed.
    const bool runs_fit = vertex_count <= uint64(INT32_MAX) && n <= uint64(INT32_MAX);

    int32 strips = 0, length = 0;
    jxlist<uint32>& strip = patch.strip_index_list;
    bool valid1 = false, valid2 = false;
    if (runs_fit) {
        const strip_triangle_set expected(triangles.data(), n);
        run_stripper(int32(vertex_count), int32(n), triangles.data(), kStripTieSequential, strip, strips, length);
        valid1 = expected.Matches(strip);
        jxlist<uint32> second;
        run_stripper(int32(vertex_count), int32(n), triangles.data(), kStripTieLookAhead, second, strips, length);
        valid2 = second.Count() >= 3 && expected.Matches(second);
        // The look-ahead strip replaces the first when it is valid and either the first is invalid
        // or it has fewer indices; on equal length the sequential strip stays.
        if (valid2 && (!valid1 || second.Count() < strip.Count()))
            strip = std::move(second);
    }
    if (!valid1 && !valid2) {
        if (verbose)
            jxlog_info(kTag, "geometry '%s' -> (strip v1 (%d,%d) -> ni=%6d -> nsi=%6d (UNABLE TO CREATE STRIP))\n",
                       geometry_name, int32(vertex_count), int32(patch.num_faces), int32(patch.index_list.Count()),
                       int32(strip.Count()));
        strip.Free();
    }
    // Example: 100 triangles give 300 list indices, so a strip of more than 294 indices is
    // dropped.
    if (float64(strip.Count()) > kWorthIt * float64(3 * n))
        strip.Free();

    // The chosen strip, possibly empty, becomes the reference the meshoptimizer strip must beat;
    // verbose is not passed on.
    build_patch_strips_meshopt(patch, patch.strip_index_list, geometry_name, false);

    if (verbose && !strip.IsEmpty())
        jxlog_info(kTag, "geometry '%s' -> (verts=%u  indices=%u) -> (strip_indices=%u)\n", geometry_name,
                   patch.GetVertexCount(), patch.GetTriangleIndices(0).Count(), strip.Count());
}

void build_patch_strips_meshopt(jxxglpatch& patch, const jxlist<uint32>& reference, const string8& geometry_name,
                                bool verbose)
{
    std::vector<uint32> triangles = degenerate_free_triangles(patch, geometry_name);
    const uint64 vertex_count = patch.GetVertexCount();
    // meshoptimizer ends the process on indices beyond its vertices.
    if (vertex_count == 0 || !patch.HasPositions() || first_index_beyond(triangles, vertex_count) >= 0)
        return;
    const uint64 m = triangles.size();
    const uint64 reference_length = reference.Count();  // reference may be the patch's own list
    // Copied before reorder_for_cache reorders triangles in place, so the plain-list fallback
    // starts from the patch's own triangle order.
    const std::vector<uint32> in_patch_order = triangles;

    jxlist<float32> vertices = reorder_for_cache(patch, triangles, true);
    // The buffer is sized to the larger of meshoptimizer's bound and five indices per triangle;
    // restart index 0 makes meshopt_stripify join strips with degenerate triangles.
    std::vector<uint32> strip(std::max<uint64>(meshopt_stripifyBound(m), (m / 3) * 5));
    strip.resize(m == 0 ? 0 : meshopt_stripify(strip.data(), triangles.data(), m, vertex_count, 0));

    // Example: with 300 indices and an empty reference, any strip below 294 indices is taken; with
    // a reference of 250 indices, the strip must also be shorter than 250.
    if (float64(strip.size()) < kWorthIt * float64(m) && (reference_length == 0 || strip.size() < reference_length)) {
        if (verbose)
            jxlog_info(kTag,
                       "geometry '%s' -> (strip v2 improvement (verts=%d  faces=%d) -> ni=%6d/%6d -> nsi=%6d  "
                       "prev_nsi=%d)\n",
                       geometry_name, int32(vertex_count), int32(patch.num_faces), int32(patch.index_list.Count()),
                       int32(m), int32(strip.size()), int32(reference_length));
        patch.vertices = std::move(vertices);
        assign(patch.index_list, triangles.data(), m);
        patch.num_faces = uint32(m / 3);
        assign(patch.strip_index_list, strip.data(), strip.size());
        return;
    }

    // Reached when the meshoptimizer strip lost, this compares the strip list the patch holds now;
    // an empty index_list makes 0 >= 0 true.
    if (float64(patch.strip_index_list.Count()) >= kWorthIt * float64(patch.index_list.Count())) {
        if (verbose)
            jxlog_info(kTag,
                       "geometry '%s' -> (strip v2c (verts=%d  faces=%d) -> ni=%6d -> nsi=%6d  prev_nsi=%d (NOT "
                       "WORTH IT with 5p threshold))\n",
                       geometry_name, int32(vertex_count), int32(patch.num_faces), int32(patch.index_list.Count()),
                       int32(patch.strip_index_list.Count()), int32(reference_length));
        patch.strip_index_list.Free();
        std::vector<uint32> list = in_patch_order;
        // patch.vertices is still the original list here, matching the numbering that
        // in_patch_order uses.
        patch.vertices = reorder_for_cache(patch, list, false);
        assign(patch.index_list, list.data(), list.size());
        patch.num_faces = uint32(list.size() / 3);
    }
}

}  // namespace jx
