/*
 * Finds a texture file for a path by trying a fixed list of extensions, loads it into a shared
 * cached jxtexturevalue, and can write a value back. jxtexture_load resolves the file, then under
 * the cache mutex either reuses a cached entry or enters a new one. The creating thread holds the
 * new entry's own mutex while fill reads the file. Other threads block on that mutex and start
 * over if the fill failed. fill picks the reader by lower-cased extension: property files (ttx,
 * which may hold Basis Universal data), .basis files transcoded to BC1 or BC3 blocks, and images
 * decoded into 8-bit R, RG or RGBA samples.
 */
#include "jx/scene/texture_load.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "jx/basisu/basisu_transcoder.h"
#include "jx/foundation/file_system.h"
#include "jx/scene/image.h"
#include "jx/scene/image_load.h"
#include "jx/foundation/log.h"
#include "jx/reflect/property_file.h"
#include "jx/scene/texture_cache.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

namespace {

constexpr jxstring_view kTag("jxxgl");

using basist::transcoder_texture_format;

// Extensions tried by jxtexture_resolve_file, in order.
const jxstring_view kTextureExtensions[] = {"ttx", "basis", "bmp", "png", "tif", "tga"};

// Compares against the whole C string, so "png" does not match "pn" or "pngx".
bool extension_is(const string8& ext, const char* text)
{
    return ext == jxstring_view(text, std::strlen(text));
}

// Bytes a value's data must hold: max(nummipmap, 1) levels of the chain,
// at most the full chain of its sizes.
uint64 required_bytes(const jxtexturevalue& value)
{
    const uint32 w = static_cast<uint32>(value.width);
    const uint32 h = static_cast<uint32>(value.height);
    const int32 chain = jxtexture_mip_count(value.width, value.height, kTextureTypeRGBA);
    int32 levels = value.nummipmap < 1 ? 1 : value.nummipmap;
    if (levels > chain)
        levels = chain;
    uint64 sum = 0;
    uint32 lw = w;
    uint32 lh = h;
    for (int32 i = 0; i < levels; ++i) {
        sum += jxtexture_level_size64(lw, lh, value.type);
        lw = lw >= 2 ? lw / 2 : lw;
        lh = lh >= 2 ? lh / 2 : lh;
    }
    return sum;
}

// The image with 8-bit samples: 16-bit samples scaled, float samples clamped
// to 0..1 and scaled; 8-bit images unchanged.
void to_8_bits(jximage& image)
{
    // Samples past the end of a short pixel list stay 0, because each loop stops at the list's
    // end.
    if (image.bits == 8)
        return;
    const uint64 samples = uint64(image.width) * image.height * image.components;
    jxlist<uint8> out(samples, uint8(0));
    if (image.bits == 16) {
        for (uint64 i = 0; i < samples && (i + 1) * 2 <= image.pixels.Count(); ++i) {
            // Little-endian 16-bit samples are rounded to nearest. Examples: 65535 gives
            // (65535*255+32767)/65535 = 255, 257 gives 1, and 128 gives 0. The largest product
            // still fits in 32 bits.
            const uint32 s = uint32(image.pixels[i * 2]) | (uint32(image.pixels[i * 2 + 1]) << 8);
            out[i] = static_cast<uint8>((s * 255 + 32767) / 65535);
        }
    } else if (image.bits == 32) {
        for (uint64 i = 0; i < samples && (i + 1) * 4 <= image.pixels.Count(); ++i) {
            float32 f = 0;
            std::memcpy(&f, image.pixels.Data() + i * 4, 4);
            if (!(f > 0.0f))
                f = 0.0f;  // negatives and NaN
            if (f > 1.0f)
                f = 1.0f;
            // Rounded to nearest: 0.5 gives 127.5+0.5, stored as 128.
            out[i] = static_cast<uint8>(f * 255.0f + 0.5f);
        }
    }
    image.pixels = std::move(out);
    image.bits = 8;
}

// Loads an image source into value; false after a message on failure.
bool load_image(const jxpath& file, const string8& ext, bool no_flip, jxtexturevalue& value)
{
    jximage image = jximage_load(file, !no_flip, false);
    // Rejects a decode that failed or whose pixel list is shorter than its sizes need. The flip
    // flag is inverted here, so no_flip false asks the decoder to flip.
    if (!image.IsValid() || image.ByteCount() > image.pixels.Count())
        return false;
    if (image.components < 1 || image.components > 4) {
        const string8u kind(ext);
        jxlog_error(kTag, "unsupported number of components (%d) while loading %s\n", image.components, kind);
        return false;
    }
    to_8_bits(image);

    if (extension_is(ext, "bmp") && image.components == 3) {
        // Alpha from the first sample of the companion "<name>_trans.bmp".
        jxpath companion_path = file;
        // Example: "a/tex.bmp" becomes "a/tex_trans.bmp". With no dot, or a dot at position 0, the
        // whole path is kept and the suffix appended.
        const int64 dot = companion_path.FindLastUnit('.');
        if (dot > 0)
            companion_path.Resize(static_cast<uint64>(dot), 0);
        companion_path.Append(jxstring_view("_trans.bmp"));
        jximage companion;
        if (jxsysfile::GetFileSize(companion_path) > 0) {
            companion = jximage_load(companion_path, !no_flip, false);
            to_8_bits(companion);
        }
        // A companion of other sizes is not used: alpha stays opaque.
        const bool use_companion = companion.IsValid() && companion.width == image.width &&
                                   companion.height == image.height && companion.ByteCount() <= companion.pixels.Count();
        const uint64 pixels = uint64(image.width) * image.height;
        // Alpha starts at 255 everywhere, so a missing or unusable companion leaves every pixel
        // opaque.
        jxlist<uint8> rgba(pixels * 4, uint8(255));
        for (uint64 p = 0; p < pixels; ++p) {
            rgba[p * 4 + 0] = image.pixels[p * 3 + 0];
            rgba[p * 4 + 1] = image.pixels[p * 3 + 1];
            rgba[p * 4 + 2] = image.pixels[p * 3 + 2];
            if (use_companion)
                rgba[p * 4 + 3] = companion.pixels[p * companion.components];
        }
        value.SetData(kTextureTypeRGBA, kTextureTarget2D, int32(image.width), int32(image.height), 1, rgba, 0);
        return true;
    }

    // Four-component images keep their pixels and type RGBA. Only three-component images are
    // converted.
    uint32 type = kTextureTypeRGBA;
    if (image.components == 1) {
        type = kTextureTypeR;
    } else if (image.components == 2) {
        type = kTextureTypeRG;
    } else if (image.components == 3) {
        image = jximage_convert_to_rgba(image);
        if (!image.IsValid())
            return false;
    }
    value.SetData(type, kTextureTarget2D, int32(image.width), int32(image.height), 1, image.pixels, 0);
    return true;
}

// Fills a registered value from its file; the texture mutex is held.
bool fill(const jxpath& file, bool no_flip, jxtexturevalue& value)
{
    // Lower-casing makes "TEX.PNG" take the png path. Any other extension fails without a message
    // here, and jxtexture_load then logs the failure.
    string8 ext = file.GetExtension();
    ext.ToLower();
    if (extension_is(ext, "ttx"))
        return jxtexture_load_ttx(file, value);
    if (extension_is(ext, "basis"))
        return jxtexture_load_basis(file, value);
    if (extension_is(ext, "bmp") || extension_is(ext, "png") || extension_is(ext, "tif") || extension_is(ext, "tga"))
        return load_image(file, ext, no_flip, value);
    return false;
}

// The file's image 0: header, file and image information, within the size cap.
bool basis_image_info(const basist::basisu_transcoder& transcoder, const jxlist<uint8>& source,
                      basist::basisu_image_info& info, const char*& failure)
{
    const void* data = source.Data();
    const uint64 size = source.Count();
    basist::basisu_file_info file_info;
    // The size cap exists because the transcoder takes 32-bit sizes. The checks run in order:
    // header, file info, then image 0, and the first failure names its stage.
    if (size == 0 || size > 0xFFFFFFFFull || !transcoder.validate_header(data, uint32(size))) {
        failure = "invalid header";
        return false;
    }
    if (!transcoder.get_file_info(data, uint32(size), file_info)) {
        failure = "invalid file info";
        return false;
    }
    if (!transcoder.get_image_info(data, uint32(size), info, 0)) {
        failure = "invalid image info";
        return false;
    }
    return true;
}

jxstring_view status_text(const basist::basisu_transcoder& transcoder)
{
    const char* text = basist::basisu_status_text(transcoder.get_last_status());
    return jxstring_view(text, std::strlen(text));
}

bool within_cap(uint32 width, uint32 height)
{
    // Sides of 0, or above kMaxTextureSide, fail.
    return width >= 1 && height >= 1 && width <= kMaxTextureSide && height <= kMaxTextureSide;
}

}  // namespace

