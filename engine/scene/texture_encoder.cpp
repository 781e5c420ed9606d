// texture_encoder.cpp: mip chains, level compression and the texture files.
#include "texture_encoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "basis_encode.h"
#include "compressonator.h"
#include "error_tally.h"
#include "log.h"
#include "path.h"
#include "resize_image.h"
#include "texture.h"
#include "texture_cache.h"
#include "texture_load.h"
#include "texture_value.h"
#include "ttc_file.h"

namespace {

constexpr jxstring_view kTag = "texture-compress";

bool is_defined_format(uint32 a)
{
    switch (a) {
    case kFormatRaw: case kFormatBc: case kFormatBasis: case kFormatBc5: case kFormatEtc2:
    case kFormatTtcBasis: case kFormatTtcBc: case kFormatTtcEtc2:
        return true;
    default:
        return false;
    }
}

bool is_ttc(uint32 a)
{
    return a >= kFormatTtcBasis && a <= kFormatTtcEtc2;
}

// One more error on the caller's counter (shared between threads); the value
// this increment produced, for the message (a second read could show another
// thread's count).
uint32 count_error(uint32* errors)
{
    if (errors == nullptr)
        return 1;
    return jxcount_error(*errors);
}

bool never_stop(CMP_FLOAT, CMP_DWORD_PTR, CMP_DWORD_PTR)
{
    return false;
}

// One level through CMP_ConvertTexture; appends the blocks.
bool convert_level(const jximage& image, uint32 components, CMP_FORMAT source_format, CMP_FORMAT destination_format,
                   bool bc_path, jxtexture_level_data& output)
{
    if (!image.IsValid() || image.bits != 8 || image.components != components ||
        image.pixels.Count() < image.ByteCount())
        return false;
    CMP_Texture source;
    source.dwSize = sizeof(CMP_Texture);
    source.dwWidth = image.width;
    source.dwHeight = image.height;
    source.dwPitch = image.width * components * image.bits / 8;
    source.format = source_format;
    source.dwDataSize = CMP_CalculateBufferSize(&source);
    if (source.dwDataSize == 0 || source.dwDataSize > image.pixels.Count())
        return false;
    // The codecs only read the source: the level's own bytes serve as its buffer.
    source.pData = const_cast<CMP_BYTE*>(image.pixels.Data());

    CMP_Texture destination;
    destination.dwSize = sizeof(CMP_Texture);
    destination.dwWidth = image.width;
    destination.dwHeight = image.height;
    destination.dwPitch = 0;
    destination.format = destination_format;
    destination.dwDataSize = CMP_CalculateBufferSize(&destination);
    if (destination.dwDataSize == 0)
        return false;
    jxlist<uint8> blocks(destination.dwDataSize, 0);
    destination.pData = blocks.Data();

    // Every option zero but the ones set here.
    CMP_CompressOptions options;
    options.fquality = 0.0f;
    options.dwmodeMask = 0;
    options.dwSize = sizeof(CMP_CompressOptions);
    options.fquality = 1.0f;
    options.dwnumThreads = 1;
    options.bDisableMultiThreading = true;
    if (bc_path)
        options.dwmodeMask = 0xCF;

    const CMP_ERROR result = CMP_ConvertTexture(&source, &destination, &options, never_stop);
    if (result != CMP_OK) {
        jxlog_info(kTag, "compression returned an error %d\n", int32(result));
        return false;
    }
    output.bytes.AppendRange(blocks.Data(), blocks.Count());
    ++output.levels;
    return true;
}

// Exchanges the bytes Compressonator reads in the other order: the first and
// third of three-component pixels, the two of two-component pixels.
void swap_for_compressonator(jximage& level)
{
    const uint64 n = uint64(level.width) * level.height;
    uint8* p = level.pixels.Data();
    if (level.components == 3)
        for (uint64 i = 0; i < n; ++i, p += 3)
            std::swap(p[0], p[2]);
    else if (level.components == 2)
        for (uint64 i = 0; i < n; ++i, p += 2)
            std::swap(p[0], p[1]);
}

// Rows of a level compressed at a time: a whole number of block rows, so the
// bands' blocks put together are the level's blocks.
constexpr uint32 kBandRows = 64;

// Appends one 8-bit level to the payload: raw for a = 0 (three components
// expanded to RGBA), else compressed. The level is left as it is: its rows go
// to the codec a band at a time, copied into Compressonator's byte order.
bool encode_level(const jximage& level, uint32 a, uint32 components, jxtexture_level_data& payload, uint32& type)
{
    if (a == kFormatRaw) {
        if (components == 3) {
            const jximage rgba = jximage_convert_to_rgba(level);
            payload.bytes.AppendRange(rgba.pixels.Data(), rgba.pixels.Count());
        } else {
            payload.bytes.AppendRange(level.pixels.Data(), level.ByteCount());
        }
        ++payload.levels;
        return true;
    }
    const bool etc2 = a == kFormatEtc2 || a == kFormatTtcEtc2;
    const uint64 row_bytes = uint64(level.width) * components;
    jximage band;
    jxtexture_level_data blocks;
    for (uint32 y = 0; y < level.height; y += kBandRows) {
        const uint32 rows = std::min(kBandRows, level.height - y);
        if (band.height != rows)
            band = jximage(level.width, rows, components, 8, level.name);
        std::memcpy(band.pixels.Data(), level.pixels.Data() + uint64(y) * row_bytes, rows * row_bytes);
        swap_for_compressonator(band);
        blocks.bytes.Clear();
        const bool done = etc2 ? compress_level_etc2(band, components, blocks, type)
                               : compress_level_bc(band, components, a, blocks, type);
        if (!done)
            return false;
        payload.bytes.AppendRange(blocks.bytes.Data(), blocks.bytes.Count());
    }
    ++payload.levels;
    return true;
}

}  // namespace

