// scene_test_fixtures_test.cpp: the fixture writers of scene_test_fixtures.h
// (kept in a *_test.cpp so the test folder's glob builds it).
#include "scene_test_fixtures.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <stdexcept>


namespace scene_test {

// Records the shape, then sizes the buffer to w * h * c * (b / 8) zeroed bytes, computed in 64
// bits so large sizes do not wrap in 32-bit arithmetic; for example, 3 x 2 pixels with 4
// components of 16 bits give 48 bytes. The returned pointer stays valid only until pixels is
// reassigned or Clear runs.
uint8_t* vector_target::Create(uint32_t w, uint32_t h, uint32_t c, uint32_t b) {
    width = w;
    height = h;
    components = c;
    bits = b;
    pixels.assign(uint64_t{w} * h * c * (b / 8), 0);
    return pixels.data();
}

void vector_target::Clear() {
    width = height = components = bits = 0;
    // Swapping with an empty temporary releases the storage itself, where clear() would keep the
    // capacity.
    bytes().swap(pixels);
}

captured_report::captured_report(const char* path, bool verbose) {
    report.path = path;
    report.verbose = verbose;
    // The report keeps a pointer to this object, so a captured_report must stay where it was built
    // while the report is in use; a copy's report would still point at the original.
    report.context = this;
    // The lambda captures nothing, so it converts to the plain function pointer emit holds; the
    // object is recovered from context, and each line goes to errors or infos according to the
    // flag.
    report.emit = [](void* context, bool error, const char* text) {
        captured_report* self = static_cast<captured_report*>(context);
        (error ? self->errors : self->infos).push_back(text);
    };
}

std::string captured_report::AllErrors() const {
    // Errors are joined with no separator, so tests match substrings of the whole text.
    std::string all;
    for (const std::string& e : errors) {
        all += e;
    }
    return all;
}

bytes pattern8(uint32_t w, uint32_t h, uint32_t c) {
    bytes out(uint64_t{w} * h * c);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t k = 0; k < c; ++k) {
                // Each sample is x * 37 + y * 11 + k * 71 + 5, cut to 8 bits; for example, x 1, y
                // 2, k 1 gives 135. Samples are interleaved, rows first.
                out[(uint64_t{y} * w + x) * c + k] = static_cast<uint8_t>(x * 37 + y * 11 + k * 71 + 5);
            }
        }
    }
    return out;
}

namespace {

// Little-endian, low byte first, as BMP headers store numbers.
void put16(bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(bytes& b, uint32_t v) {
    // Low half first, so 0x12345678 is written as 78 56 34 12.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

}  // namespace

// The file header and the first 40 bytes of the information header.
bytes bmp_headers(uint32_t w, uint32_t stored_height, uint32_t bit_count, uint32_t compression,
                  uint32_t info_size, uint32_t offset, uint32_t image_bytes) {
    // 14-byte file header (the signature, the total size as offset + image_bytes, a reserved zero,
    // the pixel offset), then the first 40 bytes of the information header; 54 bytes in all.
    // Callers pad up to offset themselves.
    bytes b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + image_bytes);
    put32(b, 0);
    put32(b, offset);
    put32(b, info_size);
    put32(b, w);
    put32(b, stored_height);
    put16(b, 1);
    put16(b, bit_count);
    put32(b, compression);
    put32(b, image_bytes);
    // Horizontal and vertical resolution fields, then zero for colours used and colours important.
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    return b;
}

bytes make_bmp(uint32_t w, uint32_t h, uint32_t bit_count, const bytes& top_first, bool top_down,
               uint32_t info_size) {
    const uint32_t c = bit_count / 8;
    // Rows are padded to a multiple of 4 bytes; for example, 3 pixels of 24 bits give (72 + 31) /
    // 32 * 4 = 12 bytes: 9 of pixels and 3 of padding.
    const uint32_t stride = ((bit_count * w + 31) / 32) * 4;
    const uint32_t offset = 14 + info_size;
    // A top-down file stores the height negated, as its two's complement bit pattern.
    bytes b = bmp_headers(w, top_down ? uint32_t(-int32_t(h)) : h, bit_count, 0, info_size, offset, stride * h);
    // Zero-fills the rest of a longer information header (108, 124) up to the pixel offset.
    b.resize(offset, 0);
    for (uint32_t r = 0; r < h; ++r) {
        // Bottom-up files store the picture's last row first.
        const uint32_t y = top_down ? r : h - 1 - r;
        const uint8_t* row = top_first.data() + uint64_t{y} * w * c;
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * c;
            // Input is R, G, B[, A]; the file takes B, G, R[, A]. The input needs bit_count / 8
            // bytes per pixel.
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
            if (c == 4) {
                b.push_back(p[3]);
            }
        }
        b.resize(b.size() + (stride - w * c), 0);
    }
    return b;
}

