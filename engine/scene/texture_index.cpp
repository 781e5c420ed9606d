/*
 * Keeps the fixed table of texture channels and the lookups into it. Each row of kChannels is
 * turned into one jxtexture_index in build_table. That list is made once on the heap and never
 * freed. A static_assert keeps the row count equal to the enum's count. Both finds are linear
 * scans that return pointers into that list, which stays valid for the whole program.
 * jxtexture_index_lookup copies a found row so that the binding can be overridden without touching
 * the shared table. A namespace-scope reference forces the table to be built while statics are set
 * up.
 */
#include "jx/scene/texture_index.h"

namespace jx {

namespace {

// One source row. The views point at string literals, so they stay valid; the jxtexture_index
// constructor copies them into owned strings.
struct channel_row {
    jxstring_view name;
    jxstring_view short_name;
    int32 kind;
    int32 binding;
};

// One row per channel, in channel order.
//  name                                  short name                kind  binding
const channel_row kChannels[] = {
    {"JX_TEXTURE_0",                      "0",                      0,    2},
    {"JX_TEXTURE_1",                      "1",                      0,    2},
    {"JX_TEXTURE_2",                      "2",                      0,    2},
    {"JX_TEXTURE_3",                      "3",                      0,    2},
    {"JX_TEXTURE_4",                      "4",                      0,    2},
    {"JX_TEXTURE_5",                      "5",                      0,    2},
    {"JX_TEXTURE_6",                      "6",                      0,    2},
    {"JX_TEXTURE_7",                      "7",                      0,    2},
    {"JX_TEXTURE_8",                      "8",                      0,    2},
    {"JX_TEXTURE_9",                      "9",                      0,    2},
    {"JX_TEXTURE_10",                     "10",                     0,    2},
    {"JX_TEXTURE_ARRAY_0",                "array_0",                1,    2},
    {"JX_TEXTURE_DIFFUSE",                "diffuse",                0,    2},
    {"JX_TEXTURE_NORMAL",                 "normal",                 0,    2},
    {"JX_TEXTURE_SPECULAR",               "specular",               0,    2},
    {"JX_TEXTURE_AMBIENT",                "ambient",                0,    2},
    {"JX_TEXTURE_REFLECTION",             "reflection",             0,    2},
    {"JX_TEXTURE_ENVIRONMENT",            "environment",            2,    2},
    {"JX_TEXTURE_CAUSTICS",               "caustics",               1,    2},
    {"JX_TEXTURE_LUMINANCE",              "luminance",              0,    2},
    {"JX_TEXTURE_ILLUMINATION",           "illumination",           0,    2},
    {"JX_TEXTURE_DIFFUSE1",               "diffuse1",               0,    2},
    {"JX_TEXTURE_DETAIL_DIFFUSE",         "detail_diffuse",         0,    2},
    {"JX_TEXTURE_DETAIL_NORMAL",          "detail_normal",          0,    2},
    {"JX_TEXTURE_DETAIL_SPECULAR",        "detail_specular",        0,    2},
    {"JX_TEXTURE_DECAL_DIFFUSE",          "decal_diffuse",          0,    2},
    {"JX_TEXTURE_VERTEX_DATA",            "vertex_data",            0,    1},
    {"JX_TEXTURE_BONE_TRANSFORM",         "bone_transform",         5,    1},
    {"JX_TEXTURE_TREE_DATA_POSITION",     "tree_data_position",     5,    1},
    {"JX_TEXTURE_TREE_DATA_OTHER",        "tree_data_other",        5,    1},
    {"JX_TEXTURE_TREE_DATA_2D_POSITION",  "tree_data_2d_position",  0,    1},
    {"JX_TEXTURE_TREE_DATA_2D_OTHER",     "tree_data_2d_other",     0,    1},
    {"JX_TEXTURE_TREE_IMAGES",            "tree_images",            1,    2},
    {"JX_TEXTURE_DIFFUSE_ARRAY",          "diffuse_array",          1,    2},
    {"JX_TEXTURE_NORMAL_ARRAY",           "normal_array",           1,    2},
    {"JX_TEXTURE_SPECULAR_ARRAY",         "specular_array",         1,    2},
    {"JX_TEXTURE_DETAIL_DIFFUSE_ARRAY",   "detail_diffuse_array",   1,    2},
    {"JX_TEXTURE_DETAIL_NORMAL_ARRAY",    "detail_normal_array",    1,    2},
    {"JX_TEXTURE_DETAIL_SPECULAR_ARRAY",  "detail_specular_array",  1,    2},
    {"JX_TEXTURE_LUMINANCE_ARRAY",        "luminance_array",        1,    2},
    {"JX_TEXTURE_TERRAIN_INDEX",          "terrain_index",          0,    2},
    {"JX_TEXTURE_TERRAIN_ARRAY",          "terrain_array",          1,    2},
    {"JX_TEXTURE_SHADOWMAP_MAP",          "shadowmap_map",          0,    2},
    {"JX_TEXTURE_SHADOWMAP_MAP_ARRAY",    "shadowmap_map_array",    1,    2},
    {"JX_TEXTURE_SHADOWMAP_LOOKUP",       "shadowmap_lookup",       0,    2},
};
// A channel added to the enum without a row, or the other way round, fails to compile. The order
// still has to match by hand, because row i is given channel number i.
static_assert(sizeof(kChannels) / sizeof(kChannels[0]) == JX_TEXTURE_COUNT, "one row per channel");

// The channel number comes from the row's position, so index always equals the row. Reserve sizes
// the list once before the 45 appends. The list is made with new and handed to the function-local
// pointer, which never deletes it.
jxlist<jxtexture_index>* build_table()
{
    auto* table = new jxlist<jxtexture_index>();
    table->Reserve(JX_TEXTURE_COUNT);
    for (int32 i = 0; i < JX_TEXTURE_COUNT; ++i) {
        const channel_row& row = kChannels[i];
        table->Append(jxtexture_index(i, row.name, row.kind, row.binding, row.short_name));
    }
    return table;
}

}  // namespace

// Used by build_table, by the lookup fallback and by the entry's default channel.
jxtexture_index::jxtexture_index(int32 row_index, const jxstring_view& long_name, int32 row_kind,
                                 int32 row_binding, const jxstring_view& row_short_name)
    : index(row_index), name(long_name), kind(row_kind), binding(row_binding), short_name(row_short_name)
{
    // The hash is taken from the copied short_name, so every row made here carries the hash of its
    // own short name. Assigning short_name later would not update it.
    hash = jxstringhash(short_name).value;
}

// The function-local static is initialised once, and C++ makes that thread-safe, so concurrent
// first calls still build a single table.
const jxlist<jxtexture_index>& jxtexture_index_table()
{
    // Never destroyed, so code running from static destructors can still
    // look channels up.
    static const jxlist<jxtexture_index>* const table = build_table();
    return *table;
}

// Copies the row so that replacing binding never changes the shared table.
jxtexture_index jxtexture_index_lookup(uint64 short_name_hash, int32 binding)
{
    if (const jxtexture_index* row = jxtexture_index_find_hash(short_name_hash)) {
        jxtexture_index found = *row;
        found.binding = binding;
        return found;
    }
    // The fallback is built afresh on each miss. Its constructor hashes "error", so its hash field
    // matches that short name.
    return jxtexture_index(11, "JX_TEXTURE_0", 0, binding, "error");
}

// Compares whole strings byte for byte, over at most 45 rows. The returned pointer points into the
// table and never dangles.
const jxtexture_index* jxtexture_index_find(const string8u& short_name)
{
    for (const jxtexture_index& row : jxtexture_index_table()) {
        if (row.short_name == short_name)
            return &row;
    }
    return nullptr;
}

// If two short names ever shared a hash, the earlier row would always win. jxtexture_index_lookup
// inherits this through the call above.
const jxtexture_index* jxtexture_index_find_hash(uint64 short_name_hash)
{
    for (const jxtexture_index& row : jxtexture_index_table()) {
        if (row.hash == short_name_hash)
            return &row;
    }
    return nullptr;
}

namespace {
// Builds the table during start-up.
[[maybe_unused]] const jxlist<jxtexture_index>& kTable = jxtexture_index_table();
}  // namespace

}  // namespace jx
