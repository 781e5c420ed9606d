// resize_image.cpp: resizing (the area average of our own, CImg for the
// rest) and the 8-bit conversion.
#include "jx/scene/resize_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "jx/scene/resize_area_internal.h"
#include "jx/foundation/work_threads.h"

// Both macros must come before the CImg include, which reads them; a display of 0 builds CImg
// without any window support.
#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

namespace jx {

namespace {

// Every path that reads samples checks this first: the storage must hold at least ByteCount bytes,
// so each sample index computed later from width, height and components stays inside the pixels.
bool readable(const jximage& image)
{
    return image.IsValid() && image.components <= 4 && (image.bits == 8 || image.bits == 16 || image.bits == 32) &&
           image.pixels.Count() >= image.ByteCount();
}

// CImg's interpolation type for an index of the texture settings.
int cimg_type(uint32 interpolation)
{
    // Indices map to CImg's own type codes, so linear is 3 and Lanczos is 6; any index other than
    // the three named ones falls to cubic (5), as the enum's comment says.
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
    jximage out;
    if (!out.TryCreate(source.width, source.height, source.components, 8, source.name))
        return out;
    // Counts samples, not bytes: a 16-bit source reads 2n bytes and a float source 4n.
    const uint64 n = uint64(source.width) * source.height * source.components;
    uint8* d = out.pixels.Data();
    const uint8* s = source.pixels.Data();
    if (source.bits == 8) {
        std::memcpy(d, s, n);
    } else if (source.bits == 16) {
        // Rounds v * 255 / 65535 to nearest by adding half the divisor first: v = 257 gives (65535
        // + 32767) / 65535 = 1, and v = 65535 gives 255.
        for (uint64 k = 0; k < n; ++k)
            d[k] = uint8(((s[2 * k] | (s[2 * k + 1] << 8)) * 255u + 32767u) / 65535u);
    } else {
        for (uint64 k = 0; k < n; ++k) {
            const float v = resize_sample(source, k);
            // NaN is set to 0 before the clamp; lround rounds halves away from zero, so 0.5 gives
            // 127.5 and then 128.
            d[k] = uint8(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
        }
    }
    return out;
}

namespace {

// The source's samples as CImg's float planes (one plane per component).
cimg_library::CImg<float> to_planes(const jximage& source)
{
    const uint32 w = source.width, h = source.height, c = source.components;
    cimg_library::CImg<float> planes(w, h, 1, c);
    const uint64 n = uint64(w) * h;
    for (uint32 k = 0; k < c; ++k) {
        // CImg stores each component as its own plane of w*h floats, while the source interleaves
        // them, so each plane is read with a stride of c samples starting at component k.
        float* plane = planes.data(0, 0, 0, k);
        if (source.bits == 8) {
            const uint8* p = source.pixels.Data() + k;
            for (uint64 i = 0; i < n; ++i, p += c)
                plane[i] = *p * (1.0f / 255.0f);
        } else {
            for (uint64 i = 0; i < n; ++i)
                plane[i] = resize_sample(source, i * c + k);
        }
    }
    return planes;
}

// CImg's resize of the planes, back to 8 bits.
jximage resize_planes(const cimg_library::CImg<float>& planes, uint32 width, uint32 height, uint32 interpolation)
{
    const uint32 c = uint32(planes.spectrum());
    const cimg_library::CImg<float> resized =
        planes.get_resize(int(width), int(height), 1, int(c), cimg_type(interpolation), 0, 0.0f, 0.0f, 0.0f, 0.0f);
    jximage out;
    // When allocation fails the empty image is returned, and that size stays empty.
    if (!out.TryCreate(width, height, c, 8, string8("img")))
        return out;
    uint8* d = out.pixels.Data();
    const uint64 n = uint64(width) * height;
    for (uint32 k = 0; k < c; ++k) {
        const float* plane = resized.data(0, 0, 0, k);
        uint8* q = d + k;
        for (uint64 i = 0; i < n; ++i, q += c)
            *q = resize_to_byte(plane[i]);
    }
    return out;
}

}  // namespace

std::vector<jximage> resize_image_levels(const jximage& source, const std::vector<jxresize_size>& sizes,
                                         uint32 interpolation)
{
    // The output has one slot per requested size, so results keep the caller's order; a slot stays
    // empty for an unreadable source, a zero side or a failure.
    std::vector<jximage> out(sizes.size());
    if (!readable(source))
        return out;
    // Sorted by how each is made: copies, one area pass for all the averaged
    // sizes, CImg for the rest.
    std::vector<jxresize_size> area_sizes;
    std::vector<size_t> area_index, cimg_index;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const jxresize_size s = sizes[i];
        if (s.width == 0 || s.height == 0)
            continue;
        if (s.width == source.width && s.height == source.height) {
            // image_to_8bit keeps the source's name, so the name is reset to match every other
            // result.
            out[i] = image_to_8bit(source);
            out[i].name = string8("img");
        } else if (resize_is_area(source.width, source.height, s.width, s.height, interpolation)) {
            area_sizes.push_back(s);
            area_index.push_back(i);
        } else {
            cimg_index.push_back(i);
        }
    }
    if (!area_sizes.empty()) {
        std::vector<jximage> made;
        // made[j] belongs to area_sizes[j], so area_index[j] puts it back in its slot; when
        // resize_area fails, every averaged size stays empty.
        if (resize_area(source, area_sizes, made))
            for (size_t j = 0; j < made.size(); ++j)
                out[area_index[j]] = std::move(made[j]);
    }
    if (!cimg_index.empty()) {
        try {
            // One size per task: a failure leaves that size empty.
            const cimg_library::CImg<float> planes = to_planes(source);
            // Sources below 256 x 256 pixels run their tasks with 1 thread; larger ones pass 0 to
            // ForEach.
            const uint32 threads = uint64(source.width) * source.height < kSharedSourcePixels ? 1 : 0;
            jxsysthread_workers::ForEach(cimg_index.size(), threads, [&](uint64 k) {
                const size_t i = cimg_index[k];
                // Each k names a different slot, so tasks never write the same element of out; the
                // float planes are shared and only read.
                out[i] = resize_planes(planes, sizes[i].width, sizes[i].height, interpolation);
            });
        } catch (const cimg_library::CImgException&) {
        } catch (const std::bad_alloc&) {
        }
    }
    return out;
}

jximage resize_image(const jximage& source, uint32 width, uint32 height, uint32 interpolation)
{
    std::vector<jximage> one = resize_image_levels(source, {jxresize_size{width, height}}, interpolation);
    // front() always exists because resize_image_levels sizes its result to the one requested
    // size.
    return std::move(one.front());
}

}  // namespace jx
