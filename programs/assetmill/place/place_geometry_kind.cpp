/*
 * Maps a place object's type text to a geometry kind by a linear scan of a fixed table; text that
 * matches no row gives object.
 */
#include "place/place_geometry_kind.h"

#include "jx/foundation/string_view.h"

namespace jx {

namespace {

struct kind_row {
    jxstring_view type;
    place_geometry_kind kind;
};

// No row names xref, so a type text can never yield that kind. The row texts are distinct, so the
// order of the rows does not change the result.
constexpr kind_row kKindTypes[] = {
    //  type                        kind
    {   "ground",                   place_geometry_kind::ground                 },
    {   "ground_mesh",              place_geometry_kind::ground_mesh            },
    {   "object",                   place_geometry_kind::object                 },
    {   "decal",                    place_geometry_kind::decal                  },
    {   "object_transparent_atc",   place_geometry_kind::object_transparent_atc },
};

}  // namespace

place_geometry_kind place_geometry_kind_of_type(const string8u& type, bool* named)
{
    for (const kind_row& row : kKindTypes) {
        if (type == row.type) {
            if (named != nullptr)
                *named = true;
            return row.kind;
        }
    }
    if (named != nullptr)
        *named = false;
    return place_geometry_kind::object;
}

}  // namespace jx
