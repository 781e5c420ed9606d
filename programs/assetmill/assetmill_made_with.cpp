#include "assetmill_made_with.h"

#include <cstring>
#include <iterator>

#include "jx/foundation/list.h"
#include "jx/foundation/sha1.h"
#include "jx/reflect/property_file.h"

namespace jx {

namespace {

struct conversion_row {
    conversion_kind kind;
    const char* name;  // goes into every digest, so that kinds never share one
    uint32 number;     // raise it whenever the same sources and settings give other bytes
};

// The conversions and their numbers. A number covers every byte of what its
// conversion writes: the readers of its sources, the encoders and libraries
// it calls, the file forms. An output recorded with another number is made
// again once; records written before numbers were kept hold 0.
constexpr conversion_row kConversions[] = {
    //  kind                                 name               number
    {   conversion_kind::texture_dxt,        "texture dxt",     1 },
    {   conversion_kind::texture_etc2,       "texture etc2",    1 },
    {   conversion_kind::texture_basis,      "texture basis",   1 },
    {   conversion_kind::geometry_default,   "geometry",        1 },
    {   conversion_kind::geometry_place,     "place geometry",  1 },
    {   conversion_kind::sound,              "sound",           1 },
    {   conversion_kind::geometry_resave,    "geometry resave", 1 },
    {   conversion_kind::sound_resave,       "sound resave",    1 },
    {   conversion_kind::animation,          "animation",       1 },
    {   conversion_kind::copy,               "copy",            1 },
};
static_assert(std::size(kConversions) == static_cast<size_t>(conversion_kind::count), "one row per kind");

const conversion_row& row_of(conversion_kind kind)
{
    return kConversions[static_cast<size_t>(kind)];
}

// The digest of the kind's name and, when given, the record form of object.
made_with digest(conversion_kind kind, jxobject_ref object)
{
    const conversion_row& row = row_of(kind);
    jxlist<uint8> bytes;
    bytes.AppendRange(reinterpret_cast<const uint8*>(row.name), std::strlen(row.name) + 1);
    if (object.object != nullptr)
        jx2file::WriteObjectRecord(bytes, object);
    const jxsha1_result sha(bytes.items, bytes.count);
    uint64 settings = 0;
    for (int i = 0; i < 8; ++i)
        settings = settings << 8 | sha.digest[i];
    return made_with{row.number, settings};
}

// The texture types and the conversion that writes them.
struct texture_type_row {
    jxstring_view type;
    conversion_kind kind;
};

constexpr texture_type_row kTextureTypes[] = {
    //  type          kind
    {   "ttx_dxt",    conversion_kind::texture_dxt    },
    {   "ttc_dxt",    conversion_kind::texture_dxt    },
    {   "ttx_etc2",   conversion_kind::texture_etc2   },
    {   "ttc_etc2",   conversion_kind::texture_etc2   },
    {   "ttx_bu",     conversion_kind::texture_basis  },
    {   "ttc_bu",     conversion_kind::texture_basis  },
};

}  // namespace

uint32 conversion_number(conversion_kind kind)
{
    return row_of(kind).number;
}

made_with made_with_kind(conversion_kind kind)
{
    return digest(kind, jxobject_ref{});
}

made_with made_with_texture(const jx_config_texture_settings& setting)
{
    // Any other type is converted as ttx_dxt.
    conversion_kind kind = conversion_kind::texture_dxt;
    for (const texture_type_row& row : kTextureTypes) {
        if (setting.type == row.type)
            kind = row.kind;
    }
    jx_config_texture_settings shaping = setting;
    shaping.regex.Clear();
    shaping.legacy = false;
    return digest(kind, jxobject_ref{jx_config_texture_settings::GetType(), &shaping});
}

made_with made_with_geometry(const jx_config_folderpair& pair)
{
    const bool place_rules = pair.type == jxstring_view("xref") || pair.type == jxstring_view("poi");
    jx_config_folderpair shaping;
    shaping.type = pair.type;
    shaping.geometry_settings = pair.geometry_settings;
    shaping.geometry_settings.write_object_summary = false;
    if (place_rules)
        shaping.textures_shared = pair.textures_shared;
    if (pair.type == jxstring_view("poi"))
        shaping.airports_filter = pair.airports_filter;
    return digest(place_rules ? conversion_kind::geometry_place : conversion_kind::geometry_default,
                  jxobject_ref{jx_config_folderpair::GetType(), &shaping});
}

}  // namespace jx
