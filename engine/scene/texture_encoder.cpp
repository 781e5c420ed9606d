// texture_encoder.cpp: mip chains, level compression and the texture files.
#include "jx/scene/texture_encoder.h"
#include "jx/scene/texture_encoder_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "jx/scene/basis_encode.h"
#include "jx/cmp/compressonator.h"
#include "jx/foundation/error_tally.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/foundation/memory.h"
#include "jx/foundation/path.h"
#include "jx/scene/resize_image.h"
#include "jx/scene/texture.h"
#include "jx/scene/texture_cache.h"
#include "jx/scene/texture_load.h"
#include "jx/scene/texture_value.h"
#include "jx/scene/ttc_file.h"
#include "jx/foundation/work_threads.h"

namespace jx {

namespace texture_encoding {

// Without a tally, the count shown in the message is 1; otherwise it is the result of
// jxcount_error on *errors.
uint32 count_error(uint32* errors)
{
    if (errors == nullptr)
        return 1;
    return jxcount_error(*errors);
}

bool is_defined_format(uint32 a)
{
    // Only these eight codes are accepted; compress_texture refuses any other before doing any
    // work.
    switch (a) {
    case kFormatRaw: case kFormatBc: case kFormatBasis: case kFormatBc5: case kFormatEtc2:
    case kFormatTtcBasis: case kFormatTtcBc: case kFormatTtcEtc2:
        return true;
    default:
        return false;
    }
}

bool etc2_needs_raw(uint32 a, uint32 components)
{
    // ETC2, plain or ttc, has table rows only for 3 and 4 components, so images of 1 or 2
    // components fall back to raw.
    return (a == kFormatEtc2 || a == kFormatTtcEtc2) && components != 3 && components != 4;
}

bool components_fit(uint32 a, uint32 components)
{
    // For example, kFormatBc with 2 components gives false, as does kFormatBc5 with 4; kFormatRaw
    // with 3 gives true.
    return components >= 1 && components <= 4 && !((a == kFormatBc || a == kFormatTtcBc) && components == 2) &&
           !(a == kFormatBc5 && components != 2);
}

level_format block_format(uint32 a, uint32 components)
{
    enum class family { bc, bc5, etc2 };
    struct row {
        family selectors;
        uint32 components;
        level_format format;
    };
    // Each row pairs a selector family and a component count with the Compressonator source and
    // destination formats, the engine type, and whether the BC mode mask is set.
    static const row kRows[] = {
        //  selectors  comps  source                destination           type                  BC options
        { family::bc,   1, {CMP_FORMAT_R_8,       CMP_FORMAT_BC4,       kTextureTypeRGTC1,    true}  },
        { family::bc,   3, {CMP_FORMAT_BGR_888,   CMP_FORMAT_DXT1,      kTextureTypeDXT1,     true}  },
        { family::bc,   4, {CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5,      kTextureTypeDXT5,     true}  },
        { family::bc5,  2, {CMP_FORMAT_RG_8,      CMP_FORMAT_BC5,       kTextureTypeRGTC2,    true}  },
        { family::etc2, 3, {CMP_FORMAT_RGB_888,   CMP_FORMAT_ETC2_RGB,  kTextureTypeETC2RGB,  false} },
        { family::etc2, 4, {CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA, kTextureTypeETC2RGBA, false} },
    };
    // Every code that is neither BC5 nor ETC2 (raw, basis and the ttc BC code included) selects
    // the BC rows.
    const family selectors = a == kFormatBc5                              ? family::bc5
                             : (a == kFormatEtc2 || a == kFormatTtcEtc2) ? family::etc2
                                                                          : family::bc;
    for (const row& r : kRows)
        if (r.selectors == selectors && r.components == components)
            return r.format;
    // When no row matches, the result is an empty format; callers test for this by its source
    // being CMP_FORMAT_Unknown.
    return {};
}

uint32 level_type(uint32 a, uint32 components)
{
    if (a != kFormatRaw)
        return block_format(a, components).type;
    // Raw three-component levels are stored as RGBA, because encode_band pads each of their pixels
    // to four bytes.
    return components == 1 ? kTextureTypeR : components == 2 ? kTextureTypeRG : kTextureTypeRGBA;
}

std::vector<jxresize_size> chain_sizes(uint32 width, uint32 height, bool mipmaps)
{
    std::vector<jxresize_size> sizes;
    // Each side is halved, rounding down and never going below 1, until the level is 1x1. For
    // example, 5x3 gives 5x3, 2x1 and 1x1. Without mipmaps, only the full size is returned.
    for (uint32 w = width, h = height;;) {
        sizes.push_back({w, h});
        if (!mipmaps || (w == 1 && h == 1))
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return sizes;
}

}  // namespace texture_encoding

using namespace texture_encoding;

namespace {

bool is_ttc(uint32 a)
{
    // This is a range test from kFormatTtcBasis to kFormatTtcEtc2, so it depends on the ttc codes
    // being numbered in one run.
    return a >= kFormatTtcBasis && a <= kFormatTtcEtc2;
}

// Compressonator's progress callback; returning false never asks a conversion to stop.
bool never_stop(CMP_FLOAT, CMP_DWORD_PTR, CMP_DWORD_PTR)
{
    return false;
}

// Bytes of the blocks of a width x height level in a destination format (0
// for a format Compressonator does not know).
uint64 block_bytes(uint32 width, uint32 height, CMP_FORMAT destination)
{
    // Only the size, the dimensions and the format are set; CMP_CalculateBufferSize derives the
    // block bytes from these alone.
    CMP_Texture texture;
    texture.dwSize = sizeof(CMP_Texture);
    texture.dwWidth = width;
    texture.dwHeight = height;
    texture.format = destination;
    return CMP_CalculateBufferSize(&texture);
}
// A width x height level of 8-bit samples, components to a pixel and its
// rows packed one after another, through CMP_ConvertTexture into out, which
// holds exactly the level's block bytes. The pixels are only read.
bool convert_level(const uint8* pixels, uint32 width, uint32 height, uint32 components, const level_format& format,
                   uint8* out, uint64 out_bytes)
{
    if (pixels == nullptr)
        return false;
    CMP_Texture source;
    source.dwSize = sizeof(CMP_Texture);
    source.dwWidth = width;
    source.dwHeight = height;
    source.dwPitch = width * components;
    source.format = format.source;
    source.dwDataSize = CMP_CalculateBufferSize(&source);
    // Compressonator's own byte count must equal the packed size, width * height * components, so
    // that rows are read at the same stride as the caller stored them.
    if (source.dwDataSize == 0 || source.dwDataSize != uint64(width) * height * components)
        return false;
    // The codecs only read the source: the caller's bytes serve as its buffer.
    source.pData = const_cast<CMP_BYTE*>(pixels);

    CMP_Texture destination;
    destination.dwSize = sizeof(CMP_Texture);
    destination.dwWidth = width;
    destination.dwHeight = height;
    destination.dwPitch = 0;
    destination.format = format.destination;
    destination.dwDataSize = CMP_CalculateBufferSize(&destination);
    // out must hold exactly the destination's block bytes, so a band's planned size and the
    // codec's output agree.
    if (destination.dwDataSize == 0 || destination.dwDataSize != out_bytes)
        return false;
    destination.pData = out;

    // Every option zero but the ones set here.
    CMP_CompressOptions options;
    options.fquality = 0.0f;
    options.dwmodeMask = 0;
    options.dwSize = sizeof(CMP_CompressOptions);
    options.fquality = 1.0f;
    // Each call runs on one thread; the parallel work comes from encode_bands running bands on
    // workers.
    options.dwnumThreads = 1;
    options.bDisableMultiThreading = true;
    // The mask is set only for rows whose BC options flag is true (the BC and BC5 rows); ETC2 rows
    // keep 0.
    if (format.bc_path)
        options.dwmodeMask = 0xCF;

    const CMP_ERROR result = CMP_ConvertTexture(&source, &destination, &options, never_stop);
    if (result != CMP_OK) {
        jxlog_info(kTag, "compression returned an error %d\n", int32(result));
        return false;
    }
    return true;
}

// A whole 8-bit level image of components through CMP_ConvertTexture into
// out, as the overload above.
bool convert_level(const jximage& image, uint32 components, const level_format& format, uint8* out,
                   uint64 out_bytes)
{
    // The image must be 8-bit, have the expected component count, and hold at least ByteCount
    // bytes.
    if (!image.IsValid() || image.bits != 8 || image.components != components ||
        image.pixels.Count() < image.ByteCount())
        return false;
    return convert_level(image.pixels.Data(), image.width, image.height, components, format, out, out_bytes);
}

// One level through CMP_ConvertTexture; appends the blocks.
bool append_level(const jximage& image, uint32 components, const level_format& format, jxtexture_level_data& output)
{
    // Zero bytes, or an unknown source, means the format has no row for these components.
    const uint64 bytes = block_bytes(image.width, image.height, format.destination);
    if (format.source == CMP_FORMAT_Unknown || bytes == 0)
        return false;
    // The blocks go into a scratch list first, so output is left unchanged when the conversion
    // fails.
    jxlist<uint8> blocks(bytes, 0);
    if (!convert_level(image, components, format, blocks.Data(), bytes))
        return false;
    output.bytes.AppendRange(blocks.Data(), blocks.Count());
    ++output.levels;
    return true;
}

// Copies pixels of two or three components into to with the bytes
// Compressonator reads in the other order exchanged: the first and third of
// three-component pixels, the two of two-component pixels.
void copy_for_compressonator(const uint8* from, uint64 pixels, uint32 components, uint8* to)
{
    // For example, the pixel (10, 20, 30) becomes (30, 20, 10). Other component counts write
    // nothing; encode_band calls this only with 2 or 3.
    if (components == 3)
        for (uint64 i = 0; i < pixels; ++i, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    else if (components == 2)
        for (uint64 i = 0; i < pixels; ++i, from += 2, to += 2) {
            to[0] = from[1];
            to[1] = from[0];
        }
}

}  // namespace

namespace texture_encoding {

uint32 chain_threads(const std::vector<jxresize_size>& sizes)
{
    // All levels are summed. A 1024x1024 chain has 1398101 pixels, and only a chain under
    // kSharedChainPixels is limited to one thread; otherwise 0 is passed as the thread count to
    // jxsysthread_workers::ForEach.
    uint64 pixels = 0;
    for (const jxresize_size& size : sizes)
        pixels += uint64(size.width) * size.height;
    return pixels < kSharedChainPixels ? 1 : 0;
}

bool allocate_payload(jxtexture_level_data& payload, uint64 total, uint32 levels)
{
    // The old bytes are freed before reserving, so the old and new buffers are never held at the
    // same time. A failed TryReserve returns false, which the caller reports as a lack of memory.
    payload.bytes.Free();
    if (!payload.bytes.TryReserve(total))
        return false;
    payload.bytes.count = total;  // plain bytes, every one written by a band
    payload.levels = levels;
    return true;
}

bool plan_bands(const std::vector<jxresize_size>& sizes, uint32 a, uint32 components, std::vector<band_job>& jobs,
                uint64& total, uint32& failed_level)
{
    const level_format format = block_format(a, components);
    // Raw three-component pixels are planned at four bytes, matching the alpha that encode_band
    // adds to them.
    const uint32 raw_components = components == 3 ? 4 : components;
    jobs.clear();
    total = 0;
    for (uint32 index = 0; index < sizes.size(); ++index) {
        const jxresize_size level = sizes[index];
        // Each level is cut into bands of kBandRows rows, with the last band shorter when needed.
        // Offsets accumulate across the levels in order, so every band owns a separate range of
        // the payload.
        for (uint32 y = 0; y < level.height; y += kBandRows) {
            band_job job;
            job.level = index;
            job.first_row = y;
            job.rows = std::min(kBandRows, level.height - y);
            job.offset = total;
            job.bytes = a == kFormatRaw ? uint64(level.width) * job.rows * raw_components
                                        : block_bytes(level.width, job.rows, format.destination);
            // A band with no block size stops the plan; failed_level names the level to report.
            if (job.bytes == 0) {
                failed_level = index;
                return false;
            }
            total += job.bytes;
            jobs.push_back(job);
        }
    }
    return true;
}

bool encode_band(const level_view& level, uint32 a, uint32 components, const level_format& format,
                 const band_job& job, uint8* out)
{
    // rows points at the band's first row within the level's packed pixels.
    const uint64 row_bytes = uint64(level.width) * components;
    const uint8* rows = level.pixels + uint64(job.first_row) * row_bytes;
    if (a == kFormatRaw) {
        // One, two and four raw components are copied as they are; job.bytes was planned from the
        // same component count.
        if (components != 3) {
            std::memcpy(out, rows, job.bytes);
            return true;
        }
        const uint64 pixels = uint64(level.width) * job.rows;
        // Each three-component raw pixel gains an alpha of 255, so 3 bytes in become 4 bytes out.
        for (uint64 i = 0; i < pixels; ++i, rows += 3, out += 4) {
            out[0] = rows[0];
            out[1] = rows[1];
            out[2] = rows[2];
            out[3] = 255;
        }
        return true;
    }
    // One and four components are read as they are, straight from the level.
    if (components != 2 && components != 3)
        return convert_level(rows, level.width, job.rows, components, format, out, job.bytes);
    // Two- and three-component bands are swapped into a scratch copy, because the level's pixels
    // are only read.
    jxlist<uint8> swapped;
    const uint64 band_bytes = uint64(job.rows) * row_bytes;
    swapped.Reserve(band_bytes);
    swapped.count = band_bytes;  // plain bytes, every one written by the copy
    copy_for_compressonator(rows, uint64(level.width) * job.rows, components, swapped.Data());
    return convert_level(swapped.Data(), level.width, job.rows, components, format, out, job.bytes);
}

void failed_level::Add(uint32 level)
{
    // The smallest failed level is kept. The store happens only when level is below the value
    // seen; a failed exchange reloads seen and tests again. For example, with 3 stored, Add(1)
    // stores 1 and Add(5) stores nothing.
    uint32 seen = level_.load();
    while (level < seen && !level_.compare_exchange_weak(seen, level)) {
    }
}

void encode_band_into(const std::vector<level_view>& levels, uint32 a, uint32 components, const level_format& format,
                      const band_job& job, uint8* payload, failed_level& failed)
{
    bool encoded = false;
    // An exception from encoding counts as a failure of the job's level, so none leaves the
    // worker.
    try {
        encoded = encode_band(levels[job.level], a, components, format, job, payload + job.offset);
    } catch (...) {
    }
    if (!encoded)
        failed.Add(job.level);
}

void encode_bands(const std::vector<level_view>& levels, uint32 a, uint32 components, const std::vector<band_job>& jobs,
                  uint32 threads, uint8* payload, failed_level& failed)
{
    const level_format format = block_format(a, components);
    // Each job index runs once. Bands write separate ranges of the payload, and the only shared
    // write goes to failed.
    jxsysthread_workers::ForEach(jobs.size(), threads, [&](uint64 i) {
        encode_band_into(levels, a, components, format, jobs[i], payload, failed);
    });
}

int32 refuse_unresized_level(const jximage& image, const jxresize_size& size, uint32* errors)
{
    // A level is refused when its pixels (or the resize's working rows)
    // cannot be had: the heap's refusal, noted in the thread's work, says so.
    const uint64 refused = jxsysmemory::WorkRefused();
    if (refused != 0)
        jxlog_error(kTag, "(unable to resize '%s' to %ux%u: not enough memory (%u bytes could not be allocated). "
                          "errors=%u)\n\n",
                    image.name, size.width, size.height, refused, count_error(errors));
    else
        jxlog_error(kTag, "(unable to resize '%s' to %ux%u. errors=%u)\n\n", image.name, size.width, size.height,
                    count_error(errors));
    // 0 is the failure result that compress_texture passes back to its caller.
    return 0;
}

int32 refuse_for_memory(const jximage& image, uint64 bytes, uint32* errors)
{
    jxlog_error(kTag, "(not enough memory to encode '%s': %u bytes could not be allocated. errors=%u)\n\n",
                image.name, bytes, count_error(errors));
    return 0;
}

int32 refuse_unencoded_level(const jximage& image, uint32 index, const jxresize_size& size, uint32* errors)
{
    // Later levels would sit at the wrong offsets: nothing is written.
    jxlog_error(kTag, "(unable to compress level %u (%ux%u) of '%s'. errors=%u)\n\n", index, size.width,
                size.height, image.name, count_error(errors));
    return 0;
}

int32 write_texture_file(const jxpath& out, uint32 a, uint32 type, uint32 width, uint32 height, uint32 ttc_value,
                         jxtexture_level_data& payload, uint8 compress_file, uint32* errors, bool verbose)
{
    // Ttc formats get a header encoded from these fields and are written under the extension ttc.
    if (is_ttc(a)) {
        jxttc_header fields;
        fields.user_value = ttc_value;
        fields.width = width;
        fields.height = height;
        fields.levels = payload.levels;
        fields.tag = kTtcTagBase + (a - 6);
        uint8 header[kTtcHeaderSize];
        ttc_header_encode(fields, header);
        jxpath path = out;
        path.SetExtension("ttc");
        if (verbose)
            jxlog_info(kTag, "%s -> %d %d %d  size=%ux%u\n", path, 0, 0, 256, width, height);
        const jxsysfile_failure_watch failure;
        // File compression is requested only for ttc formats other than kFormatTtcBasis.
        if (!write_ttc_file(path, header, payload.bytes, compress_file != 0 && a != kFormatTtcBasis)) {
            jxlog_error(kTag, "(unable to write texture '%s'%s. errors=%u)\n\n", path, failure.Suffix(),
                        count_error(errors));
            return 0;
        }
        return 1;
    }

    // Other formats move the payload into an uncached 2D texture, so no cache search can return
    // another texture in its place. The texture is marked as having no mipmaps when it has fewer
    // than 2 levels.
    jxtexture texture = jxtexture_create_2d(string8("aa"), type, int32(width), int32(height),
                                            std::move(payload.bytes), payload.levels < 2, 1, 1, 0, 16.0f, true);
    const jxsysfile_failure_watch failure;
    const bool saved = jxtexture_save(texture, out, compress_file != 0);
    // This handle is let go before logging, whether or not the save succeeded.
    texture.Reset();
    if (!saved) {
        jxlog_error(kTag, "(unable to write texture '%s'%s. errors=%u)\n\n", out, failure.Suffix(),
                    count_error(errors));
        return 0;
    }
    return 1;
}

}  // namespace texture_encoding

bool compress_level_bc(const jximage& image, uint32 components, uint32 a, jxtexture_level_data& output,
                       uint32& type)
{
    // Any code other than BC5 uses the BC rows, so 3 components give DXT1 blocks and 4 give DXT5.
    // type is written only on success.
    const level_format format = block_format(a == kFormatBc5 ? kFormatBc5 : kFormatBc, components);
    if (format.source == CMP_FORMAT_Unknown || !append_level(image, components, format, output))
        return false;
    type = format.type;
    return true;
}

bool compress_level_etc2(const jximage& image, uint32 components, jxtexture_level_data& output, uint32& type)
{
    // Only 3 or 4 components have ETC2 rows; any other count returns false before anything is
    // appended.
    const level_format format = block_format(kFormatEtc2, components);
    if (format.source == CMP_FORMAT_Unknown || !append_level(image, components, format, output))
        return false;
    type = format.type;
    return true;
}

int32 compress_texture(const jximage& image, const jxlist<jximage>* levels, const jxpath& out, uint32 a,
                       uint32 ttc_value, uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors,
                       bool verbose)
{
    // The checks run in order: format, then the ETC2 fallback, then components, then the image.
    // Each failure logs and returns 0.
    if (!is_defined_format(a)) {
        jxlog_error(kTag, "(unsupported texture format=%u. errors=%u)\n\n", a, count_error(errors));
        return 0;
    }
    const uint32 components = image.components;
    // From here on, a is raw, so both the component check and the encoding follow the raw rules.
    if (etc2_needs_raw(a, components)) {
        jxlog_info(kTag, "  etc2 texture adjustment: %u component input image is using uncompressed format\n",
                   components);
        a = kFormatRaw;
    }
    if (!components_fit(a, components)) {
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
    // A failed conversion is reported as a lack of memory for the 8-bit image's size.
    if (image.bits != 8) {
        converted = image_to_8bit(image);
        if (!converted.IsValid())
            return refuse_for_memory(image, uint64(image.width) * image.height * components, errors);
    }
    const jximage& source = image.bits == 8 ? image : converted;
    const uint32 width = source.width, height = source.height;

    jxtexture_level_data payload;
    uint32 type = 0;
    // Basis encodes the whole source in one call, producing mipmaps itself when asked.
    if (a == kFormatBasis || a == kFormatTtcBasis) {
        type = kTextureTypeBasisu;
        if (!compress_basis(source, mipmaps != 0, payload)) {
            jxlog_error(kTag, "(unable to create bu image. errors=%u)\n\n", count_error(errors));
            return 0;
        }
    } else {
        const std::vector<jxresize_size> sizes = chain_sizes(width, height, mipmaps != 0);
        // Levels without a prebuilt image, other than the source's own size
        // (the source itself), are resized together.
        const uint64 prebuilt = levels != nullptr ? levels->Count() : 0;
        std::vector<jxresize_size> resize_sizes;
        // For example, an 8x8 source with mipmaps and 1 prebuilt level has sizes 8x8, 4x4, 2x2 and
        // 1x1; only 4x4, 2x2 and 1x1 are resized.
        for (uint64 index = prebuilt; index < sizes.size(); ++index)
            if (sizes[index].width != width || sizes[index].height != height)
                resize_sizes.push_back(sizes[index]);
        std::vector<jximage> resized = resize_image_levels(source, resize_sizes, uint32(interpolation) + 2);
        std::vector<jximage> converted_levels;  // prebuilt levels brought to 8 bits
        // The reserve keeps push_back from reallocating, so the pointers to back() taken below
        // stay valid.
        converted_levels.reserve(prebuilt);
        std::vector<level_view> chain;
        size_t next_resized = 0;
        // Resized images are taken in order; next_resized advances under the same condition that
        // filled resize_sizes, so the two stay in step.
        for (uint32 index = 0; index < sizes.size(); ++index) {
            const uint32 w = sizes[index].width, h = sizes[index].height;
            const jximage* level = &source;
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
                    converted_levels.push_back(image_to_8bit(given));
                    level = &converted_levels.back();
                }
            } else if (w != width || h != height) {
                level = &resized[next_resized++];
            }
            // A level is invalid here when its resize or its 8-bit conversion produced no image.
            if (!level->IsValid())
                return refuse_unresized_level(image, sizes[index], errors);
            chain.push_back(view_of(*level));
        }
        std::vector<band_job> jobs;
        uint64 total = 0;
        uint32 failed = 0;
        bool encoded = plan_bands(sizes, a, components, jobs, total, failed);
        if (encoded) {
            if (!allocate_payload(payload, total, uint32(sizes.size())))
                return refuse_for_memory(image, total, errors);
            // The levels below first, so that the resized images go before
            // level 0's bytes come (each band writes bytes of its own: the
            // order changes nothing in them).
            const auto first_below = std::find_if(jobs.begin(), jobs.end(),
                                                  [](const band_job& job) { return job.level != 0; });
            // plan_bands walks the levels in order, so level 0's bands form the front of jobs.
            const std::vector<band_job> level0(jobs.begin(), first_below), below(first_below, jobs.end());
            failed_level failures;
            encode_bands(chain, a, components, below, chain_threads(sizes), payload.bytes.Data(), failures);
            // Level 0 is the source or a prebuilt image, never a resized one, so the resized
            // images can go before its bands run.
            resized.clear();
            encode_bands(chain, a, components, level0, chain_threads(sizes), payload.bytes.Data(), failures);
            // When several levels fail, the lowest one is reported.
            encoded = !failures.Any();
            failed = failures.Level();
        }
        if (!encoded)
            return refuse_unencoded_level(image, failed, sizes[failed], errors);
        // For raw, the type follows the component count; for block formats, it is the matching
        // row's type.
        type = level_type(a, components);
    }
    // The file is written from the payload alone: what else this call made
    // is given back first.
    converted = jximage();
    // 1 on success, 0 when the file cannot be written.
    return write_texture_file(out, a, type, width, height, ttc_value, payload, compress_file, errors, verbose);
}

int32 compress_texture_image(const jximage& image, const jxpath& out, uint32 a, uint32 ttc_value,
                             uint8 interpolation, uint8 mipmaps, uint8 compress_file, uint32* errors, bool verbose)
{
    // No prebuilt levels: every level below full size is resized from the image.
    return compress_texture(image, nullptr, out, a, ttc_value, interpolation, mipmaps, compress_file, errors,
                            verbose);
}

}  // namespace jx
