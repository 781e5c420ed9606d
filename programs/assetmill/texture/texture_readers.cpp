/*
 * Reads legacy texture files and DDS files with DXT1, DXT3 or DXT5 blocks into registered
 * textures. Each public reader loads the whole file through read_whole_file and hands the bytes to
 * its *_bytes function. That function checks every header field and level size against the data
 * before copying anything, then returns a status that the reader turns into a log line. Both byte
 * readers end in make_texture, which registers exactly the whole levels they counted. DDS levels
 * are turned upside down through the per-format flip and row-exchange functions in kDdsFormats,
 * and legacy RGB payloads are widened to RGBA.
 */
#include "texture/texture_readers.h"

#include <cstring>
#include <utility>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/scene/texture_cache.h"
#include "jx/scene/texture_value.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "dummy";

// Little-endian 32-bit read, whatever the host byte order: bytes 01 02 00 00 give 0x201 (513).
uint32 get32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// The same bits read as signed, so a stored width of 0xffffffff comes out as -1 and fails the
// later > 0 checks.
int32 get_i32(const uint8* p)
{
    return static_cast<int32>(get32(p));
}

// A result carrying only a refusal: the texture stays empty, and legacy_type is kept for the
// unsupported-type message.
texture_read_result refused(texture_read_status status, int32 legacy_type = 0)
{
    texture_read_result result;
    result.status = status;
    result.legacy_type = legacy_type;
    return result;
}

// A texture value holding levels whole levels of data, registered under name
// without reusing a cached texture (as jxtexture_create_2d with skip-cache,
// but with the level count the data really holds).
jxtexture make_texture(const string8& name, uint32 type, uint32 width, uint32 height, jxlist<uint8>& data,
                       int32 levels, uint32 clamp)
{
    // The registered name is lower-cased.
    string8 lower = name;
    lower.ToLower();
    jxtexturevalue value(0, clamp, clamp, 1.0f, 1, 16.0f, jxpath(lower));
    value.SetData(type, kTextureTarget2D, int32(width), int32(height), 1, data, levels);
    return jxtexture_register(std::move(value));
}

// Level bytes in 64 bits for sides up to kSourceTextureMaxSide (no wrap:
// at most 2^60 blocks or pixels times 16).
uint64 level_bytes(uint32 width, uint32 height, uint32 type)
{
    return jxtexture_level_size64(width, height, type);
}

// Next mip side: 5 gives 2, and 1 stays 1, so every level of a chain is at least one pixel on each
// side.
uint32 half(uint32 side)
{
    return side > 1 ? side / 2 : 1;
}

// --- legacy texture files --------------------------------------------------

struct legacy_type_row {
    int32 legacy;   // code in the file
    uint32 engine;  // engine type code
};

// Legacy type codes and the engine types they become; 3 is RGB widened to RGBA.
constexpr legacy_type_row kLegacyTypes[] = {
    //  legacy  engine
    {   1,      kTextureTypeR      },
    {   2,      kTextureTypeRG     },
    {   3,      kTextureTypeRGBA   },
    {   4,      kTextureTypeRGBA   },
    {   12,     kTextureTypeDXT1   },
    {   13,     kTextureTypeDXT3   },
    {   14,     kTextureTypeDXT5   },
    {   18,     kTextureTypeDXT1A  },
    {   26,     kTextureTypeRGTC2  },
    {   27,     kTextureTypeRGTC1  },
};

// The legacy code stored as 3 bytes per pixel, which the reader widens to 4.
constexpr int32 kLegacyRgb = 3;

// Linear search of kLegacyTypes; null for any code not listed, which the caller refuses as
// unsupported_type.
const legacy_type_row* find_legacy_type(int32 code)
{
    for (const legacy_type_row& row : kLegacyTypes) {
        if (row.legacy == code)
            return &row;
    }
    return nullptr;
}

// --- DDS files ---------------------------------------------------------------

struct dds_format_row {
    // The four-character code plus a terminating zero; only the first 4 bytes are compared.
    char fourcc[5];
    uint32 block_bytes;
    uint32 engine;
    // flip mirrors whole blocks for levels of 4 pixel rows or more; exchange swaps two pixel rows
    // inside blocks for lower levels.
    void (*flip)(uint8* blocks, uint64 count);
    void (*exchange)(uint8* blocks, uint64 count, uint32 a, uint32 b);
};

