// image_decode_tiff.cpp: TIFF through libtiff, read from memory. Each open
// carries its own error and warning handlers, so the error count of one load
// never reaches another running at the same time; libtiff's process-wide
// handlers are switched off once, so nothing of it reaches standard error.
// Colours come out as the picture shows them, with straight (not
// premultiplied) alpha: min-is-white grey is turned round, palette indices
// become their colours, samples of 1, 2 or 4 bits become bytes and YCbCr
// becomes RGB; layouts and photometric interpretations that cannot be read
// so are refused, with the reason.
#include "image_codecs_internal.h"
#include "image_tiff_samples_internal.h"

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
// Strips read through the RGBA reader go in bands of whole strips of about
// this many pixels at least.
constexpr uint64_t kBandPixels = uint64_t{1} << 20;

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
    context->report->Note("(ERROR:  %s)\n", text);
    ++context->errors;
    return 1;  // handled: libtiff's own handlers stay silent
}

int on_warning(TIFF*, void* user, const char*, const char* format, va_list args) {
    tiff_context* context = static_cast<tiff_context*>(user);
    char text[512];
    format_message(text, format, args);
    if (std::strstr(text, "Unknown field with tag") == nullptr) {
        context->report->Note("(WARNING:  %s)\n", text);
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

// The tags the reader goes by.
struct tiff_layout {
    uint32_t width = 0, height = 0, tile_width = 0, tile_length = 0, rows_per_strip = 0;
    uint16_t bits = 0, samples = 0;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT;
    bool associated_alpha = false;  // the first extra sample is premultiplied alpha
};

tiff_layout read_layout(TIFF* tif) {
    tiff_layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tile_length);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.rows_per_strip);
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) != 0 && extra_count > 0 &&
        extra != nullptr) {
        l.associated_alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return l;
}

// How the stored samples become the picture.
enum class scanline_kind { as_stored, min_is_white, palette, refused };

// Grey (with or without alpha) and RGB (with or without alpha) are the
// picture as stored; min-is-white integer grey is turned round; palette
// indices of up to 8 bits, one sample, become their colours.
scanline_kind scanline_kind_of(uint16_t photometric, uint16_t samples, uint16_t bits) {
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
        return samples <= 2 ? scanline_kind::as_stored : scanline_kind::refused;
    case PHOTOMETRIC_MINISWHITE:
        return samples <= 2 && bits != 32 ? scanline_kind::min_is_white : scanline_kind::refused;
    case PHOTOMETRIC_RGB:
        return samples == 3 || samples == 4 ? scanline_kind::as_stored : scanline_kind::refused;
    case PHOTOMETRIC_PALETTE:
        return samples == 1 && bits <= 8 ? scanline_kind::palette : scanline_kind::refused;
    default:
        return scanline_kind::refused;
    }
}

// The colour map of a palette file of bits per index as 8-bit RGB triples.
// Maps whose entries all lie below 256 were written with 8-bit values and
// are taken as they are; others are 16-bit and keep their high bytes (as
// libtiff's RGBA reader does).
bool palette_colours(TIFF* tif, uint16_t bits, tiff_palette& colours) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || red == nullptr ||
        green == nullptr || blue == nullptr) {
        return false;
    }
    const uint32_t count = uint32_t{1} << bits;
    bool sixteen = false;
    for (uint32_t i = 0; i < count; ++i) {
        sixteen = sixteen || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    }
    const int shift = sixteen ? 8 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        colours[i][0] = static_cast<uint8_t>(red[i] >> shift);
        colours[i][1] = static_cast<uint8_t>(green[i] >> shift);
        colours[i][2] = static_cast<uint8_t>(blue[i] >> shift);
    }
    return true;
}

// The three ways a TIFF is read.
enum class tiff_path {
    scanline,     // strips, row by row as stored (then expanded, looked up, turned round)
    rgba_strips,  // strips through libtiff's RGBA reader
    rgba_tiles,   // tiles through libtiff's RGBA reader
};

struct tiff_plan {
    tiff_path path = tiff_path::scanline;
    uint32_t components = 0;  // of the image made
    uint32_t bits = 0;        // of the image made
    scanline_kind kind = scanline_kind::as_stored;
    tiff_palette colours = {};  // palette files
};

using reason_text = char[96];

// Why samples of this format and depth cannot be copied as the image's
// 8- or 16-bit integers or 32-bit floats, or false.
bool sample_format_refused(const tiff_layout& l, reason_text& why) {
    const bool integer = l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_VOID;
    if (l.bits == 32 ? l.format == SAMPLEFORMAT_IEEEFP : integer) {
        return false;
    }
    if (l.format == SAMPLEFORMAT_INT) {
        std::snprintf(why, sizeof(why), "signed integer samples");
    } else if (integer) {
        std::snprintf(why, sizeof(why), "%u-bit integer samples", unsigned(l.bits));
    } else if (l.format == SAMPLEFORMAT_IEEEFP) {
        std::snprintf(why, sizeof(why), "%u-bit float samples", unsigned(l.bits));
    } else {
        std::snprintf(why, sizeof(why), "sample format %u", unsigned(l.format));
    }
    return true;
}

