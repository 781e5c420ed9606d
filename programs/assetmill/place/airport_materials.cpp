/*
 * Two passes over the scene's materials. apply_airport_shader_hints sets shader hints from words
 * in each lower-cased material name, and for "outside" materials it also clears every texture
 * entry. apply_ground_texture_tags reads a colour tag from the first tagged texture entry and
 * points that entry at the untagged texture name. It then turns the runway detail hint into the
 * runway hint and appends a "base_color" uniform. Outside materials are skipped by the second pass
 * only when their hint is already set, so the hint pass must run first.
 */
#include "place/airport_materials.h"

#include <utility>

#include "jx/scene/material.h"
#include "place/texture_entry_name.h"
#include "jx/scene/scene.h"
#include "jx/foundation/string_view.h"

namespace jx {

namespace {

// The defaults give white, so a material without any tagged entry gets base_color (1, 1, 1, 1).
struct rgb {
    float64 r = 1.0;
    float64 g = 1.0;
    float64 b = 1.0;
};

// Colours of the "__variation" tag, in 1/255.
struct variation_row {
    int64 variation;
    rgb colour;
};

// Looked up by exact variation number. Only 1 to 5 are listed; every other value falls back to
// kVariationOther.
constexpr variation_row kVariationColours[] = {
    //  v   r            g             b
    {   1,  {75 / 255.0,  107 / 255.0,  85 / 255.0 }   },
    {   2,  {47 / 255.0,  77 / 255.0,   73 / 255.0 }   },
    {   3,  {76 / 255.0,  116 / 255.0,  76 / 255.0 }   },
    {   4,  {118 / 255.0, 156 / 255.0,  97 / 255.0 }   },
    {   5,  {60 / 255.0,  112 / 255.0,  106 / 255.0}   },
};
constexpr rgb kVariationOther = {88 / 255.0, 107 / 255.0, 76 / 255.0};

rgb variation_colour(int64 v)
{
    for (const variation_row& row : kVariationColours) {
        if (row.variation == v)
            return row.colour;
    }
    return kVariationOther;
}

// The colour of brightness b (0 to 7) of the type ("blue" or any other).
rgb brightness_colour(int64 b, bool blue)
{
    const float64 level = static_cast<float64>(b);
    // For example, brightness 0 gives t = 0.015625 and brightness 7 gives 0.65625 + 0.21875 +
    // 0.015625 = 0.890625. The red and blue channels go through f with their type's constant,
    // while green depends on t alone.
    const float64 t = 0.1 * level * (0.125 * level + 0.0625) + 0.03125 * level + 0.015625;
    const auto f = [t](float64 c) {
        const float64 u = t * c / (4.0 - 3.0 * c);
        return 4.0 * u / (3.0 * u + 1.0);
    };
    const float64 cr = blue ? 185.0 / 255.0 : 195.0 / 255.0;
    const float64 cb = blue ? 215.0 / 255.0 : 205.0 / 255.0;
    return {f(cr), (40.0 / 21.0) * t / ((10.0 / 7.0) * t + 1.0), f(cb)};
}

// The decimal number of the two units at position (0 when they form none).
int64 two_digit_number(const string8& name, uint64 position)
{
    return name.ToInt64(position, 2);
}

// name without [cut_from, resume_at): the untagged texture name.
string8 without_tag(const string8& name, uint64 cut_from, uint64 resume_at)
{
    string8 base = name.Left(cut_from);
    base.Append(name.SubstringFrom(resume_at));
    return base;
}

// Reads the first colour tag of the material's entries; true when one was found.
bool read_colour_tag(jxxglmaterial& material, rgb& colour)
{
    for (jx_jxtexture_index_pair& entry : material.texture_list) {
        const string8 name = entry.GetName();
        // pt <= 0 also skips a "__type" at the very start of the name, so only a tag after at
        // least one character counts.
        const int64 pt = name.FindNoCase(jxstring_view("__type"));
        if (pt <= 0)
            continue;
        const int64 pb = name.FindNoCase(jxstring_view("__brightness"));
        const int64 pv = name.FindNoCase(jxstring_view("__variation"));
        // The brightness tag is tested before the variation tag, so it wins when both follow
        // "__type".
        if (pb > 0 && pb > pt) {
            string8 type = name.Range(uint64(pt) + 6, uint64(pb) - 1);
            type.ToLower();
            // "__brightness" has 12 characters, so the two digits start at pb + 12, and the cut
            // resumes after them at pb + 14. For example, in "g__typeblue__brightness03.png" pt =
            // 1 and pb = 11. The digits "03" give b = 3, and the untagged name becomes "g" +
            // ".png" = "g.png".
            int64 b = two_digit_number(name, uint64(pb) + 12);
            b = b < 0 ? 0 : (b > 7 ? 7 : b);
            give_texture_named(entry, without_tag(name, uint64(pt), uint64(pb) + 14));
            colour = brightness_colour(b, type == jxstring_view("blue"));
            return true;
        }
        if (pv > 0 && pv > pt) {
            // "__variation" has 11 characters, so the digits are at pv + 11 and the cut resumes at
            // pv + 13.
            const int64 v = two_digit_number(name, uint64(pv) + 11);
            give_texture_named(entry, without_tag(name, uint64(pt), uint64(pv) + 13));
            colour = variation_colour(v);
            return true;
        }
    }
    return false;
}

}  // namespace

void apply_airport_shader_hints(jxxglscene& scene)
{
    for (jxxglmaterial& material : scene.material_list) {
        string8u lower = material.name;
        lower.ToLower();
        // The tests are independent ifs, so a later match overrides an earlier one. The apron gets
        // the same runway hint as the runway.
        if (lower.Find("__airport__runway") >= 0)
            material.SetShaderHint(string8u(kHintRunway));
        if (lower.Find("__airport__apron") >= 0)
            material.SetShaderHint(string8u(kHintRunway));
        if (lower.Find("__airport__outside") >= 0) {
            material.SetShaderHint(string8u(kHintOutside));
            material.ClearTextures();
        }
    }
}

void apply_ground_texture_tags(jxxglscene& scene)
{
    for (jxxglmaterial& material : scene.material_list) {
        rgb colour;
        // The result is not needed. colour keeps its white defaults when no entry is tagged.
        read_colour_tag(material, colour);
        // This only converts a detail hint already set by other code. The hint pass never sets it.
        if (material.shader_hint == jxstring_view(kHintRunwayDetail))
            material.SetShaderHint(string8u(kHintRunway));
        // Outside materials get no base_color uniform at all.
        if (material.shader_hint == jxstring_view(kHintOutside))
            continue;
        jx_shader_fixed_uniform uniform;
        uniform.uniform_name = string8u("base_color");
        uniform.value_list.Append(static_cast<float32>(colour.r));
        uniform.value_list.Append(static_cast<float32>(colour.g));
        uniform.value_list.Append(static_cast<float32>(colour.b));
        uniform.value_list.Append(1.0f);
        material.AppendUniform(std::move(uniform));
    }
}

}  // namespace jx