bool jxtexture_resolve_file(const jxpath& path, jxpath& found)
{
    // Paths shorter than 5 units fail at once.
    if (path.Length() < 5)
        return false;
    found = path;
    // The first extension whose file is not empty wins, even over the one the path names. Example:
    // "rock.png" resolves to "rock.ttx" if that file exists and is not empty. On failure, found is
    // reset to the path.
    for (const jxstring_view& ext : kTextureExtensions) {
        found.SetExtension(ext);
        if (jxsysfile::GetFileSize(found) >= 1)
            return true;
    }
    found = path;
    return false;
}

bool jxtexture_file_exists(const jxpath& path)
{
    jxpath scratch;
    return jxtexture_resolve_file(path, scratch);
}

jxtexture jxtexture_load(const jxpath& path, uint32 usercode, uint32 clamp_s, uint32 clamp_t, float32 uvscale,
                         uint8 mipmapflag, bool reload, bool verbose, float32 anisotropy, bool no_flip)
{
    const jxpath normal = jxpath::Normalize(path);
    jxpath file;
    if (!jxtexture_resolve_file(normal, file)) {
        if (verbose && !path.IsEmpty())
            jxlog_error(kTag, "failed to load texture '%s'\n", path);
        return {};
    }

    jxtexture texture;
    for (;;) {
        bool mine = false;
        {
            // With reload set, the cache is not searched, so a fresh entry is always made.
            std::lock_guard<std::mutex> lock(jxtexture_cache::Mutex());
            if (!reload)
                texture = jxtexture_cache::FindPath(file);
            if (texture.IsEmpty()) {
                jxtexturevalue value(usercode, clamp_s, clamp_t, uvscale, mipmapflag, anisotropy, file);
                texture = jxtexture_cache::Enter(std::move(value), false);
                // Uncontended: no other thread can reach the new texture
                // before the cache mutex is let go.
                texture->mutex.lock();
                mine = true;
            }
        }
        if (mine)
            break;
        // Wait for a loader that may still fill it, without the cache mutex.
        bool failed = false;
        {
            // The cache mutex is not held here, so the filling thread can still take it for
            // MarkFilled or Remove.
            std::lock_guard<std::mutex> wait(texture->mutex);
            failed = texture->fill_failed;
        }
        if (!failed)
            return texture;
        // Its loader failed: the entry goes, and the search starts again.
        {
            std::lock_guard<std::mutex> lock(jxtexture_cache::Mutex());
            jxtexture_cache::Remove(texture);
        }
        texture.Reset();
    }

    // The file is read without the cache mutex, so other paths keep loading. Only this texture's
    // waiters are held up.
    const bool ok = fill(file, no_flip, *texture.Get());
    if (ok) {
        // The texture mutex is released before MarkFilled, so waiters may return the texture
        // before it is marked.
        texture->mutex.unlock();
        std::lock_guard<std::mutex> lock(jxtexture_cache::Mutex());
        jxtexture_cache::MarkFilled(texture);
        return texture;
    }
    jxlog_error(kTag, "failed to load texture '%s' (%d)\n", file, -1);
    // Set before the unlock, so a waiter that gets the mutex sees the failure, removes the entry
    // and retries.
    texture->fill_failed = true;  // seen by every thread waiting on the mutex
    texture->mutex.unlock();
    {
        std::lock_guard<std::mutex> lock(jxtexture_cache::Mutex());
        jxtexture_cache::Remove(texture);
    }
    texture.Reset();
    return {};
}

