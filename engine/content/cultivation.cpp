// Filling a cultivation, dropping entries with faulty numbers, saving it.

#include "jx/content/cultivation.h"

#include <cmath>
#include <utility>

#include "jx/foundation/log.h"
#include "jx/reflect/property_file.h"

namespace jx {

namespace {

bool finite(const vector2_float64& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(const vector3_float64& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const vector3_float32& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Fixed text from a string's first bytes, cut to the capacity.
template <uint64 N>
jxstringt8c<N> fixed_text(const string8u& s)
{
    return jxstringt8c_from<N>(reinterpret_cast<const char*>(s.data), s.length);
}

// Each entry kind: whether it is faulty, and its error line when it is. Not
// finite means NaN or infinite; a direction fails only when it is NaN.
bool faulty(const plant& p)
{
    if (finite(p.position))
        return false;
    jxlog_error(kCultivationLogTag, "(plant has faulty data:  group=%s  species=%s  pos=%f)\n", p.group, p.species,
                p.position);
    return true;
}

bool faulty(const light& l)
{
    if (finite(l.position) && finite(l.direction1))
        return false;
    jxlog_error(kCultivationLogTag, "(light has faulty data:  pos=%f)\n", l.position);
    return true;
}

bool faulty(const airport_light& l)
{
    if (finite(l.position) && !std::isnan(l.orientation))
        return false;
    jxlog_error(kCultivationLogTag, "(airport light has faulty data:  pos=%f)\n", l.position);
    return true;
}

// An entry with a position and a direction: generic objects, buildings of
// the three kinds and xrefs.
template <class T>
bool faulty_placed(const T& e, const float32& direction, const jxstring_view& format)
{
    if (finite(e.position) && !std::isnan(direction))
        return false;
    jxlog_error(kCultivationLogTag, format, e.position, direction);
    return true;
}

bool faulty(const generic_object& o)
{
    return faulty_placed(o, o.size_dir.w, "(generic object has faulty data:  pos=%f  dir=%f)\n");
}
bool faulty(const building& b)
{
    return faulty_placed(b, b.direction, "(building has faulty data:  pos=%f  dir=%f)\n");
}
bool faulty(const building_shaped& b)
{
    return faulty_placed(b, b.size_dir.w, "(building shaped has faulty data:  pos=%f  dir=%f)\n");
}
bool faulty(const building_complex& b)
{
    return faulty_placed(b, b.size_dir.w, "(building complex has faulty data:  pos=%f  dir=%f)\n");
}
bool faulty(const xref& x)
{
    return faulty_placed(x, x.direction, "(xref has faulty data:  pos=%f  dir=%f)\n");
}

// Takes the entries out (the list keeps room for all of them) and appends
// back, in order, those that are not faulty.
template <class T>
void drop_faulty(jxlist<T>& list)
{
    jxlist<T> taken(std::move(list));
    list.Reserve(taken.count);
    for (T& entry : taken) {
        if (!faulty(entry))
            list.Append(std::move(entry));
    }
}

}  // namespace

void cultivation::AddPlant(const vector2_float64& position, float32 altitude, const vector2_float32& height_range,
                           const string8u& group, const string8u& species)
{
    plant p;
    p.position = position;
    p.altitude = altitude;
    p.height_range = height_range;
    p.group = fixed_text<12>(group);
    p.species = fixed_text<8>(species);
    plant_list.Append(std::move(p));
}

void cultivation::AddLight(const vector3_float64& position, const vector3_float32& color, float32 intensity,
                           uint32 group_index, const vector4_float32& flashing)
{
    light l;
    l.position = position;
    l.direction1 = vector3_float32{0, 0, 0};
    l.direction1_falloff = vector2_float32{-2, -1};
    l.color = color;
    l.intensity = intensity;
    l.flashing = flashing;
    l.group_index = group_index;
    light_list.Append(std::move(l));
}

void cultivation::AddAirportLight(const string8u& type_name, const string8u& configuration,
                                  const vector3_float64& position, float32 orientation, uint32 group_index)
{
    airport_light l;
    l.type_name = type_name;
    l.configuration = configuration;
    l.position = position;
    l.orientation = float64(orientation);
    l.group_index = group_index;
    airport_light_list.Append(std::move(l));
}

void cultivation::SetLightGroups(const jxlist<lightc_group>& groups) { lightc_group_list = groups; }

bool cultivation::HasObjects() const
{
    return plant_list.count != 0 || light_list.count != 0 || lightc_group_list.count != 0 ||
           airport_light_list.count != 0 || generic_object_list.count != 0 || building_list.count != 0 ||
           building_shaped_list.count != 0 || building_complex_list.count != 0 || xref_list.count != 0 ||
           plant_collection_list.num_plants > 0;
}

void cultivation::Validate()
{
    drop_faulty(plant_list);
    drop_faulty(light_list);
    drop_faulty(airport_light_list);
    drop_faulty(generic_object_list);
    drop_faulty(building_list);
    drop_faulty(building_shaped_list);
    drop_faulty(building_complex_list);
    drop_faulty(xref_list);
}

bool cultivation::Save(const jxpath& file, bool text, uint32 method, uint32 level)
{
    jx2file context;
    Validate();
    const jxobject_ref self{GetType(), this};
    const bool written = text ? context.SaveTextFile(file, self) : context.SaveFile(file, self, method, level);
    // The property-file writer reports a failed packing but not a failed
    // write; without this line a lost cultivation file would go unnoticed.
    if (!written)
        jxlog_error(kCultivationLogTag, "(error writing cultivation file '%s')\n", file);
    return written;
}

}  // namespace jx
