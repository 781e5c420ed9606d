/*
 * Checks that exporter patches can be read within bounds and writes the error lines for what the
 * scene loader drops: patches, items whose matrix is not finite, uniforms and textures whose
 * values are not numbers. The check functions only return a jxxglpatch_impexp_check (fault, slot,
 * value, limit) and never log. The loggers turn such a result into one line under kTag, adding the
 * error count when a counter is given. Each public overload for string8 or string8u names forwards
 * to a template in the anonymous namespace. The two take functions also trim or rebuild an index
 * list, logging an info line when the written face count disagrees.
 */
#include "jx/content/exporter/patch_layout.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>

#include "jx/foundation/error_tally.h"
#include "jx/foundation/log.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/scene/triangle_strip.h"

namespace jx {

namespace {

// The tag of every line this file logs.
constexpr jxstring_view kTag = "vorlu-exporter";

// The reason each fault gives in its line, after "patch N dropped, "; its
// conversions take the fault's own arguments.
struct dropped_patch_reason {
    jxxglpatch_impexp_fault fault;
    const char* reason;
};

// Rows are indexed by the fault's value, so they must follow the enum order. The static_assert
// below checks the count and the assert in log_dropped_patch checks each row. The reason for none
// is never printed, because logging returns before it is used.
constexpr dropped_patch_reason kDroppedPatchReasons[] = {
    //  fault                                 reason
    {   jxxglpatch_impexp_fault::none,        ""                                                                },
    {   jxxglpatch_impexp_fault::vertex_size, "vertex size %d"                                                  },
    {   jxxglpatch_impexp_fault::index,       "index %u of %u vertices"                                         },
    {   jxxglpatch_impexp_fault::slot,        "attribute slot %u (offset %d, size %d) outside a vertex of %d values" },
    {   jxxglpatch_impexp_fault::values,      "vertex size %d but %u vertex values"                             },
    {   jxxglpatch_impexp_fault::not_finite,  "%s of vertex %u not finite"                                      },
};
static_assert(sizeof(kDroppedPatchReasons) / sizeof(kDroppedPatchReasons[0]) ==
                  size_t(jxxglpatch_impexp_fault::not_finite) + 1,
              "one reason per fault, in the order of the faults");

// What the lines call the attribute of each slot.
constexpr jxstring_view kSlotNames[kImpexpAttribSlots] = {
    "position", "normal", "colour", "weights", "texture coordinates 0", "texture coordinates 1", "attribute 6",
    "attribute 7",
};

// What the lines call each kind of item dropped for its matrix.
constexpr jxstring_view kItemNames[] = {"geometry", "reference geometry", "virtual geometry"};
// kItemNames is indexed by size_t(item), so it needs one name per enumerator, in order.
static_assert(sizeof(kItemNames) / sizeof(kItemNames[0]) == size_t(jxexporter_item::virtual_geometry) + 1,
              "one name per item");

// Values float32 holds as numbers.
bool holds_number(float64 v)
{
    // A finite float64 such as 1e39 still fails, because converting it to float32 would overflow.
    // Only values that float32 can hold as numbers pass.
    return std::isfinite(v) && std::fabs(v) <= float64(FLT_MAX);
}

template <class Value>
jxxglpatch_impexp_check check_finite(const Value* values, uint64 value_count, int32 vertex_size, const int32* sizes,
                                     const int32* offsets)
{
    // A vertex size below 1 is not reported here; jxcheck_vertex_layout reports it as vertex_size.
    if (vertex_size < 1)
        return {};
    const uint64 stride = uint64(vertex_size);
    // A trailing partial vertex is not checked: 10 values with a stride of 3 check vertices 0 to
    // 2, and the last value is skipped.
    const uint64 vertices = value_count / stride;
    for (uint64 v = 0; v < vertices; ++v) {
        const Value* vertex = values + v * stride;
        for (uint32 slot = 0; slot < kImpexpAttribSlots; ++slot) {
            // Slots that are absent or lie outside a vertex are skipped rather than reported, so
            // only jxcheck_vertex_layout reports them as slot faults.
            if (sizes[slot] < 1 || offsets[slot] < 0 || int64(offsets[slot]) + sizes[slot] > int64(vertex_size))
                continue;
            for (int32 c = 0; c < sizes[slot]; ++c) {
                if (!holds_number(float64(vertex[offsets[slot] + c])))
                    return {jxxglpatch_impexp_fault::not_finite, slot, int64(v), 0};
            }
        }
    }
    return {};
}

template <class Name>
void log_dropped_patch(const jxpath& file, const Name& geometry, uint64 index, const jxxglpatch_impexp_check& check,
                       int32 vertex_size, std::atomic<uint32>* error_counter)
{
    using fault = jxxglpatch_impexp_fault;
    if (check.fault == fault::none)
        return;
    // The assert catches a table row out of enum order in builds where assertions are enabled.
    const dropped_patch_reason& row = kDroppedPatchReasons[size_t(check.fault)];
    assert(row.fault == check.fault);
    // A counted line shows the error count as its last argument.
    const std::string text = std::string("(geometry '%s' in '%s': patch %u dropped, ") + row.reason +
                             (error_counter != nullptr ? ". errors=%u)\n" : ")\n");
    const jxstring_view format(text.data(), text.size());
    // jxcount_error is called even when the counter is null. Its result then has no placeholder in
    // the format.
    const uint32 errors = jxcount_error(error_counter);
    switch (check.fault) {
    case fault::vertex_size:
        jxlog_error(kTag, format, geometry, file, index, check.value, errors);
        break;
    case fault::index:
    case fault::values:
        jxlog_error(kTag, format, geometry, file, index, check.value, check.limit, errors);
        break;
    case fault::slot:
        // The slot check puts the offset in value and the size in limit, which matches "slot %u
        // (offset %d, size %d) outside a vertex of %d values".
        jxlog_error(kTag, format, geometry, file, index, check.slot, check.value, check.limit, vertex_size, errors);
        break;
    case fault::not_finite:
        // Taking the slot modulo the slot count keeps the kSlotNames index in range even for a
        // malformed check.
        jxlog_error(kTag, format, geometry, file, index, kSlotNames[check.slot % kImpexpAttribSlots], check.value,
                    errors);
        break;
    case fault::none:
        break;
    }
}

template <class Name>
void log_dropped_for_matrix(const jxpath& file, jxexporter_item item, const Name& name,
                            std::atomic<uint32>* error_counter)
{
    const jxstring_view what = kItemNames[size_t(item)];
    // Unlike log_dropped_patch, this function counts an error only when a counter is given.
    if (error_counter != nullptr) {
        const uint32 errors = jxcount_error(error_counter);
        jxlog_error(kTag, "(%s '%s' in '%s' dropped, matrix not finite. errors=%u)\n", what, name, file, errors);
    } else {
        jxlog_error(kTag, "(%s '%s' in '%s' dropped, matrix not finite)\n", what, name, file);
    }
}

template <class Name>
void log_dropped_uniform(const jxpath& file, const Name& material, const Name& uniform, uint64 value,
                         std::atomic<uint32>* error_counter)
{
    if (error_counter != nullptr) {
        const uint32 errors = jxcount_error(error_counter);
        jxlog_error(kTag, "(material '%s' in '%s': uniform '%s' dropped, value %u not a number. errors=%u)\n",
                    material, file, uniform, value, errors);
    } else {
        jxlog_error(kTag, "(material '%s' in '%s': uniform '%s' dropped, value %u not a number)\n", material, file,
                    uniform, value);
    }
}

template <class Name>
uint32 take_face_count(const jxpath& file, const Name& geometry, uint64 index, uint64 written,
                       jxlist<uint32>& index_list)
{
    const uint64 indices = index_list.count;
    const uint64 triangles = indices / 3;
    // Example: 4 written faces with 13 indices gives 4 triangles and logs because 13 % 3 != 0. 5
    // written faces with 12 indices logs and takes 4 triangles. The written count is never used as
    // the result.
    if (written != triangles || indices % 3 != 0)
        jxlog_info(kTag, "(geometry '%s' in '%s': patch %u gives %u faces but %u indices, %u triangles taken)\n",
                   geometry, file, index, written, indices, triangles);
    // Drops the indices of a trailing partial triangle, so the list always holds whole triangles.
    while (index_list.count > 3 * triangles)
        index_list.RemoveLast();
    return uint32(triangles);
}

}  // namespace

jxxglpatch_impexp_check jxcheck_indices(const uint32* indices, uint64 count, uint64 vertex_count, bool strip)
{
    for (uint64 i = 0; i < count; ++i) {
        const uint32 index = indices[i];
        // kStripRestart passes only when strip is true. Example: with 4 vertices, index 4 fails
        // with value 4 and limit 4.
        if (index >= vertex_count && !(strip && index == kStripRestart))
            return {jxxglpatch_impexp_fault::index, 0, int64(index), int64(vertex_count)};
    }
    return {};
}

// Returns the position of the first NaN or infinity, or -1 when there is none, including when
// count is 0. No range test is needed because the values are float32 already.
int64 jxfirst_not_finite(const float32* values, uint64 count)
{
    for (uint64 i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return int64(i);
    }
    return -1;
}

jxxglpatch_impexp_check jxcheck_vertex_layout(int32 vertex_size, const int32* sizes, const int32* offsets)
{
    using fault = jxxglpatch_impexp_fault;
    if (vertex_size < 1)
        return {fault::vertex_size, 0, vertex_size, 0};
    for (uint32 slot = 0; slot < kImpexpAttribSlots; ++slot) {
        const int64 size = sizes[slot];
        const int64 offset = offsets[slot];
        // A slot of size 0 is skipped whatever its offset, and a negative size is a fault.
        // Example: in an 8-value vertex, slot 2 at offset 6 with size 4 reaches 10 > 8 and fails
        // with value 6 and limit 4.
        if (size != 0 && (size < 0 || offset < 0 || offset + size > int64(vertex_size)))
            return {fault::slot, slot, offset, size};
    }
    return {};
}

jxxglpatch_impexp_check jxcheck_vertex_layout(int32 vertex_size, const int32* sizes, const int32* offsets,
                                              uint64 value_count)
{
    const jxxglpatch_impexp_check layout = jxcheck_vertex_layout(vertex_size, sizes, offsets);
    if (layout.fault != jxxglpatch_impexp_fault::none)
        return layout;
    // At least one whole vertex of values must exist. A size of 8 with 5 values fails with value 8
    // and limit 5, and so does any valid size when there are no values at all.
    if (uint64(vertex_size) > value_count)
        return {jxxglpatch_impexp_fault::values, 0, vertex_size, int64(value_count)};
    return {};
}

void jxlog_dropped_patch(const jxpath& file, const string8& geometry, uint64 index,
                         const jxxglpatch_impexp_check& check, int32 vertex_size, std::atomic<uint32>* error_counter)
{
    log_dropped_patch(file, geometry, index, check, vertex_size, error_counter);
}

void jxlog_dropped_patch(const jxpath& file, const string8u& geometry, uint64 index,
                         const jxxglpatch_impexp_check& check, int32 vertex_size, std::atomic<uint32>* error_counter)
{
    log_dropped_patch(file, geometry, index, check, vertex_size, error_counter);
}

jxxglpatch_impexp_check jxcheck_finite_values(const float64* values, uint64 value_count, int32 vertex_size,
                                              const int32* sizes, const int32* offsets)
{
    // The float64 and float32 overloads share one template, so both apply the same float32-range
    // test to each value.
    return check_finite(values, value_count, vertex_size, sizes, offsets);
}

jxxglpatch_impexp_check jxcheck_finite_values(const float32* values, uint64 value_count, int32 vertex_size,
                                              const int32* sizes, const int32* offsets)
{
    return check_finite(values, value_count, vertex_size, sizes, offsets);
}

void jxlog_dropped_for_matrix(const jxpath& file, jxexporter_item item, const string8& name,
                              std::atomic<uint32>* error_counter)
{
    log_dropped_for_matrix(file, item, name, error_counter);
}

void jxlog_dropped_for_matrix(const jxpath& file, jxexporter_item item, const string8u& name,
                              std::atomic<uint32>* error_counter)
{
    log_dropped_for_matrix(file, item, name, error_counter);
}

uint32 jxtake_face_count(const jxpath& file, const string8& geometry, uint64 index, uint64 written,
                         jxlist<uint32>& index_list)
{
    return take_face_count(file, geometry, index, written, index_list);
}

uint32 jxtake_face_count(const jxpath& file, const string8u& geometry, uint64 index, uint64 written,
                         jxlist<uint32>& index_list)
{
    return take_face_count(file, geometry, index, written, index_list);
}

void jxlog_dropped_uniform(const jxpath& file, const string8& material, const string8& uniform, uint64 value,
                           std::atomic<uint32>* error_counter)
{
    log_dropped_uniform(file, material, uniform, value, error_counter);
}

void jxlog_dropped_uniform(const jxpath& file, const string8u& material, const string8u& uniform, uint64 value,
                           std::atomic<uint32>* error_counter)
{
    log_dropped_uniform(file, material, uniform, value, error_counter);
}

void jxlog_dropped_texture(const jxpath& file, const string8& material, const string8& texture,
                           std::atomic<uint32>* error_counter)
{
    if (error_counter != nullptr) {
        const uint32 errors = jxcount_error(error_counter);
        jxlog_error(kTag, "(material '%s' in '%s': texture '%s' dropped, uv scaling not a number. errors=%u)\n",
                    material, file, texture, errors);
    } else {
        jxlog_error(kTag, "(material '%s' in '%s': texture '%s' dropped, uv scaling not a number)\n", material, file,
                    texture);
    }
}

uint32 jxtake_strip_triangles(const jxpath& file, const string8u& geometry, uint64 index, uint64 written,
                              jxlist<uint32>& strip_list, jxlist<uint32>& index_list)
{
    const uint64 strip_indices = strip_list.count;
    // Clearing the index list first leaves only the strip's triangles in it. The strip list is
    // freed afterwards, so the caller's strip list comes back empty.
    index_list.Clear();
    // Each triangle the strip walk yields is appended as three indices, so the list always holds
    // whole triangles.
    jxstrip_for_each_triangle(strip_list.items, strip_list.count, [&index_list](uint32 a, uint32 b, uint32 c) {
        index_list.Append(a);
        index_list.Append(b);
        index_list.Append(c);
    });
    strip_list.Free();
    const uint64 triangles = index_list.count / 3;
    // Only the triangle count is compared here; unlike take_face_count, a remainder is impossible,
    // so nothing needs trimming.
    if (written != triangles)
        jxlog_info(kTag, "(geometry '%s' in '%s': patch %u gives %u faces but %u strip indices, %u triangles taken)\n",
                   geometry, file, index, written, strip_indices, triangles);
    return uint32(triangles);
}

}  // namespace jx
