#include "patch_layout.h"

#include <cassert>
#include <cstddef>

#include "log.h"
#include "path.h"
#include "string8.h"

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// The line of each fault, as it stands and as a counted line; both take the
// same arguments, the counted one shows the last (the error count) too.
struct dropped_patch_line {
    jxxglpatch_impexp_fault fault;
    jxstring_view plain;
    jxstring_view counted;
};

constexpr dropped_patch_line kDroppedPatchLines[] = {
    {jxxglpatch_impexp_fault::none, "", ""},
    {jxxglpatch_impexp_fault::vertex_size,
     "(geometry '%s' in '%s': patch %u dropped, vertex size %d)\n",
     "(geometry '%s' in '%s': patch %u dropped, vertex size %d. errors=%u)\n"},
    {jxxglpatch_impexp_fault::faces,
     "(geometry '%s' in '%s': patch %u dropped, %u faces but %u indices)\n",
     "(geometry '%s' in '%s': patch %u dropped, %u faces but %u indices. errors=%u)\n"},
    {jxxglpatch_impexp_fault::index,
     "(geometry '%s' in '%s': patch %u dropped, index %u of %u vertices)\n",
     "(geometry '%s' in '%s': patch %u dropped, index %u of %u vertices. errors=%u)\n"},
    {jxxglpatch_impexp_fault::slot,
     "(geometry '%s' in '%s': patch %u dropped, attribute slot %u (offset %d, size %d) outside a vertex of %d "
     "values)\n",
     "(geometry '%s' in '%s': patch %u dropped, attribute slot %u (offset %d, size %d) outside a vertex of %d "
     "values. errors=%u)\n"},
    {jxxglpatch_impexp_fault::values,
     "(geometry '%s' in '%s': patch %u dropped, vertex size %d but %u vertex values)\n",
     "(geometry '%s' in '%s': patch %u dropped, vertex size %d but %u vertex values. errors=%u)\n"},
};
static_assert(sizeof(kDroppedPatchLines) / sizeof(kDroppedPatchLines[0]) ==
                  size_t(jxxglpatch_impexp_fault::values) + 1,
              "one line per fault, in the order of the faults");

template <class Name>
void log_dropped_patch(const jxpath& file, const Name& geometry, uint64 index, const jxxglpatch_impexp_check& check,
                       int32 vertex_size, std::atomic<uint32>* error_counter)
{
    using fault = jxxglpatch_impexp_fault;
    if (check.fault == fault::none)
        return;
    const dropped_patch_line& line = kDroppedPatchLines[size_t(check.fault)];
    assert(line.fault == check.fault);
    const jxstring_view format = error_counter != nullptr ? line.counted : line.plain;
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