constexpr dds_format_row kDdsFormats[] = {
    //  code     block  engine type         flip               row exchange
    {   "DXT1",  8,     kTextureTypeDXT1,   flip_dxt1_blocks,  exchange_dxt1_rows },
    {   "DXT3",  16,    kTextureTypeDXT3,   flip_dxt3_blocks,  exchange_dxt3_rows },
    {   "DXT5",  16,    kTextureTypeDXT5,   flip_dxt5_blocks,  exchange_dxt5_rows },
};

// code points at the header's four-character code; null when it matches none of the three rows.
const dds_format_row* find_dds_format(const uint8* code)
{
    for (const dds_format_row& row : kDdsFormats) {
        if (std::memcmp(code, row.fourcc, 4) == 0)
            return &row;
    }
    return nullptr;
}

// Turns one level upside down. From 4 pixel rows on, the level is its
// stored block rows (ceil(height / 4) of ceil(width / 4) blocks): rows k and
// rows-1-k are mirrored and exchanged, and the middle row of an odd count is
// mirrored in place. A lower level has one block row whose pixel rows are
// exchanged inside the blocks: 0 with 2 when 3 high, 0 with 1 when 2 high.
void flip_level(uint8* level, uint32 width, uint32 height, const dds_format_row& format)
{
    // Width 10 gives 3 blocks per row; a level narrower than 4 pixels still takes one whole block
    // per row.
    const uint64 blocks_per_row = (uint64(width) + 3) / 4;
    // Below 4 pixel rows the level is a single block row, so flipping becomes a row exchange
    // inside its blocks, and a level 1 pixel high needs nothing.
    if (height < 4) {
        if (height > 1)
            format.exchange(level, blocks_per_row, 0, height - 1);
        return;
    }
    const uint64 row_bytes = blocks_per_row * format.block_bytes;
    const uint64 rows = (uint64(height) + 3) / 4;
    // Example: height 6 gives 2 block rows; k = 0 mirrors both and swaps them, so block row 1
    // moves to the top.
    for (uint64 k = 0; k < rows / 2; ++k) {
        uint8* top = level + k * row_bytes;
        uint8* bottom = level + (rows - 1 - k) * row_bytes;
        format.flip(top, blocks_per_row);
        format.flip(bottom, blocks_per_row);
        std::swap_ranges(top, top + row_bytes, bottom);
    }
    // Height 12 gives 3 block rows: rows 0 and 2 were exchanged above, and row 1 is only mirrored
    // here.
    if (rows % 2 != 0)
        format.flip(level + rows / 2 * row_bytes, blocks_per_row);
}

// The 48 bits of a DXT5 block's alpha indices (bytes 2 to 7), little-endian.
uint64 get_dxt5_alpha_bits(const uint8* block)
{
    uint64 bits = 0;
    for (int j = 0; j < 6; ++j)
        bits |= uint64(block[2 + j]) << (8 * j);
    return bits;
}

// Inverse of get_dxt5_alpha_bits: writes the low 48 bits back to bytes 2 to 7 and leaves the
// endpoint bytes 0 and 1 untouched.
void put_dxt5_alpha_bits(uint8* block, uint64 bits)
{
    for (int j = 0; j < 6; ++j)
        block[2 + j] = uint8(bits >> (8 * j));
}

void log_refusal(const jxpath& path, texture_read_status status)
{
    jxlog_error(kTag, "(texture file '%s' not read: %s)\n", path, texture_read_status_text(status));
}

// Reads the whole file; false after the refusal line when it is empty,
// missing, or cannot be read to its end (that line says so, with the
// system's reason where it gave one).
bool read_whole_file(const jxpath& path, jxlist<uint8>& bytes)
{
    // A size of 0, or a negative result for a missing file, is reported as a size refusal before
    // any read.
    const int64 size = jxsysfile::GetFileSize(path);
    if (size <= 0) {
        log_refusal(path, texture_read_status::too_small_or_large);
        return false;
    }
    // Created before the read so that Suffix can add the system's reason if ReadFile fails.
    const jxsysfile_failure_watch failure;
    const int64 read = jxsysfile::ReadFile(path, bytes, 0, 0);
    if (read == size)
        return true;
    // Running out of memory for the buffer is told as a size refusal rather than as a read
    // failure.
    if (read == jxsysfile::kNoMemory)
        log_refusal(path, texture_read_status::too_small_or_large);
    else
        jxlog_error(kTag, "(texture file '%s' not read: read failed%s)\n", path, failure.Suffix());
    return false;
}

}  // namespace

