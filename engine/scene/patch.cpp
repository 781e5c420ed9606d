/*
 * Constructs, moves and reflects jxxglpatch. Both move operations transfer the owning lists, the
 * name and the shared attachment, then copy numbers, slot arrays, the format cache and the bounds
 * through one private helper, so the two paths stay in step. The file also holds the vertex-count
 * and slot-fit checks that the attribute and triangle code use before indexing into vertices.
 */
#include "jx/scene/patch.h"

#include <cstring>
#include <utility>

#include "jx/reflect/reflect_class.h"

namespace jx {

jxxglpatch::jxxglpatch(string8u patch_name) : name(std::move(patch_name)) {}

jxxglpatch::jxxglpatch(jxxglpatch&& other) noexcept
    : vertices(std::move(other.vertices)),
      index_list(std::move(other.index_list)),
      strip_index_list(std::move(other.strip_index_list)),
      name(std::move(other.name)),
      attachment(std::move(other.attachment))
{
    // The plain fields are copied, so the source keeps its numbers. attachment_buffers are not
    // touched, so the new patch's buffers stay default-empty.
    CopyPlainFields(other);
}

jxxglpatch& jxxglpatch::operator=(jxxglpatch&& other) noexcept
{
    // A self-move returns early, so no list is moved into itself and the buffers are not freed.
    if (this == &other)
        return *this;
    vertices = std::move(other.vertices);
    index_list = std::move(other.index_list);
    strip_index_list = std::move(other.strip_index_list);
    name = std::move(other.name);
    attachment = std::move(other.attachment);
    // This patch's buffers are freed rather than replaced: it ends with none, and the source keeps
    // its own, as in the move constructor.
    for (jxlist<uint8>& buffer : attachment_buffers)
        buffer.Free();
    CopyPlainFields(other);
    return *this;
}

void jxxglpatch::CopyPlainFields(const jxxglpatch& other)
{
    num_faces = other.num_faces;
    material_id = other.material_id;
    material = other.material;
    vf_size = other.vf_size;
    // The whole fixed arrays are copied, one entry for each of the kVertexAttribSlots slots.
    std::memcpy(vertex_attrib_size, other.vertex_attrib_size, sizeof(vertex_attrib_size));
    std::memcpy(vertex_attrib_offset, other.vertex_attrib_offset, sizeof(vertex_attrib_offset));
    // The format cache is copied together with the slot arrays it was built from, so it still
    // matches them without a rebuild.
    vertex_format = other.vertex_format;
    bounding_sphere_centre = other.bounding_sphere_centre;
    bounding_sphere_radius = other.bounding_sphere_radius;
    bounding_box_min = other.bounding_box_min;
    bounding_box_max = other.bounding_box_max;
}

uint64 jxxglpatch::GetVertexCount() const
{
    // Integer division drops a trailing partial vertex: 10 floats with a vf_size of 3 give 3
    // vertices.
    return vf_size > 0 ? vertices.count / uint64(vf_size) : 0;
}

bool jxxglpatch::SlotFits(uint32 slot, uint32 floats) const
{
    if (slot >= kVertexAttribSlots)
        return false;
    const int64 offset = vertex_attrib_offset[slot];
    // The sum is taken in int64, so a large offset cannot overflow. An offset of -1 fails. With
    // offset 4 and 2 floats, a vf_size of 6 fits but 5 does not.
    return offset >= 0 && offset + int64(floats) <= int64(vf_size);
}

const jxtype_descriptor* jxxglpatch::GetType()
{
    // The function-local static is built on the first call only. The fields not listed here (name,
    // material, format, bounds and attachments) are not part of the record.
    static const jxtype_descriptor* type = jxreflect_class<jxxglpatch>("jxxglpatch", {
        //  name                      field
        {   "num_faces",              &jxxglpatch::num_faces             },
        {   "material_id",            &jxxglpatch::material_id           },
        {   "vf_size",                &jxxglpatch::vf_size               },
        {   "vertex_attrib_size",     &jxxglpatch::vertex_attrib_size    },
        {   "vertex_attrib_offset",   &jxxglpatch::vertex_attrib_offset  },
        {   "vertices",               &jxxglpatch::vertices              },
        {   "index_list",             &jxxglpatch::index_list            },
        {   "strip_index_list",       &jxxglpatch::strip_index_list      },
    });
    return type;
}

}  // namespace jx