jxtexture jxtexture_load_default(const jxpath& path)
{
    // Passes reload true, so this always makes a new entry and never returns a cached one.
    return jxtexture_load(path, 1, 1, 1, 1.0f, 0, true, true, 0.0f, false);
}

bool jxtexture_load_ttx(const jxpath& path, jxtexturevalue& value)
{
    jxlist<uint8> contents;
    // An empty file counts as a failure, the same as an unreadable one.
    if (jxsysfile::ReadFile(path, contents, 0, 0) <= 0) {
        jxlog_error(kTag, "(failed to load texture '%s')\n", path);
        return false;
    }
    return jxtexture_read_ttx(path, std::move(contents), value);
}

bool jxtexture_read_ttx(const jxpath& path, jxlist<uint8>&& contents, jxtexturevalue& value)
{
    jx2file file;
    file.file_name = path;
    file.contents = std::move(contents);
    // The record fills value through its reflected type. Positive sizes are required before any
    // size arithmetic.
    if (!file.Load(jxobject_ref{jxtexturevalue::GetType(), &value}) || value.width <= 0 || value.height <= 0) {
        jxlog_error(kTag, "(failed to load texture '%s')\n", path);
        return false;
    }
    value.path = path;

    if (!(value.type_name == jxstring_view("type_basisu"))) {
        value.UpdateCodes();
        // UpdateCodes runs before the size check, and the check rejects data shorter than the
        // levels nummipmap claims.
        if (value.data.Count() < required_bytes(value)) {
            jxlog_error(kTag, "(failed to load texture '%s')\n", path);
            return false;
        }
        return true;
    }

    jxlist<uint8> decoded;
    uint32 width = 0;
    uint32 height = 0;
    uint32 type = kTextureTypeBasisu;
    const string8u name = path.GetBaseName().ToString8u();
    // Asking for kTextureTypeBasisu lets the transcoder choose DXT5 or DXT1 from the alpha flag.
    // It writes the choice back into type.
    if (!jxtexture_transcode_basis(name, value.data, decoded, width, height, type)) {
        jxlog_error(kTag, "(failed to decode bu image data for '%s')\n", path);
        return false;
    }
    // The decoded sizes must match the record's sizes, or the data would be stored under the wrong
    // width and height.
    if (width != uint32(value.width) || height != uint32(value.height)) {
        jxlog_error(kTag, "(wrong decoded image size:  expected=%ux%u  actual=%ux%u  file='%s')\n", value.width,
                    value.height, width, height, path);
        return false;
    }
    value.SetData(type, kTextureTarget2D, value.width, value.height, 1, decoded, value.nummipmap);
    return true;
}