const char* texture_read_status_text(texture_read_status status)
{
    switch (status) {
    case texture_read_status::ok: return "ok";
    case texture_read_status::too_small_or_large: return "file size out of range";
    case texture_read_status::bad_magic: return "not a texture file of this kind";
    case texture_read_status::unsupported_type: return "unsupported texture type";
    case texture_read_status::bad_size: return "width or height out of range";
    case texture_read_status::bad_header_length: return "header length past the end of the file";
    case texture_read_status::scrambled: return "scrambled legacy payloads are not supported";
    case texture_read_status::short_data: return "data shorter than its levels need";
    }
    // Reached only for a value outside the listed statuses.
    return "unknown";
}

void flip_dxt1_blocks(uint8* blocks, uint64 count)
{
    for (uint64 i = 0; i < count; ++i) {
        uint8* b = blocks + i * 8;
        // DXT1 keeps one index byte per pixel row in bytes 4 to 7; reversing them reverses the
        // rows, while the colour endpoints in bytes 0 to 3 stay.
        std::swap(b[4], b[7]);
        std::swap(b[5], b[6]);
    }
}

void flip_dxt3_blocks(uint8* blocks, uint64 count)
{
    for (uint64 i = 0; i < count; ++i) {
        uint8* b = blocks + i * 16;
        // Alpha rows of 16 bits: 0 with 3, 1 with 2.
        std::swap(b[0], b[6]);
        std::swap(b[1], b[7]);
        std::swap(b[2], b[4]);
        std::swap(b[3], b[5]);
        // The colour half of a DXT3 block has the layout of a DXT1 block.
        flip_dxt1_blocks(b + 8, 1);
    }
}

void flip_dxt5_blocks(uint8* blocks, uint64 count)
{
    for (uint64 i = 0; i < count; ++i) {
        uint8* b = blocks + i * 16;
        // 48 bits of alpha indices, little-endian, four rows of 12 bits.
        const uint64 bits = get_dxt5_alpha_bits(b);
        // Row 0 (bits 0 to 11) moves to bits 36 to 47 and row 3 to bits 0 to 11; rows 1 and 2 swap
        // the same way.
        const uint64 row0 = bits & 0xfff;
        const uint64 row1 = (bits >> 12) & 0xfff;
        const uint64 row2 = (bits >> 24) & 0xfff;
        const uint64 row3 = (bits >> 36) & 0xfff;
        put_dxt5_alpha_bits(b, row3 | row2 << 12 | row1 << 24 | row0 << 36);
        flip_dxt1_blocks(b + 8, 1);
    }
}

void exchange_dxt1_rows(uint8* blocks, uint64 count, uint32 a, uint32 b)
{
    for (uint64 i = 0; i < count; ++i) {
        uint8* block = blocks + i * 8;
        // The index byte of pixel row a swaps with that of row b; a equal to b leaves the block
        // unchanged.
        std::swap(block[4 + a], block[4 + b]);
    }
}

void exchange_dxt3_rows(uint8* blocks, uint64 count, uint32 a, uint32 b)
{
    for (uint64 i = 0; i < count; ++i) {
        uint8* block = blocks + i * 16;
        // Each pixel row's alpha is two bytes at offset 2 * row, so row 2 is bytes 4 and 5.
        std::swap(block[2 * a], block[2 * b]);
        std::swap(block[2 * a + 1], block[2 * b + 1]);
        exchange_dxt1_rows(block + 8, 1, a, b);
    }
}

void exchange_dxt5_rows(uint8* blocks, uint64 count, uint32 a, uint32 b)
{
    for (uint64 i = 0; i < count; ++i) {
        uint8* block = blocks + i * 16;
        const uint64 bits = get_dxt5_alpha_bits(block);
        const uint64 row_a = (bits >> (12 * a)) & 0xfff;
        const uint64 row_b = (bits >> (12 * b)) & 0xfff;
        // Clears both 12-bit fields before the exchanged rows are ORed back in: a = 0 and b = 2
        // exchange bits 0 to 11 with bits 24 to 35.
        const uint64 kept = bits & ~(uint64(0xfff) << (12 * a) | uint64(0xfff) << (12 * b));
        put_dxt5_alpha_bits(block, kept | row_a << (12 * b) | row_b << (12 * a));
        exchange_dxt1_rows(block + 8, 1, a, b);
    }
}

