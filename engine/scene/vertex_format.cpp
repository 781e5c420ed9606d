/*
 * Turns a patch's per-slot float sizes and offsets into a byte layout of float32 attributes.
 * Present slots are collected, sorted by float offset and laid out back to back from byte 0. Each
 * slot adds a descriptor, its bytes to the stride, its bit to the mask and a byte to packed.
 */
#include "jx/scene/vertex_format.h"

#include "jx/foundation/list.h"

namespace jx {

namespace {

// One present slot; size is cut to its low 8 bits so it fits the descriptor byte.
struct slot_entry {
    int32 offset = 0;
    uint32 size = 0;
    uint32 slot = 0;
};

}  // namespace

void jxxglvertex_format::Reset()
{
    stride = 0;
    mask = 0;
    packed = 0;
    count = 0;
}

uint32 jxvertex_attribute_bytes(uint32 type, uint32 components)
{
    // Type 7 is 4 bytes whatever the component count; unknown types count 0 bytes.
    switch (type) {
    case 0:
        return components;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
        return 2 * components;
    case 5:
        return 4 * components;
    case 7:
        return 4;
    default:
        return 0;
    }
}

void jxvertex_format_build(jxxglvertex_format& format, const int32 sizes[kVertexAttribSlots],
                           const int32 offsets[kVertexAttribSlots])
{
    // Reset makes stride, mask and packed accumulate from 0; descriptors past count keep their old
    // values.
    format.Reset();
    slot_entry present[kVertexAttribSlots];
    int64 n = 0;
    for (uint32 slot = 0; slot < kVertexAttribSlots; ++slot) {
        if (offsets[slot] >= 0 && sizes[slot] > 0)
            present[n++] = {offsets[slot], uint32(sizes[slot]) & 0xff, slot};
    }
    if (n >= 2) {
        // Bounds are inclusive, 0 to n-1.
        jxquicksort<slot_entry>(0, n - 1, present, [](const slot_entry& a, const slot_entry& b) -> int32 {
            return a.offset < b.offset ? -1 : (a.offset > b.offset ? 1 : 0);
        });
    }
    uint8 byte_offset = 0;
    for (int64 i = 0; i < n; ++i) {
        const slot_entry& e = present[i];
        // Slot 2 with 3 components at byte 12 gives 2 | 0x500 | 0x30000 | 0x0C000000 = 0x0C030502.
        format.descriptors[i] =
            e.slot | (kVertexComponentFloat32 << 8) | (e.size << 16) | (uint32(byte_offset) << 24);
        const uint32 bytes = jxvertex_attribute_bytes(kVertexComponentFloat32, e.size);
        format.stride += bytes;
        format.mask |= 1u << e.slot;
        // The same slot stores 3*16+12 = 60 at bits 16 to 23.
        format.packed |= uint64(e.size * 16 + byte_offset) << (8 * e.slot);
        byte_offset = uint8(byte_offset + bytes);
    }
    format.count = uint64(n);
}

}  // namespace jx