bool jxtexture_load_basis(const jxpath& path, jxtexturevalue& value)
{
    jxlist<uint8> source;
    if (jxsysfile::ReadFile(path, source, 0, 0) <= 0) {
        jxlog_error(kTag, "(unable to load bu file '%s')\n", path);
        return false;
    }
    return jxtexture_read_basis(path, source, value);
}

bool jxtexture_read_basis(const jxpath& path, const jxlist<uint8>& source, jxtexturevalue& value)
{
    // Unlike jxtexture_transcode_basis, each failure here is logged with the file's path.
    basist::basisu_transcoder_init();
    basist::basisu_transcoder transcoder;
    basist::basisu_image_info info;
    const char* failure = nullptr;
    if (!basis_image_info(transcoder, source, info, failure)) {
        jxlog_error(kTag, "(%s for bu file '%s')\n", jxstring_view(failure, std::strlen(failure)), path);
        return false;
    }
    if (!within_cap(info.m_orig_width, info.m_orig_height)) {
        jxlog_error(kTag, "(image too large (%ux%u) in bu file '%s')\n", info.m_orig_width, info.m_orig_height,
                    path);
        return false;
    }
    const void* data = source.Data();
    const uint32 size = uint32(source.Count());
    const uint32 type = info.m_alpha_flag ? kTextureTypeDXT5 : kTextureTypeDXT1;
    const transcoder_texture_format format =
        info.m_alpha_flag ? transcoder_texture_format::cTFBC3_RGBA : transcoder_texture_format::cTFBC1_RGB;
    // Blocks are 4x4, and every level must hold exactly ceil(w/4)*ceil(h/4) of them. For example,
    // 10x6 needs 3*2 = 6 blocks.
    const uint32 block_bytes = basist::basis_get_bytes_per_block_or_pixel(format);

    jxlist<uint8> output;
    // Reserving the full chain avoids regrowth as levels are appended. The appends themselves do
    // not depend on this reserve.
    output.Reserve(jxtexture_data_size64(info.m_orig_width, info.m_orig_height, type, true));
    if (!transcoder.start_transcoding(data, size)) {
        jxlog_error(kTag, "(unable to transcode bu file '%s': %s)\n", path, status_text(transcoder));
        return false;
    }
    jxlist<uint8> level_bytes;
    for (uint32 level = 0; level < info.m_total_levels; ++level) {
        uint32 w = 0;
        uint32 h = 0;
        uint32 blocks = 0;
        if (!transcoder.get_image_level_desc(data, size, 0, level, w, h, blocks) || !within_cap(w, h) ||
            uint64(blocks) != uint64((w + 3) / 4) * ((h + 3) / 4)) {
            jxlog_error(kTag, "(invalid level %u in bu file '%s')\n", level, path);
            return false;
        }
        level_bytes.Assign(uint64(blocks) * block_bytes, uint8(0));
        if (!transcoder.transcode_image_level(data, size, 0, level, level_bytes.Data(), blocks, format, 0)) {
            jxlog_error(kTag, "(unable to transcode level %u of bu file '%s': %s)\n", level, path,
                        status_text(transcoder));
            return false;
        }
        // Levels are packed one after another with no gaps. The level count stored with the data
        // is m_total_levels.
        output.Append(level_bytes);
    }
    value.SetData(type, kTextureTarget2D, int32(info.m_orig_width), int32(info.m_orig_height), 1, output,
                  int32(info.m_total_levels));
    value.UpdateNames();
    value.UpdateCodes();
    value.path = path;
    return true;
}

