// image_decode_tiff.cpp: TIFF through libtiff, read from memory. Each open
// carries its own error and warning handlers, so the error count of one load
// never reaches another running at the same time; libtiff's process-wide
// handlers are switched off once, so nothing of it reaches standard error.
// Colours come out as the picture shows them: unassociated alpha keeps its
// straight colours, min-is-white grey is turned round and palette indices
// become their colours; photometric interpretations that cannot be read so
// are refused.
#include "image_codecs_internal.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Decoded bytes per file byte that a TIFF may claim: above deflate's 1032
// and LZW's few thousand, so flat images in any of libtiff's codecs load;
// the allowance of image_codec_size_ok covers small files.
constexpr uint64_t kTiffRatio = 8192;
// libtiff may allocate no single block larger than this for one file.
constexpr tmsize_t kLibraryAllocationLimit = tmsize_t{256} << 20;
constexpr uint64_t kTileRasterLimit = uint64_t{64} << 20;  // 32-bit pixels

struct tiff_context {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    const image_codec_report* report = nullptr;
    uint32_t errors = 0;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t count) {
    tiff_context* context = static_cast<tiff_context*>(handle);
    if (count <= 0 || context->position >= context->size) {
        return 0;
    }
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), context->size - context->position);
    std::memcpy(out, context->data + context->position, n);
    context->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    tiff_context* context = static_cast<tiff_context*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = context->position;
    } else if (whence == SEEK_END) {
        base = context->size;
    }
    // Positions past the end are allowed (as for a file); reads there give 0.
    const uint64_t target = base + offset;
    if (target < base) {
        return static_cast<toff_t>(-1);
    }
    context->position = target;
    return target;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<tiff_context*>(handle)->size; }
// libtiff reads the file through this mapping where it can (its unmapped
// RGBA tile path misjudges the byte counts of uncompressed tiles); it only
// reads the mapped bytes in read mode.
int map_proc(thandle_t handle, void** base, toff_t* size) {
    tiff_context* context = static_cast<tiff_context*>(handle);
    *base = const_cast<uint8_t*>(context->data);
    *size = context->size;
    return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

void format_message(char (&text)[512], const char* format, va_list args) {
    std::vsnprintf(text, sizeof(text), format, args);
}

int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
    tiff_context* context = static_cast<tiff_context*>(user);
    char text[512];
    format_message(text, format, args);
    context->report->Note("(ERROR:  %s)", text);
    ++context->errors;
    return 1;  // handled: libtiff's own handlers stay silent
}

int on_warning(TIFF*, void* user, const char*, const char* format, va_list args) {
    tiff_context* context = static_cast<tiff_context*>(user);
    char text[512];
    format_message(text, format, args);
    if (std::strstr(text, "Unknown field with tag") == nullptr) {
        context->report->Note("(WARNING:  %s)", text);
    }
    return 1;
}

void silence_process_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// A strip layout the scanline path can copy as stored: whole bytes of 8, 16
// or 32 bits (unsigned integers, or floats for 32), interleaved samples, and
// rows of exactly width * samples * bits / 8 bytes.
bool scanline_layout_ok(TIFF* tif, uint32_t width, uint16_t bits, uint16_t samples) {
    if (bits != 8 && bits != 16 && bits != 32) {
        return false;
    }
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG && samples > 1) {
        return false;
    }
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    const bool want_float = bits == 32;
    if (want_float ? format != SAMPLEFORMAT_IEEEFP
                   : (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)) {
        return false;
    }
    const uint64_t row_bytes = uint64_t{width} * samples * (bits / 8);
    return TIFFScanlineSize64(tif) == row_bytes;
}

// RGB of 8 bits with unassociated alpha: libtiff's RGBA reader would
// multiply the colours by alpha (and lose them where alpha is 0). These put
// routines take the place of its own and pack the samples as stored, with
// the same walk over rows (fromskew samples skipped after each source row,
// toskew words after each raster row).
uint32_t pack_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

