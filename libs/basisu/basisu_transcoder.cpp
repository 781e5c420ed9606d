/*
 * Reads and transcodes .basis texture files. Every public call re-parses the 77-byte little-endian
 * header with parse_header, which checks sizes, counts, flags and where the slice table sits
 * before any slice description is read. The information calls walk the slice table through
 * parsed_file::slice. start_transcoding decodes the ETC1S codebooks and code tables into m_tables,
 * which the transcoder owns, and transcode_image_level needs those tables before it runs.
 * transcode_image_level feeds a colour slice, and when present its alpha slice, to colour_sink and
 * alpha_sink, which write into the caller's buffer. Each public call records its outcome in
 * m_last_status through fail or succeed.
 */
#include "basisu_transcoder.h"

#include <cstring>
#include <mutex>

#include "basisu_bits.h"
#include "basisu_blocks.h"
#include "basisu_etc1s.h"

namespace basist {

namespace {

// parse_header requires the header_size field to equal this. Slice data begins right after it, and
// the header CRC covers its bytes from offset 8 to the end.
constexpr uint32_t kHeaderSize = 77;
// Each slice description has this fixed size; slice reads up to byte 21 of it.
constexpr uint32_t kSliceDescSize = 23;
// Compared against the first two bytes read as a little-endian 16-bit value.
constexpr uint32_t kSignature = 0x4273;
constexpr uint32_t kVersion = 0x13;
// get_file_info and get_image_info fail with too_many_levels when an image has more levels than
// this.
constexpr uint32_t kMaxLevels = 16;

// Header flags.
constexpr uint32_t kFlagETC1S = 1;
constexpr uint32_t kFlagYFlipped = 2;
// With this flag on an ETC1S file, each colour slice is followed by its alpha slice, so
// parse_header rejects an odd total slice count.
constexpr uint32_t kFlagHasAlphaSlices = 4;
constexpr uint32_t kFlagUsesGlobalCodebook = 8;

// Slice flags.
constexpr uint32_t kSliceFlagIsAlpha = 1;
// Only reported, as m_iframe_flag in get_image_info; never used for decoding.
constexpr uint32_t kSliceFlagIFrame = 2;

//  status                                          text
const struct {
    // Rows are indexed by the status value, so they must stay in the same order as the
    // basisu_status enumerators.
    basisu_status status;
    const char* text;
} kStatusTexts[] = {
    {basisu_status::ok,                             "ok"},
    {basisu_status::file_too_small,                 "file too small for a .basis header"},
    {basisu_status::bad_signature,                  "not a .basis file (bad signature)"},
    {basisu_status::bad_version,                    "unsupported .basis version"},
    {basisu_status::bad_header_size,                "bad header size"},
    {basisu_status::bad_data_size,                  "data size runs past the end of the file"},
    {basisu_status::bad_header_crc,                 "header CRC mismatch"},
    {basisu_status::bad_data_crc,                   "data CRC mismatch"},
    {basisu_status::bad_counts,                     "bad slice or image count"},
    {basisu_status::bad_flags,                      "header flags disagree with the texture data"},
    {basisu_status::bad_slice_table,                "slice descriptions do not fit in the file"},
    {basisu_status::bad_texture_type,               "bad texture type"},
    {basisu_status::bad_slice,                      "inconsistent slice description"},
    {basisu_status::image_not_found,                "image not found"},
    {basisu_status::level_not_found,                "mip level not found"},
    {basisu_status::too_many_levels,                "too many mip levels"},
    {basisu_status::uastc_unsupported,              "UASTC .basis files are not supported"},
    {basisu_status::video_unsupported,              "video .basis files are not supported"},
    {basisu_status::external_codebook_unsupported,  "files with external codebooks are not supported"},
    {basisu_status::bad_endpoint_codebook,          "corrupt endpoint codebook"},
    {basisu_status::bad_selector_codebook,          "corrupt selector codebook"},
    {basisu_status::bad_slice_tables,               "corrupt slice code tables"},
    {basisu_status::not_started,                    "transcoding was not started"},
    {basisu_status::unsupported_format,             "unsupported output format"},
    {basisu_status::unsupported_decode_flags,       "unsupported decode flags"},
    {basisu_status::output_too_small,               "output buffer too small"},
    {basisu_status::corrupt_slice_data,             "corrupt slice data"},
};
// Only the row count is checked here; it must be one more than the last enumerator. A misordered
// row would still compile.
static_assert(sizeof(kStatusTexts) / sizeof(kStatusTexts[0]) ==
              size_t(basisu_status::corrupt_slice_data) + 1);

// Little-endian reads. For example, bytes 0x34 0x12 give 0x1234. read24 and read32 extend this by
// one and two more bytes.
uint32_t read16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t read24(const uint8_t* p) { return read16(p) | (uint32_t(p[2]) << 16); }
uint32_t read32(const uint8_t* p) { return read24(p) | (uint32_t(p[3]) << 24); }

// Header fields as parse_header reads them. All offsets are measured from the start of the file,
// not from the start of the data.
struct file_header {
    uint32_t sig = 0;
    uint32_t version = 0;
    uint32_t header_size = 0;
    uint32_t header_crc16 = 0;
    uint32_t data_size = 0;
    uint32_t data_crc16 = 0;
    uint32_t total_slices = 0;
    uint32_t total_images = 0;
    uint32_t tex_format = 0;
    uint32_t flags = 0;
    uint32_t tex_type = 0;
    uint32_t userdata0 = 0;
    uint32_t userdata1 = 0;
    uint32_t total_endpoints = 0;
    uint32_t endpoint_cb_file_ofs = 0;
    uint32_t endpoint_cb_file_size = 0;
    uint32_t total_selectors = 0;
    uint32_t selector_cb_file_ofs = 0;
    uint32_t selector_cb_file_size = 0;
    uint32_t tables_file_ofs = 0;
    uint32_t tables_file_size = 0;
    uint32_t slice_desc_file_ofs = 0;
};

// One decoded slice description. file_ofs and file_size locate the compressed slice bits, and the
// block counts must match the original sizes rounded up to whole 4x4 blocks.
struct slice_desc {
    uint32_t image_index = 0;
    uint32_t level_index = 0;
    uint32_t flags = 0;
    uint32_t orig_width = 0;
    uint32_t orig_height = 0;
    uint32_t num_blocks_x = 0;
    uint32_t num_blocks_y = 0;
    uint32_t file_ofs = 0;
    uint32_t file_size = 0;
};

// A file whose header passed the structural checks.
struct parsed_file {
    // Set only when parse_header succeeds. size is the whole buffer length that the section checks
    // compare against.
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    file_header h;

