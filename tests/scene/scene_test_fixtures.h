// scene_test_fixtures.h: small image files made in memory for the image
// tests: BMP and TGA written by hand, PNG, JPEG and TIFF written with their
// libraries; plus a pixel target and a report that keep what a decoder gives.
#pragma once

#include "jx/scene/image_codecs_internal.h"
#include "jx/foundation/path.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace jx;

namespace scene_test {

using bytes = std::vector<uint8_t>;

// A decoder target over a std::vector.
struct vector_target final : image_codec_target {
    uint32_t width = 0, height = 0, components = 0, bits = 0;
    bytes pixels;
    uint8_t* Create(uint32_t w, uint32_t h, uint32_t c, uint32_t b) override;
    void Clear() override;
};

// Keeps every line a decoder reports.
struct captured_report {
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    image_codec_report report;
    explicit captured_report(const char* path = "test.img", bool verbose = false);
    std::string AllErrors() const;
};

// Runs a test in a temporary working folder of its own, so the engine log's
// "jx.log" can be read back; the folder is removed afterwards.
class scoped_log_folder {
public:
    scoped_log_folder();
    ~scoped_log_folder();
    scoped_log_folder(const scoped_log_folder&) = delete;
    scoped_log_folder& operator=(const scoped_log_folder&) = delete;
    // Everything logged since the folder was set up.
    std::string Text() const;
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// The engine path of a file name, for the files a test writes and reads.
inline jxpath make_path(const std::string& text) { return jxpath(jxstring_view(text.data(), text.size())); }

// A test picture of w x h pixels with c components of 8 bits: every sample a
// different, position-dependent value.
bytes pattern8(uint32_t w, uint32_t h, uint32_t c);

// BMP with 24 or 32 bits; top_down stores a negative height. info_size is the
// declared information header size (40, 108, 124...).
bytes make_bmp(uint32_t w, uint32_t h, uint32_t bit_count, const bytes& rgb_top_first,
               bool top_down = false, uint32_t info_size = 40);

// BMP whose pixels are given as values (one per pixel, top row first, of
// bit_count 16, 24 or 32 bits) under a compression of 0 (none), 3 (bit
// fields) or 6 (alpha bit fields). The masks are written where the format
// keeps them: inside a header of 52 bytes or more (alpha from 56 on),
// behind a 40-byte one (three, or four for alpha bit fields).
struct bmp_fields_spec {
    uint32_t width = 0, height = 0;
    uint32_t bit_count = 32;
    uint32_t compression = 3;
    uint32_t info_size = 40;
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};  // red, green, blue, alpha
    std::vector<uint32_t> values = {};
};
bytes make_bmp_fields(const bmp_fields_spec& layout);

// TGA of type 2, 3 or 11, pixels in file byte order (rows bottom-up unless
// the descriptor byte sets the top-left origin bit 0x20).
bytes make_tga_raw(uint8_t type, uint32_t w, uint32_t h, uint32_t depth, const bytes& stored,
                   uint8_t id_length = 0, uint8_t descriptor = 0);
// TGA of a run-length type (10, or 11 for grey) from a ready run-length
// stream.
bytes make_tga_rle(uint32_t w, uint32_t h, uint32_t depth, const bytes& stream, uint8_t type = 10,
                   uint8_t descriptor = 0);

// PNG written by libpng. colour_type is a PNG_COLOR_TYPE_*; samples are in
// the file's row order (top first), 16-bit samples as native uint16 pairs;
// palette indices as given, also past the palette.
struct png_spec {
    uint32_t width = 0, height = 0;
    int colour_type = 0;
    int depth = 8;
    bool interlaced = false;
    bytes palette;      // 3 bytes per entry
    bytes trns;         // palette alpha values
    bytes rows;         // packed rows of the file's layout, top first
};
bytes make_png(const png_spec& layout);

// How a 4-component JPEG stores its CMYK samples (given as they are to be
// stored): with an Adobe marker, as Adobe's writers do; without one; or as
// YCCK (Adobe marker, transform 2).
enum class jpeg_cmyk { adobe, no_marker, ycck };

// JPEG written by libjpeg (1 grey, 3 RGB or 4 CMYK components; any other
// count in no colour space), quality 95, Huffman- or arithmetic-coded.
bytes make_jpeg(uint32_t w, uint32_t h, uint32_t c, const bytes& top_first, bool progressive = false,
                jpeg_cmyk cmyk = jpeg_cmyk::adobe, bool arithmetic = false);

// n bytes of junk from a seed, none of them 0xFF (so no JPEG marker).
bytes junk_bytes(size_t n, uint32_t seed);
// Where the index-th (from 0) JPEG marker of the given code begins (0xD9 the
// end of the image, 0xDA a scan's header, 0xC0 a baseline frame header);
// the file's size when there is none.
size_t jpeg_marker_at(const bytes& file, uint8_t code, int index = 0);
// The JPEG with n bytes of junk inserted right before that marker.
bytes jpeg_with_junk(bytes file, uint8_t code, size_t n, int index = 0);

// TIFF written by libtiff in memory.
struct tiff_spec {
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 8;
    uint16_t sample_format = 1;  // SAMPLEFORMAT_UINT
    uint16_t photometric = 1;    // PHOTOMETRIC_MINISBLACK
    uint16_t compression = 1;    // COMPRESSION_NONE; JPEG (7) with YCbCr takes RGB data
    uint32_t tile = 0;           // tile side, 0 for strips
    uint32_t rows_per_strip = 2;
    uint32_t tile_length = 0;    // tile height when not tile (the tile side)
    bool big_endian = false;     // "MM": samples stored most significant byte first
    uint16_t predictor = 0;      // Predictor tag (2 horizontal, 3 floating point) with LZW or deflate; 0 writes none
    bool extra_alpha = false;    // marks the last sample as alpha
    uint16_t alpha_kind = 1;     // EXTRASAMPLE_ASSOCALPHA, or 2 (unassociated)
    std::vector<uint16_t> extra = {};  // ExtraSamples written as given (in place of extra_alpha)
    uint16_t orientation = 0;    // Orientation tag (1 to 8); 0 writes none
    bool separate_planes = false;  // one plane per sample
    uint16_t subsampling[2] = {1, 1};  // YCbCr chroma subsampling, written as given
    bool one_strip = false;      // data written as one raw strip as it is (subsampled YCbCr, a JPEG stream)
    std::vector<uint16_t> colormap = {};  // palette: all reds, then greens, then blues
    bytes data = {};             // samples as stored (interleaved, rows packed to whole bytes; samples of 16 and
                                 // 32 bits in the machine's order, libtiff swapping them for big_endian), top row first
};
bytes make_tiff(const tiff_spec& layout);

// libtiff's own reading of a TIFF as 8-bit RGBA (TIFFReadRGBAImageOriented,
// top row first): R, G, B, A bytes of every pixel; empty when libtiff
// cannot read it so.
bytes libtiff_rgba_reading(const bytes& file);

// The stored rows of a picture of w x h pixels (pixel_bytes each, top row
// first) as a TIFF of the given orientation (1 to 8) stores them: the
// picture mirrored left to right and top to bottom as the orientation
// says, then, for 5 to 8, laid on its side (its columns, top to bottom,
// becoming the rows, so the stored image is h pixels wide).
bytes tiff_stored_as(const bytes& picture, uint32_t w, uint32_t h, uint32_t pixel_bytes, uint16_t orientation);

}  // namespace scene_test