bool compress_level_bc(const jximage& image, uint32 components, uint32 a, jxtexture_level_data& output,
                       uint32& type)
{
    CMP_FORMAT source = CMP_FORMAT_Unknown, destination = CMP_FORMAT_Unknown;
    uint32 code = 0;
    if (a == kFormatBc5) {
        if (components == 2) {
            source = CMP_FORMAT_RG_8, destination = CMP_FORMAT_BC5, code = kTextureTypeRGTC2;
        }
    } else if (components == 1) {
        source = CMP_FORMAT_R_8, destination = CMP_FORMAT_BC4, code = kTextureTypeRGTC1;
    } else if (components == 3) {
        source = CMP_FORMAT_BGR_888, destination = CMP_FORMAT_DXT1, code = kTextureTypeDXT1;
    } else if (components == 4) {
        source = CMP_FORMAT_RGBA_8888, destination = CMP_FORMAT_DXT5, code = kTextureTypeDXT5;
    }
    if (source == CMP_FORMAT_Unknown || !convert_level(image, components, source, destination, true, output))
        return false;
    type = code;
    return true;
}

bool compress_level_etc2(const jximage& image, uint32 components, jxtexture_level_data& output, uint32& type)
{
    CMP_FORMAT source = CMP_FORMAT_Unknown, destination = CMP_FORMAT_Unknown;
    uint32 code = 0;
    if (components == 3) {
        source = CMP_FORMAT_RGB_888, destination = CMP_FORMAT_ETC2_RGB, code = kTextureTypeETC2RGB;
    } else if (components == 4) {
        source = CMP_FORMAT_RGBA_8888, destination = CMP_FORMAT_ETC2_RGBA, code = kTextureTypeETC2RGBA;
    }
    if (source == CMP_FORMAT_Unknown || !convert_level(image, components, source, destination, false, output))
        return false;
    type = code;
    return true;
}