    // Does no bounds check of its own. parse_header has already made sure all total_slices
    // descriptions fit, so callers must pass i below total_slices. For example, i = 2 reads at
    // slice_desc_file_ofs + 46.
    slice_desc slice(uint32_t i) const {
        const uint8_t* p = data + h.slice_desc_file_ofs + size_t(i) * kSliceDescSize;
        slice_desc s;
        s.image_index = read24(p);
        s.level_index = p[3];
        s.flags = p[4];
        s.orig_width = read16(p + 5);
        s.orig_height = read16(p + 7);
        s.num_blocks_x = read16(p + 9);
        s.num_blocks_y = read16(p + 11);
        s.file_ofs = read32(p + 13);
        s.file_size = read32(p + 17);
        return s;
    }

    bool is_etc1s() const { return h.tex_format == uint32_t(basis_tex_format::cETC1S); }
    // Only ETC1S files can report alpha slices; the flag is ignored for UASTC.
    bool has_alpha_slices() const { return is_etc1s() && (h.flags & kFlagHasAlphaSlices); }

    // A zero-length section is refused. The 64-bit sum keeps a large ofs from wrapping: ofs
    // 0xFFFFFFF0 with len 0x20 would wrap to 0x10 in 32 bits.
    bool section_inside(uint32_t ofs, uint32_t len) const {
        return len > 0 && uint64_t(ofs) + len <= size;
    }
};

// The header checks every call starts with.
basisu_status parse_header(const void* pData, uint32_t data_size, parsed_file& f) {
    // Uses <=, so at least one byte must follow the header.
    if (!pData || data_size <= kHeaderSize)
        return basisu_status::file_too_small;
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    file_header& h = f.h;
    // Every field is read first and checked after. The reads stay within the first 69 bytes, which
    // the size check above guarantees.
    h.sig = read16(p);
    h.version = read16(p + 2);
    h.header_size = read16(p + 4);
    h.header_crc16 = read16(p + 6);
    h.data_size = read32(p + 8);
    h.data_crc16 = read16(p + 12);
    h.total_slices = read24(p + 14);
    h.total_images = read24(p + 17);
    h.tex_format = p[20];
    h.flags = read16(p + 21);
    h.tex_type = p[23];
    h.userdata0 = read32(p + 31);
    h.userdata1 = read32(p + 35);
    h.total_endpoints = read16(p + 39);
    h.endpoint_cb_file_ofs = read32(p + 41);
    h.endpoint_cb_file_size = read24(p + 45);
    h.total_selectors = read16(p + 48);
    h.selector_cb_file_ofs = read32(p + 50);
    h.selector_cb_file_size = read24(p + 54);
    h.tables_file_ofs = read32(p + 57);
    h.tables_file_size = read32(p + 61);
    h.slice_desc_file_ofs = read32(p + 65);

    if (h.sig != kSignature)
        return basisu_status::bad_signature;
    if (h.version != kVersion)
        return basisu_status::bad_version;
    if (h.header_size != kHeaderSize)
        return basisu_status::bad_header_size;
    // Done in 64 bits so a data_size near 2^32 cannot wrap past the check.
    if (uint64_t(kHeaderSize) + h.data_size > data_size)
        return basisu_status::bad_data_size;
    // Each image needs at least one slice, so there can never be more images than slices.
    if (h.total_slices == 0 || h.total_images == 0 || h.total_images > h.total_slices)
        return basisu_status::bad_counts;
    // The ETC1S flag must match tex_format both ways: set for ETC1S and clear for UASTC.
    if (h.tex_format == uint32_t(basis_tex_format::cETC1S)) {
        if (!(h.flags & kFlagETC1S))
            return basisu_status::bad_flags;
        if ((h.flags & kFlagHasAlphaSlices) && (h.total_slices & 1))
            return basisu_status::bad_flags;
    } else if (h.tex_format == uint32_t(basis_tex_format::cUASTC4x4)) {
        if (h.flags & kFlagETC1S)
            return basisu_status::bad_flags;
    } else {
        // Any other tex_format value is refused here as bad_flags.
        return basisu_status::bad_flags;
    }
    // The first test makes the subtraction safe from underflow. The 64-bit product keeps a
    // total_slices of up to 2^24-1 times 23 from overflowing.
    if (h.slice_desc_file_ofs >= data_size ||
        data_size - h.slice_desc_file_ofs < uint64_t(kSliceDescSize) * h.total_slices)
        return basisu_status::bad_slice_table;
    // f is filled only on success, so callers must not use it after an error status.
    f.data = p;
    f.size = data_size;
    return basisu_status::ok;
}

// The CRC covers bytes 8 through 76, so the signature, version, header size and the stored CRC
// itself are left out.
bool header_crc_ok(const parsed_file& f) {
    return basis_crc16(f.data + 8, kHeaderSize - 8) == f.h.header_crc16;
}

// The bad_data_size check in parse_header keeps these data_size bytes inside the buffer.
bool data_crc_ok(const parsed_file& f) {
    return basis_crc16(f.data + kHeaderSize, f.h.data_size) == f.h.data_crc16;
}

// Sizes of a slice must be whole and agree with its block counts.
bool slice_geometry_ok(const slice_desc& s) {
    // Example: a 10x5 slice needs (10+3)/4 = 3 by (5+3)/4 = 2 blocks. A width of zero fails even
    // if the block counts are zero.
    return s.orig_width >= 1 && s.orig_height >= 1 && s.num_blocks_x == (s.orig_width + 3) / 4 &&
           s.num_blocks_y == (s.orig_height + 3) / 4;
}

// Index of the first slice of (image, level), or total_slices when none.
uint32_t find_slice(const parsed_file& f, uint32_t image_index, uint32_t level_index) {
    // Linear scan that returns the first match. If (image, level) appears twice, the earlier slice
    // wins, and in alpha files the colour slice comes before its alpha partner.
    for (uint32_t i = 0; i < f.h.total_slices; ++i) {
        const slice_desc s = f.slice(i);
        if (s.image_index == image_index && s.level_index == level_index)
            return i;
    }
    return f.h.total_slices;
}

// Writes the colour half of each block of a colour slice.
class colour_sink final : public etc1s_block_sink {
public:
    // out is the caller's buffer. pitch is measured in blocks for block formats and in pixels for
    // RGBA32, and width and height are the slice's unpadded pixel sizes.
    colour_sink(transcoder_texture_format fmt, uint8_t* out, uint32_t pitch, uint32_t width,
                uint32_t height, bool has_alpha)
        : m_fmt(fmt), m_out(out), m_pitch(pitch), m_width(width), m_height(height),
          m_has_alpha(has_alpha) {}