bytes make_bmp_fields(const bmp_fields_spec& layout) {
    const uint32_t w = layout.width;
    const uint32_t h = layout.height;
    const uint32_t pixel_bytes = layout.bit_count / 8;
    const uint32_t stride = ((layout.bit_count * w + 31) / 32) * 4;
    // Masks go behind the header only when it is too short to hold them; 52 is the 40 bytes plus
    // three 4-byte masks.
    const bool behind = layout.compression != 0 && layout.info_size < 52;
    const uint32_t mask_count = layout.compression == 6 ? 4 : 3;
    const uint32_t offset = 14 + layout.info_size + (behind ? 4 * mask_count : 0);
    bytes b = bmp_headers(w, h, layout.bit_count, layout.compression, layout.info_size, offset, stride * h);
    if (layout.compression != 0) {
        // Inside the header, the alpha mask is written only when the header reaches 56 bytes (40 +
        // 16). Masks start right after the 40 bytes in both cases, so behind a short header they
        // end exactly at offset.
        const uint32_t count = behind ? mask_count : (layout.info_size >= 56 ? 4 : 3);
        for (uint32_t k = 0; k < count; ++k) {
            put32(b, layout.masks[k]);
        }
    }
    // Zero-fills what remains of a longer header after the masks.
    b.resize(offset, 0);
    for (uint32_t r = 0; r < h; ++r) {
        const uint32_t y = h - 1 - r;  // bottom-up
        for (uint32_t x = 0; x < w; ++x) {
            // values must hold width * height entries, top row first; each is written
            // little-endian in pixel_bytes bytes, so a 24-bit pixel drops the top byte.
            const uint32_t v = layout.values[uint64_t{y} * w + x];
            for (uint32_t i = 0; i < pixel_bytes; ++i) {
                b.push_back(uint8_t(v >> (8 * i)));
            }
        }
        b.resize(b.size() + (stride - w * pixel_bytes), 0);
    }
    return b;
}

bytes make_tga_raw(uint8_t type, uint32_t w, uint32_t h, uint32_t depth, const bytes& stored,
                   uint8_t id_length, uint8_t descriptor) {
    // The 18-byte header, the image id and the stored pixels, sized at once.
    bytes b(18 + size_t(id_length) + stored.size(), 0);
    // The colour-map and origin fields stay zero; width and height are 16-bit little-endian at 12
    // and 14, so larger sizes are cut to their low 16 bits.
    b[0] = id_length;
    b[2] = type;
    b[12] = uint8_t(w);
    b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h);
    b[15] = uint8_t(h >> 8);
    b[16] = uint8_t(depth);
    b[17] = descriptor;
    // The image id is filled with 'i' bytes, which a reader must skip before the pixels.
    std::fill_n(b.begin() + 18, id_length, uint8_t('i'));
    // stored is copied as given, with no check of its size against w, h and depth.
    std::copy(stored.begin(), stored.end(), b.begin() + 18 + id_length);
    return b;
}

bytes make_tga_rle(uint32_t w, uint32_t h, uint32_t depth, const bytes& stream, uint8_t type,
                   uint8_t descriptor) {
    // The run-length stream is copied as is, so the header alone marks it as compressed.
    return make_tga_raw(type, w, h, depth, stream, 0, descriptor);
}

