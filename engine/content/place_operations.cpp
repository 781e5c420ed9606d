// The operations of a place that the place conversion uses.
#include "jx/content/place.h"

namespace jx {

namespace {

// One entry of the rename table: a kind name as older files give it, and the name it becomes.
struct renamed_kind {
    jxstring_view old_name;
    jxstring_view new_name;
};

// Object kinds that were renamed.
constexpr renamed_kind kRenamedKinds[] = {
    //  old name                        new name
    {   "object_binary_alpha_cull",     "object_transparent_bac"    },
    {   "object_transparent_ba_cull",   "object_transparent_bac"    },
    {   "object_binary_alpha",          "object_transparent_banc"   },
    {   "object_transparent_ba_nocull", "object_transparent_banc"   },
};

// Maps a coordinate_system text to its code. Both "lonlat" and "flat" give the longitude-latitude
// code.
struct coordinate_name {
    jxstring_view name;
    int32 code;
};

// Coordinate system names; any other name is web Mercator.
constexpr coordinate_name kCoordinateNames[] = {
    //  name        code
    {   "swiss",    kCoordinatesSwiss   },
    {   "lonlat",   kCoordinatesLonLat  },
    {   "flat",     kCoordinatesLonLat  },
};

}  // namespace

// Scans the table in order and replaces only on an exact match, stopping at the first. For
// example, "object_binary_alpha" becomes "object_transparent_banc", while "Object_binary_alpha" or
// an already new name is left as it is.
void jxsimulator_rename_object_type(string8u& type)
{
    for (const renamed_kind& kind : kRenamedKinds) {
        if (type == kind.old_name) {
            type = kind.new_name;
            return;
        }
    }
}

// Copies the fields the place-list record holds. cultivation takes only the first cultivation
// file, converted to the other string type, and stays empty when the place has none.
jxsimulator_scenery_place_simple jxsimulator_scenery_place::MakeSimple() const
{
    jxsimulator_scenery_place_simple simple;
    simple.name = sname;
    simple.coordinate_system = coordinate_system;
    simple.autoheight = autoheight;
    simple.geometry = geometry;
    if (cultivation_files.count != 0)
        simple.cultivation = string8u(cultivation_files.items[0].filename);
    // Each object is appended first and then renamed in the copy, reached as the last item, so the
    // place's own objects keep their old kind names.
    for (const jxsimulator_scenery_object& object : objects) {
        simple.objects.Append(object);
        jxsimulator_rename_object_type(simple.objects.items[simple.objects.count - 1].type);
    }
    return simple;
}

// A linear, exact, case-sensitive match against the name table. For example, "LonLat" finds no
// entry and returns the web Mercator code, as the empty text does.
int32 jxsimulator_scenery_place::GetCoordinateSystem() const
{
    for (const coordinate_name& entry : kCoordinateNames) {
        if (coordinate_system == entry.name)
            return entry.code;
    }
    return kCoordinatesWebMercator;
}

void jxsimulator_scenery_place::AddCultivationFile(const string8& filename, const string8& building_textures_folder,
                                                   bool auto_height, bool use_height_offset)
{
    jxsimulator_scenery_cultivation entry;
    entry.filename = filename;
    entry.building_textures_folder = building_textures_folder;
    entry.auto_height = auto_height;
    entry.use_height_offset = use_height_offset;
    cultivation_files.Append(std::move(entry));
}

void jxsimulator_scenery_place::SetGeometry(const string8u& new_geometry)
{
    geometry = new_geometry;
}

}  // namespace jx