    // x and y are block coordinates. Block formats use 8 or 16 bytes per block, matching
    // basis_get_bytes_per_block_or_pixel.
    void block(uint32_t x, uint32_t y, const etc1s_endpoint& e, const etc1s_selector& s) override {
        const size_t index = size_t(y) * m_pitch + x;
        switch (m_fmt) {
            case transcoder_texture_format::cTFETC1_RGB:
                write_etc1_block(e, s, m_out + index * 8);
                break;
            case transcoder_texture_format::cTFBC1_RGB:
                write_bc1_block(e, s, false, m_out + index * 8);
                break;
            case transcoder_texture_format::cTFETC2_RGBA:
                // With no alpha slices, the alpha half of each 16-byte block is filled from a
                // constant opaque block. With alpha slices it is left for alpha_sink.
                if (!m_has_alpha)
                    std::memcpy(m_out + index * 16, kOpaqueEACBlock, 8);
                write_etc1_block(e, s, m_out + index * 16 + 8);
                break;
            case transcoder_texture_format::cTFBC3_RGBA:
                if (!m_has_alpha)
                    std::memcpy(m_out + index * 16, kOpaqueBC4Block, 8);
                write_bc1_block(e, s, true, m_out + index * 16 + 8);
                break;
            // transcode_image_level accepts only the five formats with a nonzero byte size, so
            // this branch serves RGBA32 alone.
            default:
                write_pixels(x, y, e, s);
                break;
        }
    }

private:
    // Clips to the unpadded size, so padding pixels are never written. With width 10, block 2
    // covers pixels 8 to 11 but writes only 8 and 9.
    void write_pixels(uint32_t bx, uint32_t by, const etc1s_endpoint& e, const etc1s_selector& s) {
        uint8_t colours[4][3];
        etc1s_block_colours(e, colours);
        for (uint32_t py = 0; py < 4 && by * 4 + py < m_height; ++py) {
            // Pitch is in pixels here, and each pixel is 4 bytes.
            uint8_t* row = m_out + (size_t(by * 4 + py) * m_pitch + size_t(bx) * 4) * 4;
            for (uint32_t px = 0; px < 4 && bx * 4 + px < m_width; ++px) {
                // The block's selector picks one of the four colours that etc1s_block_colours
                // derived from the endpoint.
                const uint8_t* c = colours[s.at(px, py)];
                row[px * 4 + 0] = c[0];
                row[px * 4 + 1] = c[1];
                row[px * 4 + 2] = c[2];
                // Opaque by default. When alpha slices exist, alpha_sink overwrites this byte
                // afterwards.
                row[px * 4 + 3] = 255;
            }
        }
    }