// Picks how the file is read and what image it gives, or writes why it
// cannot be read.
bool plan_read(TIFF* tif, const tiff_layout& l, tiff_plan& plan, reason_text& why) {
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    const bool whole_byte_or_less = l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8;
    if (l.tile_width != 0) {
        // libtiff's RGBA reader gives 8-bit samples: deeper tiles would
        // lose their depth, so they are refused like wide pixels.
        if (l.samples == 0 || l.samples > 4) {
            std::snprintf(why, sizeof(why), "%u samples", unsigned(l.samples));
        } else if (!whole_byte_or_less || (l.bits < 8 && l.samples > 1)) {
            std::snprintf(why, sizeof(why), "%u-bit samples", unsigned(l.bits));
        } else if (l.tile_length == 0 || uint64_t{l.tile_width} * l.tile_length > kTileRasterLimit) {
            std::snprintf(why, sizeof(why), "tiles of %ux%u", l.tile_width, l.tile_length);
        } else {
            plan.path = tiff_path::rgba_tiles;
            plan.components = palette ? 3 : l.samples;
            plan.bits = 8;
            return true;
        }
        return false;
    }
    // Four 8-bit samples (RGBA, CMYK) and 8-bit YCbCr, subsampled or not,
    // are libtiff's RGBA reader's.
    if (l.bits == 8 && (l.samples == 4 || (l.photometric == PHOTOMETRIC_YCBCR && l.samples == 3))) {
        plan.path = tiff_path::rgba_strips;
        plan.components = l.samples;
        plan.bits = 8;
        return true;
    }
    if (l.samples == 0 || l.samples > 4) {
        std::snprintf(why, sizeof(why), "%u samples", unsigned(l.samples));
        return false;
    }
    if (!whole_byte_or_less && l.bits != 16 && l.bits != 32) {
        std::snprintf(why, sizeof(why), "%u-bit samples", unsigned(l.bits));
        return false;
    }
    if (l.planar != PLANARCONFIG_CONTIG && l.samples > 1) {
        std::snprintf(why, sizeof(why), "separate planes");
        return false;
    }
    if (sample_format_refused(l, why)) {
        return false;
    }
    plan.kind = scanline_kind_of(l.photometric, l.samples, l.bits);
    if (plan.kind == scanline_kind::refused || (palette && !palette_colours(tif, l.bits, plan.colours))) {
        std::snprintf(why, sizeof(why), "photometric %u", unsigned(l.photometric));
        return false;
    }
    const uint64_t row_bytes = (uint64_t{l.width} * l.samples * l.bits + 7) / 8;
    const uint64_t scanline = static_cast<uint64_t>(TIFFScanlineSize64(tif));
    if (scanline != row_bytes) {
        std::snprintf(why, sizeof(why), "rows of %llu bytes instead of %llu",
                      static_cast<unsigned long long>(scanline), static_cast<unsigned long long>(row_bytes));
        return false;
    }
    plan.path = tiff_path::scanline;
    plan.components = palette ? 3 : l.samples;
    plan.bits = l.bits < 8 || palette ? 8 : l.bits;
    return true;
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

// Grey and alpha of 8 bits, interleaved: libtiff's own routines step over
// a clipped tile's skipped columns by pixels, not samples (and lose the
// alpha when no extra sample is declared), so edge tiles would come out
// from the wrong bytes. Grey as the picture shows it, alpha as stored.
void put_grey_alpha_contig(TIFFRGBAImage* img, uint32_t* cp, uint32_t, uint32_t, uint32_t w, uint32_t h,
                           int32_t fromskew, int32_t toskew, unsigned char* pp) {
    const int32_t samples = img->samplesperpixel;
    const uint8_t turn = img->photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0;
    fromskew *= samples;
    for (; h > 0; --h) {
        for (uint32_t x = w; x > 0; --x) {
            const uint32_t grey = pp[0] ^ turn;
            *cp++ = pack_rgba(grey, grey, grey, pp[1]);
            pp += samples;
        }
        cp += toskew;
        pp += fromskew;
    }
}

// libtiff's RGBA reader over one file, begun once for all its reads;
// colours with unassociated alpha stay as stored. A failure reaches the
// file's error handler.
class rgba_reader {
public:
    explicit rgba_reader(TIFF* tif) {
        char message[1024] = "";
        if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img_, tif, 0, message)) {
            TIFFErrorExtR(tif, TIFFFileName(tif), "%s", message);
            return;
        }
        begun_ = true;
        if (img_.alpha == EXTRASAMPLE_UNASSALPHA && img_.photometric == PHOTOMETRIC_RGB &&
            img_.bitspersample == 8 && img_.samplesperpixel >= 4) {
            if (img_.isContig) {
                img_.put.contig = put_straight_contig;
            } else {
                img_.put.separate = put_straight_separate;
            }
        }
        if ((img_.photometric == PHOTOMETRIC_MINISBLACK || img_.photometric == PHOTOMETRIC_MINISWHITE) &&
            img_.bitspersample == 8 && img_.samplesperpixel == 2 && img_.isContig) {
            img_.put.contig = put_grey_alpha_contig;
        }
    }
    ~rgba_reader() {
        if (begun_) {
            TIFFRGBAImageEnd(&img_);
        }
    }
    rgba_reader(const rgba_reader&) = delete;
    rgba_reader& operator=(const rgba_reader&) = delete;

    // Columns [column, column + columns) and rows [row, row + rows) into
    // raster (columns words per row), rows in the order orientation asks for.
    bool Read(uint32_t column, uint32_t row, uint32_t columns, uint32_t rows, uint16_t orientation,
              uint32_t* raster) {
        if (!begun_) {
            return false;
        }
        img_.req_orientation = orientation;
        img_.col_offset = static_cast<int>(column);
        img_.row_offset = static_cast<int>(row);
        return TIFFRGBAImageGet(&img_, raster, columns, rows) != 0;
    }

