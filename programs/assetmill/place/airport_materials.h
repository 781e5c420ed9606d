// airport_materials.h: the two passes that prepare the ground materials of an
// airport for the simulator's terrain shaders. apply_airport_shader_hints
// gives runway, apron and surrounding materials their shader hints by words
// in the material names; apply_ground_texture_tags reads the colour tags in
// ground texture names ("__type" then "__brightness" or "__variation" with
// two digits), points the entry at the untagged shared texture and stores the
// colour as the material's "base_color" uniform.
// Uses the scene model (materials, texture entries, texture cache).
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

class jxxglscene;

// Shader hints the passes set or read.
inline constexpr char kHintRunway[] = "terrain_rwy_t1g1r0d0d1";
inline constexpr char kHintOutside[] = "terrain_rwy_t1g0r0d0d0";
inline constexpr char kHintRunwayDetail[] = "terrain_rwy_t1g1r0d1d1";

// For every material by its lower-cased name: "__airport__runway" and
// "__airport__apron" give the runway hint; "__airport__outside" (tested
// last, so it wins) gives the outside hint and removes every texture entry.
// Logs nothing.
void apply_airport_shader_hints(jxxglscene& scene);

// For every material: the first texture entry with a colour tag gets a new
// texture named without the tag (registered in the texture cache, nothing
// read from disk) and decides the colour; the runway detail hint becomes the
// runway hint; unless the hint is the outside hint, a uniform "base_color"
// (r, g, b, 1) is appended ((1, 1, 1, 1) without a tagged entry).
// Logs nothing.
void apply_ground_texture_tags(jxxglscene& scene);

}  // namespace jx
