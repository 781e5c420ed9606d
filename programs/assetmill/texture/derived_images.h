// derived_images.h: what the texture conversion does to an image
// before it is encoded: scaling to the setting's limits, normal maps from
// height maps, two-channel normal maps, specular and colour maps merged with
// a separate alpha image, and one-channel reflection maps.
// Uses the image object, loader and resizer of scene and the log; messages
// on the tag "dummy" (combine_rgb_alpha: "texture-compress").
//
// Every operation accepts an empty image (0x0, as a refused scaling leaves
// behind) and then gives an empty image; 16-bit and float sources are read
// as such (or brought to 8 bits first), never byte by byte.
#pragma once

#include <atomic>

#include "assetmill_config.h"
#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

// Results of the name-driven steps.
constexpr int32 kDerivedReplaced = 0;       // the image was replaced: encode it
constexpr int32 kDerivedFailed = 1;         // the conversion fails (logged and counted)
constexpr int32 kDerivedNotApplicable = 2;  // the step does not apply (or was done): go on

// What scale_texture_image does to an image of width x height: refuses it,
// or scales it to width x height (changed), or leaves it as it is.
struct texture_scale {
    bool refused = false;
    bool changed = false;
    bool squared = false;  // make_square changed the sides (not only halvings)
    uint64 width = 0;
    uint64 height = 0;
};
texture_scale texture_scale_of(uint32 width, uint32 height, const jx_config_texture_settings& settings);

// The image scaled to the settings: with texture_warn_non_square an image
// that is not square with power-of-two sides is refused (counted error, empty
// result); with make_square it becomes square (the nearer of the two powers
// of two around its larger side, a tie taking the larger); then both sides
// are halved together while skips (skip_mipmaps) remain or either side
// exceeds max_size, one loop for both (256x256 with max_size 64 and
// skip_mipmaps 1 gives 64x64), but no side goes below 1 pixel. Resized with
// Lanczos from the image's 8-bit form (8-bit result) when anything changed,
// after the line "scaleto=WxH  "; else the image itself (moved through, never
// copied).
jximage scale_texture_image(const jxpath& input, jximage image, const jx_config_texture_settings& settings,
                            std::atomic<uint32>* error_counter);

// The names that ask for the derived images below: an output named
// "*_specular" or "*_reflection", an input named "*_color" or "*_gloss".
bool names_specular_map(const jxpath& output);
bool names_reflection_map(const jxpath& output);
bool names_color_map(const jxpath& input);
bool names_gloss_map(const jxpath& input);

// Whether the names ask for one of the derived images below (whether or not
// the step then applies to the image).
bool texture_named_for_derived_image(const jxpath& input, const jxpath& output);

// The alpha image file of a specular map input: the input without its
// extension + "_alpha", with the first image extension under which a file
// exists; empty when none does.
jxpath specular_alpha_file(const jxpath& input);

// The alpha image file of a colour map input ("<base>_color.ext"):
// "<base>_alpha.bmp" when it exists, else "<base>_color_alpha.bmp" when it
// exists, else empty.
jxpath color_alpha_file(const jxpath& input);

// For an output named "*_specular" and an image without 4 components: merges
// the alpha image (specular_alpha_file) as the fourth component. Alpha images
// are loaded and brought to the size their colour image is scaled to (the
// same square and halving steps as scale_texture_image). kDerivedFailed
// (counted) when the alpha image is missing, of another size, or the image
// has not 3 components.
int32 combine_specular_alpha(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                             jximage& image, std::atomic<uint32>* error_counter);

// For an input named "*_color.ext" and an image without 4 components: merges
// color_alpha_file as combine_specular_alpha merges its alpha image. Not
// applicable without one.
int32 combine_color_alpha(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                          jximage& image, std::atomic<uint32>* error_counter);

// For an output named "*_reflection": the image (3 or 4 components, else a
// counted failure) becomes a one-channel reflection image and format becomes
// 0 (uncompressed). Gloss maps ("*_gloss.ext" inputs) have every pixel whose
// first sample is not full halved first. Returns kDerivedFailed or
// kDerivedNotApplicable.
int32 convert_reflection_map(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                             jximage& image, uint32& format, std::atomic<uint32>* error_counter);

// A two-component 8-bit "normal" image from a height map (Sobel filter with
// wrap-around). The height is component 1 (component 0 of a one-component
// map), 8 or 16 bits; float maps are brought to 8 bits first.
jximage normal_map_from_height(const jximage& height, float64 strength);

// A two-component 8-bit "normal" image of the normalised (x, y) of each
// pixel's (r, g, b) mapped to -1..1; a zero vector gives (127, 127).
jximage renormalize_normal_map(const jximage& normal);

// An 8-bit "reflection" image of n (1 or 2) components: the first sample of
// each pixel, and for n = 2 its alpha (255 without one).
jximage reflection_image(const jximage& image, uint32 n);

// A 4-component 8-bit "specular" image: the colour image's RGB with the alpha
// image's first sample. Sizes that differ, or a colour image without exactly
// 3 components, log an error (not counted) and give the zero-filled image.
jximage combine_rgb_alpha(const jximage& colour, const jximage& alpha);

}  // namespace jx
