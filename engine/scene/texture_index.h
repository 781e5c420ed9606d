// texture_index.h: the 45 texture channels a material binds textures to
// ("diffuse", "normal", ... "shadowmap_lookup"), one fixed table built at
// start-up and read-only afterwards, and the lookup of a channel by the hash
// of its short name. Files and callers name a channel by its short name.
// Uses foundation (lists, strings, name hashes).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

namespace jx {

// Channel numbers: the row of each channel in the table.
enum jxtexture_channel : int32 {
    JX_TEXTURE_0 = 0,
    JX_TEXTURE_1,
    JX_TEXTURE_2,
    JX_TEXTURE_3,
    JX_TEXTURE_4,
    JX_TEXTURE_5,
    JX_TEXTURE_6,
    JX_TEXTURE_7,
    JX_TEXTURE_8,
    JX_TEXTURE_9,
    JX_TEXTURE_10,
    JX_TEXTURE_ARRAY_0,
    JX_TEXTURE_DIFFUSE,
    JX_TEXTURE_NORMAL,
    JX_TEXTURE_SPECULAR,
    JX_TEXTURE_AMBIENT,
    JX_TEXTURE_REFLECTION,
    JX_TEXTURE_ENVIRONMENT,
    JX_TEXTURE_CAUSTICS,
    JX_TEXTURE_LUMINANCE,
    JX_TEXTURE_ILLUMINATION,
    JX_TEXTURE_DIFFUSE1,
    JX_TEXTURE_DETAIL_DIFFUSE,
    JX_TEXTURE_DETAIL_NORMAL,
    JX_TEXTURE_DETAIL_SPECULAR,
    JX_TEXTURE_DECAL_DIFFUSE,
    JX_TEXTURE_VERTEX_DATA,
    JX_TEXTURE_BONE_TRANSFORM,
    JX_TEXTURE_TREE_DATA_POSITION,
    JX_TEXTURE_TREE_DATA_OTHER,
    JX_TEXTURE_TREE_DATA_2D_POSITION,
    JX_TEXTURE_TREE_DATA_2D_OTHER,
    JX_TEXTURE_TREE_IMAGES,
    JX_TEXTURE_DIFFUSE_ARRAY,
    JX_TEXTURE_NORMAL_ARRAY,
    JX_TEXTURE_SPECULAR_ARRAY,
    JX_TEXTURE_DETAIL_DIFFUSE_ARRAY,
    JX_TEXTURE_DETAIL_NORMAL_ARRAY,
    JX_TEXTURE_DETAIL_SPECULAR_ARRAY,
    JX_TEXTURE_LUMINANCE_ARRAY,
    JX_TEXTURE_TERRAIN_INDEX,
    JX_TEXTURE_TERRAIN_ARRAY,
    JX_TEXTURE_SHADOWMAP_MAP,
    JX_TEXTURE_SHADOWMAP_MAP_ARRAY,
    JX_TEXTURE_SHADOWMAP_LOOKUP,
    JX_TEXTURE_COUNT,
};

// One channel row. Copies copy both strings.
struct jxtexture_index {
    int32 index = 0;      // the channel number, equal to its row
    string8u name;        // long name, "JX_TEXTURE_" and the channel word
    int32 kind = 0;       // per-channel class code, copied with the row
    int32 binding = 0;    // per-channel binding code, copied with the row
    uint64 hash = 0;      // jxstringhash of short_name
    string8u short_name;  // the name files and callers use

    jxtexture_index() = default;
    jxtexture_index(int32 index, const jxstring_view& name, int32 kind, int32 binding,
                    const jxstring_view& short_name);
};

// The table: 45 rows in channel order (row i has index i). Built on first
// use (a start-up initialiser makes that happen before main) and never
// changed; safe to read from any thread.
const jxlist<jxtexture_index>& jxtexture_index_table();

// A copy of the first row whose hash is short_name_hash, with its binding
// replaced by the argument. No such row: {11, "JX_TEXTURE_0", kind 0,
// binding, hash of "error", "error"}; callers test for the short name "error".
jxtexture_index jxtexture_index_lookup(uint64 short_name_hash, int32 binding);

// The row whose short name is short_name (same bytes, case included); null
// when none.
const jxtexture_index* jxtexture_index_find(const string8u& short_name);

// The first row whose hash is short_name_hash; null when none.
const jxtexture_index* jxtexture_index_find_hash(uint64 short_name_hash);

}  // namespace jx
