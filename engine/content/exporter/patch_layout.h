// patch_layout.h: whether a patch that the modelling exporter wrote can be
// read through its vertex layout (the vertex size and the attribute slots,
// sizes and offsets counted in values), and the error line of a patch
// dropped because it cannot. Both readers of exporter geometry use them: the
// scene-file loader (patch_impexp.h, scene_impexp_load.cpp) and the
// conversion program's node geometry loader.
// Uses foundation (paths, strings, log).
#pragma once

#include <atomic>

#include "jxtypes.h"

class jxpath;
class string8;
class string8u;

// Number of attribute slots of a patch.
constexpr uint32 kImpexpAttribSlots = 8;

// Why a patch cannot be read safely.
enum class jxxglpatch_impexp_fault : uint8 {
    none,
    vertex_size,  // vertex size below 1
    faces,        // 3 x num_faces above the index count
    index,        // an index not below the vertex count
    slot,         // a present slot whose values do not lie inside a vertex
    values,       // vertex values that do not hold a single vertex
};

// The first fault a check finds, with what it found.
struct jxxglpatch_impexp_check {
    jxxglpatch_impexp_fault fault = jxxglpatch_impexp_fault::none;
    uint32 slot = 0;   // slot: the slot
    int64 value = 0;   // vertex_size, values: the vertex size; faces:
                       // num_faces; index: the index; slot: its offset
    int64 limit = 0;   // faces: the index count; index: the vertex count;
                       // slot: its size; values: the value count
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

// Logs the error line (tag "vorlu-exporter") of patch number `index` (from 0
// in its geometry) dropped for the fault of check, for example
// "(geometry 'hull' in 'a.tgi': patch 1 dropped, vertex size 0)".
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
