// texture_readers.h: texture files the engine does not write itself,
// read into cached textures so the texture conversion can save or re-encode
// them: the engine's older texture files (extension jxt) and DDS files with
// DXT1, DXT3 or DXT5 blocks (every level turned upside down, block by block).
// Uses foundation (lists, paths, files, log) and the texture cache of scene.
//
// Both readers work on untrusted bytes: every size, count and length is
// checked against the data before use, in 64-bit arithmetic that cannot
// wrap, and a texture is registered with exactly the levels its data holds.
#pragma once

#include <atomic>

#include "assetmill_config.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/scene/texture.h"

namespace jx {

// Legacy texture file: 32-byte little-endian header, then the payload.
//   0 magic 12345, 4 legacy type code, 8 width, 12 height, 16 (unused),
//   20 header length (payload length = file size - this), 24 scramble seed,
//   28 scramble check, 32 payload (all levels, largest first).
constexpr int32 kLegacyTextureMagic = 12345;
constexpr uint64 kLegacyHeaderSize = 32;
constexpr uint64 kLegacyMaxFileSize = 1ull << 30;

// DDS files: the standard 128-byte header (magic "DDS "), then the levels.
constexpr uint64 kDdsHeaderSize = 128;
constexpr uint32 kDdsFourCcFlag = 4;

// Largest side either reader accepts (no file of the sizes the readers take
// can hold a larger level).
constexpr uint32 kSourceTextureMaxSide = 1u << 30;

// Why a reader refused its input; ok when it made a texture.
enum class texture_read_status {
    ok,
    too_small_or_large,     // file size outside what the format allows
    bad_magic,              // not a file of this format
    unsupported_type,       // legacy type code or DDS four-character code not handled
    bad_size,               // a width or height of 0, negative or absurd
    bad_header_length,      // legacy header length past the end of the file
    scrambled,              // legacy payload stored scrambled
    short_data,             // fewer bytes than level 0 (or a DDS level) needs
};

// Text of a status for log lines ("ok" for ok).
const char* texture_read_status_text(texture_read_status status);

struct texture_read_result {
    jxtexture texture;  // empty unless status is ok
    texture_read_status status = texture_read_status::ok;
    int32 legacy_type = 0;  // the legacy type code read (for its message)
};

// Mirrors every block of a row vertically in place (pixel rows 0..3 become
// 3..0): DXT1 8-byte blocks, DXT3 and DXT5 16-byte blocks.
void flip_dxt1_blocks(uint8* blocks, uint64 count);
void flip_dxt3_blocks(uint8* blocks, uint64 count);
void flip_dxt5_blocks(uint8* blocks, uint64 count);

// Exchanges pixel rows a and b (0..3) inside every block of a row: the
// colour indices, and the alpha rows of DXT3 and DXT5. The endpoints stay.
void exchange_dxt1_rows(uint8* blocks, uint64 count, uint32 a, uint32 b);
void exchange_dxt3_rows(uint8* blocks, uint64 count, uint32 a, uint32 b);
void exchange_dxt5_rows(uint8* blocks, uint64 count, uint32 a, uint32 b);

// A legacy texture from the bytes of a whole file; name is the texture's
// name (the file path). The value has as many whole levels of the full chain
// as the payload holds (at least level 0, else short_data), its data exactly
// those levels; type 3 (RGB) payloads are widened to RGBA with alpha 255.
// Scrambled payloads (seed not 0) are refused: their key schedule is not
// known here. Logs nothing.
texture_read_result read_legacy_texture_bytes(const uint8* bytes, uint64 size, const jxpath& name);

// A DDS texture from the bytes of a whole file (named "aa", clamped on both
// axes). The header's levels (at least 1, at most the full chain) must all
// fit in the data; every level is turned upside down. A level of 4 pixel
// rows or more is ceil(height / 4) rows of ceil(width / 4) blocks: the block
// rows are mirrored and their order reversed (the middle row of an odd count
// is mirrored in place), so a height that is a multiple of 4 comes out
// exactly; a level 3 pixels high exchanges rows 0 and 2 inside its blocks, 2
// pixels high rows 0 and 1, and 1 pixel high stays as stored. With
// remove_alpha, DXT3 and DXT5 data is cut to the colour half of each block
// and becomes DXT1 (type 10). Logs nothing.
texture_read_result read_dds_texture_bytes(const uint8* bytes, uint64 size, bool remove_alpha);

// Reads a legacy texture file; empty on failure. An unsupported type code is
// logged with the counter's current value (not raised: the caller counts the
// failure); other refusals log the cause without counting.
jxtexture read_legacy_texture(const jxpath& path, std::atomic<uint32>* error_counter);

// Reads a DDS file with the settings' dds_remove_alpha; empty on failure,
// the cause logged without counting.
jxtexture read_dds_texture(const jxpath& path, const jx_config_texture_settings& settings);

}  // namespace jx
