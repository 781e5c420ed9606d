// vertex_format.h: jxxglvertex_format, the byte-level layout of a patch's
// interleaved vertices for consumers that need one, built from the patch's
// eight attribute slots (sizes and offsets counted in floats).
// Uses nothing but the basic types.
//
// A descriptor is four bytes, lowest first: slot, component type, component
// count, byte offset (slot + type*0x100 + components*0x10000 +
// offset*0x1000000). Component types: 0 one byte per component; 1, 2, 3, 4
// and 6 two bytes; 5 float32 (the only type built here); 7 four bytes for
// the whole attribute; others 0 bytes.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// Number of attribute slots of a patch.
constexpr uint32 kVertexAttribSlots = 8;

// Component type of float32 attributes.
constexpr uint32 kVertexComponentFloat32 = 5;

// What a descriptor holds before a format is built: slot 0, float32, three
// components, offset 0.
constexpr uint32 kVertexDescriptorDefault = 0x00030500;

struct jxxglvertex_format {
    uint32 stride = 0;  // bytes per vertex; 0: not built
    uint32 mask = 0;    // bit i: slot i has a descriptor
    uint64 packed = 0;  // byte per slot at bits 8*slot: components*16 + byte offset (a sum)
    uint64 count = 0;   // valid descriptors
    uint32 descriptors[kVertexAttribSlots] = {
        kVertexDescriptorDefault, kVertexDescriptorDefault, kVertexDescriptorDefault, kVertexDescriptorDefault,
        kVertexDescriptorDefault, kVertexDescriptorDefault, kVertexDescriptorDefault, kVertexDescriptorDefault};

    // Stride, mask, packed and count back to 0 (descriptors left as they are).
    void Reset();
};

// Bytes of one attribute of that component type and count.
uint32 jxvertex_attribute_bytes(uint32 type, uint32 components);

// Builds format from the slots: one float32 descriptor per slot whose offset
// is 0 or more and size 1 or more, ordered by offset, packed one after the
// other from byte 0 (gaps between the float offsets do not appear).
void jxvertex_format_build(jxxglvertex_format& format, const int32 sizes[kVertexAttribSlots],
                           const int32 offsets[kVertexAttribSlots]);

}  // namespace jx