void put_straight_contig(TIFFRGBAImage* img, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                         int32_t fromskew, int32_t toskew, unsigned char* pp) {
    const int32_t samples = img->samplesperpixel;
    fromskew *= samples;
    for (; h > 0; --h) {
        for (uint32_t x = w; x > 0; --x) {
            *cp++ = pack_rgba(pp[0], pp[1], pp[2], pp[3]);
            pp += samples;
        }
        cp += toskew;
        pp += fromskew;
    }
}

void put_straight_separate(TIFFRGBAImage*, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                           int32_t fromskew, int32_t toskew, unsigned char* r, unsigned char* g,
                           unsigned char* b, unsigned char* a) {
    for (; h > 0; --h) {
        for (uint32_t x = w; x > 0; --x) {
            *cp++ = pack_rgba(*r++, *g++, *b++, *a++);
        }
        r += fromskew;
        g += fromskew;
        b += fromskew;
        a += fromskew;
        cp += toskew;
    }
}

// libtiff's RGBA reader over columns [column, column + columns) and rows
// [row, row + rows) into raster (columns words per row), rows in the order
// orientation asks for; colours with unassociated alpha stay as stored. A
// failure reaches the file's error handler.
bool read_rgba(TIFF* tif, uint32_t column, uint32_t row, uint32_t columns, uint32_t rows,
               uint16_t orientation, uint32_t* raster) {
    char message[1024] = "";
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img, tif, 0, message)) {
        TIFFErrorExtR(tif, TIFFFileName(tif), "%s", message);
        return false;
    }
    if (img.alpha == EXTRASAMPLE_UNASSALPHA && img.photometric == PHOTOMETRIC_RGB &&
        img.bitspersample == 8 && img.samplesperpixel >= 4) {
        if (img.isContig) {
            img.put.contig = put_straight_contig;
        } else {
            img.put.separate = put_straight_separate;
        }
    }
    img.req_orientation = orientation;
    img.col_offset = static_cast<int>(column);
    img.row_offset = static_cast<int>(row);
    const int ok = TIFFRGBAImageGet(&img, raster, columns, rows);
    TIFFRGBAImageEnd(&img);
    return ok != 0;
}

// How the scanline path turns stored samples into the picture.
enum class scanline_kind { as_stored, min_is_white, palette, refused };

// Grey (with or without alpha) and RGB (with or without alpha) are the
// picture as stored; min-is-white integer grey is turned round; 8-bit
// palette indices, one sample, become their colours.
scanline_kind scanline_kind_of(uint16_t photometric, uint16_t samples, uint16_t bits) {
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
        return samples <= 2 ? scanline_kind::as_stored : scanline_kind::refused;
    case PHOTOMETRIC_MINISWHITE:
        return samples <= 2 && bits != 32 ? scanline_kind::min_is_white : scanline_kind::refused;
    case PHOTOMETRIC_RGB:
        return samples == 3 || samples == 4 ? scanline_kind::as_stored : scanline_kind::refused;
    case PHOTOMETRIC_PALETTE:
        return samples == 1 && bits == 8 ? scanline_kind::palette : scanline_kind::refused;
    default:
        return scanline_kind::refused;
    }
}

// The first sample (the grey) of every pixel turned round: white becomes
// the largest value. Alpha stays.
void invert_grey(uint8_t* pixels, uint64_t pixel_count, uint16_t samples, uint16_t bits) {
    if (bits == 8) {
        for (uint64_t i = 0; i < pixel_count; ++i) {
            pixels[i * samples] = static_cast<uint8_t>(255 - pixels[i * samples]);
        }
        return;
    }
    for (uint64_t i = 0; i < pixel_count; ++i) {
        uint8_t* p = pixels + i * samples * 2;  // 16-bit, little-endian
        p[0] = static_cast<uint8_t>(~p[0]);
        p[1] = static_cast<uint8_t>(~p[1]);
    }
}