bool jxtexture_transcode_basis(const string8u& name, const jxlist<uint8>& source, jxlist<uint8>& output,
                               uint32& width, uint32& height, uint32& type)
{
    basist::basisu_transcoder_init();
    basist::basisu_transcoder transcoder;
    basist::basisu_image_info info;
    const char* failure = nullptr;
    // Failures of the header and info checks return false without a message.
    if (!basis_image_info(transcoder, source, info, failure))
        return false;
    width = info.m_orig_width;
    height = info.m_orig_height;
    const uint32 alpha = info.m_alpha_flag ? 1 : 0;
    if (!within_cap(width, height)) {
        jxlog_error(kTag, "image decoding error:  name='%s'  size=%ux%u  too large\n", name, width, height);
        return false;
    }

    transcoder_texture_format format = transcoder_texture_format::cTFBC1_RGB;
    // type is both input and output: it selects the transcoder format and may be rewritten. The
    // size below is taken from the rewritten type.
    switch (type) {
    case kTextureTypeRGBA:
        format = transcoder_texture_format::cTFRGBA32;
        break;
    case kTextureTypeDXT5:
        format = transcoder_texture_format::cTFBC3_RGBA;
        break;
    case kTextureTypeETC2RGB:
        format = transcoder_texture_format::cTFETC1_RGB;  // ETC1 blocks are valid ETC2 RGB blocks
        break;
    case kTextureTypeETC2RGBA:
        format = transcoder_texture_format::cTFETC2_RGBA;
        break;
    case kTextureTypeBasisu:
        format = alpha ? transcoder_texture_format::cTFBC3_RGBA : transcoder_texture_format::cTFBC1_RGB;
        type = alpha ? kTextureTypeDXT5 : kTextureTypeDXT1;
        break;
    case kTextureTypeDXT3:
        // No transcoder format has DXT3's explicit alpha.
        jxlog_error(kTag, "image decoding error:  name='%s'  type=%u  no transcoder format\n", name, type);
        return false;
    default:
        format = transcoder_texture_format::cTFBC1_RGB;
        type = kTextureTypeDXT1;  // the data is BC1, whatever was asked for
        break;
    }

    const void* data = source.Data();
    const uint32 size = uint32(source.Count());
    if (!transcoder.start_transcoding(data, size)) {
        jxlog_error(kTag, "image decoding error:  name='%s'  size=%ux%u  levels=%u  alpha=%u  memdfd=%u\n", name,
                    width, height, info.m_total_levels, alpha, output.Count());
        return false;
    }

    // The output holds the whole chain of the chosen type and is zero-filled. Levels that do not
    // fit are left out, and the function still returns true.
    const uint64 total = jxtexture_data_size64(width, height, type, true);
    output.Assign(total, uint8(0));
    const bool pixels = basist::basis_transcoder_format_is_uncompressed(format);
    const uint32 unit_bytes = basist::basis_get_bytes_per_block_or_pixel(format);
    uint64 offset = 0;
    for (uint32 level = 0; level < info.m_total_levels; ++level) {
        uint32 w = 0;
        uint32 h = 0;
        uint32 blocks = 0;
        if (!transcoder.get_image_level_desc(data, size, 0, level, w, h, blocks) ||
            uint64(blocks) != uint64((w + 3) / 4) * ((h + 3) / 4)) {
            jxlog_error(kTag,
                        "image decoding error:  name='%s'  size=%ux%u  levels=%u  alpha=%u  mema=%u  memc=%u\n",
                        name, width, height, info.m_total_levels, alpha, output.Count(), total);
            return false;
        }
        // Uncompressed formats are counted in pixels and block formats in blocks. For example, an
        // 8x8 RGBA32 level is 64 pixels times the per-pixel bytes.
        const uint64 units = pixels ? uint64(w) * h : blocks;
        const uint64 bytes = units * unit_bytes;
        if (offset + bytes > output.Count())
            break;  // the chain of the type has no room for this level
        if (!transcoder.transcode_image_level(data, size, 0, level, output.Data() + offset, uint32(units), format,
                                              0)) {
            jxlog_error(kTag, "image decoding error:  name='%s'  level=%u  size=%ux%u  mema=%u  type=%u\n", name,
                        level, w, h, bytes, uint32(format));
            jxlog_error(kTag,
                        "image decoding error:  name='%s'  size=%ux%u  levels=%u  alpha=%u  mema=%u  memc=%u\n",
                        name, width, height, info.m_total_levels, alpha, output.Count(), total);
            return false;
        }
        offset += bytes;
    }
    return true;
}

bool jxtexture_save(const jxtexture& texture, const jxpath& path, bool compressed)
{
    // An empty handle and a value with no data both fail before a file is opened.
    if (texture.IsEmpty() || texture->data.IsEmpty()) {
        jxlog_error(kTag, "(unable to save texture '%s', no memory block exists)\n", path);
        return false;
    }
    jx2file file;
    return file.SaveFile(path, jxobject_ref{jxtexturevalue::GetType(), texture.Get()}, compressed ? 1 : 0, 3, {});
}

}  // namespace jx
