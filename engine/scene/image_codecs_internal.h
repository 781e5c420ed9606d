// image_codecs_internal.h: the image decoders behind jximage's readers, each
// over one whole file held in memory. BMP and TGA are our own readers; PNG,
// JPEG and TIFF go through libpng, libjpeg (6b interface) and libtiff.
// Uses nothing of the engine: a decoder gets its output buffer from an
// image_codec_target and hands its log lines to an image_codec_report, so the
// caller decides where pixels live and where messages go.
#pragma once

#include <cstdint>

namespace jx {

// Where a decoder puts its pixels.
class image_codec_target {
public:
    // Sets the four sizes and returns a zero-filled buffer of exactly
    // width * height * components * (bits / 8) bytes, or null when that many
    // bytes cannot be had (the decoder then fails).
    virtual uint8_t* Create(uint32_t width, uint32_t height, uint32_t components,
                            uint32_t bits) = 0;
    // Drops the pixels and sets the four sizes to 0 (a failed decode).
    virtual void Clear() = 0;
    // Rows [first, end) of the buffer hold their final samples. The range
    // only grows, from the buffer's top (first stays 0) or from its bottom
    // (end stays the height). Decoders that write rows one after another
    // from one end, each once and finished (nothing done to them
    // afterwards), tell so as they go; the others need not tell at all.
    virtual void RowsDone(uint32_t first, uint32_t end) {
        (void)first;
        (void)end;
    }
    // Tells that the i-th row decoded of height is final, for a decoder
    // whose file row i goes to buffer row i with flip, to height-1-i without.
    void RowDecoded(uint32_t i, uint32_t height, bool flip) {
        if (flip) {
            RowsDone(0, i + 1);
        } else {
            RowsDone(height - 1 - i, height);
        }
    }

protected:
    ~image_codec_target() = default;
};

// Where a decoder's log lines go. The texts are finished lines (printf
// formatted); emit may be null to drop them.
struct image_codec_report {
    const char* path = "";  // the file's name, as messages show it
    bool verbose = false;   // information lines are only emitted when set
    void (*emit)(void* context, bool error, const char* text) = nullptr;
    void* context = nullptr;

    void Info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // An information line that is emitted whatever verbose says.
    void Note(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

// Result codes shared by the readers (each reader uses the subset its
// contract names; 1 is success everywhere).
constexpr int8_t kImageDecodeOk = 1;

// Refuses sizes whose pixel byte count overflows or exceeds what a file of
// file_bytes can hold at the given largest expansion ratio (decoded bytes per
// file byte) plus a fixed allowance for small files. bytes receives the
// count when it fits.
bool image_codec_size_ok(uint32_t width, uint32_t height, uint32_t components,
                         uint32_t bits, uint64_t file_bytes, uint64_t ratio,
                         uint64_t& bytes);

// Whether a file of file_bytes can justify decoding to bytes (of pixels and
// whatever a decoder keeps besides) at the given ratio plus the fixed
// allowance of image_codec_size_ok.
bool image_codec_bytes_justified(uint64_t bytes, uint64_t file_bytes, uint64_t ratio);

// Reverses the row order of rows of row_bytes bytes in place.
void image_codec_flip_rows(uint8_t* pixels, uint32_t height, uint64_t row_bytes);

// BMP: 16-, 24- and 32-bit, uncompressed or bit fields (read by their
// masks, each field scaled to 8 bits; no alpha mask is opaque); an
// uncompressed 32-bit file whose fourth bytes are all 0 is opaque. 32-bit
// files and files with an alpha mask give 4 components, others 3. Results:
// -3 not a bmp or unusable header, -4 bit count, -5 compression, -6 rows
// missing, -7 bit-field masks cut short or unreadable.
int8_t image_decode_bmp(const uint8_t* data, uint64_t size, bool flip,
                        image_codec_target& target, const image_codec_report& report);

// TGA: types 2, 3, 10 and 11 (grey of 8 bits, or 16 with alpha), rows
// bottom-up or top-down, columns left to right or right to left, as the
// origin bits of the descriptor say. Results: -2 shorter than its header,
// -3 type, depth or size not handled, -4 pixel data cut short, -5
// run-length data cut short, -7 literal packet or -8 run past the image.
int8_t image_decode_tga(const uint8_t* data, uint64_t size, bool flip,
                        image_codec_target& target, const image_codec_report& report);

// PNG through libpng. Palette images are expanded here, so that an index
// past the palette is refused. Results: -3 no signature, -4 not a png, a
// libpng error, a chunk longer than the rest of the file or a palette index
// past the palette, -5 / -6 libpng structures, -7 sizes the file cannot
// justify, 0 unknown colour type.
int8_t image_decode_png(const uint8_t* data, uint64_t size, bool flip,
                        image_codec_target& target, const image_codec_report& report);

// JPEG through libjpeg; libjpeg errors and corrupt-data warnings return here,
// except junk between the markers before the image data, which is skipped
// with an information line. Grey gives 1 component; YCbCr and RGB 3; CMYK
// and YCCK are made RGB (3), inverted when an Adobe marker says so. The
// sizes are judged from the header, before any pixel is decoded. Results:
// -2 libjpeg error or corrupt data, -3 sizes the file cannot justify, -4
// another colour space.
int8_t image_decode_jpeg(const uint8_t* data, uint64_t size, bool flip,
                         image_codec_target& target, const image_codec_report& report);

// TIFF through libtiff with per-open message handlers. The picture the
// Orientation tag describes (an image on its side has its sides swapped);
// straight colours (associated alpha divided out); extra samples that are
// no alpha dropped; min-is-white grey turned round; palettes as RGB (with
// their alpha sample); samples of 1, 2 and 4 bits as bytes; YCbCr as RGB;
// strips and tiles, interleaved or in planes, alike. Results: -1 cannot
// open, -2 libtiff errors while reading the tags or a tiled layout not
// handled, -3 a strip layout or photometric interpretation not handled or
// sizes the file cannot justify, -4 pixel reading failed.
int8_t image_decode_tiff(const uint8_t* data, uint64_t size, bool flip,
                         image_codec_target& target, const image_codec_report& report);

}  // namespace jx