private:
    TIFFRGBAImage img_{};
    bool begun_ = false;
};

// Rows of an RGBA raster (columns words each) into the image at out, rows
// row_bytes apart: components bytes of each word, R, G, B, A in turn, but
// grey and alpha (two components) take R then A.
void put_raster(const uint32_t* raster, uint32_t columns, uint32_t rows, uint32_t components,
                uint8_t* out, uint64_t row_bytes) {
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t* in = raster + uint64_t{r} * columns;
        uint8_t* o = out + r * row_bytes;
        for (uint32_t c = 0; c < columns; ++c, o += components) {
            const uint32_t v = in[c];
            const uint8_t rgba[4] = {uint8_t(TIFFGetR(v)),
                                     uint8_t(components == 2 ? TIFFGetA(v) : TIFFGetG(v)),
                                     uint8_t(TIFFGetB(v)), uint8_t(TIFFGetA(v))};
            std::memcpy(o, rgba, components);
        }
    }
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

    tiff_layout layout = read_layout(tif);
    if (context.errors > 0) {
        return fail(tif, target, -2);
    }
    const uint32_t width = layout.width;
    const uint32_t height = layout.height;
    // JPEG-compressed YCbCr: libtiff's JPEG codec gives RGB rows.
    if (layout.photometric == PHOTOMETRIC_YCBCR && layout.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        layout.photometric = PHOTOMETRIC_RGB;
    }
    const bool tiled = layout.tile_width != 0;
    tiff_plan plan;
    reason_text why = "";
    if (!plan_read(tif, layout, plan, why)) {
        if (tiled) {
            report.Error("(unsupported tiled tif '%s' %s -> (tile %ux%u) (%ux%ux%ux%u))\n", path, why,
                         layout.tile_width, layout.tile_length, width, height, unsigned(layout.samples),
                         unsigned(layout.bits));
            return fail(tif, target, -2);
        }
        report.Error("(unsupported tif '%s' %s (%ux%ux%ux%u))\n", path, why, width, height,
                     unsigned(layout.samples), unsigned(layout.bits));
        return fail(tif, target, -3);
    }
    // Packed samples of under 8 bits grow as they are made bytes.
    const uint64_t ratio = layout.bits < 8 ? kTiffRatio * (8 / layout.bits) : kTiffRatio;
    uint64_t bytes = 0;
    uint8_t* pixels = nullptr;
    if (image_codec_size_ok(width, height, plan.components, plan.bits, size, ratio, bytes)) {
        pixels = target.Create(width, height, plan.components, plan.bits);
    }
    if (pixels == nullptr) {
        report.Error("(loading tif '%s' mem reserve failed: size %ux%ux%ux%u too large for its data)\n",
                     path, width, height, unsigned(layout.samples), unsigned(layout.bits));
        return fail(tif, target, -3);
    }
    const uint64_t row_bytes = uint64_t{width} * plan.components * (plan.bits / 8);
    const uint64_t pixel_count = uint64_t{width} * height;
    // Rows read top row first are final as they come, unless the whole
    // image is turned round or has its alpha divided out afterwards.
    const bool rows_final = flip && !layout.associated_alpha;

    if (plan.path == tiff_path::rgba_tiles) {
        report.Info("(tiled tif %ux%u) (%ux%ux%ux%u) ", layout.tile_width, layout.tile_length, width,
                    height, unsigned(layout.samples), unsigned(layout.bits));
        rgba_reader reader(tif);
        std::vector<uint32_t> raster(uint64_t{layout.tile_width} * layout.tile_length);
        for (uint32_t ty = 0; ty < height; ty += layout.tile_length) {
            for (uint32_t tx = 0; tx < width; tx += layout.tile_width) {
                // An edge tile is read clipped to the image, top row first.
                const uint32_t rows = std::min(layout.tile_length, height - ty);
                const uint32_t columns = std::min(layout.tile_width, width - tx);
                if (!reader.Read(tx, ty, columns, rows, ORIENTATION_TOPLEFT, raster.data())) {
                    report.Error("(loading tif '%s' TIFFReadRGBATile failed)\n", path);
                    return fail(tif, target, -4);
                }
                put_raster(raster.data(), columns, rows, plan.components,
                           pixels + uint64_t{ty} * row_bytes + uint64_t{tx} * plan.components, row_bytes);
            }
            if (rows_final) {
                const uint64_t end = std::min<uint64_t>(height, uint64_t{ty} + layout.tile_length);
                target.RowsDone(0, static_cast<uint32_t>(end));
            }
        }
        if (!flip) {
            image_codec_flip_rows(pixels, height, row_bytes);
        }
    } else if (plan.path == tiff_path::rgba_strips) {
        report.Info("(%ux%ux%ux%u) ", width, height, unsigned(layout.samples), unsigned(layout.bits));
        rgba_reader reader(tif);
        bool ok = true;
        if (plan.components == 4) {
            // Four components are the raster's own words: read in place.
            const uint16_t orientation = flip ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT;
            ok = reader.Read(0, 0, width, height, orientation, reinterpret_cast<uint32_t*>(pixels));
        } else {
            // Bands of whole strips, top row first.
            uint64_t band = std::clamp<uint64_t>(layout.rows_per_strip, 1, height);
            band *= std::max<uint64_t>(1, kBandPixels / (band * width));
            band = std::min<uint64_t>(band, height);
            std::vector<uint32_t> raster(band * width);
            for (uint32_t y = 0; ok && y < height; y += static_cast<uint32_t>(band)) {
                const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(band, height - y));
                ok = reader.Read(0, y, width, rows, ORIENTATION_TOPLEFT, raster.data());
                if (ok) {
                    put_raster(raster.data(), width, rows, plan.components, pixels + y * row_bytes, row_bytes);
                    if (rows_final) {
                        target.RowsDone(0, y + rows);
                    }
                }
            }
            if (ok && !flip) {
                image_codec_flip_rows(pixels, height, row_bytes);
            }
        }
        if (!ok) {
            report.Error("(loading tif '%s' TIFFReadRGBAImageOriented failed)\n", path);
            return fail(tif, target, -4);
        }
    } else {
        report.Info("(%ux%ux%ux%u) ", width, height, unsigned(layout.samples), unsigned(layout.bits));
        // Palette indices and packed samples are read into a row of their
        // own and expanded; every other row is read in place. File row y
        // goes to row y with flip, to row height-1-y without.
        const bool palette = plan.kind == scanline_kind::palette;
        const bool expand = palette || layout.bits < 8;
        std::vector<uint8_t> stored(expand ? static_cast<uint64_t>(TIFFScanlineSize64(tif)) : 0);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = pixels + uint64_t{flip ? y : height - 1 - y} * row_bytes;
            if (TIFFReadScanline(tif, expand ? stored.data() : row, y, 0) < 0) {
                report.Error("(loading tif '%s' scanline %u read failed)\n", path, y);
                return fail(tif, target, -4);
            }
            if (expand) {
                tiff_expand_samples(stored.data(), row, uint64_t{width} * layout.samples, layout.bits,
                                    palette ? &plan.colours : nullptr);
            }
            if (rows_final && plan.kind != scanline_kind::min_is_white) {
                target.RowsDone(0, y + 1);
            }
        }
        if (plan.kind == scanline_kind::min_is_white) {
            tiff_invert_grey(pixels, pixel_count, plan.components, plan.bits);
        }
    }
    if (context.errors > 0) {
        report.Error("(loading tif '%s' read errors)\n", path);
        return fail(tif, target, -4);
    }
    if (layout.associated_alpha) {
        tiff_straighten_alpha(pixels, pixel_count, plan.components, plan.bits,
                              layout.photometric == PHOTOMETRIC_MINISWHITE);
    }
    TIFFClose(tif);
    report.Info("ok\n");
    return kImageDecodeOk;
}
