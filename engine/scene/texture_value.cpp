/*
 * Describes texture formats and sizes, and holds the jxtexturevalue that reflect's property files
 * read and write. Each type code indexes a table row with its name, component count, size rule and
 * bytes per pixel or block, and the size and mip-count helpers work from that row. Reflection
 * exposes only the type and target names, never the codes. UpdateNames writes names from the
 * codes. UpdateCodes reads the names back into codes and recognises older names, including
 * "type_rgb", whose data it widens to RGBA.
 */
#include "jx/scene/texture_value.h"

#include <cstring>
#include <utility>

#include "jx/foundation/log.h"
#include "jx/reflect/reflect_class.h"
#include "jx/reflect/value_types.h"

namespace jx {

namespace {

// Tag of the one error line this file writes, the unknown type name in UpdateCodes.
constexpr jxstring_view kTag("jxxgl");

using rule = jxtexture_size_rule;

}  // namespace

// Codes 3, 4, 7, 8, 24 and 25 have names that UpdateNames writes but
// UpdateCodes does not read back (no producer makes them).
const jxtexture_type_row kTextureTypes[kTextureTypeCount] = {
    //  name                        comp  rule           bytes  read back
    {   "type_r",                    1,   rule::pixels,   1,    true  },  // 0
    {   "type_rg",                   2,   rule::pixels,   2,    true  },  // 1
    {   "type_rgba",                 4,   rule::pixels,   4,    true  },  // 2
    {   "type_r_32f",                1,   rule::pixels,   4,    false },  // 3
    {   "type_rg_32f",               2,   rule::pixels,   8,    false },  // 4
    {   "type_rgb_32f",              3,   rule::pixels,  12,    true  },  // 5
    {   "type_rgba_32f",             4,   rule::pixels,  16,    true  },  // 6
    {   "type_r_16f",                1,   rule::pixels,   2,    false },  // 7
    {   "type_rg_16f",               2,   rule::pixels,   4,    false },  // 8
    {   "type_rgba_16f",             4,   rule::pixels,   8,    true  },  // 9
    {   "type_rgb_s3tc_dxt1",        3,   rule::blocks,   8,    true  },  // 10
    {   "type_rgba_s3tc_dxt3",       4,   rule::blocks,  16,    true  },  // 11
    {   "type_rgba_s3tc_dxt5",       4,   rule::blocks,  16,    true  },  // 12
    {   "type_rgba_s3tc_dxt1",       4,   rule::blocks,   8,    true  },  // 13
    {   "type_r_rgtc1",              1,   rule::blocks,   8,    true  },  // 14
    {   "type_rg_rgtc2",             2,   rule::blocks,  16,    true  },  // 15
    {   "type_rgb_pvrtc_4bppv1",     3,   rule::pvrtc4,   0,    true  },  // 16
    {   "type_rgba_pvrtc_4bppv1",    4,   rule::pvrtc4,   0,    true  },  // 17
    {   "type_rgb_pvrtc_2bppv1",     3,   rule::pvrtc2,   0,    true  },  // 18
    {   "type_rgba_pvrtc_2bppv1",    4,   rule::pvrtc2,   0,    true  },  // 19
    {   "type_rgb_etc1",             3,   rule::blocks,   8,    true  },  // 20
    {   "type_rgb_etc2",             3,   rule::blocks,   8,    true  },  // 21
    {   "type_rgba_etc2",            4,   rule::blocks,  16,    true  },  // 22
    {   "type_depthmap",             1,   rule::pixels,   1,    true  },  // 23
    {   "type_depthmap_stencil",     2,   rule::pixels,   2,    false },  // 24
    {   "type_r_8ui",                1,   rule::pixels,   1,    false },  // 25
    {   "type_buffer",               1,   rule::pixels,   1,    true  },  // 26
    {   "type_basisu",               4,   rule::pixels,   4,    true  },  // 27
};
static_assert(sizeof(kTextureTypes) / sizeof(kTextureTypes[0]) == kTextureTypeCount);

// Indexed by target code; UpdateCodes falls back to index 0 (2D) when no name matches.
const jxstring_view kTextureTargetNames[kTextureTargetCount] = {
    "target_2d", "target_3d", "target_cubemap", "target_2d_array", "target_1d", "target_buffer",
};

namespace {

// Names of older files, compared byte by byte.
struct legacy_type_name {
    const char* name;
    uint32 code;
};

// Consulted only after no current, read-back name matched; the first match wins, and several names
// map to code 0.
const legacy_type_name kLegacyTypeNames[] = {
    //  name                                  code
    {   "type_alpha",                         0  },
    {   "type_1d_red",                        0  },
    {   "type_1d_rgb_32f",                    5  },
    {   "type_1d_rgba_32f",                   6  },
    {   "type_1d_rgba_16f",                   9  },
    {   "type_1d_comp_s3tc_dxt1_rgb",         10 },
    {   "type_1d_comp_s3tc_dxt3_rgba",        11 },
    {   "type_1d_comp_s3tc_dxt5_rgba",        12 },
    {   "type_1d_comp_s3tc_dxt1_rgba",        13 },
    {   "type_1d_comp_red_rgtc1",             14 },
    {   "type_1d_comp_rg_rgtc2",              15 },
    {   "type_1d_comp_rgb_pvrtc_4bppv1",      16 },
    {   "type_1d_comp_rgba_pvrtc_4bppv1",     17 },
    {   "type_1d_comp_rgb_pvrtc_2bppv1",      18 },
    {   "type_1d_comp_rgba_pvrtc_2bppv1",     19 },
    {   "type_1d_comp_etc1_rgb",              20 },
    {   "type_1d_comp_etc2_rgb",              21 },
    {   "type_1d_comp_etc2_rgba",             22 },
    {   "type_1d_depthmap",                   23 },
    {   "type_1d_buffer",                     26 },
};

// Lengths are compared first, and an empty text matches an empty string without calling memcmp on
// its data.
bool equals(const string8u& s, const char* text)
{
    const uint64 n = std::strlen(text);
    return s.Length() == n && (n == 0 || std::memcmp(s.Data(), text, n) == 0);
}

// Bytes of one level in the integer type U (uint32 wraps as the engine's
// 32-bit arithmetic does; uint64 is exact for any 32-bit sides).
template <class U>
U level_size(uint32 width, uint32 height, uint32 type)
{
    // Sides are widened to U before multiplying, so the uint64 variant cannot wrap for any 32-bit
    // sides; codes past the table count 4 bytes per pixel.
    const U w = width;
    const U h = height;
    if (type >= kTextureTypeCount)
        return w * h * 4;
    const jxtexture_type_row& row = kTextureTypes[type];
    switch (row.rule) {
    case rule::pixels:
        return U(row.bytes_per_unit) * w * h;
    case rule::blocks:
        // Sides round up to whole 4x4 blocks: a 10x6 BC1 level (8 bytes a block) is 3*2*8 = 48
        // bytes.
        return U(row.bytes_per_unit) * ((w + 3) / 4) * ((h + 3) / 4);
    case rule::pvrtc4:
        // At least 8x8 at 4 bits per pixel, rounded up to bytes: a 4x4 level still takes 8*8*4/8 =
        // 32 bytes.
        return ((w > 8 ? w : 8) * (h > 8 ? h : 8) * 4 + 7) / 8;
    case rule::pvrtc2:
        // At least 16x8 at 2 bits per pixel: a 4x4 level takes 16*8*2/8 = 32 bytes.
        return ((w > 16 ? w : 16) * (h > 8 ? h : 8) * 2 + 7) / 8;
    }
    // Reached only for a rule value outside the four cases.
    return 0;
}

bool is_etc(uint32 type)
{
    return type == kTextureTypeETC1 || type == kTextureTypeETC2RGB || type == kTextureTypeETC2RGBA;
}

template <class U>
U data_size(uint32 width, uint32 height, uint32 type, bool with_mipmaps)
{
    // Without mipmaps only level 0 counts.
    if (!with_mipmaps)
        return level_size<U>(width, height, type);
    // The count works on int32 sides as the engine's callers pass them.
    const int32 levels = jxtexture_mip_count(static_cast<int32>(width), static_cast<int32>(height), type);
    // Each side halves on its own and stops at 1, as in jxtexture_mip_count: for 8x2 RGBA the
    // levels 8x2, 4x1, 2x1 and 1x1 sum to 64+16+8+4 = 92 bytes. For ETC types the shortened count
    // leaves out the smallest levels.
    U sum = 0;
    uint32 w = width;
    uint32 h = height;
    for (int32 i = 0; i < levels; ++i) {
        sum += level_size<U>(w, h, type);
        if (w >= 2)
            w /= 2;
        if (h >= 2)
            h /= 2;
    }
    return sum;
}

}  // namespace

// uint32 results wrap on very large chains; the 64-bit variants below are exact.
uint32 jxtexture_level_size(uint32 width, uint32 height, uint32 type)
{
    return level_size<uint32>(width, height, type);
}

uint32 jxtexture_data_size(uint32 width, uint32 height, uint32 type, bool with_mipmaps)
{
    return data_size<uint32>(width, height, type, with_mipmaps);
}

uint64 jxtexture_level_size64(uint32 width, uint32 height, uint32 type)
{
    return level_size<uint64>(width, height, type);
}

uint64 jxtexture_data_size64(uint32 width, uint32 height, uint32 type, bool with_mipmaps)
{
    return data_size<uint64>(width, height, type, with_mipmaps);
}

// Counts halvings until both sides reach 1: 256x64 gives 9 levels (widths 256 down to 1, heights
// stopping at 1 after 64, 32, 16, 8, 4, 2). Sides of 1 or less, zero and negatives included, give
// 1.
int32 jxtexture_mip_count(int32 width, int32 height, uint32 type)
{
    int32 count = 1;
    while (width > 1 || height > 1) {
        if (width >= 2)
            width /= 2;
        if (height >= 2)
            height /= 2;
        ++count;
    }
    if (is_etc(type))
        count = count > 3 ? count - 2 : 1;  // level 0 always stays
    return count;
}

uint32 jxtexture_components(uint32 type)
{
    // Codes past the table count as 4 components.
    return type < kTextureTypeCount ? kTextureTypes[type].components : 4;
}

// A negative anisotropy is stored as 0, and the names are set to match the codes.
jxtexturevalue::jxtexturevalue(uint32 user, uint32 clamp_s_flag, uint32 clamp_t_flag, float32 uv, uint8 mipmaps,
                               float32 max_anisotropy, const jxpath& source)
    : usercode(user),
      clamp_s(clamp_s_flag),
      clamp_t(clamp_t_flag),
      uvscale(uv),
      anisotropy(max_anisotropy < 0 ? 0.0f : max_anisotropy),
      mipmapflag(mipmaps),
      path(source)
{
    UpdateNames();
}

// Scalars are copied, and the names, path, data and extension are moved; the source is then left
// with empty names and an empty path.
jxtexturevalue::jxtexturevalue(jxtexturevalue&& other) noexcept
    : type(other.type),
      target(other.target),
      type_name(std::move(other.type_name)),
      target_name(std::move(other.target_name)),
      width(other.width),
      height(other.height),
      depth(other.depth),
      reserved0(other.reserved0),
      reserved1(other.reserved1),
      usercode(other.usercode),
      clamp_s(other.clamp_s),
      clamp_t(other.clamp_t),
      uvscale(other.uvscale),
      anisotropy(other.anisotropy),
      mipmapflag(other.mipmapflag),
      nummipmap(other.nummipmap),
      reserved2(other.reserved2),
      path(std::move(other.path)),
      data(std::move(other.data)),
      reserved3(other.reserved3),
      extension(std::move(other.extension)),
      fill_failed(other.fill_failed)
{
    other.type_name = string8u();
    other.target_name = string8u();
    other.path = jxpath();
}

// A code outside its table leaves the existing name unchanged.
void jxtexturevalue::UpdateNames()
{
    if (type < kTextureTypeCount)
        type_name = string8u(kTextureTypes[type].name);
    if (target < kTextureTargetCount)
        target_name = string8u(kTextureTargetNames[target]);
}

// An unmatched target name gives target 2D.
void jxtexturevalue::UpdateCodes()
{
    target = kTextureTarget2D;
    for (uint32 i = 0; i < kTextureTargetCount; ++i) {
        if (target_name == kTextureTargetNames[i]) {
            target = i;
            break;
        }
    }

    // RGBA is also the result for the converted "type_rgb" data and for an unknown name.
    type = kTextureTypeRGBA;
    const jxstringhash hash(type_name);
    for (uint32 i = 0; i < kTextureTypeCount; ++i) {
        const jxtexture_type_row& row = kTextureTypes[i];
        // The hash filters rows cheaply before the full comparison. Rows not marked read_back are
        // skipped, so those names fall through to the legacy and unknown checks.
        if (row.read_back && row.name.hash.value == hash.value && type_name == row.name) {
            type = i;
            return;
        }
    }
    for (const legacy_type_name& legacy : kLegacyTypeNames) {
        if (equals(type_name, legacy.name)) {
            type = legacy.code;
            return;
        }
    }
    // Example: 7 bytes make (7+2)/3 = 3 pixels and 12 output bytes; the third pixel is data[6], 0,
    // 0, 255.
    if (equals(type_name, "type_rgb")) {
        // RGB pixels become RGBA pixels with an opaque alpha. A cut-short
        // last pixel keeps the bytes it has; its missing samples become 0.
        const uint64 n = data.Count();
        const uint64 pixels = (n + 2) / 3;
        jxlist<uint8> rgba;
        rgba.Reserve(pixels * 4);
        for (uint64 p = 0; p < pixels; ++p) {
            for (uint64 k = 0; k < 3; ++k) {
                const uint64 i = p * 3 + k;
                rgba.Append(i < n ? data[i] : uint8(0));
            }
            rgba.Append(uint8(255));
        }
        data = std::move(rgba);
        return;
    }
    // The type stays RGBA and the data is left as read.
    jxlog_error(kTag, "(unknown typename '%s' for texture '%s')\n", type_name, path);
}

// The data is swapped, so new_data comes back holding the previous contents; the names are then
// refreshed from the new codes.
void jxtexturevalue::SetData(uint32 new_type, uint32 new_target, int32 new_width, int32 new_height,
                             int32 new_depth, jxlist<uint8>& new_data, int32 new_nummipmap)
{
    type = new_type;
    target = new_target;
    width = new_width;
    height = new_height;
    depth = new_depth;
    nummipmap = new_nummipmap;
    std::swap(data, new_data);
    UpdateNames();
}

const jxtype_descriptor* jxtexturevalue::GetType()
{
    // Built once on first call. The file fields map to type_name and target_name rather than the
    // codes, so a value filled from a file gets its codes only from UpdateCodes.
    static const jxtype_descriptor* descriptor = jxreflect_class<jxtexturevalue>(
        "jxtexturevalue",
        {
            //  name          field
            {   "type",       &jxtexturevalue::type_name   },
            {   "target",     &jxtexturevalue::target_name },
            {   "width",      &jxtexturevalue::width       },
            {   "height",     &jxtexturevalue::height      },
            {   "depth",      &jxtexturevalue::depth       },
            {   "nummipmap",  &jxtexturevalue::nummipmap   },
            {   "data",       &jxtexturevalue::data        },
        },
        jxclass_options{.factory = false});
    return descriptor;
}

namespace {
// Builds the descriptor during start-up, as every reflected unit does.
[[maybe_unused]] const jxtype_descriptor* const kTextureValueType = jxtexturevalue::GetType();
}  // namespace

}  // namespace jx