texture_read_result read_legacy_texture_bytes(const uint8* bytes, uint64 size, const jxpath& name)
{
    if (size < 1 || size > kLegacyMaxFileSize)
        return refused(texture_read_status::too_small_or_large);
    // A file shorter than the 32-byte header cannot be parsed, so it counts as too small.
    if (size < kLegacyHeaderSize)
        return refused(texture_read_status::too_small_or_large);
    if (get_i32(bytes) != kLegacyTextureMagic)
        return refused(texture_read_status::bad_magic);

    const int32 code = get_i32(bytes + 4);
    const legacy_type_row* row = find_legacy_type(code);
    // The code travels in the result so read_legacy_texture can name it.
    if (row == nullptr)
        return refused(texture_read_status::unsupported_type, code);

    const int32 width = get_i32(bytes + 8);
    const int32 height = get_i32(bytes + 12);
    // Negative values fail the first two tests, and any side beyond kSourceTextureMaxSide fails
    // the others.
    if (width <= 0 || height <= 0 || uint32(width) > kSourceTextureMaxSide || uint32(height) > kSourceTextureMaxSide)
        return refused(texture_read_status::bad_size, code);

    // The payload starts at offset 32 and is (file size - header length)
    // bytes long; only what the file holds is read.
    const int64 header_length = get_i32(bytes + 20);
    // Read as signed 32 bits into 64, so size minus it cannot wrap; a header length beyond the
    // file size is refused.
    if (header_length > int64(size))
        return refused(texture_read_status::bad_header_length, code);
    const uint64 declared = uint64(int64(size) - header_length);
    const uint64 available = size - kLegacyHeaderSize;
    // Example: a 1000-byte file with header length 32 declares 968 bytes and holds 968. A negative
    // header length declares more than the file holds, and the minimum keeps the payload inside
    // the file.
    const uint64 payload_length = declared < available ? declared : available;

    // Offset 24 is the scramble seed; only 0, a plain payload, is read.
    if (get32(bytes + 24) != 0)
        return refused(texture_read_status::scrambled, code);

    const uint8* payload = bytes + kLegacyHeaderSize;
    const uint32 w = uint32(width);
    const uint32 h = uint32(height);
    const uint32 type = row->engine;

    // Whole levels of the full chain that the payload holds (type 3 counts
    // its RGB bytes, three per pixel).
    const int32 chain = jxtexture_mip_count(width, height, type);
    uint64 used = 0;
    uint64 used_source = 0;
    int32 levels = 0;
    // Counts levels from the largest while the rest of the payload covers the next one; a partial
    // level ends the count, so the data holds only whole levels.
    for (uint32 lw = w, lh = h; levels < chain; lw = half(lw), lh = half(lh)) {
        uint64 need = level_bytes(lw, lh, type);
        // For type 3 the engine level is RGBA, so the file holds three quarters of it: a 4x4 level
        // needs 64 engine bytes and 48 payload bytes.
        uint64 need_source = code == kLegacyRgb ? need / 4 * 3 : need;
        // used_source never exceeds payload_length, so this subtraction cannot wrap.
        if (payload_length - used_source < need_source)
            break;
        used += need;
        used_source += need_source;
        ++levels;
    }
    // Not even level 0 fits in the payload.
    if (levels == 0)
        return refused(texture_read_status::short_data, code);

    jxlist<uint8> data;
    if (code == kLegacyRgb) {
        // Sized for the RGBA levels; each pixel copies three payload bytes and sets alpha to 255,
        // reading exactly used_source bytes.
        data.Assign(used, 0);
        const uint64 pixels = used / 4;
        for (uint64 i = 0; i < pixels; ++i) {
            data.items[i * 4 + 0] = payload[i * 3 + 0];
            data.items[i * 4 + 1] = payload[i * 3 + 1];
            data.items[i * 4 + 2] = payload[i * 3 + 2];
            data.items[i * 4 + 3] = 255;
        }
    } else {
        // Other types are copied byte for byte, limited to the whole levels counted.
        data.AppendRange(payload, used);
    }

    texture_read_result result;
    result.legacy_type = code;
    // Passes clamp 0 here, where DDS textures pass 1.
    result.texture = make_texture(name.ToString8(), type, w, h, data, levels, 0);
    return result;
}

