// image_tiff_rgba.cpp: libtiff's RGBA reader, with straight colours under
// unassociated alpha.
#include "jx/scene/image_tiff_rgba_internal.h"

#include <cstring>

namespace jx {

namespace {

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

}  // namespace

tiff_rgba_reader::tiff_rgba_reader(TIFF* tif) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&img_, tif, 0, message)) {
        TIFFErrorExtR(tif, TIFFFileName(tif), "%s", message);
        return;
    }
    begun_ = true;
    if (img_.alpha == EXTRASAMPLE_UNASSALPHA && img_.photometric == PHOTOMETRIC_RGB && img_.bitspersample == 8 &&
        img_.samplesperpixel >= 4) {
        if (img_.isContig) {
            img_.put.contig = put_straight_contig;
        } else {
            img_.put.separate = put_straight_separate;
        }
    }
}

tiff_rgba_reader::~tiff_rgba_reader() {
    if (begun_) {
        TIFFRGBAImageEnd(&img_);
    }
}

bool tiff_rgba_reader::ReadStored(uint32_t column, uint32_t row, uint32_t columns, uint32_t rows,
                                  uint32_t* raster) {
    // Asked for the file's own orientation, libtiff turns nothing.
    return Read(column, row, columns, rows, img_.orientation, raster);
}

bool tiff_rgba_reader::ReadWhole(uint32_t width, uint32_t height, uint16_t orientation, uint32_t* raster) {
    return Read(0, 0, width, height, orientation, raster);
}

bool tiff_rgba_reader::Read(uint32_t column, uint32_t row, uint32_t columns, uint32_t rows, uint16_t orientation,
                            uint32_t* raster) {
    if (!begun_) {
        return false;
    }
    img_.req_orientation = orientation;
    img_.col_offset = static_cast<int>(column);
    img_.row_offset = static_cast<int>(row);
    return TIFFRGBAImageGet(&img_, raster, columns, rows) != 0;
}

void tiff_raster_to_samples(const uint32_t* raster, uint32_t count, uint32_t components, uint8_t* out) {
    for (uint32_t c = 0; c < count; ++c, out += components) {
        const uint32_t v = raster[c];
        const uint8_t rgba[4] = {uint8_t(TIFFGetR(v)), uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v)),
                                 uint8_t(TIFFGetA(v))};
        std::memcpy(out, rgba, components);
    }
}

}  // namespace jx
