// image_decode_tiff.cpp: TIFF through libtiff, read from memory. Each open
// carries its own error and warning handlers, so the error count of one load
// never reaches another running at the same time; libtiff's process-wide
// handlers are switched off once, so nothing of it reaches standard error.
// The image is the picture a viewer shows: the Orientation tag applied,
// straight (not premultiplied) alpha, min-is-white grey turned round,
// palette indices made their colours, samples of 1, 2 or 4 bits made bytes,
// YCbCr made RGB, extra samples that are no alpha dropped; strips and
// tiles, interleaved samples and separate planes alike. Layouts and
// photometric interpretations that cannot be read so are refused, with the
// reason.
#include "jx/scene/image_codecs_internal.h"
#include "jx/scene/image_tiff_orientation_internal.h"
#include "jx/scene/image_tiff_rgba_internal.h"
#include "jx/scene/image_tiff_samples_internal.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace jx {

namespace {

// Decoded bytes per file byte that a TIFF may claim: above deflate's 1032
// and LZW's few thousand, so flat images in any of libtiff's codecs load;
// the allowance of image_codec_size_ok covers small files.
constexpr uint64_t kTiffRatio = 8192;
// libtiff may allocate no single block larger than this for one file.
constexpr tmsize_t kLibraryAllocationLimit = tmsize_t{256} << 20;
// Pixels of one tile at most.
constexpr uint64_t kTileRasterLimit = uint64_t{64} << 20;
// Strips read through the RGBA reader go in bands of whole strips of about
// this many pixels at least.
constexpr uint64_t kBandPixels = uint64_t{1} << 20;

struct tiff_context {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    const image_codec_report* report = nullptr;
    uint32_t errors = 0;
    bool colour_map_ignored = false;  // libtiff dropped a ColorMap it could not take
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
    if (std::strstr(text, "\"ColorMap\"") != nullptr) {
        context->colour_map_ignored = true;
    }
    return 1;
}

// The Photometric tag (262) of the current directory as the file stores
// it, or 0xffff when it cannot be found. libtiff reads a palette file whose
// colour map it drops as grey or RGB; this tells such a file apart.
uint16_t stored_photometric(TIFF* tif, const tiff_context& context) {
    const bool big = TIFFIsBigTIFF(tif) != 0;
    const bool motorola = context.size > 0 && context.data[0] == 'M';  // "MM": most significant byte first
    const uint64_t count_bytes = big ? 8 : 2;
    const uint64_t entry_bytes = big ? 20 : 12;
    auto read = [&](uint64_t at, uint32_t n) {
        uint64_t v = 0;
        for (uint32_t i = 0; i < n; ++i) {
            v = (v << 8) | context.data[at + (motorola ? i : n - 1 - i)];
        }
        return v;
    };
    const uint64_t directory = TIFFCurrentDirOffset(tif);
    if (directory > context.size || context.size - directory < count_bytes) {
        return 0xffff;
    }
    const uint64_t entries = read(directory, uint32_t(count_bytes));
    const uint64_t room = (context.size - directory - count_bytes) / entry_bytes;
    for (uint64_t i = 0; i < std::min(entries, room); ++i) {
        const uint64_t entry = directory + count_bytes + i * entry_bytes;
        if (read(entry, 2) == TIFFTAG_PHOTOMETRIC && read(entry + 2, 2) == TIFF_SHORT) {
            return static_cast<uint16_t>(read(entry + (big ? 12 : 8), 2));
        }
    }
    return 0xffff;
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
    uint16_t orientation = ORIENTATION_TOPLEFT;
    // What each extra sample (the samples past the colours) is, in order;
    // libtiff holds the values while the file is open.
    uint16_t extra_count = 0;
    const uint16_t* extra = nullptr;

    bool tiled() const { return tile_width != 0; }
    bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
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
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &l.extra_count, &l.extra) == 0 || l.extra == nullptr) {
        l.extra_count = 0;
        l.extra = nullptr;
    }
    return l;
}

