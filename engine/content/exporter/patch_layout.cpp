#include "patch_layout.h"

#include <cassert>
#include <cstddef>
#include <string>

#include "log.h"
#include "path.h"
#include "string8.h"

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// The reason each fault gives in its line, after "patch N dropped, "; its
// conversions take the fault's own arguments.
struct dropped_patch_reason {
    jxxglpatch_impexp_fault fault;
    const char* reason;
};

constexpr dropped_patch_reason kDroppedPatchReasons[] = {
    //  fault                                 reason
    {   jxxglpatch_impexp_fault::none,        ""                                                                },
    {   jxxglpatch_impexp_fault::vertex_size, "vertex size %d"                                                  },
    {   jxxglpatch_impexp_fault::faces,       "%u faces but %u indices"                                         },
    {   jxxglpatch_impexp_fault::index,       "index %u of %u vertices"                                         },
    {   jxxglpatch_impexp_fault::slot,        "attribute slot %u (offset %d, size %d) outside a vertex of %d values" },
    {   jxxglpatch_impexp_fault::values,      "vertex size %d but %u vertex values"                             },
};
static_assert(sizeof(kDroppedPatchReasons) / sizeof(kDroppedPatchReasons[0]) ==
                  size_t(jxxglpatch_impexp_fault::values) + 1,
              "one reason per fault, in the order of the faults");

template <class Name>
void log_dropped_patch(const jxpath& file, const Name& geometry, uint64 index, const jxxglpatch_impexp_check& check,
                       int32 vertex_size, std::atomic<uint32>* error_counter)
{
    using fault = jxxglpatch_impexp_fault;
    if (check.fault == fault::none)
        return;
    const dropped_patch_reason& row = kDroppedPatchReasons[size_t(check.fault)];
    assert(row.fault == check.fault);
    // A counted line shows the error count as its last argument.
    const std::string text = std::string("(geometry '%s' in '%s': patch %u dropped, ") + row.reason +
                             (error_counter != nullptr ? ". errors=%u)\n" : ")\n");
    const jxstring_view format(text.data(), text.size());
    const uint32 errors = error_counter != nullptr ? error_counter->fetch_add(1) + 1 : 0;
    switch (check.fault) {
    case fault::vertex_size:
        jxlog_error(kTag, format, geometry, file, index, check.value, errors);
        break;
    case fault::faces:
    case fault::index:
    case fault::values:
        jxlog_error(kTag, format, geometry, file, index, check.value, check.limit, errors);
        break;
    case fault::slot:
        jxlog_error(kTag, format, geometry, file, index, check.slot, check.value, check.limit, vertex_size, errors);
        break;
    case fault::none:
        break;
    }
}

}  // namespace

jxxglpatch_impexp_check jxcheck_vertex_layout(int32 vertex_size, const int32* sizes, const int32* offsets)
{
    using fault = jxxglpatch_impexp_fault;
    if (vertex_size < 1)
        return {fault::vertex_size, 0, vertex_size, 0};
    for (uint32 slot = 0; slot < kImpexpAttribSlots; ++slot) {
        const int64 size = sizes[slot];
        const int64 offset = offsets[slot];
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