int32 compress_texture(const jximage& image, const jxlist<jximage>* levels, const jxpath& out, uint32 a,
                       uint32 ttc_value, uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors,
                       bool verbose)
{
    if (!is_defined_format(a)) {
        jxlog_error(kTag, "(unsupported texture format=%u. errors=%u)\n\n", a, count_error(errors));
        return 0;
    }
    const uint32 components = image.components;
    if ((a == kFormatEtc2 || a == kFormatTtcEtc2) && components != 3 && components != 4) {
        jxlog_info(kTag, "  etc2 texture adjustment: %u component input image is using uncompressed format\n",
                   components);
        a = kFormatRaw;
    }
    // Component counts each format has a layout for: BC has none for two
    // components, BC5 is for two-component images only.
    const bool components_fit = components >= 1 && components <= 4 &&
                                !((a == kFormatBc || a == kFormatTtcBc) && components == 2) &&
                                !(a == kFormatBc5 && components != 2);
    if (!components_fit) {
        jxlog_error(kTag, "(wrong number of incomponents=%d. errors=%u)\n\n", int32(components), count_error(errors));
        return 0;
    }
    if (!image.IsValid() || image.pixels.Count() < image.ByteCount() ||
        (image.bits != 8 && image.bits != 16 && image.bits != 32)) {
        jxlog_error(kTag, "(invalid image '%s'  size=%ux%u  bpc=%u. errors=%u)\n\n", image.name, image.width,
                    image.height, image.bits, count_error(errors));
        return 0;
    }
    // 16-bit and float sources are encoded from their 8-bit form.
    jximage converted;
    if (image.bits != 8)
        converted = image_to_8bit(image);
    const jximage& source = image.bits == 8 ? image : converted;

    jxtexture_level_data payload;
    uint32 type = 0;
    if (a == kFormatBasis || a == kFormatTtcBasis) {
        type = kTextureTypeBasisu;
        if (!compress_basis(source, mipmaps != 0, payload)) {
            jxlog_error(kTag, "(unable to create bu image. errors=%u)\n\n", count_error(errors));
            return 0;
        }
    } else {
        type = components == 1 ? kTextureTypeR : components == 2 ? kTextureTypeRG : kTextureTypeRGBA;
        // The chain's sizes: each side halves, a side of 1 staying 1.
        std::vector<jxresize_size> sizes;
        for (uint32 w = source.width, h = source.height;;) {
            sizes.push_back({w, h});
            if (mipmaps == 0 || (w == 1 && h == 1))
                break;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        // Levels without a prebuilt image, other than the source's own size
        // (the source itself), are resized together.
        const uint64 prebuilt = levels != nullptr ? levels->Count() : 0;
        std::vector<jxresize_size> resize_sizes;
        for (uint64 index = prebuilt; index < sizes.size(); ++index)
            if (sizes[index].width != source.width || sizes[index].height != source.height)
                resize_sizes.push_back(sizes[index]);
        std::vector<jximage> resized = resize_image_levels(source, resize_sizes, uint32(interpolation) + 2);
        size_t next_resized = 0;
        for (uint32 index = 0; index < sizes.size(); ++index) {
            const uint32 w = sizes[index].width, h = sizes[index].height;
            const jximage* level = &source;
            jximage* made = nullptr;  // a resized level, freed once encoded
            jximage converted_level;
            if (index < prebuilt) {
                const jximage& given = (*levels)[index];
                if (given.width != w || given.height != h || given.components != components || !given.IsValid() ||
                    given.pixels.Count() < given.ByteCount()) {
                    jxlog_error(kTag, "(prebuilt level %u is %ux%ux%u, expected %ux%ux%u. errors=%u)\n\n", index,
                                given.width, given.height, given.components, w, h, components,
                                count_error(errors));
                    return 0;
                }
                level = &given;
                if (given.bits != 8) {
                    converted_level = image_to_8bit(given);
                    level = &converted_level;
                }
            } else if (w != source.width || h != source.height) {
                made = &resized[next_resized++];
                level = made;
            }
            if (!level->IsValid()) {
                jxlog_error(kTag, "(unable to resize '%s' to %ux%u. errors=%u)\n\n", image.name, w, h,
                            count_error(errors));
                return 0;
            }
            if (!encode_level(*level, a, components, payload, type)) {
                // Later levels would sit at the wrong offsets: nothing is written.
                jxlog_error(kTag, "(unable to compress level %u (%ux%u) of '%s'. errors=%u)\n\n", index, w, h,
                            image.name, count_error(errors));
                return 0;
            }
            if (made != nullptr)
                *made = jximage();
        }
    }

    if (is_ttc(a)) {
        jxttc_header fields;
        fields.user_value = ttc_value;
        fields.width = source.width;
        fields.height = source.height;
        fields.levels = payload.levels;
        fields.tag = kTtcTagBase + (a - 6);
        uint8 header[kTtcHeaderSize];
        ttc_header_encode(fields, header);
        jxpath path = out;
        path.SetExtension("ttc");
        if (verbose)
            jxlog_info(kTag, "%s -> %d %d %d  size=%ux%u\n", path, 0, 0, 256, source.width, source.height);
        if (!write_ttc_file(path, header, payload.bytes, compress_file != 0 && a != kFormatTtcBasis)) {
            jxlog_error(kTag, "(unable to write texture '%s'. errors=%u)\n\n", path, count_error(errors));
            return 0;
        }
        return 1;
    }

    jxtexture texture = jxtexture_create_2d(string8("aa"), type, int32(source.width), int32(source.height),
                                            &payload.bytes, payload.levels < 2, 1, 1, 0, 16.0f, true);
    const bool saved = jxtexture_save(texture, out, compress_file != 0);
    texture.Reset();
    if (!saved) {
        jxlog_error(kTag, "(unable to write texture '%s'. errors=%u)\n\n", out, count_error(errors));
        return 0;
    }
    return 1;
}

int32 compress_texture_image(const jximage& image, const jxpath& out, uint32 a, uint32 ttc_value,
                             uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors, bool verbose)
{
    return compress_texture(image, nullptr, out, a, ttc_value, interpolation, mipmaps, compress_file, errors,
                            verbose);
}
