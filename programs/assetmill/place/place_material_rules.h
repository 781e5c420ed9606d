// place_material_rules.h: the changes a place geometry conversion makes to
// the materials, texture entries and patches of its output scene before
// collision meshes are built: the airport passes for ground geometry, bump
// maps given as normal maps renamed, ground and decal geometry re-centred,
// doubled channels and the diffuse maps of terrain ground materials removed,
// and patches whose material cannot be drawn dropped. Which rules apply
// depends on the geometry kind.
// Uses the scene model, the airport passes and the run state.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "place/place_geometry_kind.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxxglscene;

// Every material's first "normal" entry whose name ends in "_bump" is renamed
// to end in "_normal" instead (the rename stays: see texture_entry_name.h),
// with the line "    rename normal material from '%s' to '%s'". Later
// "normal" entries of the material are left alone.
void rename_bump_normal_maps(jxxglscene& scene);

// Every material keeps only the first entry of each channel; materials with
// the hint "terrain_ground" lose their "diffuse" entries.
void clean_material_textures(jxxglscene& scene);

// Drops, with a counted error line each naming place_name, the geometry, the
// material and the patch's face count, every patch
// - whose material has no texture entries (also when other checks fail too),
// - that has no texture coordinates 0 while its material has a "diffuse"
//   entry,
// - that has texture coordinates 0 while its material has no "diffuse" entry
//   and another hint than "terrain_ground",
// and every patch without a material. Geometries may end without patches.
// Returns the number of patches dropped.
uint64 remove_undrawable_patches(jxxglscene& scene, const string8& place_name);

// The rules in their order for a geometry of that kind: the airport passes
// (ground only), the bump rename, the re-centring (place_recentre.h), the
// clean-up of texture entries and the patch checks (every kind but ground).
void apply_place_material_rules(jxxglscene& scene, place_geometry_kind kind, const string8& place_name);

}  // namespace jx
