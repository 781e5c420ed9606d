/*
 * Parses the settings encoded in marker object names. Each reader searches for fixed words and
 * then takes a fixed number of characters at a fixed distance after each word. marker_type_of
 * chooses which reader applies, and airport_light_heading derives a heading from two matrix
 * elements. Characters read past the end of the name come back as 0 from char_at, so a rule that
 * needs them fails rather than reading out of range.
 */
#include "place/marker_names.h"

#include <cctype>
#include <cmath>

#include "place/place_names.h"
#include "jx/foundation/string_view.h"

namespace jx {

namespace {

constexpr float64 kPi = 3.14159265358979323846;

// Colour words of a light, tested in this order; a later one wins.
struct colour_word {
    jxstring_view word;
    vector3_float32 colour;
};

// The loop never breaks, so when a name holds several words, the last listed one decides the
// colour.
constexpr colour_word kColourWords[] = {
    //  word          colour
    {   "_red_",      {1.0f, 0.0f, 0.0f}                                          },
    {   "_yellow_",   {1.0f, 1.0f, 0.0f}                                          },
    {   "_green_",    {0.0f, 1.0f, 0.0f}                                          },
    {   "_blue_",     {0.0f, 0.0f, 1.0f}                                          },
    {   "_orange_",   {231.0f / 255.0f, 152.0f / 255.0f, 42.0f / 255.0f}          },
};

int64 find_no_case(const string8u& name, const jxstring_view& word)
{
    return name.FindNoCase(string8u(word));
}

// The byte at position, or 0 past the end.
char char_at(const string8u& name, uint64 position)
{
    return position < name.length ? static_cast<char>(name.data[position]) : '\0';
}

// The hexadecimal value of the pair at position, as a C reader of that
// pair takes it: 0 when it does not begin with a digit.
float32 hex_pair(const string8u& name, uint64 position)
{
    if (!std::isxdigit(static_cast<unsigned char>(char_at(name, position))))
        return 0.0f;
    return static_cast<float32>(name.ToUInt32Hex(position, 2));
}

// text cut before its first "__" (when the "__" is at or after from).
string8u cut_at_double_underscore(const string8u& text, int64 from)
{
    // Only the first "__" of the whole text is considered. If it lies before from, the text is
    // returned uncut. With from = 1, a "__" at position 0 is kept.
    const int64 cut = text.Find("__");
    return cut >= from ? text.Left(uint64(cut)) : text;
}

float64 clamp_value(float64 v, float64 low, float64 high)
{
    if (!(v >= low))  // NaN too
        return low;
    return v > high ? high : v;
}

}  // namespace

marker_type marker_type_of(const string8u& name, place_geometry_kind kind)
{
    if (kind == place_geometry_kind::object) {
        if (name_ends_with(name, "_dummy_virtual") && name_starts_with(name, "light_"))
            return marker_type::light;
        if (name_ends_with(name, "__dummy_virtual") && name_starts_with(name, "airport_light_"))
            return marker_type::airport_light;
    }
    // Plants are recognised in every geometry kind; lights only in object geometry.
    if (name_starts_with(name, "plant_type_"))
        return marker_type::plant;
    return marker_type::none;
}

light_marker read_light_marker(const string8u& name)
{
    light_marker light;
    for (const colour_word& row : kColourWords) {
        if (find_no_case(name, row.word) > 0)
            light.colour = row.colour;
    }
    // A "_c" rule needs an underscore eight characters on, which leaves six hex digits between.
    // For example, "light_cff8000_dummy_virtual" has c = 5 and '_' at 13. It gives (255, 128, 0) /
    // 255, which overrides any colour word.
    const int64 c = find_no_case(name, "_c");
    if (c > 0 && char_at(name, uint64(c) + 8) == '_') {
        light.colour.x = hex_pair(name, uint64(c) + 2) / 255.0f;
        light.colour.y = hex_pair(name, uint64(c) + 4) / 255.0f;
        light.colour.z = hex_pair(name, uint64(c) + 6) / 255.0f;
    }
    const int64 i = find_no_case(name, "_intensity");
    if (i > 0) {
        // Reads the three characters after "_intensity" (10 characters), clamped to 0.01 to 100.
        const float64 read = name.Substring(uint64(i) + 10, 3).ToFloat32();
        light.intensity = static_cast<float32>(clamp_value(read, 0.01, 100.0));
    }
    const int64 f = find_no_case(name, "_flash");
    // A flash word forces intensity 10, even over an "_intensity" value. The flash rate is the
    // single digit right after "_flash".
    if (f > 0) {
        light.intensity = 10.0f;
        const char digit = char_at(name, uint64(f) + 6);
        if (digit >= '0' && digit <= '9')
            light.flash = static_cast<float32>(digit - '0');
    }
    return light;
}

airport_light_marker read_airport_light_marker(const string8u& name)
{
    airport_light_marker light;
    // 14 is the length of "airport_light_". The type name runs up to the next "__", unless that
    // "__" is at the very start.
    light.type_name = cut_at_double_underscore(name.SubstringFrom(14), 1);
    const int64 first = name.Find("__");
    if (first >= 0)
        light.configuration = cut_at_double_underscore(name.SubstringFrom(uint64(first) + 2), 0);
    string8u lower = name;
    lower.ToLower();
    // "__gid" is searched in a lower-cased copy, so any case matches. The group number runs up to
    // the next "__".
    const int64 g = lower.Find("__gid");
    if (g >= 0) {
        const string8u group = cut_at_double_underscore(lower.SubstringFrom(uint64(g) + 5), 0);
        light.group_index = static_cast<uint32>(group.ToUInt64());
    }
    return light;
}

float64 airport_light_heading(float64 m4, float64 m5)
{
    const float64 a = -m5;
    const float64 b = m4;
    if (b == 0.0)
        return a > 0.0 ? 270.0 : 90.0;
    // atan only returns values in (-pi/2, pi/2), so the branches below move t into [0, 2 pi) by
    // quadrant before it is shifted by 180 degrees. For example, m4 = 0.5 and m5 = -0.5 give a = b
    // = 0.5, so t = pi/4, and 45 - 180 = -135 wraps to 225.
    float64 t = std::atan(a / b);
    if (b > 0.0 && a < 0.0)
        t += 2.0 * kPi;
    else if (b < 0.0)
        t += kPi;
    float64 heading = t * 180.0 / kPi - 180.0;
    while (heading < 0.0)
        heading += 360.0;
    while (heading > 360.0)
        heading -= 360.0;
    return heading;
}

plant_marker read_plant_marker(const string8u& name)
{
    plant_marker plant;
    // 11 is the length of "plant_type_". The lower-cased rest then loses its 8-character
    // "_virtual" suffix.
    string8u s = name.SubstringFrom(11);
    s.ToLower();
    if (name_ends_with(s, "_virtual"))
        s = s.Left(s.length - 8);

    const int64 underscore = s.FindChar('_');
    plant.group = underscore >= 0 ? s.Left(uint64(underscore)) : s;
    if (plant.group == jxstring_view("fir"))
        plant.group = string8u("conifer");

    const int64 t = s.Find("_t");
    if (t > 0) {
        plant.species = s.SubstringFrom(uint64(t) + 2);
        const int64 end = plant.species.FindChar('_');
        if (end > 0)
            plant.species = plant.species.Left(uint64(end));
        // A species of "xx" or "xxx" counts as none and becomes empty.
        if (plant.species == jxstring_view("xx") || plant.species == jxstring_view("xxx"))
            plant.species = string8u();
    }

    const int64 z = s.Find("_s");
    const string8u size_text = z >= 0 ? s.Substring(uint64(z) + 2, 5) : string8u();
    // Up to five characters after "_s" are read as hundredths. For example, "_s250" gives 2.5, so
    // the height range is (2.375, 2.625). A non-numeric size leaves the range at its default.
    const float64 size = clamp_value(static_cast<float64>(size_text.ToInt64()) * 0.01, 0.05, 100.0);
    if (size_text.IsNumeric())
        plant.height_range = {static_cast<float32>(0.95 * size), static_cast<float32>(1.05 * size)};
    return plant;
}

}  // namespace jx