// Samples of the colours by photometric interpretation; any further
// samples are extra samples.
uint16_t colour_samples(uint16_t photometric) {
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
        return 1;
    case PHOTOMETRIC_SEPARATED:
        return 4;
    default:
        return 3;
    }
}

// The extra sample that is alpha, if any.
struct tiff_alpha {
    int32_t sample = -1;
    bool associated = false;  // premultiplied
};

// The first extra sample marked associated or unassociated alpha; without
// an ExtraSamples tag the first sample past the colours, taken as stored
// (as libtiff's RGBA reader takes it). An extra sample marked unspecified
// (padding, such as the fourth byte of RGBX) is no alpha.
tiff_alpha alpha_of(const tiff_layout& l, uint16_t colours) {
    tiff_alpha alpha;
    if (l.samples <= colours) {
        return alpha;
    }
    if (l.extra_count == 0) {
        alpha.sample = colours;
        return alpha;
    }
    for (uint32_t i = 0; i < l.extra_count && colours + i < l.samples; ++i) {
        if (l.extra[i] == EXTRASAMPLE_ASSOCALPHA || l.extra[i] == EXTRASAMPLE_UNASSALPHA) {
            alpha.sample = static_cast<int32_t>(colours + i);
            alpha.associated = l.extra[i] == EXTRASAMPLE_ASSOCALPHA;
            break;
        }
    }
    return alpha;
}

// How the stored samples become the picture.
enum class sample_kind { as_stored, min_is_white, palette, refused };

// Grey and RGB are the picture as stored; min-is-white integer grey is
// turned round; palette indices become their colours.
sample_kind sample_kind_of(uint16_t photometric, uint16_t samples, uint16_t bits) {
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
        return sample_kind::as_stored;
    case PHOTOMETRIC_MINISWHITE:
        return bits != 32 ? sample_kind::min_is_white : sample_kind::refused;
    case PHOTOMETRIC_RGB:
        return samples >= 3 ? sample_kind::as_stored : sample_kind::refused;
    case PHOTOMETRIC_PALETTE:
        return sample_kind::palette;
    default:
        return sample_kind::refused;
    }
}

// The colour map of a palette file of bits per index as 8-bit RGB triples.
// Maps whose entries all lie below 256 were written with 8-bit values and
// are taken as they are; others are 16-bit and keep their high bytes (as
// libtiff's RGBA reader does). libtiff keeps a map only when it has an
// entry for every index the bits can hold.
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

// The two ways a TIFF is read, in strips or in tiles alike.
enum class tiff_path {
    samples,  // rows as stored, the samples the image keeps taken out of them
    rgba,     // libtiff's RGBA reader
};

// A stored sample the image keeps and its component in the image (a
// palette index fills three, its colours).
struct tiff_channel {
    uint16_t sample = 0;
    uint32_t component = 0;
};

