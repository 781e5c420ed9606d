// patch_layout.h: whether a patch that the modelling exporter wrote can be
// read through its vertex layout (the vertex size and the attribute slots,
// sizes and offsets counted in values) and holds only numbers, and the lines
// of what the readers drop or take otherwise than written: a patch that
// cannot be read or holds a value that is not a number, a geometry whose
// matrix is not one, a material's uniform or texture entry that holds a
// value that is not a number, and a face count that its index list or its
// strip contradicts. Both readers of exporter geometry use them: the
// scene-file loader (patch_impexp.h, scene_impexp_load.cpp) and the
// conversion program's node geometry loader.
// Uses foundation (paths, strings, log) and the scene model's strips.
#pragma once

#include <atomic>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

class jxpath;
class string8;
class string8u;

// Number of attribute slots of a patch.
constexpr uint32 kImpexpAttribSlots = 8;

// Why a patch cannot be read safely.
enum class jxxglpatch_impexp_fault : uint8 {
    none,
    vertex_size,  // vertex size below 1
    index,        // an index not below the vertex count
    slot,         // a present slot whose values do not lie inside a vertex
    values,       // vertex values that do not hold a single vertex
    not_finite,   // a value of a present slot that is NaN, infinite or beyond float32
};

// The first fault a check finds, with what it found.
struct jxxglpatch_impexp_check {
    jxxglpatch_impexp_fault fault = jxxglpatch_impexp_fault::none;
    uint32 slot = 0;   // slot, not_finite: the slot
    int64 value = 0;   // vertex_size, values: the vertex size; index: the
                       // index; slot: its offset; not_finite: the vertex
    int64 limit = 0;   // index: the vertex count; slot: its size; values:
                       // the value count
};

// Checks a vertex layout: the vertex size is 1 or more (else vertex_size),
// and every present slot (size not 0; a negative size counts as present)
// holds values from offset 0 or more to no further than the vertex size
// (else slot, the first such slot). sizes and offsets hold
// kImpexpAttribSlots entries.
jxxglpatch_impexp_check jxcheck_vertex_layout(int32 vertex_size, const int32* sizes, const int32* offsets);

// Checks a vertex layout against the vertex values it is read from: the
// layout as above, and then at least one whole vertex among value_count
// values (else values).
jxxglpatch_impexp_check jxcheck_vertex_layout(int32 vertex_size, const int32* sizes, const int32* offsets,
                                              uint64 value_count);

// Checks that every one of count indices is below vertex_count (else index,
// the first such index, with vertex_count as its limit). In a strip
// (strip true) the restart index kStripRestart (triangle_strip.h) is no
// vertex and passes.
jxxglpatch_impexp_check jxcheck_indices(const uint32* indices, uint64 count, uint64 vertex_count, bool strip = false);

// Values of a converted uniform. A uniform that gives one to that many has
// them taken (the rest 0); one that gives none or more takes none.
constexpr uint32 kUniformValuesTaken = 4;
inline bool jxuniform_values_taken(uint64 count)
{
    return count >= 1 && count <= kUniformValuesTaken;
}

// The position of the first of count values that is not finite (NaN or
// infinite), or -1 when all are.
int64 jxfirst_not_finite(const float32* values, uint64 count);

// Checks that every value of every present slot (size 1 or more, inside a
// vertex: run it on a layout that jxcheck_vertex_layout passed) of every
// whole vertex among value_count values is a number that float32 holds: not
// NaN, not infinite, not beyond the float32 range (else not_finite, the
// first such slot of the first such vertex).
jxxglpatch_impexp_check jxcheck_finite_values(const float64* values, uint64 value_count, int32 vertex_size,
                                              const int32* sizes, const int32* offsets);
jxxglpatch_impexp_check jxcheck_finite_values(const float32* values, uint64 value_count, int32 vertex_size,
                                              const int32* sizes, const int32* offsets);

