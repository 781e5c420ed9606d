/*
 * Works out the size a texture is scaled to and applies it, and derives images from maps whose
 * names mark them: specular and colour maps take an alpha channel from a sibling "_alpha" file,
 * reflection maps become one channel, and height or normal maps become two-channel normals. Each
 * combine or convert call takes the image by reference, replaces it in place, and returns
 * kDerivedNotApplicable, kDerivedReplaced or kDerivedFailed. Every failure bumps the shared
 * error_counter through count_error before it is logged. An alpha image goes through the same
 * scaled_size as its colour image, but without the non-square refusal, so that it can match the
 * colour image's already scaled size.
 */
#include "texture/derived_images.h"

#include <cmath>

#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "jx/scene/image_load.h"
#include "jx/foundation/log.h"
#include "jx/scene/resize_image.h"

namespace jx {

namespace {

// kTag marks this file's info and error lines; kCompressTag is used only by combine_rgb_alpha's
// failure line.
constexpr jxstring_view kTag = "dummy";
constexpr jxstring_view kCompressTag = "texture-compress";

// Smallest power of two not below v (1 for 0 and 1).
uint64 power_of_two_above(uint32 v)
{
    // p is 64-bit so the doubling cannot wrap: v = 5 runs 1, 2, 4, 8 and gives 8, v = 8 gives 8,
    // and a v above 2^31 gives 2^32.
    uint64 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

uint64 distance(uint64 a, uint64 b)
{
    // Subtracts the smaller from the larger so the unsigned result never wraps.
    return a > b ? a - b : b - a;
}

// The image in 8 bits (unchanged when it is 8-bit already); an invalid image
// gives an empty one.
jximage as_8bit(const jximage& image)
{
    // A pixel buffer whose size disagrees with the header is treated as invalid, so callers that
    // index pixels by width, height and components never read past it.
    if (!image.IsValid() || image.pixels.count != image.ByteCount())
        return {};
    if (image.bits == 8)
        return image;
    return image_to_8bit(image);
}

// The path without its last n units (empty when it is shorter).
jxpath drop_last(const jxpath& path, uint64 n)
{
    return path.length > n ? path.Left(path.length - n) : jxpath();
}

// The path without its extension and the '.' before it ("a/x.png" and
// "a/x.tiff" both give "a/x").
jxpath without_extension(const jxpath& path)
{
    const uint64 extension = path.GetExtension().length;
    // The extension length excludes the '.', hence the extra unit dropped.
    return extension > 0 ? drop_last(path, extension + 1) : path;
}

// Image extensions tried, in the image loader's order, for the name of a
// specular map's alpha image, which has none.
constexpr jxstring_view kImageSuffixes[] = {".png", ".jpg", ".jpeg", ".tif", ".tga", ".bmp", ".tiff"};

// The size scale_texture_image gives an image of width x height; with
// refuse_non_square false also where texture_warn_non_square would refuse it
// (an alpha image follows its colour image, which the setting let through).
texture_scale scaled_size(uint32 width, uint32 height, const jx_config_texture_settings& settings,
                          bool refuse_non_square)
{
    const uint64 c = power_of_two_above(width);
    const uint64 d = power_of_two_above(height);
    texture_scale scale;
    scale.width = width;
    scale.height = height;

    // Any side that is not a power of two, or unequal sides, counts: 256x128 enters here as well
    // as 300x200.
    if (c != width || d != height || c != d) {
        if (refuse_non_square && settings.texture_warn_non_square) {
            scale.refused = true;
            return scale;
        }
        if (settings.make_square) {
            const uint64 p = c > d ? c : d;
            const uint64 larger = width > height ? width : height;
            // The square side is whichever of p and p/2 lies nearer the longer side: for 300x200,
            // p = 512, and |256 - 300| = 44 beats |512 - 300| = 212, so the result is 256x256.
            const uint64 side = distance(p / 2, larger) < distance(p, larger) ? p / 2 : p;
            scale.width = side;
            scale.height = side;
            scale.changed = true;
            scale.squared = true;
        }
    }

    // One loop for skip_mipmaps and max_size: both sides halve together
    // while skips remain or a side exceeds max_size, but neither goes below
    // one pixel (a thin image keeps its short side, and max_size 0 ends at
    // 1x1).
    int32 n = settings.skip_mipmaps;
    // Example: 1024x512 with skip_mipmaps 1 and max_size 256 gives 512x256 (the skip), then
    // 256x128 (width over max_size), then stops.
    while ((n > 0 || scale.width > settings.max_size || scale.height > settings.max_size) &&
           (scale.width > 1 || scale.height > 1)) {
        scale.width = scale.width > 1 ? scale.width >> 1 : 1;
        scale.height = scale.height > 1 ? scale.height >> 1 : 1;
        --n;
        scale.changed = true;
    }
    return scale;
}

// Loads an alpha image and brings it to the size its colour image is scaled
// to: the same square and halving steps, a 2x2 box halving where they only
// halve (Lanczos where they square, or where a side is odd).
jximage load_alpha(const jxpath& path, const jx_config_texture_settings& settings)
{
    jximage alpha = jximage_load(path, !settings.flip_vertical, false);
    // Scaled from its 8-bit form, as every image is.
    if (alpha.bits != 8)
        alpha = as_8bit(alpha);
    // Passing false keeps an alpha image from being refused where its colour image was let
    // through.
    const texture_scale scale = scaled_size(alpha.width, alpha.height, settings, false);
    if (!alpha.IsValid() || !scale.changed)
        return alpha;
    // Exact halving is used only while both sides are even and no squaring happened; whatever size
    // remains, or a failed ResizeToHalf, is finished by Lanczos. Example: 1024x512 down to 256x128
    // halves twice and skips Lanczos.
    while (!scale.squared && (alpha.width > scale.width || alpha.height > scale.height) && alpha.width % 2 == 0 &&
           alpha.height % 2 == 0) {
        if (!alpha.ResizeToHalf())
            break;
    }
    if (alpha.width != scale.width || alpha.height != scale.height)
        alpha = resize_image(alpha, uint32(scale.width), uint32(scale.height), kResizeLanczos);
    return alpha;
}

// Steps 3 and 4 of the two alpha merges.
int32 merge_alpha(const jxpath& input, const jxpath& alpha_path, const jximage& alpha, jximage& image,
                  const jxstring_view& done_line, const char* what, std::atomic<uint32>* error_counter)
{
    // The alpha must match the colour image after that image was scaled, and the colour image must
    // have exactly 3 components; any other case counts an error.
    if (alpha.IsValid() && alpha.width == image.width && alpha.height == image.height && image.components == 3) {
        image = combine_rgb_alpha(image, alpha);
        jxlog_info(kTag, done_line);
        return kDerivedReplaced;
    }
    const uint32 errors = count_error(error_counter);
    jxlog_error(kTag, "(unable to combine %s_rgb '%s' (%ux%ux%u) and %s_alpha '%s' (%ux%ux%u). errors=%u)\n\n", what,
                input, image.width, image.height, image.components, what, alpha_path, alpha.width, alpha.height,
                alpha.components, errors);
    return kDerivedFailed;
}

}  // namespace

texture_scale texture_scale_of(uint32 width, uint32 height, const jx_config_texture_settings& settings)
{
    // Callers outside this file always get the refusal that texture_warn_non_square asks for.
    return scaled_size(width, height, settings, true);
}

jximage scale_texture_image(const jxpath& input, jximage image, const jx_config_texture_settings& settings,
                            std::atomic<uint32>* error_counter)
{
    const texture_scale scale = texture_scale_of(image.width, image.height, settings);
    // A refused image yields an empty image and counts one error.
    if (scale.refused) {
        const uint32 errors = count_error(error_counter);
        jxlog_error(kTag, "(texture is not square and n-power2 '%s' (%ux%ux%u). errors=%u)\n\n", input,
                    image.width, image.height, image.components, errors);
        return {};
    }
    // An unchanged image is returned as it came, at its own bit depth.
    if (!scale.changed)
        return image;
    // The target size is logged before the validity check, so an invalid image still prints it and
    // then yields an empty image.
    jxlog_info(kTag, "scaleto=%dx%d  ", int32(scale.width), int32(scale.height));
    if (!image.IsValid())
        return {};
    // 16-bit and float images are scaled from their 8-bit form, as the
    // encoder makes the levels of an image that is not scaled.
    return resize_image(as_8bit(image), uint32(scale.width), uint32(scale.height), kResizeLanczos);
}

bool names_specular_map(const jxpath& output)
{
    // Specular and reflection maps are recognised by the output's name; colour and gloss maps by
    // the input's.
    return output.GetBaseName().EndsWith("_specular");
}

bool names_reflection_map(const jxpath& output)
{
    return output.GetBaseName().EndsWith("_reflection");
}

bool names_color_map(const jxpath& input)
{
    return without_extension(input).EndsWith("_color");
}

bool names_gloss_map(const jxpath& input)
{
    return input.GetBaseName().EndsWith("_gloss");
}

bool texture_named_for_derived_image(const jxpath& input, const jxpath& output)
{
    return names_specular_map(output) || names_reflection_map(output) || names_color_map(input) ||
           names_gloss_map(input);
}

jxpath specular_alpha_file(const jxpath& input)
{
    const jxpath name = without_extension(input) + jxstring_view("_alpha");
    // The first candidate of non-zero size wins, so an empty "_alpha" file is passed over; an
    // empty path means none was found.
    for (const jxstring_view& suffix : kImageSuffixes) {
        jxpath candidate = name + suffix;
        if (jxsysfile::GetFileSize(candidate) > 0)
            return candidate;
    }
    return jxpath();
}

jxpath color_alpha_file(const jxpath& input)
{
    const jxpath base = without_extension(input);
    // The "_color" ending (6 units) is swapped for "_alpha.bmp" first: for "t/wall_color.png" the
    // order is "t/wall_alpha.bmp", then "t/wall_color_alpha.bmp".
    const jxpath second = drop_last(base, 6) + jxstring_view("_alpha.bmp");
    if (jxsysfile::GetFileSize(second) > 0)
        return second;
    jxpath first = base + jxstring_view("_alpha.bmp");
    return jxsysfile::GetFileSize(first) > 0 ? first : jxpath();
}

int32 combine_specular_alpha(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                             jximage& image, std::atomic<uint32>* error_counter)
{
    // A specular map with no alpha file still attempts the load and so fails and counts an error,
    // whereas a colour map without one is simply not applicable.
    if (!names_specular_map(output) || image.components == 4)
        return kDerivedNotApplicable;
    // Without a file, the name is loaded as it is, so that the loader's line
    // tells what it missed.
    const jxpath alpha_name = without_extension(input) + jxstring_view("_alpha");
    const jxpath file = specular_alpha_file(input);
    const jximage alpha = load_alpha(file.length != 0 ? file : alpha_name, settings);
    return merge_alpha(input, alpha_name, alpha, image, "  (specular_alpha_combine)  ", "specular", error_counter);
}

int32 combine_color_alpha(const jxpath& input, const jxpath&, const jx_config_texture_settings& settings,
                          jximage& image, std::atomic<uint32>* error_counter)
{
    if (!names_color_map(input) || image.components == 4)
        return kDerivedNotApplicable;
    const jxpath candidate = color_alpha_file(input);
    if (candidate.length == 0)
        return kDerivedNotApplicable;
    const jximage alpha = load_alpha(candidate, settings);
    return merge_alpha(input, candidate, alpha, image, "  (color_alpha_combine)  ", "color", error_counter);
}

int32 convert_reflection_map(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                             jximage& image, uint32& format, std::atomic<uint32>* error_counter)
{
    if (!names_reflection_map(output))
        return kDerivedNotApplicable;
    if (image.components != 3 && image.components != 4) {
        const uint32 errors = count_error(error_counter);
        jxlog_error(kTag, "(unable to convert reflection map '%s' (%ux%ux%u) wrong number of components. errors=%u)\n\n",
                    input, image.width, image.height, image.components, errors);
        return kDerivedFailed;
    }

    jximage source = as_8bit(image);
    if (without_extension(input).EndsWith("_gloss")) {
        const uint32 stride = source.components;
        // For a gloss input, every component of a pixel is halved unless its first component is
        // already 255 (200 becomes 100). The loop never goes past the buffer, and an empty image
        // from as_8bit means no passes at all.
        for (uint64 i = 0; i + stride <= source.pixels.count; i += stride) {
            uint8* pixel = source.pixels.items + i;
            if (pixel[0] == 255)
                continue;
            for (uint32 k = 0; k < stride; ++k)
                pixel[k] >>= 1;
        }
    }
    // Only the first component of each pixel is kept, as a single 8-bit channel.
    image = reflection_image(source, 1);
    format = 0;

    static constexpr jxstring_view kMobileTypes[] = {"ttx_pvr2", "ttc_pvr2", "ttx_pvr4", "ttc_pvr4",
                                                     "ttx_etc1", "ttc_etc1", "ttx_etc2", "ttc_etc2"};
    bool mobile = false;
    // The mobile texture types change only which line is logged.
    for (const jxstring_view& type : kMobileTypes)
        mobile = mobile || settings.type == type;
    jxlog_info(kTag, mobile ? jxstring_view("  (reflection_conversion etc/pvr)  ")
                            : jxstring_view("  (reflection_conversion)  "));
    return kDerivedNotApplicable;
}

jximage normal_map_from_height(const jximage& height, float64 strength)
{
    // 32-bit maps are taken in their 8-bit form; 8-bit and 16-bit maps are read directly.
    jximage source = height.bits == 32 ? as_8bit(height) : height;
    jximage result;
    if (!source.IsValid() || source.pixels.count != source.ByteCount() || (source.bits != 8 && source.bits != 16))
        return result;
    const uint32 w = source.width;
    const uint32 h = source.height;
    result.Create(w, h, 2, 8, string8("normal"));

    // The height sample: component 1, or 0 of a one-component map.
    const uint32 channel = source.components > 1 ? 1 : 0;
    const uint64 stride = source.components;
    auto sample = [&](uint32 x, uint32 y) -> int32 {
        // index counts samples, so a 16-bit sample's bytes start at index * 2 and are read low
        // byte first.
        const uint64 index = (uint64(y) * w + x) * stride + channel;
        if (source.bits == 8)
            return source.pixels.items[index];
        const uint8* p = source.pixels.items + index * 2;
        return int32(p[0] | p[1] << 8);
    };
    // The flat z term is on the scale of the sample values, so that gradients and z are compared
    // in the same units.
    const float64 z = source.bits == 8 ? 255.0 : 65280.0;

    for (uint32 y = 0; y < h; ++y) {
        // Neighbours wrap around the edges, so the map tiles; on a map 1 pixel wide, left equals
        // right and gx is 0.
        const uint32 prev = y == 0 ? h - 1 : y - 1;
        const uint32 next = y == h - 1 ? 0 : y + 1;
        for (uint32 x = 0; x < w; ++x) {
            const uint32 left = x == 0 ? w - 1 : x - 1;
            const uint32 right = x == w - 1 ? 0 : x + 1;
            // These are Sobel sums: a height that rises to the right gives a negative gx.
            const int32 gx = 2 * (sample(left, y) - sample(right, y)) + sample(left, next) + sample(left, prev) -
                             sample(right, next) - sample(right, prev);
            const int32 gy = 2 * (sample(x, next) - sample(x, prev)) + sample(right, next) + sample(left, next) -
                             sample(right, prev) - sample(left, prev);
            const float64 vx = gx * strength;
            const float64 vy = gy * strength;
            const float64 f = 1.0 / std::sqrt(vx * vx + vy * vy + z * z);
            uint8* out = result.pixels.items + (uint64(y) * w + x) * 2;
            // Components in -1..1 map to 0..255, truncated: a flat area gives (0 + 1) / 2 * 255 =
            // 127.5, stored as 127.
            out[0] = uint8((f * vx + 1.0) / 2.0 * 255.0);
            out[1] = uint8((f * vy + 1.0) / 2.0 * 255.0);
        }
    }
    return result;
}

jximage renormalize_normal_map(const jximage& normal)
{
    jximage result;
    if (!normal.IsValid() || normal.pixels.count != normal.ByteCount())
        return result;
    result.Create(normal.width, normal.height, 2, 8, string8("normal"));
    for (uint32 y = 0; y < normal.height; ++y) {
        for (uint32 x = 0; x < normal.width; ++x) {
            const vector4_float64 p = normal.GetPixel(x, y);
            // GetPixel components are decoded from 0..1 back to -1..1 before the vector is
            // normalised.
            const float64 vx = 2 * p.x - 1;
            const float64 vy = 2 * p.y - 1;
            const float64 vz = 2 * p.z - 1;
            const float64 length = std::sqrt(vx * vx + vy * vy + vz * vz);
            uint8* out = result.pixels.items + (uint64(y) * normal.width + x) * 2;
            // A zero, NaN or infinite length gives the flat value 127, 127. Example: (1, 0.5, 0.5)
            // decodes to (1, 0, 0) and stores 255, 127.
            if (!(length > 0) || !std::isfinite(length)) {
                out[0] = 127;
                out[1] = 127;
                continue;
            }
            // Clamped against float input outside 0..1.
            const float64 nx = std::fmin(std::fmax((vx / length + 1) / 2, 0.0), 1.0);
            const float64 ny = std::fmin(std::fmax((vy / length + 1) / 2, 0.0), 1.0);
            out[0] = uint8(nx * 255.0);
            out[1] = uint8(ny * 255.0);
        }
    }
    return result;
}

jximage reflection_image(const jximage& image, uint32 n)
{
    jximage result;
    const jximage source = as_8bit(image);
    if (!source.IsValid() || (n != 1 && n != 2))
        return result;
    result.Create(source.width, source.height, n, 8, string8("reflection"));
    const uint64 pixels = uint64(source.width) * source.height;
    const uint32 stride = source.components;
    for (uint64 i = 0; i < pixels; ++i) {
        const uint8* in = source.pixels.items + i * stride;
        uint8* out = result.pixels.items + i * n;
        out[0] = in[0];
        if (n > 1)
            out[1] = stride == 4 ? in[3] : 255;
    }
    return result;
}

jximage combine_rgb_alpha(const jximage& colour, const jximage& alpha)
{
    jximage result;
    // The result is created before the checks, so a mismatch returns a blank 4-component image of
    // the colour image's size rather than an empty one.
    result.Create(colour.width, colour.height, 4, 8, string8("specular"));
    const jximage rgb = as_8bit(colour);
    const jximage a = as_8bit(alpha);
    if (!rgb.IsValid() || !a.IsValid() || rgb.width != a.width || rgb.height != a.height || rgb.components != 3) {
        jxlog_error(kCompressTag, "(unable to combine specular_rgb (%ux%ux%u) and specular_alpha (%ux%ux%u))\n",
                    colour.width, colour.height, colour.components, alpha.width, alpha.height, alpha.components);
        return result;
    }
    const uint64 pixels = uint64(rgb.width) * rgb.height;
    for (uint64 i = 0; i < pixels; ++i) {
        uint8* out = result.pixels.items + i * 4;
        const uint8* in = rgb.pixels.items + i * 3;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        // Only the first component of each alpha pixel is used, so a grey or an RGB alpha image
        // gives its first channel.
        out[3] = a.pixels.items[i * a.components];
    }
    return result;
}

}  // namespace jx