struct tiff_plan {
    tiff_path path = tiff_path::samples;
    uint32_t components = 0;  // of the image made
    uint32_t bits = 0;        // of the image made
    bool associated_alpha = false;  // the last component is premultiplied alpha
    sample_kind kind = sample_kind::as_stored;
    tiff_channel channels[4] = {};  // the samples path: the samples kept
    uint32_t channel_count = 0;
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
// cannot be read. Strips and tiles, interleaved samples and separate
// planes, are judged alike.
bool plan_read(TIFF* tif, const tiff_layout& l, tiff_plan& plan, reason_text& why) {
    const bool whole_byte_or_less = l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8;
    if (l.samples == 0 || l.samples > 4) {
        std::snprintf(why, sizeof(why), "%u samples", unsigned(l.samples));
        return false;
    }
    if (!whole_byte_or_less && l.bits != 16 && l.bits != 32) {
        std::snprintf(why, sizeof(why), "%u-bit samples", unsigned(l.bits));
        return false;
    }
    if (sample_format_refused(l, why)) {
        return false;
    }
    if (l.tiled() && (l.tile_length == 0 || uint64_t{l.tile_width} * l.tile_length > kTileRasterLimit)) {
        std::snprintf(why, sizeof(why), "tiles of %ux%u", l.tile_width, l.tile_length);
        return false;
    }
    const uint16_t colours = colour_samples(l.photometric);
    const tiff_alpha alpha = alpha_of(l, colours);
    // YCbCr of 8 bits (subsampled or not), CMYK and RGB of four 8-bit
    // samples are libtiff's RGBA reader's. An RGB file's fourth sample
    // that is no alpha is dropped.
    if (l.bits == 8 && ((l.samples == 4 && (l.photometric == PHOTOMETRIC_RGB ||
                                            l.photometric == PHOTOMETRIC_SEPARATED)) ||
                        (l.samples == 3 && l.photometric == PHOTOMETRIC_YCBCR))) {
        plan.path = tiff_path::rgba;
        plan.components = l.photometric == PHOTOMETRIC_RGB && alpha.sample < 0 ? 3 : l.samples;
        plan.bits = 8;
        plan.associated_alpha = alpha.associated;
        return true;
    }
    plan.kind = sample_kind_of(l.photometric, l.samples, l.bits);
    const bool palette = plan.kind == sample_kind::palette;
    // More than one sample past the colours must be told apart by an
    // ExtraSamples tag.
    const bool extras_unknown = l.extra_count == 0 && l.samples > colours + 1;
    if (plan.kind == sample_kind::refused || extras_unknown) {
        std::snprintf(why, sizeof(why), "photometric %u", unsigned(l.photometric));
        return false;
    }
    if (palette && l.bits > 8) {
        std::snprintf(why, sizeof(why), "%u-bit palette indices", unsigned(l.bits));
        return false;
    }
    if (palette && !palette_colours(tif, l.bits, plan.colours)) {
        std::snprintf(why, sizeof(why), "palette without a colour map");
        return false;
    }
    // The colours, then the alpha; other extra samples are dropped. A
    // palette's colours carry no premultiplied alpha: its alpha is taken
    // as stored.
    for (uint16_t k = 0; k < colours; ++k) {
        plan.channels[plan.channel_count++] = {k, k};
    }
    const uint32_t colour_components = palette ? 3 : colours;
    if (alpha.sample >= 0) {
        plan.channels[plan.channel_count++] = {static_cast<uint16_t>(alpha.sample), colour_components};
    }
    plan.components = colour_components + (alpha.sample >= 0 ? 1 : 0);
    plan.bits = l.bits < 8 || palette ? 8 : l.bits;
    plan.associated_alpha = alpha.associated && !palette;
    const uint64_t columns = l.tiled() ? l.tile_width : l.width;
    const uint64_t row_bytes = (columns * (l.separate() ? 1 : l.samples) * l.bits + 7) / 8;
    const uint64_t stored = static_cast<uint64_t>(l.tiled() ? TIFFTileRowSize64(tif) : TIFFScanlineSize64(tif));
    if (stored != row_bytes) {
        std::snprintf(why, sizeof(why), "rows of %llu bytes instead of %llu",
                      static_cast<unsigned long long>(stored), static_cast<unsigned long long>(row_bytes));
        return false;
    }
    const uint64_t tile_bytes = l.tiled() ? static_cast<uint64_t>(TIFFTileSize64(tif)) : 0;
    if (l.tiled() && tile_bytes != row_bytes * l.tile_length) {
        std::snprintf(why, sizeof(why), "tiles of %llu bytes instead of %llu",
                      static_cast<unsigned long long>(tile_bytes),
                      static_cast<unsigned long long>(row_bytes * l.tile_length));
        return false;
    }
    plan.path = tiff_path::samples;
    return true;
}

// What the readers share: the file, what it gives, and where its pixels go.
struct tiff_read {
    TIFF* tif = nullptr;
    const tiff_layout& layout;
    const tiff_plan& plan;
    const tiff_placement& placement;
    image_codec_target& target;
    const image_codec_report& report;
    bool tell_rows = false;  // rows are final as they are placed