    transcoder_texture_format m_fmt;
    uint8_t* m_out;
    // In the same units as the output buffer: blocks, or pixels for RGBA32.
    uint32_t m_pitch;
    uint32_t m_width;
    uint32_t m_height;
    bool m_has_alpha;
};

// Writes the alpha half of each block (or the alpha bytes) of an alpha slice.
class alpha_sink final : public etc1s_block_sink {
public:
    alpha_sink(transcoder_texture_format fmt, uint8_t* out, uint32_t pitch, uint32_t width,
               uint32_t height)
        : m_fmt(fmt), m_out(out), m_pitch(pitch), m_width(width), m_height(height) {}

    // Runs after colour_sink has finished the whole level, so it only fills what the colour pass
    // left: the first 8 bytes of a 16-byte block, or byte 3 of each pixel.
    void block(uint32_t x, uint32_t y, const etc1s_endpoint& e, const etc1s_selector& s) override {
        const size_t index = size_t(y) * m_pitch + x;
        switch (m_fmt) {
            case transcoder_texture_format::cTFETC2_RGBA:
                // Fills the first 8 bytes, which colour_sink left untouched for this format
                // because alpha slices exist.
                write_eac_block(e, s, m_out + index * 16);
                break;
            case transcoder_texture_format::cTFBC3_RGBA:
                write_bc4_block(e, s, m_out + index * 16);
                break;
            default: {
                // Alpha is the G channel of the alpha slice's colours.
                uint8_t colours[4][3];
                etc1s_block_colours(e, colours);
                for (uint32_t py = 0; py < 4 && y * 4 + py < m_height; ++py) {
                    // Pixel addressing matches colour_sink::write_pixels, so each alpha byte lands
                    // on the pixel whose colour was already written.
                    uint8_t* row = m_out + (size_t(y * 4 + py) * m_pitch + size_t(x) * 4) * 4;
                    for (uint32_t px = 0; px < 4 && x * 4 + px < m_width; ++px)
                        row[px * 4 + 3] = colours[s.at(px, py)][1];
                }
                break;
            }
        }
    }

private:
    transcoder_texture_format m_fmt;
    uint8_t* m_out;
    uint32_t m_pitch;
    uint32_t m_width;
    uint32_t m_height;
};

// Shared by all transcoders, so the constant tables are built at most once per process.
std::once_flag g_init_once;

}  // namespace

const char* basisu_status_text(basisu_status status) {
    const size_t i = size_t(status);
    // Values outside the table, such as a cast from a bad integer, get a fixed fallback text
    // instead of an out-of-range read.
    if (i < sizeof(kStatusTexts) / sizeof(kStatusTexts[0]))
        return kStatusTexts[i].text;
    return "unknown status";
}

// std::call_once makes concurrent first calls wait until build_bc1_tables has finished.
void basisu_transcoder_init() { std::call_once(g_init_once, build_bc1_tables); }

uint32_t basis_get_bytes_per_block_or_pixel(transcoder_texture_format fmt) {
    switch (fmt) {
        case transcoder_texture_format::cTFETC1_RGB: return 8;
        case transcoder_texture_format::cTFETC2_RGBA: return 16;
        case transcoder_texture_format::cTFBC1_RGB: return 8;
        case transcoder_texture_format::cTFBC3_RGBA: return 16;
        case transcoder_texture_format::cTFRGBA32: return 4;
        // A zero result is how transcode_image_level recognises an unsupported format.
        default: return 0;
    }
}

bool basis_transcoder_format_is_uncompressed(transcoder_texture_format fmt) {
    return fmt == transcoder_texture_format::cTFRGBA32;
}

basisu_transcoder::basisu_transcoder() = default;

// The transcoder owns the tables; stop_transcoding also frees them and sets the pointer back to
// null.
basisu_transcoder::~basisu_transcoder() { delete m_tables; }

// m_last_status is mutable, so const queries can still record why they failed.
bool basisu_transcoder::fail(basisu_status status) const {
    m_last_status = status;
    return false;
}

bool basisu_transcoder::succeed() const {
    m_last_status = basisu_status::ok;
    return true;
}

bool basisu_transcoder::validate_header(const void* pData, uint32_t data_size) const {
    parsed_file f;
    const basisu_status st = parse_header(pData, data_size, f);
    return st == basisu_status::ok ? succeed() : fail(st);
}

// full_validation adds a CRC over all the data, which costs time in proportion to the file size.
bool basisu_transcoder::validate_file_checksums(const void* pData, uint32_t data_size,
                                                bool full_validation) const {
    parsed_file f;
    const basisu_status st = parse_header(pData, data_size, f);
    if (st != basisu_status::ok)
        return fail(st);
    if (!header_crc_ok(f))
        return fail(basisu_status::bad_header_crc);
    if (full_validation && !data_crc_ok(f))
        return fail(basisu_status::bad_data_crc);
    return succeed();
}

bool basisu_transcoder::get_file_info(const void* pData, uint32_t data_size,
                                      basisu_file_info& file_info) const {
    parsed_file f;
    const basisu_status st = parse_header(pData, data_size, f);
    if (st != basisu_status::ok)
        return fail(st);
    if (!header_crc_ok(f))
        return fail(basisu_status::bad_header_crc);
    const file_header& h = f.h;
    // The header check does not cover tex_type, so it is range-checked here before being cast to
    // basis_texture_type.
    if (h.tex_type >= cBASISTexTypeTotal)
        return fail(basisu_status::bad_texture_type);

    // One entry per image. Each entry becomes the highest level index seen plus one.
    std::vector<uint32_t> levels(h.total_images, 0);
    for (uint32_t i = 0; i < h.total_slices; ++i) {
        const slice_desc s = f.slice(i);
        if (s.image_index >= h.total_images)
            return fail(basisu_status::bad_slice);
        // level_index is a single byte (0 to 255), so adding one cannot overflow.
        if (s.level_index + 1 > kMaxLevels)
            return fail(basisu_status::too_many_levels);
        if (s.level_index + 1 > levels[s.image_index])
            levels[s.image_index] = s.level_index + 1;
    }

    // Reset first, so no field keeps a value from an earlier call.
    file_info = basisu_file_info{};
    file_info.m_version = h.version;
    // Header plus slice table. Since total_slices is under 2^24, the product fits in 32 bits.
    file_info.m_total_header_size = kHeaderSize + h.total_slices * kSliceDescSize;
    file_info.m_header_crc16 = h.header_crc16;
    file_info.m_data_size = h.data_size;
    file_info.m_data_crc16 = h.data_crc16;
    file_info.m_total_slices = h.total_slices;
    file_info.m_total_images = h.total_images;
    file_info.m_tex_type = basis_texture_type(h.tex_type);
    file_info.m_tex_format = basis_tex_format(h.tex_format);
    file_info.m_etc1s = f.is_etc1s();
    file_info.m_has_alpha_slices = f.has_alpha_slices();
    file_info.m_y_flipped = (h.flags & kFlagYFlipped) != 0;
    file_info.m_userdata0 = h.userdata0;
    file_info.m_userdata1 = h.userdata1;
    file_info.m_total_endpoints = h.total_endpoints;
    file_info.m_total_selectors = h.total_selectors;
    file_info.m_image_mipmap_levels = std::move(levels);
    return succeed();
}

bool basisu_transcoder::get_image_info(const void* pData, uint32_t data_size,
                                       basisu_image_info& image_info, uint32_t image_index) const {
    parsed_file f;
    const basisu_status st = parse_header(pData, data_size, f);
    if (st != basisu_status::ok)
        return fail(st);
    // An image counts as found only if it has a level 0 slice.
    const uint32_t first = find_slice(f, image_index, 0);
    if (first == f.h.total_slices)
        return fail(basisu_status::image_not_found);
    uint32_t max_level = 0;
    // Counts levels from the level 0 slice until the image index changes, so the image's slices
    // must be contiguous in the table.
    for (uint32_t i = first; i < f.h.total_slices; ++i) {
        const slice_desc s = f.slice(i);
        if (s.image_index != image_index)
            break;
        if (s.level_index > max_level)
            max_level = s.level_index;
    }
    if (max_level + 1 > kMaxLevels)
        return fail(basisu_status::too_many_levels);
    // The reported sizes come from the level 0 slice only.
    const slice_desc s = f.slice(first);
    if (!slice_geometry_ok(s))
        return fail(basisu_status::bad_slice);

    image_info = basisu_image_info{};
    image_info.m_image_index = image_index;
    image_info.m_total_levels = max_level + 1;
    image_info.m_orig_width = s.orig_width;
    image_info.m_orig_height = s.orig_height;
    // Padded sizes: 3 blocks across gives a width of 12 for an original width of 10.
    image_info.m_width = s.num_blocks_x * 4;
    image_info.m_height = s.num_blocks_y * 4;
    image_info.m_num_blocks_x = s.num_blocks_x;
    image_info.m_num_blocks_y = s.num_blocks_y;
    image_info.m_total_blocks = s.num_blocks_x * s.num_blocks_y;
    image_info.m_first_slice_index = first;
    // ETC1S files take the flag from the header. UASTC files take it from the level 0 slice's
    // flags.
    image_info.m_alpha_flag = f.is_etc1s() ? f.has_alpha_slices() : (s.flags & kSliceFlagIsAlpha) != 0;
    image_info.m_iframe_flag = (s.flags & kSliceFlagIFrame) != 0;
    return succeed();
}

bool basisu_transcoder::get_image_level_desc(const void* pData, uint32_t data_size,
                                             uint32_t image_index, uint32_t level_index,
                                             uint32_t& orig_width, uint32_t& orig_height,
                                             uint32_t& total_blocks) const {
    parsed_file f;
    const basisu_status st = parse_header(pData, data_size, f);
    if (st != basisu_status::ok)
        return fail(st);
    // Unlike get_image_info, no level limit or header CRC is checked here.
    const uint32_t i = find_slice(f, image_index, level_index);
    if (i == f.h.total_slices)
        return fail(basisu_status::level_not_found);
    const slice_desc s = f.slice(i);
    if (!slice_geometry_ok(s))
        return fail(basisu_status::bad_slice);
    orig_width = s.orig_width;
    orig_height = s.orig_height;
    total_blocks = s.num_blocks_x * s.num_blocks_y;
    return succeed();
}

bool basisu_transcoder::start_transcoding(const void* pData, uint32_t data_size) {
    basisu_transcoder_init();
    // Tables from an earlier start are freed first, so a failed start always leaves the transcoder
    // not ready.
    stop_transcoding();
    parsed_file f;
    const basisu_status st = parse_header(pData, data_size, f);
    if (st != basisu_status::ok)
        return fail(st);
    const file_header& h = f.h;
    // Checks run in a fixed order, so the status names the first problem found.
    if (!f.is_etc1s())
        return fail(basisu_status::uastc_unsupported);
    if (h.tex_type >= cBASISTexTypeTotal)
        return fail(basisu_status::bad_texture_type);
    if (h.tex_type == cBASISTexTypeVideoFrames)
        return fail(basisu_status::video_unsupported);
    if (h.flags & kFlagUsesGlobalCodebook)
        return fail(basisu_status::external_codebook_unsupported);
    // Both CRCs are checked here, once per file. transcode_image_level checks neither.
    if (!header_crc_ok(f))
        return fail(basisu_status::bad_header_crc);
    if (!data_crc_ok(f))
        return fail(basisu_status::bad_data_crc);

    // Each codebook needs a nonzero entry count and a non-empty section that lies inside the file.
    if (h.total_endpoints == 0 || !f.section_inside(h.endpoint_cb_file_ofs, h.endpoint_cb_file_size))
        return fail(basisu_status::bad_endpoint_codebook);
    if (h.total_selectors == 0 || !f.section_inside(h.selector_cb_file_ofs, h.selector_cb_file_size))
        return fail(basisu_status::bad_selector_codebook);
    if (!f.section_inside(h.tables_file_ofs, h.tables_file_size))
        return fail(basisu_status::bad_slice_tables);

    // Stays local until every decode succeeds, so m_tables is never left partly filled.
    etc1s_tables* tables = new etc1s_tables;
    basisu_status result = basisu_status::ok;
    // Decoded in order: endpoints, then selectors, then slice tables. The first failure sets the
    // status and skips the rest.
    if (!decode_endpoint_codebook(f.data + h.endpoint_cb_file_ofs, h.endpoint_cb_file_size,
                                  h.total_endpoints, tables->endpoints))
        result = basisu_status::bad_endpoint_codebook;
    else if (!decode_selector_codebook(f.data + h.selector_cb_file_ofs, h.selector_cb_file_size,
                                       h.total_selectors, tables->selectors))
        result = basisu_status::bad_selector_codebook;
    else if (!decode_slice_tables(f.data + h.tables_file_ofs, h.tables_file_size, *tables))
        result = basisu_status::bad_slice_tables;
    if (result != basisu_status::ok) {
        delete tables;
        return fail(result);
    }
    // Ownership passes to the transcoder; the destructor or stop_transcoding frees it.
    m_tables = tables;
    return succeed();
}

bool basisu_transcoder::stop_transcoding() {
    delete m_tables;
    m_tables = nullptr;
    return true;
}

bool basisu_transcoder::get_ready_to_transcode() const { return m_tables != nullptr; }

// Uses the tables from the last successful start_transcoding and reads only slice data from pData.
// The data CRC is not checked again here.
bool basisu_transcoder::transcode_image_level(const void* pData, uint32_t data_size,
                                              uint32_t image_index, uint32_t level_index,
                                              void* pOutput_blocks,
                                              uint32_t output_blocks_buf_size_in_blocks_or_pixels,
                                              transcoder_texture_format fmt, uint32_t decode_flags,
                                              uint32_t output_row_pitch_in_blocks_or_pixels,
                                              uint32_t output_rows_in_pixels) const {
    if (!m_tables)
        return fail(basisu_status::not_started);
    if (basis_get_bytes_per_block_or_pixel(fmt) == 0)
        return fail(basisu_status::unsupported_format);
    // Any nonzero flag value is refused.
    if (decode_flags != 0)
        return fail(basisu_status::unsupported_decode_flags);
    parsed_file f;
    const basisu_status st = parse_header(pData, data_size, f);
    if (st != basisu_status::ok)
        return fail(st);
    if (!f.is_etc1s())
        return fail(basisu_status::uastc_unsupported);

    const uint32_t colour_index = find_slice(f, image_index, level_index);
    if (colour_index == f.h.total_slices)
        return fail(basisu_status::level_not_found);
    const slice_desc colour = f.slice(colour_index);
    // The found slice must be a colour slice with valid geometry and bits that lie inside the
    // file.
    if ((colour.flags & kSliceFlagIsAlpha) || !slice_geometry_ok(colour) ||
        !f.section_inside(colour.file_ofs, colour.file_size))
        return fail(basisu_status::bad_slice);
    const bool has_alpha = f.has_alpha_slices();
    slice_desc alpha;
    if (has_alpha) {
        // The alpha partner is expected at the very next index.
        if (colour_index + 1 >= f.h.total_slices)
            return fail(basisu_status::bad_slice);
        alpha = f.slice(colour_index + 1);
        // The partner must be marked alpha, belong to the same image and level, have the same
        // block counts, and have its bits inside the file.
        if (!(alpha.flags & kSliceFlagIsAlpha) || alpha.image_index != image_index ||
            alpha.level_index != level_index || alpha.num_blocks_x != colour.num_blocks_x ||
            alpha.num_blocks_y != colour.num_blocks_y ||
            !f.section_inside(alpha.file_ofs, alpha.file_size))
            return fail(basisu_status::bad_slice);
    }

    const uint32_t nbx = colour.num_blocks_x;
    const uint32_t nby = colour.num_blocks_y;
    const bool pixels = basis_transcoder_format_is_uncompressed(fmt);
    // Width and height are in pixels for RGBA32 and in blocks otherwise.
    const uint32_t width = pixels ? colour.orig_width : nbx;
    const uint32_t height = pixels ? colour.orig_height : nby;
    // Pitch 0 means rows packed tightly. A nonzero pitch must be at least the width.
    const uint32_t pitch = output_row_pitch_in_blocks_or_pixels ? output_row_pitch_in_blocks_or_pixels
                                                                : width;
    // The last row needs only width entries. Example: pitch 5, height 3, width 4 needs 5*2+4 = 14.
    // Height is at least 1 after the geometry check, so height - 1 cannot wrap.
    if (!pOutput_blocks || pitch < width ||
        (pixels && output_rows_in_pixels != 0 && output_rows_in_pixels < colour.orig_height) ||
        uint64_t(pitch) * (height - 1) + width > output_blocks_buf_size_in_blocks_or_pixels)
        return fail(basisu_status::output_too_small);

    uint8_t* out = static_cast<uint8_t*>(pOutput_blocks);
    // The colour pass must run before the alpha pass: alpha_sink overwrites the opaque alpha that
    // write_pixels writes for RGBA32.
    colour_sink colour_writer(fmt, out, pitch, colour.orig_width, colour.orig_height, has_alpha);
    if (!decode_etc1s_slice(*m_tables, f.data + colour.file_ofs, colour.file_size, nbx, nby,
                            colour_writer))
        return fail(basisu_status::corrupt_slice_data);
    // ETC1 and BC1 have no alpha, so their alpha slice is never decoded.
    if (has_alpha && fmt != transcoder_texture_format::cTFETC1_RGB &&
        fmt != transcoder_texture_format::cTFBC1_RGB) {
        alpha_sink alpha_writer(fmt, out, pitch, colour.orig_width, colour.orig_height);
        if (!decode_etc1s_slice(*m_tables, f.data + alpha.file_ofs, alpha.file_size, nbx, nby,
                                alpha_writer))
            return fail(basisu_status::corrupt_slice_data);
    }
    return succeed();
}

}  // namespace basist