namespace {

void png_write_to_vector(png_structp png, png_bytep data, size_t length) {
    // libpng's write callback: appends each chunk of output to the vector that make_png registers
    // as the io pointer.
    bytes* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing to flush for a memory vector.
void png_flush_nothing(png_structp) {}

}  // namespace

bytes make_png(const png_spec& layout) {
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any write error; the structures are freed before throwing, so the
    // caller sees an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    // Must precede png_write_info so the signature and header go to out.
    png_set_write_fn(png, &out, png_write_to_vector, png_flush_nothing);
    // Palette indices are written as given, also past the palette, so that
    // tests can make such files.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colour_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) {
        // Three bytes per entry read as png_color; a trailing remainder under 3 bytes is ignored.
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(layout.palette.data()),
                     int(layout.palette.size() / 3));
    }
    if (!layout.trns.empty()) {
        // One alpha per palette entry; the null colour is for the grey and RGB forms, which these
        // fixtures do not use.
        png_set_tRNS(png, info, layout.trns.data(), int(layout.trns.size()), nullptr);
    }
    png_write_info(png, info);
    if (layout.depth == 16) {
        png_set_swap(png);  // rows hold native little-endian samples
    }
    // Bytes per row as libpng computes it from the header; for example, 5 RGB pixels of 8 bits
    // give 15. rows must hold height times this.
    const size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(layout.height);
    for (uint32_t y = 0; y < layout.height; ++y) {
        // libpng takes non-const row pointers but only reads them while writing.
        rows[y] = const_cast<png_bytep>(layout.rows.data() + y * row_bytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bytes make_jpeg(uint32_t w, uint32_t h, uint32_t c, const bytes& top_first, bool progressive,
                jpeg_cmyk cmyk, bool arithmetic) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // libjpeg's standard error manager ends the process on a fatal error rather than returning.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output with malloc and sets buffer and size at finish; it is copied
    // and freed below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = int(c);
    info.in_color_space = c == 1 ? JCS_GRAYSCALE : c == 4 ? JCS_CMYK : c == 3 ? JCS_RGB : JCS_UNKNOWN;
    // jpeg_set_defaults picks the file's colour space and markers from in_color_space, so it must
    // follow that field and precede every override below.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (c == 4 && cmyk == jpeg_cmyk::ycck) {
        jpeg_set_colorspace(&info, JCS_YCCK);
    }
    if (c == 4 && cmyk == jpeg_cmyk::no_marker) {
        info.write_Adobe_marker = FALSE;
    }
    if (progressive) {
        // Replaces the default single scan with a progressive scan script; it has to come after
        // the colour space is final.
        jpeg_simple_progression(&info);
    }
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < h) {
        // Rows are taken one at a time from a packed, top-first buffer of w * c bytes per row.
        JSAMPROW row = const_cast<JSAMPROW>(top_first.data() + uint64_t{info.next_scanline} * w * c);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

bytes junk_bytes(size_t n, uint32_t seed) {
    bytes out(n);
    for (uint8_t& b : out) {
        // A linear congruential step; the same seed always gives the same bytes.
        seed = seed * 1664525u + 1013904223u;
        // Taking the top byte modulo 255 yields 0 to 254, never 0xFF.
        b = uint8_t((seed >> 24) % 255);
    }
    return out;
}

size_t jpeg_marker_at(const bytes& file, uint8_t code, int index) {
    // Starts at 2 to pass the start-of-image marker; index is only counted down on a match,
    // because the && stops before it otherwise.
    for (size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code && index-- == 0) {
            return i;
        }
    }
    return file.size();
}

bytes jpeg_with_junk(bytes file, uint8_t code, size_t n, int index) {
    const size_t at = jpeg_marker_at(file, code, index);
    // Seeded with the insertion point, so the same file and marker give the same junk. With no
    // such marker, junk is appended at the end.
    const bytes junk = junk_bytes(n, uint32_t(at));
    file.insert(file.begin() + std::ptrdiff_t(at), junk.begin(), junk.end());
    return file;
}

namespace {

// An in-memory file for libtiff's client callbacks: the bytes and a read/write position.
struct memory_file {
    bytes data;
    uint64_t position = 0;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
    memory_file* f = static_cast<memory_file*>(h);
    // Reads past the end return 0 bytes; otherwise the count is clamped to what remains.
    if (f->position >= f->data.size()) {
        return 0;
    }
    const uint64_t k = std::min<uint64_t>(uint64_t(n), f->data.size() - f->position);
    std::memcpy(buf, f->data.data() + f->position, k);
    f->position += k;
    return tmsize_t(k);
}
tmsize_t tiff_write(thandle_t h, void* buf, tmsize_t n) {
    memory_file* f = static_cast<memory_file*>(h);
    // Writing past the end grows the data, and resize zero-fills any gap left by an earlier seek.
    if (f->position + uint64_t(n) > f->data.size()) {
        f->data.resize(f->position + uint64_t(n));
    }
    std::memcpy(f->data.data() + f->position, buf, size_t(n));
    f->position += uint64_t(n);
    return n;
}
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    memory_file* f = static_cast<memory_file*>(h);
    // Any whence other than SEEK_CUR and SEEK_END is taken as SEEK_SET; the position may go past
    // the end, and the next write fills the gap.
    const uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->data.size() : 0;
    f->position = base + off;
    return f->position;
}
// The bytes live in memory_file, owned by the caller, so closing frees nothing.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<memory_file*>(h)->data.size(); }
// Returning 0 declines mapping, so libtiff falls back to the read callback.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

}  // namespace

