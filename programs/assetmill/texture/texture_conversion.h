// texture_conversion.h: one texture source file into one engine
// texture file, following one texture setting: images (loaded, checked,
// scaled, turned into normal, specular, colour-with-alpha or reflection maps
// by their names, then encoded with a mip chain), engine texture files and
// legacy texture files (re-saved), DDS files (re-saved, or re-encoded when
// they lack a mip chain) and ttc files (checked and rewritten packed).
// Uses the texture readers, the derived images, and scene's image loader,
// texture files and texture encoder. Log tag "dummy".
#pragma once

#include <atomic>

#include "assetmill_config.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"

namespace jx {

// Format codes handed to the texture encoder.
constexpr uint32 kTextureFormatRaw = 0;
constexpr uint32 kTextureFormatBc = 1;
constexpr uint32 kTextureFormatNormalMap = 3;
constexpr uint32 kTextureFormatEtc2 = 5;

// Largest payload a ttc input may claim (as the legacy reader's file limit).
constexpr uint64 kTtcMaxPayload = 1ull << 30;

// The encoder's format code for a setting: 0 when not compressed, else by
// type ("ttx_dxt" 1, "ttx_bu" 2, "ttx_etc2" 5, "ttc_bu" 7, "ttc_dxt" 8,
// "ttc_etc2" 9, anything else 1).
uint32 texture_format_code(const jx_config_texture_settings& settings);

// Converts input into output (the caller's path, ending in ttx or ttc; bump
// and gloss maps write to a name of their own). True when a texture file was
// written (texture_counter raised), when the file was skipped by rule, and
// when texture_warn_non_square refused the image (its one counted line, and
// nothing written); false on every other failure, each logged and counted in
// error_counter (a failed image encoding by the encoder itself). A DDS file
// kept as its blocks is told at every verbose level: "(dds '%s' keeps its %u
// levels of %s blocks: written as they are into the ttx texture '%s')".
bool convert_texture(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings,
                     bool verbose, std::atomic<uint32>* error_counter, std::atomic<uint32>* texture_counter);

// The file that converting input writes, given the output path the folder
// job gives it: an image x_bump writes x_normal and an image x_gloss writes
// x_reflection (unless its alpha is expanded to white); every other input
// writes output itself.
jxpath texture_written_path(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings);

// Whether the conversion passes over input by its name, writing nothing: an
// image whose base name ends in "_alpha" (merged into its specular or colour
// map) or whose path holds "preview_".
bool texture_skipped_by_name(const jxpath& input);

// Whether converting input (queued for output, which is not up to date)
// writes a file: false for the images the conversion passes over by name
// ("..._alpha", "preview_") and for a bump or gloss map whose map of its own
// name (texture_written_path) is up to date (output_is_up_to_date).
bool texture_conversion_writes(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings);

// Whether input is an alpha image: an image whose base name ends in "_alpha"
// (not a preview), which the conversion passes over by name, since only the
// specular or colour map whose name takes it merges it.
bool texture_is_alpha_image(const jxpath& input);

// The alpha image file that converting input (queued for output) merges, by
// the names alone: a specular map's (specular_alpha_file) or a colour map's
// (color_alpha_file). Empty for other names, for bump and normal maps, with
// expand_alpha_to_white_rgba_alpha and when no such file exists. (An image
// with an alpha of its own merges none, which shows only once it is loaded.)
jxpath texture_merged_alpha_file(const jxpath& input, const jxpath& output, const jx_config_texture_settings& settings);

// What the texture made from input depends on besides input, for the
// up-to-date rule: the alpha image it merges (texture_merged_alpha_file),
// when there is one.
jxlist<jxpath> texture_other_sources(const jxpath& input, const jxpath& output,
                                     const jx_config_texture_settings& settings);

}  // namespace jx