    uint32_t PixelBytes() const { return plan.components * (plan.bits / 8); }

    // Tells the image rows that are whole once stored rows [0, rows) are.
    void StoredRowsDone(uint32_t rows) const {
        if (!tell_rows) {
            return;
        }
        uint32_t first = 0, end = 0;
        placement.WholeRows(rows, first, end);
        if (end > first) {
            target.RowsDone(first, end);
        }
    }
};

// Through libtiff's RGBA reader: tiles one by one and strips in bands of
// whole strips, as stored, each row placed. Strips of four components in
// orientations 1 to 4 are read whole, in place, libtiff mirroring them and
// turning them upside down as they ask.
bool read_rgba(const tiff_read& r, bool flip, uint8_t* pixels) {
    const tiff_layout& l = r.layout;
    const uint32_t components = r.plan.components;
    const uint32_t pixel = r.PixelBytes();
    const char* path = r.report.path;
    tiff_rgba_reader reader(r.tif);
    if (!l.tiled() && components == 4 && l.orientation >= ORIENTATION_TOPLEFT &&
        l.orientation <= ORIENTATION_BOTLEFT) {
        const uint16_t orientation = flip ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT;
        if (!reader.ReadWhole(l.width, l.height, orientation, reinterpret_cast<uint32_t*>(pixels))) {
            r.report.Error("(loading tif '%s' TIFFReadRGBAImageOriented failed)\n", path);
            return false;
        }
        return true;
    }
    uint32_t band_width = l.width;
    uint64_t band = 0;
    if (l.tiled()) {
        band_width = l.tile_width;
        band = l.tile_length;
    } else {
        // Bands of whole strips of about kBandPixels.
        band = std::clamp<uint64_t>(l.rows_per_strip, 1, l.height);
        band *= std::max<uint64_t>(1, kBandPixels / (band * l.width));
        band = std::min<uint64_t>(band, l.height);
    }
    std::vector<uint32_t> raster(band * band_width);
    std::vector<uint8_t> row(uint64_t{band_width} * pixel);
    for (uint32_t y = 0; y < l.height; y += static_cast<uint32_t>(band)) {
        const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(band, l.height - y));
        for (uint32_t x = 0; x < l.width; x += band_width) {
            const uint32_t columns = std::min(band_width, l.width - x);
            if (!reader.ReadStored(x, y, columns, rows, raster.data())) {
                r.report.Error(l.tiled() ? "(loading tif '%s' TIFFReadRGBATile failed)\n"
                                         : "(loading tif '%s' TIFFReadRGBAImageOriented failed)\n",
                               path);
                return false;
            }
            for (uint32_t k = 0; k < rows; ++k) {
                tiff_raster_to_samples(raster.data() + uint64_t{k} * columns, columns, components, row.data());
                r.placement.Put(row.data(), y + k, x, columns, 0, pixel);
            }
        }
        r.StoredRowsDone(y + rows);
    }
    return true;
}

// One way through the stored samples: every channel from interleaved
// samples, or one channel from its own plane.
struct sample_pass {
    const tiff_channel* channels = nullptr;
    uint32_t count = 0;
    uint16_t plane = 0;   // the plane read (separate planes), else 0
    uint32_t offset = 0;  // the bytes of each image pixel it fills
    uint32_t size = 0;
};

std::vector<sample_pass> passes_of(const tiff_read& r) {
    const tiff_plan& p = r.plan;
    if (!r.layout.separate()) {
        return {{p.channels, p.channel_count, 0, 0, r.PixelBytes()}};
    }
    const uint32_t sample_bytes = p.bits / 8;
    std::vector<sample_pass> passes;
    for (uint32_t i = 0; i < p.channel_count; ++i) {
        const tiff_channel& c = p.channels[i];
        const uint32_t filled = p.kind == sample_kind::palette && c.component == 0 ? 3 : 1;
        passes.push_back({&c, 1, c.sample, c.component * sample_bytes, filled * sample_bytes});
    }
    return passes;
}