bytes make_tiff(const tiff_spec& layout) {
    memory_file file;
    // "m" turns off mapping; "b" or "l" picks the byte order of the file.
    TIFF* tif = TIFFClientOpen("fixture.tif", layout.big_endian ? "wmb" : "wml", &file, tiff_read, tiff_write, tiff_seek,
                               tiff_close, tiff_size, tiff_map, tiff_unmap);
    if (tif == nullptr) {
        throw std::runtime_error("tiff open failed");
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.sample_format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 layout.separate_planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.predictor != 0) {
        TIFFSetField(tif, TIFFTAG_PREDICTOR, layout.predictor);
    }
    if (layout.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, layout.subsampling[0], layout.subsampling[1]);
        if (layout.compression == COMPRESSION_JPEG) {
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // libjpeg makes YCbCr
        }
    }
    // An explicit ExtraSamples list takes precedence over extra_alpha.
    if (!layout.extra.empty()) {
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(layout.extra.size()), layout.extra.data());
    } else if (layout.extra_alpha) {
        const uint16_t extra = layout.alpha_kind;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (layout.orientation != 0) {
        TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    }
    if (!layout.colormap.empty()) {
        // The colour map is three equal thirds: n reds, n greens, then n blues.
        const size_t n = layout.colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, layout.colormap.data(), layout.colormap.data() + n,
                     layout.colormap.data() + 2 * n);
    }
    // Pixels are copied bit by bit, so packed samples of under 8 bits land
    // as well as whole bytes: interleaved, every sample of a pixel; in
    // separate planes, one sample of each.
    const uint64_t row_bytes = (uint64_t{layout.width} * layout.samples * layout.bits + 7) / 8;
    const uint16_t planes = layout.separate_planes ? layout.samples : 1;
    const uint64_t taken = layout.separate_planes ? 1 : layout.samples;  // samples per pixel in a plane
    // Pixels [x, x + count) of row y of plane k as a packed row at out.
    const auto take = [&](uint32_t y, uint32_t x, uint64_t count, uint16_t k, uint8_t* out) {
        // data holds interleaved rows of row_bytes each, regardless of plane layout.
        const uint8_t* from = layout.data.data() + y * row_bytes;
        for (uint64_t i = 0; i < count; ++i) {
            // Bit offset of the first sample taken; for example, 3 samples of 4 bits, pixel 2,
            // plane 1: (2 * 3 + 1) * 4 = 28, which is the low nibble of byte 3.
            const uint64_t from_bit = ((x + i) * layout.samples + (layout.separate_planes ? k : 0)) * layout.bits;
            const uint64_t to_bit = i * taken * layout.bits;
            if (layout.bits % 8 == 0) {
                std::memcpy(out + to_bit / 8, from + from_bit / 8, taken * layout.bits / 8);
                continue;
            }
            // Sub-byte samples are copied bit by bit, most significant first. Only 1 bits are set,
            // so out must be zeroed beforehand; each caller fills its buffer with 0 before take.
            for (uint64_t b = 0; b < taken * layout.bits; ++b) {
                if ((from[(from_bit + b) / 8] >> (7 - (from_bit + b) % 8)) & 1) {
                    out[(to_bit + b) / 8] = uint8_t(out[(to_bit + b) / 8] | (0x80 >> ((to_bit + b) % 8)));
                }
            }
        }
    };
    if (layout.one_strip) {
        // One strip covering all rows; the raw bytes skip libtiff's encoder, so they must already
        // be in the compression's form.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.height);
        TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(layout.data.data()), tmsize_t(layout.data.size()));
    } else if (layout.tile != 0) {
        const uint32_t tile_length = layout.tile_length != 0 ? layout.tile_length : layout.tile;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile_length);
        // Tile rows hold one plane's samples; a tile is zeroed first, so parts past the right or
        // bottom edge stay 0.
        const uint64_t tile_row_bytes = (layout.tile * taken * layout.bits + 7) / 8;
        bytes tile(tile_row_bytes * tile_length);
        for (uint32_t ty = 0; ty < layout.height; ty += tile_length) {
            for (uint32_t tx = 0; tx < layout.width; tx += layout.tile) {
                for (uint16_t k = 0; k < planes; ++k) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < tile_length && ty + y < layout.height; ++y) {
                        // Clips the last tile column; for example, width 10 and tile 8 give 2
                        // pixels at tx 8.
                        take(ty + y, tx, std::min<uint64_t>(layout.tile, layout.width - tx), k,
                             tile.data() + y * tile_row_bytes);
                    }
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, k);
                }
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rows_per_strip);
        bytes row((uint64_t{layout.width} * taken * layout.bits + 7) / 8);
        // Plane-outer loop: every row of plane 0, then every row of plane 1, and so on.
        for (uint16_t k = 0; k < planes; ++k) {
            for (uint32_t y = 0; y < layout.height; ++y) {
                std::fill(row.begin(), row.end(), 0);
                take(y, 0, layout.width, k, row.data());
                TIFFWriteScanline(tif, row.data(), y, k);
            }
        }
    }
    // Closing writes the directory, so file.data is complete only after it.
    TIFFClose(tif);
    return file.data;
}

