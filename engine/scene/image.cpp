// image.cpp: jximage sizes, pixel access, flip, conversions and halving.
#include "jx/scene/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jx/scene/image_log_internal.h"
#include "jx/foundation/work_threads.h"

namespace jx {

namespace {

// Pixels of at least this many bytes are zeroed a piece per task, so that the
// pages of a large image are first touched (mapped and cleared by the system)
// on all cores rather than on one.
constexpr uint64 kZeroInParallel = uint64(8) << 20;
// Buffers of 8 MiB and more are zeroed in pieces of 2 MiB, so a 10 MiB buffer gives five tasks.
constexpr uint64 kZeroPiece = uint64(2) << 20;

}  // namespace

bool jximage_zero_pixels(jxlist<uint8>& pixels, uint64 count) {
    // Small buffers reuse the existing storage when it is large enough, and reallocate only when
    // it is too small.
    if (count < kZeroInParallel) {
        if (pixels.Capacity() < count) {
            pixels.Free();  // the old content is dropped, not copied
            if (!pixels.TryReserve(count)) {
                return false;
            }
        }
        pixels.Assign(count, 0);
        return true;
    }
    // A large buffer is always freed and reserved anew, so that its fresh pages are first written
    // by the workers.
    pixels.Free();
    if (!pixels.TryReserve(count)) {
        return false;
    }
    uint8* data = pixels.Data();
    // Each task gets a start and a length within the buffer and zeroes only that range.
    jxsysthread_workers::ForEachPiece(count, kZeroPiece, [data](uint64 at, uint64 length) {
        std::memset(data + at, 0, length);
    });
    pixels.count = count;  // plain bytes, all written above
    return true;
}

jximage::jximage(uint32 width_, uint32 height_, uint32 components_, uint32 bits_,
                 const string8& name_) {
    Create(width_, height_, components_, bits_, name_);
}

void jximage::Create(uint32 width_, uint32 height_, uint32 components_, uint32 bits_,
                     const string8& name_) {
    if (!TryCreate(width_, height_, components_, bits_, name_)) {
        // Exhausted is given the byte count that was refused.
        jxsysmemory::Exhausted(uint64{width_} * height_ * components_ * (bits_ / 8));
    }
}

bool jximage::TryCreate(uint32 width_, uint32 height_, uint32 components_, uint32 bits_,
                        const string8& name_) {
    width = width_;
    height = height_;
    components = components_;
    bits = bits_;
    name = name_;
    // The sizes are set before allocating. On failure Clear resets them to 0 and keeps the name.
    if (jximage_zero_pixels(pixels, ByteCount())) {
        return true;
    }
    Clear();
    return false;
}

void jximage::Clear() {
    width = height = components = bits = 0;
    pixels.Free();
}

bool jximage::IsValid() const {
    return !pixels.IsEmpty() && width != 0 && height != 0 && components != 0 && bits != 0;
}

uint64 jximage::ByteCount() const {
    // The first factor is widened to 64 bits so the product cannot wrap. For example 640 x 480 x 3
    // x (8 / 8) = 921600.
    return uint64{width} * height * components * (bits / 8);
}

void jximage::FlipVertical() {
    if (height < 2 || pixels.IsEmpty()) {
        return;
    }
    // The row length comes from the list's own size, so a list that disagrees with the sizes is
    // still swapped within its bounds.
    const uint64 row = pixels.Count() / height;
    uint8* top = pixels.Data();
    uint8* bottom = top + (height - 1) * row;
    // The pointers meet in the middle, so the middle row of an odd height stays where it is.
    for (; top < bottom; top += row, bottom -= row) {
        std::swap_ranges(top, top + row, bottom);
    }
}

namespace {

// The byte offset of a pixel's first sample, or -1 when the pixel is outside
// the image or outside its pixel list (an image whose list does not match
// its sizes is never read or written past the list).
int64 pixel_offset(const jximage& image, uint32 x, uint32 y) {
    if (x >= image.width || y >= image.height || image.components == 0) {
        return -1;
    }
    const uint64 sample_bytes = image.bits / 8;
    // For width 4, pixel (1, 2), 3 components and 16 bits: (2 * 4 + 1) * 3 * 2 = 54.
    const uint64 offset = (uint64{y} * image.width + x) * image.components * sample_bytes;
    // Checked against the list's real size, not against ByteCount.
    if (offset + image.components * sample_bytes > image.pixels.Count()) {
        return -1;
    }
    return static_cast<int64>(offset);
}

float64 read_sample(const uint8* p, uint32 bits) {
    switch (bits) {
    case 8: return p[0] / 255.0;
    // Little-endian: the bytes 0x34, 0x12 read as 0x1234.
    case 16: return static_cast<uint16>(p[0] | (p[1] << 8)) / 65535.0;
    // GetPixel reaches this branch only for 32 bits, where the four bytes are a float32.
    default: {
        float32 f;
        std::memcpy(&f, p, 4);
        return f;
    }
    }
}

// value * scale truncated toward zero; values beyond any integer give 0.
uint64 scaled_integer(float64 value, float64 scale) {
    const float64 t = std::trunc(value * scale);
    // NaN fails both comparisons, and infinities exceed the range, so both give 0. The bound stays
    // inside int64.
    if (!(t > -9.2e18 && t < 9.2e18)) {
        return 0;
    }
    // For example 0.5 * 255 = 127.5 is truncated to 127.
    return static_cast<uint64>(static_cast<int64>(t));
}

void set_pixel(jximage& image, uint32 x, uint32 y, const float64* values, uint32 count) {
    // Float images and any other depth are left unchanged.
    if (image.bits != 8 && image.bits != 16) {
        return;
    }
    const int64 offset = pixel_offset(image, x, y);
    if (offset < 0) {
        return;
    }
    uint8* p = image.pixels.Data() + offset;
    // Writing RGBA into a 3-component image stores only r, g, b, and writing RGB into a
    // 4-component one leaves alpha as it was.
    const uint32 n = std::min(count, image.components);
    for (uint32 k = 0; k < n; ++k) {
        if (image.bits == 8) {
            p[k] = static_cast<uint8>(scaled_integer(values[k], 255.0));
        } else {
            const uint64 v = scaled_integer(values[k], 65535.0);
            // The 16-bit value is stored low byte first, as read_sample reads it.
            p[2 * k] = static_cast<uint8>(v);
            p[2 * k + 1] = static_cast<uint8>(v >> 8);
        }
    }
}

}  // namespace

vector4_float64 jximage::GetPixel(uint32 x, uint32 y) const {
    const int64 offset = pixel_offset(*this, x, y);
    if (offset < 0) {
        return {0, 0, 0, 0};
    }
    // The position test comes first, so an outside pixel gives all zeros even at an unsupported
    // depth.
    if (bits != 8 && bits != 16 && bits != 32) {
        return {0, 0, 0, 1};
    }
    const uint8* p = pixels.Data() + offset;
    const uint32 step = bits / 8;
    float64 s[4] = {0, 0, 0, 1};
    // Samples past the fourth are ignored, and channels the image lacks keep the defaults 0, 0, 0,
    // 1.
    for (uint32 k = 0; k < components && k < 4; ++k) {
        s[k] = read_sample(p + k * step, bits);
    }
    return {s[0], s[1], s[2], s[3]};
}

void jximage::SetPixelRGB(uint32 x, uint32 y, float64 r, float64 g, float64 b) {
    const float64 values[3] = {r, g, b};
    set_pixel(*this, x, y, values, 3);
}

void jximage::SetPixelRGBA(uint32 x, uint32 y, float64 r, float64 g, float64 b, float64 a) {
    const float64 values[4] = {r, g, b, a};
    set_pixel(*this, x, y, values, 4);
}

void jximage::convertorgb() {
    // The list has to match ByteCount exactly, because the loop below walks it by the sizes.
    if (!IsValid() || components < 3 || pixels.Count() != ByteCount()) {
        image_log_error("(image '%s'  size=%ux%u  components=%u  bpc=%u  invalid for convertorgb)\n",
                        name, width, height, components, bits);
        return;
    }
    const uint64 sample_bytes = bits / 8;
    // For 8-bit RGBA the steps are 4 and 3: the first three bytes of every four are copied.
    const uint64 in_step = components * sample_bytes;
    const uint64 out_step = 3 * sample_bytes;
    const uint64 count = uint64{width} * height;
    jxlist<uint8> out(count * out_step, 0);
    const uint8* in = pixels.Data();
    uint8* o = out.Data();
    for (uint64 i = 0; i < count; ++i, in += in_step, o += out_step) {
        std::memcpy(o, in, out_step);
    }
    // The new buffer replaces the old one only after the whole copy.
    pixels = static_cast<jxlist<uint8>&&>(out);
    components = 3;
}

namespace {

template <class Sample>
void halve(const uint8* source, uint8* target, uint32 width, uint32 height, uint32 components) {
    // in_row counts samples, not bytes. a is the top row of each 2x2 block and b is the row below
    // it.
    const uint64 in_row = uint64{width} * components;
    const uint32 out_width = width / 2;
    for (uint32 y = 0; y < height / 2; ++y) {
        const Sample* a = reinterpret_cast<const Sample*>(source) + 2 * y * in_row;
        const Sample* b = a + in_row;
        Sample* o = reinterpret_cast<Sample*>(target) + uint64{y} * out_width * components;
        for (uint32 x = 0; x < out_width; ++x) {
            for (uint32 k = 0; k < components; ++k) {
                // A uint32 holds four 16-bit samples without overflow. For example 10 + 20 + 30 +
                // 41 = 101, and 101 >> 2 = 25.
                const uint32 sum = uint32{a[k]} + a[components + k] + b[k] + b[components + k];
                o[k] = static_cast<Sample>(sum >> 2);
            }
            a += 2 * components;
            b += 2 * components;
            o += components;
        }
    }
}

}  // namespace

bool jximage::ResizeToHalf() {
    if (pixels.IsEmpty()) {
        return false;
    }
    const bool even = width % 2 == 0 && height % 2 == 0;
    if (!even || (bits != 8 && bits != 16) || pixels.Count() != ByteCount()) {
        image_log_error("invalid image for resize to half (%dx%d%dx%d)\n", int32(width),
                        int32(height), int32(components), int32(bits));
        return false;
    }
    jxlist<uint8> out(uint64{width / 2} * (height / 2) * components * (bits / 8), 0);
    if (bits == 8) {
        halve<uint8>(pixels.Data(), out.Data(), width, height, components);
    } else {
        // 16-bit samples are little-endian, as on the machines we build for.
        halve<uint16>(pixels.Data(), out.Data(), width, height, components);
    }
    pixels = static_cast<jxlist<uint8>&&>(out);
    width /= 2;
    height /= 2;
    return true;
}

void jximage::ResizeToMaxSize(uint32 limit) {
    // 1000x600 with limit 256 halves to 500x300, then to 250x150, and stops. An odd side makes the
    // next halving fail and ends the loop.
    while (width > limit || height > limit) {
        if (!ResizeToHalf()) {
            return;
        }
    }
}

jximage jximage_convert_to_rgba(const jximage& source) {
    jximage result;
    // Only 2- and 3-component sources are converted. Anything else gives the empty image.
    if (source.components != 2 && source.components != 3) {
        return result;
    }
    if (!result.TryCreate(source.width, source.height, 4, source.bits, string8("img_rgba"))) {
        return result;
    }
    const uint64 sample_bytes = source.bits / 8;
    const uint64 count = uint64{source.width} * source.height;
    const uint64 in_step = source.components * sample_bytes;
    // Depths under 8 bits or a short source list leave the zero-filled result.
    if (sample_bytes == 0 || source.pixels.Count() < count * in_step) {
        return result;  // nothing sound to copy: the zeroed image stays
    }
    // The opaque alpha is one sample of these bytes: 255 for 8 bits, 0xFFFF for 16 bits, or the
    // bytes of 1.0f for 32 bits.
    uint8 opaque[4] = {255, 255, 255, 255};
    if (source.bits == 32) {
        const float32 one = 1.0f;
        std::memcpy(opaque, &one, 4);
    }
    const uint8* in = source.pixels.Data();
    uint8* out = result.pixels.Data();
    for (uint64 i = 0; i < count; ++i) {
        if (source.components == 3) {
            std::memcpy(out, in, 3 * sample_bytes);
            std::memcpy(out + 3 * sample_bytes, opaque, sample_bytes);
        } else {
            // Grey and alpha: the grey into red, green and blue.
            for (uint64 k = 0; k < 3; ++k) {
                std::memcpy(out + k * sample_bytes, in, sample_bytes);
            }
            // The source's second sample, its alpha, becomes the fourth sample.
            std::memcpy(out + 3 * sample_bytes, in + sample_bytes, sample_bytes);
        }
        in += in_step;
        out += 4 * sample_bytes;
    }
    return result;
}

}  // namespace jx