// Whether the stored rows are the image's rows as they are: interleaved
// samples of whole bytes, every one kept, no palette.
bool rows_copied(const tiff_read& r) {
    return !r.layout.separate() && r.layout.bits >= 8 && r.plan.kind != sample_kind::palette &&
           r.plan.channel_count == r.layout.samples;
}

// count pixels of a stored row (or tile row) made the pass's bytes of the
// image pixels at out: the pass's samples taken out (unless the row is
// copied as it is), min-is-white grey turned round.
void take_pass(const tiff_read& r, const sample_pass& pass, const uint8_t* stored, bool copied, uint32_t count,
               uint8_t* out) {
    const tiff_plan& p = r.plan;
    const bool separate = r.layout.separate();
    for (uint32_t i = 0; !copied && i < pass.count; ++i) {
        const tiff_channel& c = pass.channels[i];
        const bool index = p.kind == sample_kind::palette && c.component == 0;
        tiff_take_samples(stored, separate ? 0 : c.sample, separate ? 1 : r.layout.samples, r.layout.bits, count,
                          index ? &p.colours : nullptr, out + c.component * (p.bits / 8), r.PixelBytes());
    }
    if (p.kind == sample_kind::min_is_white && pass.offset == 0) {
        tiff_invert_grey(out, count, p.components, p.bits);
    }
}

// Strips row by row, as stored, each row placed; separate planes one plane
// after another.
bool read_strips(const tiff_read& r) {
    const uint32_t width = r.layout.width;
    const bool copied = rows_copied(r);
    std::vector<uint8_t> stored(copied ? 0 : static_cast<uint64_t>(TIFFScanlineSize64(r.tif)));
    std::vector<uint8_t> row(uint64_t{width} * r.PixelBytes());
    const std::vector<sample_pass> passes = passes_of(r);
    for (size_t p = 0; p < passes.size(); ++p) {
        const sample_pass& pass = passes[p];
        for (uint32_t y = 0; y < r.layout.height; ++y) {
            // Rows that stay rows are read straight into the image.
            uint8_t* in_place = copied ? r.placement.RowInPlace(y) : nullptr;
            uint8_t* out = in_place != nullptr ? in_place : row.data();
            if (TIFFReadScanline(r.tif, copied ? out : stored.data(), y, pass.plane) < 0) {
                r.report.Error("(loading tif '%s' scanline %u read failed)\n", r.report.path, y);
                return false;
            }
            take_pass(r, pass, stored.data(), copied, width, out);
            if (in_place == nullptr) {
                r.placement.Put(out, y, 0, width, pass.offset, pass.size);
            }
            if (p + 1 == passes.size()) {
                r.StoredRowsDone(y + 1);
            }
        }
    }
    return true;
}