bytes libtiff_rgba_reading(const bytes& file) {
    // A copy of the file, so the mapping below points at data owned here.
    memory_file in{file, 0};
    // Read through a mapping of the file, as libtiff reads files it opens
    // itself (its RGBA reader reads unmapped uncompressed tiles short).
    const auto map = [](thandle_t h, void** base, toff_t* size) {
        memory_file* f = static_cast<memory_file*>(h);
        *base = f->data.data();
        *size = f->data.size();
        return 1;
    };
    TIFF* tif = TIFFClientOpen("reference.tif", "r", &in, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                               map, tiff_unmap);
    if (tif == nullptr) {
        return {};
    }
    uint32_t w = 0, h = 0;
    // A missing width or height stays 0; the raster is then empty and the result empty.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(uint64_t{w} * h);
    // ORIENTATION_TOPLEFT gives the top row first whatever the file's Orientation tag says; the
    // last argument 0 asks libtiff to keep going past read errors.
    const bool ok = !raster.empty() && TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
    TIFFClose(tif);
    bytes out;
    // Testing ok in the loop leaves the output empty on any failure.
    for (uint64_t i = 0; ok && i < raster.size(); ++i) {
        out.insert(out.end(), {uint8_t(TIFFGetR(raster[i])), uint8_t(TIFFGetG(raster[i])),
                               uint8_t(TIFFGetB(raster[i])), uint8_t(TIFFGetA(raster[i]))});
    }
    return out;
}

bytes tiff_stored_as(const bytes& picture, uint32_t w, uint32_t h, uint32_t pixel_bytes, uint16_t orientation) {
    struct Turn { bool left_right, top_bottom, on_side; };
    const Turn kTurns[] = {
        //  left_right  top_bottom  on_side
        {   false,      false,      false },  // 1
        {   true,       false,      false },  // 2
        {   true,       true,       false },  // 3
        {   false,      true,       false },  // 4
        {   false,      false,      true  },  // 5
        {   true,       false,      true  },  // 6
        {   true,       true,       true  },  // 7
        {   false,      true,       true  },  // 8
    };
    // orientation must be 1 to 8; it indexes the table directly.
    const Turn t = kTurns[orientation - 1];
    const uint32_t stored_width = t.on_side ? h : w;
    // The output has the same pixel count; only the layout changes.
    bytes out(picture.size());
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t from_x = t.left_right ? w - 1 - x : x;
            const uint32_t from_y = t.top_bottom ? h - 1 - y : y;
            // For orientations 5 to 8, picture column x becomes stored row x, so the stored image
            // is w rows of h pixels; for example, orientation 6 makes stored row 0 the picture's
            // rightmost column, read top to bottom.
            const uint32_t row = t.on_side ? x : y;
            const uint32_t column = t.on_side ? y : x;
            std::memcpy(out.data() + (uint64_t{row} * stored_width + column) * pixel_bytes,
                        picture.data() + (uint64_t{from_y} * w + from_x) * pixel_bytes, pixel_bytes);
        }
    }
    return out;
}

}  // namespace scene_test
