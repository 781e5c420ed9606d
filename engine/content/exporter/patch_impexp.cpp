/*
 * Builds the patch record's descriptor and gives bounds-aware reads over its vertex data.
 * GetVertexCount, HasAttribute and GetFaceAttribute each guard the one read they serve.
 * CheckLayout combines the layout and index checks from patch_layout so that one result says
 * whether the whole patch can be read through its indices.
 */
#include "jx/content/exporter/patch_impexp.h"

#include "jx/reflect/reflect_class.h"

namespace jx {

const jxtype_descriptor* jxxglpatch_impexp::GetType()
{
    using C = jxxglpatch_impexp;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxxglpatch_impexp", {
        //  name                     field
        {   "num_vertices",          &C::num_vertices          },
        {   "num_faces",             &C::num_faces             },
        {   "material_id",           &C::material_id           },
        {   "vertex_format_size",    &C::vertex_format_size    },
        {   "vertex_attrib_size",    &C::vertex_attrib_size    },
        {   "vertex_attrib_offset",  &C::vertex_attrib_offset  },
        {   "vertex_list",           &C::vertex_list           },
        {   "index_list",            &C::index_list            },
        {   "face_attrib_list",      &C::face_attrib_list      },
    });
    return type;
}

uint64 jxxglpatch_impexp::GetVertexCount() const
{
    // Trailing values that do not fill a whole vertex are not counted. With 10 values and a vertex
    // size of 3 the count is 3, and a size of 0 or below gives 0 instead of dividing by it.
    return vertex_format_size > 0 ? vertex_list.count / uint64(vertex_format_size) : 0;
}

bool jxxglpatch_impexp::HasAttribute(uint32 slot, uint32 floats) const
{
    // The sums are done in int64, so a negative size or offset cannot wrap. Example: in an 8-value
    // vertex, slot 1 with size 3 at offset 3 passes (3 + 3 <= 8), but at offset 6 it fails (9 >
    // 8).
    if (slot >= kImpexpAttribSlots || floats == 0 || vertex_attrib_size[slot] < int64(floats))
        return false;
    const int64 offset = vertex_attrib_offset[slot];
    return offset >= 0 && offset + int64(floats) <= int64(vertex_format_size);
}

uint32 jxxglpatch_impexp::GetFaceAttribute(uint64 face) const
{
    return face < face_attrib_list.count ? face_attrib_list.items[face] : 0;
}

jxxglpatch_impexp_check jxxglpatch_impexp::CheckLayout() const
{
    using fault = jxxglpatch_impexp_fault;
    // With no indices nothing is read, so even a broken layout passes.
    if (index_list.count == 0)
        return {};
    // A vertex size below 1 is reported first, a slot fault last.
    const jxxglpatch_impexp_check layout =
        jxcheck_vertex_layout(vertex_format_size, vertex_attrib_size, vertex_attrib_offset);
    // A vertex size below 1 gives a vertex count of 0, which would make every index a fault.
    // Returning here reports the real cause.
    if (layout.fault == fault::vertex_size)
        return layout;
    const jxxglpatch_impexp_check indices = jxcheck_indices(index_list.items, index_list.count, GetVertexCount());
    // An index fault is reported ahead of a slot fault. What remains, returned below, is either no
    // fault or a slot fault.
    if (indices.fault != fault::none)
        return indices;
    return layout;
}

}  // namespace jx
