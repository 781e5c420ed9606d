// texture_encoder.h: one image into a texture file: the mip chain resized
// from the whole source image, each level block-compressed (BC1, BC3, BC4,
// BC5, ETC2) or kept raw, or the whole image encoded as one Basis Universal
// file; written as a texture file (ttx) or as a ttc container.
// Uses resize_image.h, the Compressonator subset (libs/cmp), basis_encode.h,
// ttc_file.h, the texture cache, jxtexture_save and the worker threads
// (work_threads.h). All messages go to the tag "texture-compress".
//
// The mip levels and the bands of block rows of every level are made on the
// worker threads, split by the image's size alone, so the bytes written do
// not depend on the number of threads or cores.
#pragma once

#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/scene/texture_level_data.h"

namespace jx {

class jxpath;

// Format selector of compress_texture.
enum jxtexture_format_selector : uint32 {
    kFormatRaw = 0,         // raw levels (three components expanded to RGBA), ttx
    kFormatBc = 1,          // BC4 / BC1 / BC3 by components, ttx
    kFormatBasis = 2,       // one Basis Universal file, ttx (type 27)
    kFormatBc5 = 3,         // BC5 of a two-component image, ttx
    kFormatEtc2 = 5,        // ETC2 RGB / RGBA, ttx
    kFormatTtcBasis = 7,    // Basis Universal, ttc (payload never packed)
    kFormatTtcBc = 8,       // BC levels, ttc
    kFormatTtcEtc2 = 9,     // ETC2 levels, ttc
};

// Encodes image and writes the texture file: out itself for a ttx, out with
// its extension replaced by "ttc" for formats 7 to 9. levels, when given,
// holds prebuilt level images used in place of resizing, level i for level
// i. interpolation + 2 is the resize_image index used (so 0 cubic, 1
// Lanczos, anything else cubic); mipmaps asks for the full chain down to 1x1;
// compress_file packs the file (not a Basis ttc). 16-bit and float images are
// brought to 8 bits first. errors is the caller's counter, shared between
// threads (atomic increments).
// Returns 1 when the file was written; 0, with the counter one higher, an
// error logged and nothing written, for a refused input: a format selector
// not listed above, a component count the format has no layout for, a level
// that fails to compress, a prebuilt level of the wrong size, a failed
// Basis Universal encoding, a buffer of the image's size that the heap
// refuses (jxsysmemory::TryAllocate), or a failed write.
int32 compress_texture(const jximage& image, const jxlist<jximage>* levels, const jxpath& out, uint32 a,
                       uint32 ttc_value, uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors,
                       bool verbose);

// compress_texture without prebuilt levels.
int32 compress_texture_image(const jximage& image, const jxpath& out, uint32 a, uint32 ttc_value,
                             uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors, bool verbose);

// Compresses one 8-bit level whose bytes are in Compressonator's order (first
// and third byte of three-component pixels exchanged, the two bytes of
// two-component pixels exchanged) and appends its blocks: BC5 for format 3
// (two components), else BC4, BC1 or BC3 for 1, 3 or 4 components. type
// receives the level type code. False (output unchanged, the information line
// "compression returned an error %d\n" logged for a codec failure) when the
// level cannot be compressed.
bool compress_level_bc(const jximage& image, uint32 components, uint32 a, jxtexture_level_data& output,
                       uint32& type);

// As compress_level_bc for ETC2 RGB (3 components) or ETC2 RGBA (4).
bool compress_level_etc2(const jximage& image, uint32 components, jxtexture_level_data& output, uint32& type);

}  // namespace jx
