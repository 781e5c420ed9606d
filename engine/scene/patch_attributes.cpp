// The attribute operations of jxxglpatch: presence, the vertex format,
// adding and removing slots, reading and writing single vertex attributes.

#include <climits>
#include <cstring>

#include "jx/scene/patch.h"

namespace jx {

bool jxxglpatch::HasVertexAttribute(uint8 slot) const
{
    // This checks only presence, not whether the slot fits inside a vertex; the readers and
    // writers below check SlotFits separately.
    return slot < kVertexAttribSlots && vertex_attrib_offset[slot] >= 0 && vertex_attrib_size[slot] > 0;
}

const jxxglvertex_format& jxxglpatch::GetVertexFormat() const
{
    // A stride of 0 is taken to mean the cache is not built yet.
    if (vertex_format.stride == 0)
        jxvertex_format_build(vertex_format, vertex_attrib_size, vertex_attrib_offset);
    return vertex_format;
}

bool jxxglpatch::AddVertexAttribute(uint8 slot, uint8 components)
{
    if (slot >= kVertexAttribSlots || HasVertexAttribute(slot))
        return false;
    // The upper limit keeps vf_size + 4 within int32. With a vf_size of 0 but some floats present,
    // the vertex count would be 0 and those floats would be lost.
    if (vf_size < 0 || (vf_size == 0 && vertices.count != 0) || vf_size > INT32_MAX - 4)
        return false;
    // A component count outside 1 to 4 still claims the slot, at offset vf_size with size 0, and
    // returns true, yet HasVertexAttribute stays false for it.
    const uint32 added = components >= 1 && components <= 4 ? components : 0;
    if (added != 0) {
        const uint64 n = GetVertexCount();
        const uint64 old_size = uint64(vf_size);
        jxlist<float32> grown(n * (old_size + added), 0.0f);
        // Each vertex moves to the wider stride, and the new floats are left at zero at its end.
        // Two vertices [a b c][d e f] with 2 added become [a b c 0 0][d e f 0 0].
        for (uint64 v = 0; v < n; ++v)
            std::memcpy(grown.items + v * (old_size + added), vertices.items + v * old_size, old_size * sizeof(float32));
        vertices = std::move(grown);
    }
    vertex_attrib_offset[slot] = vf_size;
    vertex_attrib_size[slot] = int32(added);
    vf_size += int32(added);
    // The cache is reset and rebuilt at once, so it matches the changed arrays.
    vertex_format.Reset();
    GetVertexFormat();
    return true;
}

bool jxxglpatch::RemoveVertexAttribute(uint8 slot)
{
    // The fit check keeps both copies below within each vertex, even for slot data read from a
    // file.
    if (!HasVertexAttribute(slot) || !SlotFits(slot, uint32(vertex_attrib_size[slot])))
        return false;
    const int32 o = vertex_attrib_offset[slot];
    const int32 s = vertex_attrib_size[slot];
    const uint64 n = GetVertexCount();
    const uint64 old_size = uint64(vf_size);
    const uint64 new_size = old_size - uint64(s);
    // tail is the floats after the slot. With vf_size 8, o 3 and s 2, the new size is 6, tail is
    // 3, and each vertex keeps floats 0–2 and 5–7.
    const uint64 tail = old_size - uint64(o + s);
    jxlist<float32> shrunk(n * new_size, 0.0f);
    for (uint64 v = 0; v < n; ++v) {
        const float32* from = vertices.items + v * old_size;
        float32* to = shrunk.items + v * new_size;
        std::memcpy(to, from, uint64(o) * sizeof(float32));
        std::memcpy(to + o, from + o + s, tail * sizeof(float32));
    }
    // Only slots lying after the removed one shift down by s. Earlier slots stay, and absent ones
    // (-1) are never above o.
    for (uint32 i = 0; i < kVertexAttribSlots; ++i) {
        if (vertex_attrib_offset[i] > o)
            vertex_attrib_offset[i] -= s;
    }
    vertices = std::move(shrunk);
    vertex_attrib_offset[slot] = -1;
    vertex_attrib_size[slot] = 0;
    vf_size -= s;
    vertex_format.Reset();
    GetVertexFormat();
    return true;
}

vector3_float32 jxxglpatch::GetVertexPosition(uint32 vertex) const
{
    if (!HasPositions() || vertex >= GetVertexCount())
        return {};
    // HasPositions guarantees offset + 3 <= vf_size, so p[0] to p[2] lie inside this vertex.
    const float32* p = vertices.items + uint64(vertex) * uint64(vf_size) + vertex_attrib_offset[kSlotPosition];
    return {p[0], p[1], p[2]};
}

vector4_float32 jxxglpatch::GetVertexColor(uint32 vertex) const
{
    const int32 size = vertex_attrib_size[kSlotColour];
    // The size is clamped to 0..4, so a larger colour slot gives only its first four floats, and a
    // negative size counts as absent.
    const uint32 floats = size > 4 ? 4 : uint32(size < 0 ? 0 : size);
    if (floats == 0 || !SlotFits(kSlotColour, floats) || vertex >= GetVertexCount())
        return {0, 0, 0, 1};
    const float32* c = vertices.items + uint64(vertex) * uint64(vf_size) + vertex_attrib_offset[kSlotColour];
    vector4_float32 colour{0, 0, 0, 0};
    colour.x = c[0];
    if (floats >= 2)
        colour.y = c[1];
    if (floats >= 3)
        colour.z = c[2];
    if (floats >= 4)
        colour.w = c[3];
    return colour;
}

void jxxglpatch::WriteSlot(uint32 slot, uint32 vertex, const float32* values)
{
    const int32 size = vertex_attrib_size[slot];
    // The slot's whole size is copied, so values must hold that many floats.
    if (size <= 0 || !SlotFits(slot, uint32(size)) || vertex >= GetVertexCount())
        return;
    float32* to = vertices.items + uint64(vertex) * uint64(vf_size) + vertex_attrib_offset[slot];
    std::memcpy(to, values, uint64(size) * sizeof(float32));
}

void jxxglpatch::FlipTexCoord0V()
{
    if (vertex_attrib_size[kSlotTexCoord0] < 2 || !SlotFits(kSlotTexCoord0, 2))
        return;
    const uint64 n = GetVertexCount();
    const uint64 stride = uint64(vf_size);
    // The pointer starts at the v component of vertex 0 and advances one stride per vertex; a
    // patch with no vertices writes nothing.
    float32* v = vertices.items + vertex_attrib_offset[kSlotTexCoord0] + 1;
    for (uint64 i = 0; i < n; ++i, v += stride)
        *v = 1.0f - *v;
}

}  // namespace jx