// The colour map of an 8-bit palette file as 8-bit RGB triples. Maps whose
// entries all lie below 256 were written with 8-bit values and are taken as
// they are; others are 16-bit and keep their high bytes (as libtiff's RGBA
// reader does).
bool palette_colours(TIFF* tif, uint8_t (&colours)[256][3]) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || red == nullptr ||
        green == nullptr || blue == nullptr) {
        return false;
    }
    bool sixteen = false;
    for (int i = 0; i < 256; ++i) {
        sixteen = sixteen || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    }
    const int shift = sixteen ? 8 : 0;
    for (int i = 0; i < 256; ++i) {
        colours[i][0] = static_cast<uint8_t>(red[i] >> shift);
        colours[i][1] = static_cast<uint8_t>(green[i] >> shift);
        colours[i][2] = static_cast<uint8_t>(blue[i] >> shift);
    }
    return true;
}

int8_t fail(TIFF* tif, image_codec_target& target, int8_t result) {
    TIFFClose(tif);
    target.Clear();
    return result;
}

}  // namespace

int8_t image_decode_tiff(const uint8_t* data, uint64_t size, bool flip, image_codec_target& target,
                         const image_codec_report& report) {
    silence_process_handlers();
    const char* path = report.path;
    target.Clear();
    tiff_context context;
    context.data = data;
    context.size = size;
    context.report = &report;
    report.Info("loading tif '%s'=", path);

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        report.Error("(loading tif '%s' failed\n", path);
        return -1;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &context);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &context);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLibraryAllocationLimit);
    TIFF* tif = TIFFClientOpenExt(path, "r", &context, read_proc, write_proc, seek_proc,
                                  close_proc, size_proc, map_proc, unmap_proc, options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        report.Error("(loading tif '%s' failed\n", path);
        return -1;
    }

    uint32_t width = 0, height = 0, tile_width = 0, tile_length = 0;
    uint16_t bits = 0, samples = 0, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_length);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (context.errors > 0) {
        return fail(tif, target, -2);
    }
    const bool tiled = tile_width != 0;
    // Tiles go through libtiff's 8-bit RGBA reader: other depths would lose
    // or misplace their samples, so they are refused like wide pixels.
    if (tiled && (samples > 4 || samples == 0 || bits != 8 || tile_length == 0 ||
                  uint64_t{tile_width} * tile_length > kTileRasterLimit)) {
        report.Error("(unsupported tiled tif '%s' -> (tile %ux%u) (%ux%ux%ux%u))\n", path,
                     tile_width, tile_length, width, height, unsigned(samples), unsigned(bits));
        return fail(tif, target, -2);
    }
    // A palette picture is RGB, whatever its one sample holds.
    const bool palette = photometric == PHOTOMETRIC_PALETTE;
    const uint32_t components = palette ? 3 : samples;
    const uint32_t out_bits = palette ? 8 : bits;
    uint64_t bytes = 0;
    if (bits < 8 || !image_codec_size_ok(width, height, components, out_bits, size, kTiffRatio, bytes)) {
        report.Error("(loading tif '%s' mem reserve failed)\n", path);
        return fail(tif, target, -3);
    }
    const bool rgba_strips = !tiled && samples == 4 && bits == 8;
    const scanline_kind kind = scanline_kind_of(photometric, samples, bits);
    if (!tiled && !rgba_strips && (samples > 4 || !scanline_layout_ok(tif, width, bits, samples))) {
        report.Error("(unsupported tif '%s' (%ux%ux%ux%u))\n", path, width, height,
                     unsigned(samples), unsigned(bits));
        return fail(tif, target, -3);
    }
    uint8_t palette_map[256][3] = {};
    if (!tiled && !rgba_strips &&
        (kind == scanline_kind::refused || (palette && !palette_colours(tif, palette_map)))) {
        report.Error("(unsupported tif '%s' photometric %u (%ux%ux%ux%u))\n", path,
                     unsigned(photometric), width, height, unsigned(samples), unsigned(bits));
        return fail(tif, target, -3);
    }
    uint8_t* pixels = target.Create(width, height, components, out_bits);
    if (pixels == nullptr) {
        report.Error("(loading tif '%s' mem reserve failed)\n", path);
        return fail(tif, target, -3);
    }
    const uint64_t row_bytes = uint64_t{width} * components * (out_bits / 8);

    if (tiled) {
        report.Info("(tiled tif %ux%u) (%ux%ux%ux%u) ", tile_width, tile_length, width, height,
                    unsigned(samples), unsigned(bits));
        std::vector<uint32_t> raster(uint64_t{tile_width} * tile_length);
        for (uint32_t ty = 0; ty < height; ty += tile_length) {
            for (uint32_t tx = 0; tx < width; tx += tile_width) {
                // An edge tile is read clipped to the image, top row first.
                const uint32_t rows = std::min(tile_length, height - ty);
                const uint32_t columns = std::min(tile_width, width - tx);
                if (!read_rgba(tif, tx, ty, columns, rows, ORIENTATION_TOPLEFT, raster.data())) {
                    report.Error("(loading tif '%s' TIFFReadRGBATile failed)\n", path);
                    return fail(tif, target, -4);
                }
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint32_t* in = raster.data() + uint64_t{r} * columns;
                    uint8_t* out = pixels + uint64_t{ty + r} * row_bytes + uint64_t{tx} * components;
                    for (uint32_t c = 0; c < columns; ++c, out += components) {
                        const uint32_t v = in[c];
                        // Grey and alpha keep their alpha: R (the grey) then A.
                        const uint8_t rgba[4] = {
                            uint8_t(TIFFGetR(v)),
                            uint8_t(components == 2 ? TIFFGetA(v) : TIFFGetG(v)),
                            uint8_t(TIFFGetB(v)), uint8_t(TIFFGetA(v))};
                        std::memcpy(out, rgba, components);
                    }
                }
            }
        }
        if (!flip) {
            image_codec_flip_rows(pixels, height, row_bytes);
        }
    } else {
        report.Info("(%ux%ux%ux%u) ", width, height, unsigned(samples), unsigned(bits));
        if (rgba_strips) {
            const uint16_t orientation = flip ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT;
            if (!read_rgba(tif, 0, 0, width, height, orientation, reinterpret_cast<uint32_t*>(pixels))) {
                report.Error("(loading tif '%s' TIFFReadRGBAImageOriented failed)\n", path);
                return fail(tif, target, -4);
            }
        } else {
            // Palette rows are read as indices and looked up; every other
            // row is read in place.
            std::vector<uint8_t> indices(palette ? width : 0);
            for (uint32_t y = 0; y < height; ++y) {
                uint8_t* row = pixels + y * row_bytes;
                if (TIFFReadScanline(tif, palette ? indices.data() : row, y, 0) < 0) {
                    report.Error("(loading tif '%s' scanline %u read failed)\n", path, y);
                    return fail(tif, target, -4);
                }
                for (uint32_t x = 0; x < indices.size(); ++x) {
                    std::memcpy(row + uint64_t{x} * 3, palette_map[indices[x]], 3);
                }
            }
            if (kind == scanline_kind::min_is_white) {
                invert_grey(pixels, uint64_t{width} * height, samples, bits);
            }
            if (!flip) {
                image_codec_flip_rows(pixels, height, row_bytes);
            }
        }
    }
    if (context.errors > 0) {
        report.Error("(loading tif '%s' read errors)\n", path);
        return fail(tif, target, -4);
    }
    TIFFClose(tif);
    report.Info("ok\n");
    return kImageDecodeOk;
}