// Tiles one by one, as stored (separate planes each plane of a tile in
// turn), each tile row placed; an edge tile clipped to the image.
bool read_tiles(const tiff_read& r) {
    const tiff_layout& l = r.layout;
    const bool copied = rows_copied(r);
    const uint64_t tile_row = static_cast<uint64_t>(TIFFTileRowSize64(r.tif));
    std::vector<uint8_t> tile(static_cast<uint64_t>(TIFFTileSize64(r.tif)));
    std::vector<uint8_t> row(uint64_t{l.tile_width} * r.PixelBytes());
    const std::vector<sample_pass> passes = passes_of(r);
    for (uint32_t ty = 0; ty < l.height; ty += l.tile_length) {
        const uint32_t rows = std::min(l.tile_length, l.height - ty);
        for (uint32_t tx = 0; tx < l.width; tx += l.tile_width) {
            const uint32_t columns = std::min(l.tile_width, l.width - tx);
            for (const sample_pass& pass : passes) {
                if (TIFFReadTile(r.tif, tile.data(), tx, ty, 0, pass.plane) < 0) {
                    r.report.Error("(loading tif '%s' tile at %u,%u read failed)\n", r.report.path, tx, ty);
                    return false;
                }
                for (uint32_t k = 0; k < rows; ++k) {
                    uint8_t* stored = tile.data() + k * tile_row;
                    uint8_t* out = copied ? stored : row.data();
                    take_pass(r, pass, stored, copied, columns, out);
                    r.placement.Put(out, ty + k, tx, columns, pass.offset, pass.size);
                }
            }
        }
        r.StoredRowsDone(std::min(l.height, ty + l.tile_length));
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
    const bool tiled = layout.tiled();
    tiff_plan plan;
    reason_text why = "";
    // A palette whose colour map libtiff dropped (the map must hold one
    // entry per index the bits can make) would be read as grey or RGB: its
    // colours are not known.
    const bool colour_map_dropped =
        context.colour_map_ignored && stored_photometric(tif, context) == PHOTOMETRIC_PALETTE;
    if (colour_map_dropped) {
        std::snprintf(why, sizeof(why), "palette with a colour map of the wrong size");
    }
    if (colour_map_dropped || !plan_read(tif, layout, plan, why)) {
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
    // The image is the picture the Orientation tag describes, in the row
    // order asked for.
    const uint32_t pixel_bytes = plan.components * (plan.bits / 8);
    const uint16_t orientation = tiff_image_orientation(layout.orientation, flip);
    tiff_placement placement(nullptr, width, height, pixel_bytes, orientation);
    // Packed samples of under 8 bits grow as they are made bytes. A tile
    // is read whole into a buffer of its own.
    const uint64_t ratio = layout.bits < 8 ? kTiffRatio * (8 / layout.bits) : kTiffRatio;
    const uint64_t tile_bytes = !tiled ? 0
                                : plan.path == tiff_path::rgba
                                    ? uint64_t{layout.tile_width} * layout.tile_length * 4
                                    : static_cast<uint64_t>(TIFFTileSize64(tif));
    uint64_t bytes = 0;
    if (!image_codec_size_ok(placement.Width(), placement.Height(), plan.components, plan.bits, size, ratio, bytes) ||
        !image_codec_bytes_justified(bytes + tile_bytes, size, ratio)) {
        report.Error("(loading tif '%s' mem reserve failed: size %ux%ux%ux%u too large for its data)\n",
                     path, width, height, unsigned(layout.samples), unsigned(layout.bits));
        return fail(tif, target, -3);
    }
    uint8_t* pixels = target.Create(placement.Width(), placement.Height(), plan.components, plan.bits);
    if (pixels == nullptr) {
        report.Error("(loading tif '%s' mem reserve failed: no memory for %ux%ux%ux%u)\n", path, width,
                     height, unsigned(layout.samples), unsigned(layout.bits));
        return fail(tif, target, -3);
    }
    placement = tiff_placement(pixels, width, height, pixel_bytes, orientation);

    if (tiled) {
        report.Info("(tiled tif %ux%u) (%ux%ux%ux%u) ", layout.tile_width, layout.tile_length, width,
                    height, unsigned(layout.samples), unsigned(layout.bits));
    } else {
        report.Info("(%ux%ux%ux%u) ", width, height, unsigned(layout.samples), unsigned(layout.bits));
    }
    // Rows are told as they become final, unless the alpha is divided out
    // of the colours afterwards.
    const tiff_read read{tif, layout, plan, placement, target, report, !plan.associated_alpha};
    const bool ok = plan.path == tiff_path::rgba ? read_rgba(read, flip, pixels)
                    : tiled                      ? read_tiles(read)
                                                 : read_strips(read);
    if (!ok) {
        return fail(tif, target, -4);
    }
    if (context.errors > 0) {
        report.Error("(loading tif '%s' read errors)\n", path);
        return fail(tif, target, -4);
    }
    if (plan.associated_alpha) {
        tiff_straighten_alpha(pixels, uint64_t{width} * height, plan.components, plan.bits,
                              layout.photometric == PHOTOMETRIC_MINISWHITE);
    }
    TIFFClose(tif);
    report.Info("ok\n");
    return kImageDecodeOk;
}

}  // namespace jx
