// resize_image.cpp: CImg resize of one image, 8-bit conversion.
#include "resize_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

namespace {

// Sample k of the source as a value in 0..1 (floats as stored).
float sample(const jximage& image, uint64 k)
{
    const uint8* p = image.pixels.Data();
    switch (image.bits) {
    case 8:
        return p[k] * (1.0f / 255.0f);
    case 16:
        return float(p[2 * k] | (p[2 * k + 1] << 8)) * (1.0f / 65535.0f);
    default: {
        float v;
        std::memcpy(&v, p + 4 * k, 4);
        return v;
    }
    }
}

bool readable(const jximage& image)
{
    return image.IsValid() && image.components <= 4 && (image.bits == 8 || image.bits == 16 || image.bits == 32) &&
           image.pixels.Count() >= image.ByteCount();
}

// CImg's interpolation type for an index of the texture settings.
int cimg_type(uint32 interpolation)
{
    switch (interpolation) {
    case kResizeNearest: return 1;
    case kResizeLinear: return 3;
    case kResizeLanczos: return 6;
    default: return 5;  // cubic
    }
}

}  // namespace

jximage image_to_8bit(const jximage& source)
{
    if (!readable(source))
        return jximage();
    jximage out(source.width, source.height, source.components, 8, source.name);
    const uint64 n = uint64(source.width) * source.height * source.components;
    uint8* d = out.pixels.Data();
    const uint8* s = source.pixels.Data();
    if (source.bits == 8) {
        std::memcpy(d, s, n);
    } else if (source.bits == 16) {
        for (uint64 k = 0; k < n; ++k)
            d[k] = uint8(((s[2 * k] | (s[2 * k + 1] << 8)) * 255u + 32767u) / 65535u);
    } else {
        for (uint64 k = 0; k < n; ++k) {
            const float v = sample(source, k);
            d[k] = uint8(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
        }
    }
    return out;
}

struct jxresize_source::planes {
    cimg_library::CImg<float> image;
};

jxresize_source::jxresize_source(const jximage& source) : source_(source), valid_(readable(source)) {}

jxresize_source::~jxresize_source() = default;

jximage jxresize_source::Resize(uint32 width, uint32 height, uint32 interpolation) const
{
    if (!valid_ || width == 0 || height == 0)
        return jximage();
    const jximage& source = source_;
    if (width == source.width && height == source.height) {
        jximage copy = image_to_8bit(source);
        copy.name = string8("img");
        return copy;
    }
    const uint32 w = source.width, h = source.height, c = source.components;
    try {
        if (!planes_) {
            // One plane after another, each filled in pixel order.
            auto made = std::make_unique<planes>();
            made->image.assign(w, h, 1, c);
            const uint64 n = uint64(w) * h;
            for (uint32 k = 0; k < c; ++k) {
                float* plane = made->image.data(0, 0, 0, k);
                if (source.bits == 8) {
                    const uint8* p = source.pixels.Data() + k;
                    for (uint64 i = 0; i < n; ++i, p += c)
                        plane[i] = *p * (1.0f / 255.0f);
                } else {
                    for (uint64 i = 0; i < n; ++i)
                        plane[i] = sample(source, i * c + k);
                }
            }
            planes_ = std::move(made);
        }
        const cimg_library::CImg<float> resized = planes_->image.get_resize(
            int(width), int(height), 1, int(c), cimg_type(interpolation), 0, 0.0f, 0.0f, 0.0f, 0.0f);

        jximage out(width, height, c, 8, string8("img"));
        uint8* d = out.pixels.Data();
        const uint64 n = uint64(width) * height;
        for (uint32 k = 0; k < c; ++k) {
            const float* plane = resized.data(0, 0, 0, k);
            uint8* q = d + k;
            for (uint64 i = 0; i < n; ++i, q += c) {
                const float v = plane[i] * 255.0f;
                // NaN compares false both ways and ends at 0.
                *q = v >= 255.0f ? 255 : v > 0.0f ? uint8(v) : 0;
            }
        }
        return out;
    } catch (const cimg_library::CImgException&) {
        return jximage();
    } catch (const std::bad_alloc&) {
        return jximage();
    }
}

jximage resize_image(const jximage& source, uint32 width, uint32 height, uint32 interpolation)
{
    return jxresize_source(source).Resize(width, height, interpolation);
}
