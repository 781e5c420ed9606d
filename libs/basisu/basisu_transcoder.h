// basisu_transcoder.h: the Basis Universal transcoder subset the texture
// loader uses: reading ETC1S .basis files (header checks, file, image and
// level information) and transcoding one mip level of an image to ETC1 RGB,
// ETC2 RGBA, BC1 RGB, BC3 RGBA or 32-bit RGBA. Names and format codes follow
// the Basis Universal library. UASTC, video and external-codebook files are
// refused. Files are untrusted: every size, offset, count and code table is
// checked, and a bad file fails with a status, never reads outside its data.
// No engine dependency; the caller writes the log line.
#pragma once

#include <cstdint>
#include <vector>

namespace basist {

// Output formats (the library's codes; only these five are transcoded).
enum class transcoder_texture_format : uint32_t {
    cTFETC1_RGB = 0,
    cTFETC2_RGBA = 1,
    cTFBC1_RGB = 2,
    cTFBC3_RGBA = 3,
    cTFRGBA32 = 13,
    cTFTotalTextureFormats = 22,
};

// Texture data kinds of the file header ("tex_format").
enum class basis_tex_format : uint32_t {
    cETC1S = 0,
    cUASTC4x4 = 1,
};

// Texture types of the file header ("tex_type").
enum basis_texture_type : uint32_t {
    cBASISTexType2D = 0,
    cBASISTexType2DArray = 1,
    cBASISTexTypeCubemapArray = 2,
    cBASISTexTypeVideoFrames = 3,
    cBASISTexTypeVolume = 4,
    cBASISTexTypeTotal = 5,
};

// Why the last call of a transcoder failed.
enum class basisu_status : uint32_t {
    ok,
    file_too_small,          // no room for the header
    bad_signature,
    bad_version,
    bad_header_size,
    bad_data_size,           // header + data runs past the end of the file
    bad_header_crc,
    bad_data_crc,
    bad_counts,              // zero slices or images, more images than slices
    bad_flags,               // flags disagree with the data kind or slice count
    bad_slice_table,         // slice descriptions do not fit in the file
    bad_texture_type,
    bad_slice,               // a slice description is inconsistent
    image_not_found,
    level_not_found,
    too_many_levels,
    uastc_unsupported,
    video_unsupported,
    external_codebook_unsupported,
    bad_endpoint_codebook,
    bad_selector_codebook,
    bad_slice_tables,
    not_started,             // transcode without a successful start
    unsupported_format,
    unsupported_decode_flags,
    output_too_small,
    corrupt_slice_data,
};

// A short English text for a status ("UASTC .basis files are not supported").
const char* basisu_status_text(basisu_status status);

// Builds the constant conversion tables once; safe to call again and from
// several threads. The transcoder also calls it itself before first use.
void basisu_transcoder_init();

// Bytes per block of a block format, per pixel of an uncompressed one; 0 for
// a format this subset does not produce.
uint32_t basis_get_bytes_per_block_or_pixel(transcoder_texture_format fmt);

// True for formats measured in pixels rather than 4x4 blocks (RGBA32).
bool basis_transcoder_format_is_uncompressed(transcoder_texture_format fmt);

// The whole-file facts of get_file_info.
struct basisu_file_info {
    uint32_t m_version = 0;
    uint32_t m_total_header_size = 0;
    uint32_t m_header_crc16 = 0;
    uint32_t m_data_size = 0;
    uint32_t m_data_crc16 = 0;
    uint32_t m_total_slices = 0;
    uint32_t m_total_images = 0;
    basis_texture_type m_tex_type = cBASISTexType2D;
    basis_tex_format m_tex_format = basis_tex_format::cETC1S;
    bool m_etc1s = false;
    bool m_has_alpha_slices = false;
    bool m_y_flipped = false;
    uint32_t m_userdata0 = 0;
    uint32_t m_userdata1 = 0;
    uint32_t m_total_endpoints = 0;
    uint32_t m_total_selectors = 0;
    std::vector<uint32_t> m_image_mipmap_levels;  // level count per image
};

// One image as get_image_info reports it (level 0 sizes).
struct basisu_image_info {
    uint32_t m_image_index = 0;
    uint32_t m_total_levels = 0;
    uint32_t m_orig_width = 0;       // before padding to whole blocks
    uint32_t m_orig_height = 0;
    uint32_t m_width = 0;            // padded to whole blocks
    uint32_t m_height = 0;
    uint32_t m_num_blocks_x = 0;
    uint32_t m_num_blocks_y = 0;
    uint32_t m_total_blocks = 0;
    uint32_t m_first_slice_index = 0;
    bool m_alpha_flag = false;
    bool m_iframe_flag = false;
};

struct etc1s_tables;  // decoded codebooks and code tables

// Reads and transcodes one .basis file at a time. The information calls take
// the file each time; start_transcoding decodes its codebooks, after which
// transcode_image_level may be called for any level. One object is used by
// one thread at a time; different objects are independent.
class basisu_transcoder {
public:
    basisu_transcoder();
    ~basisu_transcoder();
    basisu_transcoder(const basisu_transcoder&) = delete;
    basisu_transcoder& operator=(const basisu_transcoder&) = delete;

    // Quick structural check of the header (signature, version, sizes, counts,
    // flags, slice table placement). No checksum is checked here.
    bool validate_header(const void* pData, uint32_t data_size) const;

    // Checks the header CRC-16 and, with full_validation, the data CRC-16.
    bool validate_file_checksums(const void* pData, uint32_t data_size, bool full_validation) const;

    // Header checks plus header CRC and every slice's image and level index.
    bool get_file_info(const void* pData, uint32_t data_size, basisu_file_info& file_info) const;

    // Level 0 sizes, level count and alpha flag of one image.
    bool get_image_info(const void* pData, uint32_t data_size, basisu_image_info& image_info,
                        uint32_t image_index) const;

    // Sizes (before padding) and block count of one level of one image.
    bool get_image_level_desc(const void* pData, uint32_t data_size, uint32_t image_index,
                              uint32_t level_index, uint32_t& orig_width, uint32_t& orig_height,
                              uint32_t& total_blocks) const;

    // Decodes the codebooks and code tables (ETC1S only). Checks the data
    // CRC-16 first. Must succeed before transcode_image_level.
    bool start_transcoding(const void* pData, uint32_t data_size);
    bool stop_transcoding();
    bool get_ready_to_transcode() const;

    // Writes one level of one image into pOutput_blocks, which holds
    // output_blocks_buf_size_in_blocks_or_pixels blocks (pixels for RGBA32).
    // Row pitch 0 means the level's block (pixel) width; rows 0 means the
    // level's pixel height. decode_flags must be 0. Block formats write every
    // block of the padded level; RGBA32 writes orig_width x orig_height pixels.
    bool transcode_image_level(const void* pData, uint32_t data_size, uint32_t image_index,
                               uint32_t level_index, void* pOutput_blocks,
                               uint32_t output_blocks_buf_size_in_blocks_or_pixels,
                               transcoder_texture_format fmt, uint32_t decode_flags = 0,
                               uint32_t output_row_pitch_in_blocks_or_pixels = 0,
                               uint32_t output_rows_in_pixels = 0) const;

    // Why the last call failed (ok after a success).
    basisu_status get_last_status() const { return m_last_status; }

private:
    bool fail(basisu_status status) const;
    bool succeed() const;

    etc1s_tables* m_tables = nullptr;
    mutable basisu_status m_last_status = basisu_status::ok;
};

}  // namespace basist