// Logs the error line (tag "vorlu-exporter") of patch number `index` (from 0
// in its geometry) dropped for the fault of check, for example
// "(geometry 'hull' in 'a.tgi': patch 1 dropped, vertex size 0)" or
// "(... patch 0 dropped, normal of vertex 7 not finite)".
// vertex_size is the patch's, shown with a slot fault. With an error
// counter the line is a counted one: the counter is raised first and the
// line shows its new value, "(... vertex size 0. errors=3)". Nothing for
// none.
void jxlog_dropped_patch(const jxpath& file, const string8& geometry, uint64 index,
                         const jxxglpatch_impexp_check& check, int32 vertex_size,
                         std::atomic<uint32>* error_counter = nullptr);
void jxlog_dropped_patch(const jxpath& file, const string8u& geometry, uint64 index,
                         const jxxglpatch_impexp_check& check, int32 vertex_size,
                         std::atomic<uint32>* error_counter = nullptr);

// What an item dropped for its matrix is.
enum class jxexporter_item : uint8 {
    geometry,
    reference_geometry,
    virtual_geometry,
};

// Logs the error line (tag "vorlu-exporter") of a geometry, reference
// geometry or virtual geometry dropped because its matrix is not finite:
// "(geometry 'hull' in 'a.tgi' dropped, matrix not finite)", counted as
// jxlog_dropped_patch's lines are: "(... not finite. errors=3)".
void jxlog_dropped_for_matrix(const jxpath& file, jxexporter_item item, const string8& name,
                              std::atomic<uint32>* error_counter = nullptr);
void jxlog_dropped_for_matrix(const jxpath& file, jxexporter_item item, const string8u& name,
                              std::atomic<uint32>* error_counter = nullptr);

// Logs the error line (tag "vorlu-exporter") of a material's uniform
// dropped because value number `value` (from 0) of those it gives is not a
// number: "(material 'paint' in 'a.tgi': uniform 'gloss' dropped, value 1
// not a number)", counted as jxlog_dropped_patch's lines are.
void jxlog_dropped_uniform(const jxpath& file, const string8& material, const string8& uniform, uint64 value,
                           std::atomic<uint32>* error_counter = nullptr);
void jxlog_dropped_uniform(const jxpath& file, const string8u& material, const string8u& uniform, uint64 value,
                           std::atomic<uint32>* error_counter = nullptr);

// Logs the error line (tag "vorlu-exporter") of a material's texture entry
// dropped because its uv scaling is not a number: "(material 'paint' in
// 'a.tgi': texture 'hull.png' dropped, uv scaling not a number)", counted
// as jxlog_dropped_patch's lines are.
void jxlog_dropped_texture(const jxpath& file, const string8& material, const string8& texture,
                           std::atomic<uint32>* error_counter = nullptr);

// The triangles of a triangle list: the whole triples of index_list, which
// loses a partial triple at its end. When the written face count differs
// from them (or a partial triple is lost), logs the information line (tag
// "vorlu-exporter") of patch number `index`: "(geometry 'hull' in 'a.tgi':
// patch 0 gives 1 faces but 6 indices, 2 triangles taken)". Returns the
// number of triangles.
uint32 jxtake_face_count(const jxpath& file, const string8& geometry, uint64 index, uint64 written,
                         jxlist<uint32>& index_list);
uint32 jxtake_face_count(const jxpath& file, const string8u& geometry, uint64 index, uint64 written,
                         jxlist<uint32>& index_list);

// The triangles of a strip: strip_list (kStripRestart restarts a strip, and
// each strip after a restart starts with its own winding) becomes the
// triangle list index_list (replacing what it held) and is freed; windows
// with two equal indices give no triangle. When the written face count
// differs from the triangles, logs the information line (tag
// "vorlu-exporter") of patch number `index`: "(geometry 'hull' in 'a.tgb':
// patch 0 gives 7 faces but 9 strip indices, 4 triangles taken)". Returns
// the number of triangles.
uint32 jxtake_strip_triangles(const jxpath& file, const string8u& geometry, uint64 index, uint64 written,
                              jxlist<uint32>& strip_list, jxlist<uint32>& index_list);

}  // namespace jx