texture_read_result read_dds_texture_bytes(const uint8* bytes, uint64 size, bool remove_alpha)
{
    // The file must hold the 128-byte header and at least one data byte.
    if (size <= kDdsHeaderSize)
        return refused(texture_read_status::too_small_or_large);
    if (std::memcmp(bytes, "DDS ", 4) != 0)
        return refused(texture_read_status::bad_magic);
    // Only formats given by a four-character code are read: the pixel format's flags at offset 80
    // must have kDdsFourCcFlag set, and the code itself sits at 84.
    if ((get32(bytes + 80) & kDdsFourCcFlag) == 0)
        return refused(texture_read_status::unsupported_type);
    const dds_format_row* format = find_dds_format(bytes + 84);
    if (format == nullptr)
        return refused(texture_read_status::unsupported_type);

    // The DDS header stores height before width.
    const uint32 height = get32(bytes + 12);
    const uint32 width = get32(bytes + 16);
    if (width == 0 || height == 0 || width > kSourceTextureMaxSide || height > kSourceTextureMaxSide)
        return refused(texture_read_status::bad_size);
    // A count of 0 or less reads one level, and a count beyond the full chain is cut to it, so a
    // 256x256 file claiming 20 levels reads 9.
    int32 count = get_i32(bytes + 28);
    if (count < 1)
        count = 1;
    const int32 chain = jxtexture_mip_count(int32(width), int32(height), format->engine);
    if (count > chain)
        count = chain;

    // Every level must lie within the data before anything is copied.
    const uint8* data_start = bytes + kDdsHeaderSize;
    const uint64 data_size = size - kDdsHeaderSize;
    uint64 used = 0;
    for (uint32 i = 0, w = width, h = height; i < uint32(count); ++i, w = half(w), h = half(h)) {
        // Example: a 10x6 DXT1 level is 3 x 2 blocks of 8 bytes, 48 bytes.
        const uint64 need = ((uint64(w) + 3) / 4) * ((uint64(h) + 3) / 4) * format->block_bytes;
        if (data_size - used < need)
            return refused(texture_read_status::short_data);
        used += need;
    }

    jxlist<uint8> data;
    // Bytes after the last counted level are left out of the copy.
    data.AppendRange(data_start, used);
    uint64 offset = 0;
    // Walks the same level sizes as the check above, flipping each level in the copy.
    for (uint32 i = 0, w = width, h = height; i < uint32(count); ++i, w = half(w), h = half(h)) {
        flip_level(data.items + offset, w, h, *format);
        offset += ((uint64(w) + 3) / 4) * ((uint64(h) + 3) / 4) * format->block_bytes;
    }

    uint32 type = format->engine;
    // DXT1 blocks are 8 bytes with no separate alpha half, so only DXT3 and DXT5 are cut.
    if (remove_alpha && format->block_bytes == 16) {
        jxlist<uint8> colour;
        colour.Reserve(data.count / 2);
        // Bytes 8 to 15 of each 16-byte block are its DXT1-style colour half. The result is half
        // as long and keeps the same level count, since every level keeps its block count.
        for (uint64 b = 0; b + 16 <= data.count; b += 16)
            colour.AppendRange(data.items + b + 8, 8);
        data = std::move(colour);
        type = kTextureTypeDXT1;
    }

    texture_read_result result;
    result.texture = make_texture(string8("aa"), type, width, height, data, count, 1);
    return result;
}

jxtexture read_legacy_texture(const jxpath& path, std::atomic<uint32>* error_counter)
{
    jxlist<uint8> bytes;
    const int64 size = jxsysfile::GetFileSize(path);
    // Checked before reading, so a file over kLegacyMaxFileSize is refused without being loaded;
    // read_whole_file checks the size again.
    if (size < 1 || uint64(size) > kLegacyMaxFileSize) {
        log_refusal(path, texture_read_status::too_small_or_large);
        return {};
    }
    if (!read_whole_file(path, bytes))
        return {};
    texture_read_result result = read_legacy_texture_bytes(bytes.items, bytes.count, path);
    // Only the unsupported-type refusal gets its own line, with the code and the counter's value,
    // which is read and not raised.
    if (result.status == texture_read_status::unsupported_type) {
        const uint32 errors = error_counter != nullptr ? error_counter->load() : 0;
        jxlog_error(kTag, "(unsupported texture type for '%s'' -> %d. errors=%u)\n", path, result.legacy_type,
                    errors);
    } else if (result.status != texture_read_status::ok) {
        log_refusal(path, result.status);
    }
    // Empty after any refusal, since refused results carry no texture.
    return std::move(result.texture);
}

jxtexture read_dds_texture(const jxpath& path, const jx_config_texture_settings& settings)
{
    jxlist<uint8> bytes;
    if (!read_whole_file(path, bytes))
        return {};
    texture_read_result result = read_dds_texture_bytes(bytes.items, bytes.count, settings.dds_remove_alpha);
    if (result.status != texture_read_status::ok)
        log_refusal(path, result.status);
    return std::move(result.texture);
}

}  // namespace jx
