// texture_value.h: jxtexturevalue, one texture (type and target codes with
// their names, sizes, sampling settings, source path and the bytes of all its
// mip levels), the table of the 28 type codes and 6 target codes, and the
// size rules of mip levels. The reflected members are the content of a ttx
// texture file. Uses foundation (lists, strings, paths, log) and reflect
// (type descriptor). Sharing (handles, cache) is texture.h / texture_cache.h.
#pragma once

#include <memory>
#include <mutex>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

namespace jx {

class jxtype_descriptor;

// Type codes (the index of the row of kTextureTypes).
enum jxtexture_type : uint32 {
    kTextureTypeR = 0,
    kTextureTypeRG = 1,
    kTextureTypeRGBA = 2,
    kTextureTypeR32F = 3,
    kTextureTypeRG32F = 4,
    kTextureTypeRGB32F = 5,
    kTextureTypeRGBA32F = 6,
    kTextureTypeR16F = 7,
    kTextureTypeRG16F = 8,
    kTextureTypeRGBA16F = 9,
    kTextureTypeDXT1 = 10,
    kTextureTypeDXT3 = 11,
    kTextureTypeDXT5 = 12,
    kTextureTypeDXT1A = 13,
    kTextureTypeRGTC1 = 14,
    kTextureTypeRGTC2 = 15,
    kTextureTypePVRTC4RGB = 16,
    kTextureTypePVRTC4RGBA = 17,
    kTextureTypePVRTC2RGB = 18,
    kTextureTypePVRTC2RGBA = 19,
    kTextureTypeETC1 = 20,
    kTextureTypeETC2RGB = 21,
    kTextureTypeETC2RGBA = 22,
    kTextureTypeDepthmap = 23,
    kTextureTypeDepthmapStencil = 24,
    kTextureTypeR8UI = 25,
    kTextureTypeBuffer = 26,
    kTextureTypeBasisu = 27,
    kTextureTypeCount = 28,
};

// Target codes.
enum jxtexture_target : uint32 {
    kTextureTarget2D = 0,
    kTextureTarget3D = 1,
    kTextureTargetCubemap = 2,
    kTextureTarget2DArray = 3,
    kTextureTarget1D = 4,
    kTextureTargetBuffer = 5,
    kTextureTargetCount = 6,
};

// How the bytes of one level follow from its sizes.
enum class jxtexture_size_rule : uint8 {
    pixels,     // bytes_per_unit * w * h
    blocks,     // bytes_per_unit * ((w + 3) / 4) * ((h + 3) / 4)
    pvrtc4,     // (max(w, 8) * max(h, 8) * 4 + 7) / 8
    pvrtc2,     // (max(w, 16) * max(h, 8) * 2 + 7) / 8
};

struct jxtexture_type_row {
    jxstring_view name;
    uint32 components = 4;
    jxtexture_size_rule rule = jxtexture_size_rule::pixels;
    uint32 bytes_per_unit = 4;  // per pixel or per 4x4 block
    bool read_back = true;      // UpdateCodes accepts the name
};

// One row per type code, in code order.
extern const jxtexture_type_row kTextureTypes[kTextureTypeCount];
// The six target names, in code order.
extern const jxstring_view kTextureTargetNames[kTextureTargetCount];

// Optional data of a creator, deleted with the value (always null here).
class jxtexturevalue_extension {
public:
    virtual ~jxtexturevalue_extension() = default;
};

class jxtexturevalue {
public:
    uint32 type = kTextureTypeRGBA;
    uint32 target = kTextureTarget2D;
    string8u type_name;
    string8u target_name;
    int32 width = 0;
    int32 height = 0;
    int32 depth = 0;
    uint32 reserved0 = 0;
    uint32 reserved1 = 0;
    uint32 usercode = 0;
    uint32 clamp_s = 0;
    uint32 clamp_t = 0;
    float32 uvscale = 1.0f;
    float32 anisotropy = 0.0f;
    uint8 mipmapflag = 0;
    int32 nummipmap = 0;
    int32 reserved2 = -1;
    jxpath path;
    jxlist<uint8> data;
    uint32 reserved3 = 0;
    // Held while a loader fills the value (texture_load.h); lock order: the
    // cache mutex first, then this one.
    std::mutex mutex;
    std::unique_ptr<jxtexturevalue_extension> extension;
    // Set by a loader whose fill failed, before it lets go of the mutex;
    // finders that waited on the mutex then treat the value as absent.
    bool fill_failed = false;

    // Type 2, target 0, sizes 0, no data, the given settings (a negative
    // anisotropy is stored as 0) and path; names from the codes.
    explicit jxtexturevalue(uint32 usercode = 0, uint32 clamp_s = 0, uint32 clamp_t = 0, float32 uvscale = 1.0f,
                            uint8 mipmapflag = 0, float32 anisotropy = 0.0f, const jxpath& path = {});
    // Takes over data, names, path and extension (the source keeps empty
    // ones); copies the rest. The new value has its own unlocked mutex.
    jxtexturevalue(jxtexturevalue&& other) noexcept;
    jxtexturevalue(const jxtexturevalue&) = delete;
    jxtexturevalue& operator=(const jxtexturevalue&) = delete;
    jxtexturevalue& operator=(jxtexturevalue&&) = delete;
    ~jxtexturevalue() = default;

    // Both names from the codes; a code outside its table keeps its name.
    void UpdateNames();
    // Both codes from the names: an unknown target name gives target 0
    // silently; an unknown type name gives type 2 and an error line;
    // "type_rgb" gives type 2 and widens the data from RGB to RGBA.
    void UpdateCodes();
    // Stores codes, sizes and nummipmap, swaps data with the value's list
    // (the caller gets the old bytes back), then UpdateNames.
    void SetData(uint32 type, uint32 target, int32 width, int32 height, int32 depth, jxlist<uint8>& data,
                 int32 nummipmap);

    // Members "type", "target", "width", "height", "depth", "nummipmap",
    // "data", in that order; no default-instance factory.
    static const jxtype_descriptor* GetType();
};

// Bytes of one level, in 32-bit unsigned arithmetic (wraps like the
// original for absurd sizes: check sizes from files with the 64-bit form).
uint32 jxtexture_level_size(uint32 width, uint32 height, uint32 type);
// One level, or with with_mipmaps the first jxtexture_mip_count levels of
// the chain, 32-bit.
uint32 jxtexture_data_size(uint32 width, uint32 height, uint32 type, bool with_mipmaps);
// The same sizes in 64 bits, for checking sizes read from files.
uint64 jxtexture_level_size64(uint32 width, uint32 height, uint32 type);
uint64 jxtexture_data_size64(uint32 width, uint32 height, uint32 type, bool with_mipmaps);
// Levels of a full chain down to 1x1; for ETC codes (20 to 22) the last two
// levels are not kept, but a chain never has fewer than 1 level.
int32 jxtexture_mip_count(int32 width, int32 height, uint32 type);
// Components of a type code; 4 for codes outside the table.
uint32 jxtexture_components(uint32 type);

}  // namespace jx
