#include "patch_layout.h"

#include "log.h"
#include "path.h"
#include "string8.h"

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

template <class Name>
void log_dropped_patch(const jxpath& file, const Name& geometry, uint64 index, const jxxglpatch_impexp_check& check,
                       int32 vertex_size)
{
    using fault = jxxglpatch_impexp_fault;
    switch (check.fault) {
    case fault::vertex_size:
        jxlog_error(kTag, "(geometry '%s' in '%s': patch %u dropped, vertex size %d)\n", geometry, file, index,
                    check.value);
        break;
    case fault::faces:
        jxlog_error(kTag, "(geometry '%s' in '%s': patch %u dropped, %u faces but %u indices)\n", geometry, file,
                    index, check.value, check.limit);
        break;
    case fault::index:
        jxlog_error(kTag, "(geometry '%s' in '%s': patch %u dropped, index %u of %u vertices)\n", geometry, file,
                    index, check.value, check.limit);
        break;
    case fault::slot:
        jxlog_error(kTag,
                    "(geometry '%s' in '%s': patch %u dropped, attribute slot %u (offset %d, size %d) outside a "
                    "vertex of %d values)\n",
                    geometry, file, index, check.slot, check.value, check.limit, vertex_size);
        break;
    case fault::values:
        jxlog_error(kTag, "(geometry '%s' in '%s': patch %u dropped, vertex size %d but %u vertex values)\n",
                    geometry, file, index, check.value, check.limit);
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
                         const jxxglpatch_impexp_check& check, int32 vertex_size)
{
    log_dropped_patch(file, geometry, index, check, vertex_size);
}

void jxlog_dropped_patch(const jxpath& file, const string8u& geometry, uint64 index,
                         const jxxglpatch_impexp_check& check, int32 vertex_size)
{
    log_dropped_patch(file, geometry, index, check, vertex_size);
}
