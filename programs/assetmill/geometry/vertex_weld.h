// vertex_weld.h: vertex welding. Merges the vertices of an interleaved
// vertex list that agree in all their attributes within small tolerances,
// renumbers the triangles onto the merged vertices and drops the triangles
// that collapse. The exporter writes one vertex per face corner; welding is
// what makes vertex sharing, and so triangle strips, possible.
// Uses foundation (lists). Plain arrays, no scene types; weld_patch
// (patch_weld.h) applies it to a patch.
//
// Vertices hold vf_size floats; attribute slot k holds size[k] floats from
// float offset[k] of each vertex (slots: 0 position, 1 normal, 2 colour,
// 3 weights, 4 and 5 texture coordinates, 6 and 7 further attributes). A slot
// takes part only when its size is 1 or more and its floats lie inside the
// vertex (offset 0 or more, offset + size <= vf_size); any other slot counts
// as absent.
//
// Two vertices are equal when, in every present slot, each of the first four
// components differs by less than the slot's tolerance: position 0.0001,
// normal 0.02, colour 0.001, weights 0.0005, the other slots not at all.
// Vertices merge only within their cell of 0.1 units of position (the cell of
// a coordinate is 10 * x truncated toward zero), so vertices in different
// cells never merge, however close. A vertex joins the earliest merged vertex
// of its cell that it equals; a merged vertex keeps the values of the first
// vertex that made it. A vertex with a NaN or infinite position coordinate
// merges with nothing. A lookup visits only the merged vertices near the
// position (point_grid.h, cells about 0.0011 units wide), so the weld stays linear in
// the vertex count also when a small part puts all its vertices into one
// 0.1-unit cell.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// Number of attribute slots of a vertex.
constexpr uint32 kWeldSlots = 8;

// The hash of a position's 0.1-unit cell: each of x, y, z times 10, truncated
// toward zero to a signed 32-bit number (NaN and values outside that range
// give INT32_MIN), hashed with FNV-1a 64 over its four bytes (least
// significant first), and the three hashes combined from seed 0 by
// seed ^= h + 0x9e3779b9 + (seed << 6) + (seed >> 2). Positions of one cell
// share it; the weld itself compares cells exactly.
uint64 weld_key_hash(float64 x, float64 y, float64 z);

// Welds vertex_count vertices: remap[i] becomes the merged number of vertex i
// (remap holds vertex_count entries) and representatives receives, per merged
// vertex in order, the number of the vertex that made it. Returns the merged
// count. Without a present position slot (three floats) nothing merges.
// vf_size must be 1 or more.
uint32 weld_vertex_remap(const float32* vertices, uint64 vertex_count, uint32 vf_size, const int32 size[kWeldSlots],
                         const int32 offset[kWeldSlots], uint32* remap, jxlist<uint32>& representatives);

// Welds a triangle list in place: vertices (vf_size floats each; a trailing
// partial vertex is dropped) are replaced by the merged vertices, each the
// present slots of the vertex that made it with zeros in every float no slot
// covers; the first face_count triangles of index_list (at most as many as it
// holds) are renumbered and those that collapse, or name a vertex beyond the
// vertex list, are dropped. Returns the number of triangles kept; index_list
// holds exactly them. A vf_size below 1, or vertices without a present
// position slot, leave both lists unchanged and return -1. Memory is bounded
// by the lists' own lengths: a vf_size beyond the vertex list makes no
// vertex and allocates nothing for it.
int64 weld_triangle_list(jxlist<float32>& vertices, int32 vf_size, const int32 size[kWeldSlots],
                         const int32 offset[kWeldSlots], jxlist<uint32>& index_list, uint64 face_count);

}  // namespace jx
