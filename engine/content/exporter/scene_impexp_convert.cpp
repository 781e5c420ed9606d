// Converting an exporter scene into the engine's scene model: names become
// 8-bit strings, vertex values float32, texture channels rows of the channel
// table, uniforms exactly four values. What cannot be narrowed is reported
// and left out; the rest converts all the same.

#include "jx/content/exporter/scene_impexp.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "jx/foundation/error_tally.h"
#include "jx/foundation/log.h"
#include "jx/scene/texture_index.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// Binding of the channel rows of converted texture entries.
constexpr int32 kTextureBinding = 3;
// Result position of a material that was left out.
constexpr int32 kNoMaterial = -1;

// The items whose names may hold a unit of 256 or above, which no 8-bit
// name can hold.
enum class named_item : uint8 {
    material,
    shader_hint,
    uniform,
    geometry,
    reference,
    virtual_geometry,
};

// How each item's line names it; its conversions take the item's names.
struct named_item_line {
    named_item item;
    const char* names;
};

constexpr named_item_line kLeftOutLines[] = {
    //  item                          names
    {   named_item::material,         "material '%s'"                         },
    {   named_item::shader_hint,      "shader name hint '%s'"                 },
    {   named_item::uniform,          "uniform name '%s'"                     },
    {   named_item::geometry,         "geometry '%s'"                         },
    {   named_item::reference,        "geometry '%s' and ref geometry '%s'"   },
    {   named_item::virtual_geometry, "virtual geometry '%s'"                 },
};
static_assert(sizeof(kLeftOutLines) / sizeof(kLeftOutLines[0]) == size_t(named_item::virtual_geometry) + 1,
              "one line per item, in the order of the items");

// Where the lines of items left out go: with a file, every line names it;
// with an error counter (which asks for a file), every item left out raises
// it and its line is the counted one.
struct left_out_report {
    const jxpath* file = nullptr;
    std::atomic<uint32>* error_counter = nullptr;

    // "(material 'x' is not supported / no uint8 string)\n", with the file
    // "(material 'x' in 'a.tgi' is not supported / no uint8 string)\n", and
    // counted "(... no uint8 string. errors=3)\n".
    template <class... Names>
    void Log(named_item item, const Names&... names) const
    {
        const named_item_line& row = kLeftOutLines[size_t(item)];
        assert(row.item == item);
        const std::string text = std::string("(") + row.names + (file != nullptr ? " in '%s'" : "") +
                                 " is not supported / no uint8 string" +
                                 (error_counter != nullptr ? ". errors=%u)\n" : ")\n");
        const jxstring_view format(text.data(), text.size());
        const uint32 errors = jxcount_error(error_counter);
        const jxpath none{};
        jxlog_error(kTag, format, names..., file != nullptr ? *file : none, errors);
    }

    // "(material 'm' uses unknown index name 'x' and texture 't')\n", with
    // the file "(material 'm' in 'a.tgi' uses ...)\n", and counted "(...
    // and texture 't'. errors=3)\n".
    void LogUnknownChannel(const string8& material, const string8& channel, const string8& texture) const
    {
        if (file == nullptr) {
            jxlog_error(kTag, "(material '%s' uses unknown index name '%s' and texture '%s')\n", material, channel,
                        texture);
            return;
        }
        const std::string text = std::string("(material '%s' in '%s' uses unknown index name '%s' and texture '%s'") +
                                 (error_counter != nullptr ? ". errors=%u)\n" : ")\n");
        const jxstring_view format(text.data(), text.size());
        const uint32 errors = jxcount_error(error_counter);
        jxlog_error(kTag, format, material, *file, channel, texture, errors);
    }
};

// The float32 nearest to value (infinity beyond the float32 range, as the
// rounding gives it).
float32 nearest_float32(float64 value)
{
    // Half a unit in the last place of the largest float32: from there on a
    // value rounds to infinity.
    constexpr float64 kRoundsToInfinity = float64(FLT_MAX) + 0x1p103;
    if (std::fabs(value) > float64(FLT_MAX)) {
        const float32 limit =
            std::fabs(value) < kRoundsToInfinity ? FLT_MAX : std::numeric_limits<float32>::infinity();
        return value < 0 ? -limit : limit;
    }
    return static_cast<float32>(value);
}

// The channel row of an exporter channel text; nothing when no row has that
// short name exactly.
std::optional<jxtexture_index> channel_row(const string8& channel)
{
    jxtexture_index row = jxtexture_index_lookup(jxstringhash(channel).value, kTextureBinding);
    // The hash reads only the low byte of each unit: a text with wider units
    // could hash like a short name without being it.
    if (row.short_name == jxstring_view("error") || !(channel == row.short_name))
        return std::nullopt;
    return row;
}

void convert_textures(const jxxglmaterial_impexp& source, jxxglmaterial& material, const left_out_report& report)
{
    for (const jx_jxtexture_index_pair_impexp& entry : source.texture_list) {
        std::optional<jxtexture_index> row = channel_row(entry.channel);
        if (!row) {
            report.LogUnknownChannel(source.name, entry.channel, entry.name);
            continue;
        }
        jx_jxtexture_index_pair pair;
        pair.index = std::move(*row);
        pair.name = entry.name;
        pair.repeat_s = entry.repeat_s;
        pair.repeat_t = entry.repeat_t;
        pair.uvscaling = entry.uvscaling;
        pair.texture = entry.texture;
        material.texture_list.Append(std::move(pair));
    }
}

void convert_uniforms(const jxxglmaterial_impexp& source, jxxglmaterial& material, const left_out_report& report)
{
    for (const jx_shader_fixed_uniform_impexp& uniform : source.uniform_list) {
        const uint64 n = uniform.value_list.count;
        const bool taken = jxuniform_values_taken(n);
        std::optional<string8u> name = uniform.uniform_name.TryToString8u();
        if (!name) {
            report.Log(named_item::uniform, uniform.uniform_name);
            continue;
        }
        jx_shader_fixed_uniform converted;
        converted.uniform_name = std::move(*name);
        for (uint32 i = 0; i < kUniformValuesTaken; ++i)
            converted.value_list.Append(taken && i < n ? uniform.value_list.items[i] : 0.0f);
        material.AppendUniform(std::move(converted));
    }
}

// Appends the converted material to the scene; its position there, or
// kNoMaterial when it is left out.
int32 convert_material(const jxxglmaterial_impexp* source, jxxglscene& scene, const left_out_report& report)
{
    if (source == nullptr)
        return kNoMaterial;
    std::optional<string8u> name = source->name.TryToString8u();
    if (!name) {
        report.Log(named_item::material, source->name);
        return kNoMaterial;
    }
    std::optional<string8u> hint = source->shader_hint.TryToString8u();
    if (!hint) {
        report.Log(named_item::shader_hint, source->shader_hint);
        return kNoMaterial;
    }
    jxxglmaterial* material = scene.material_list.Append(jxxglmaterial(*name, *hint));
    convert_textures(*source, *material, report);
    convert_uniforms(*source, *material, report);
    return int32(scene.material_list.count - 1);
}

// The engine patch of an exporter patch. result_material maps exporter
// material positions to result positions.
jxxglpatch convert_patch(const jxxglpatch_impexp& source, const jxlist<int32>& result_material, jxxglscene& scene)
{
    jxxglpatch patch{string8u()};
    patch.num_faces = source.num_faces;
    patch.vertices.Assign(source.vertex_list.count, 0.0f);
    for (uint64 i = 0; i < source.vertex_list.count; ++i)
        patch.vertices.items[i] = nearest_float32(source.vertex_list.items[i]);
    patch.index_list = source.index_list;
    const int32 id = source.material_id;
    const int32 target = id >= 0 && uint64(id) < result_material.count ? result_material.items[id] : kNoMaterial;
    patch.material_id = target;
    patch.material = target == kNoMaterial ? nullptr : &scene.material_list.items[target];
    patch.vf_size = source.vertex_format_size;
    for (uint32 slot = 0; slot < kImpexpAttribSlots; ++slot) {
        patch.vertex_attrib_size[slot] = source.vertex_attrib_size[slot];
        patch.vertex_attrib_offset[slot] = source.vertex_attrib_offset[slot];
    }
    return patch;
}

void convert_geometries(const jxlist<jxxglgeometry_impexp>& geometries, const jxlist<int32>& result_material,
                        jxxglscene& scene, const left_out_report& report)
{
    for (const jxxglgeometry_impexp& source : geometries) {
        std::optional<string8u> name = source.name.TryToString8u();
        if (!name) {
            report.Log(named_item::geometry, source.name);
            continue;
        }
        auto* geometry = new jxxglgeometry();
        scene.geometry_list.Append(geometry);
        geometry->id = source.id;
        geometry->SetName(*name);
        geometry->SetMatrix(source.matrix);
        for (const jxxglpatch_impexp& patch : source.patch_list) {
            if (patch.index_list.count != 0)
                geometry->patch_list.Append(convert_patch(patch, result_material, scene));
        }
    }
}

void convert_references(const jxlist<jxxglgeometry_reference_impexp>& references, jxxglscene& scene,
                        const left_out_report& report)
{
    for (const jxxglgeometry_reference_impexp& source : references) {
        std::optional<string8u> name = source.name.TryToString8u();
        std::optional<string8u> ref_name = source.ref_name.TryToString8u();
        if (!name || !ref_name) {
            report.Log(named_item::reference, source.name, source.ref_name);
            continue;
        }
        scene.reference_geometry_list.Append(
            jxxglgeometry_reference(*name, source.matrix, nullptr, source.ref_id, *ref_name));
    }
}

void convert_virtual_geometries(const jxlist<jxxglgeometry_virtual_impexp>& geometries, jxxglscene& scene,
                                const left_out_report& report)
{
    for (const jxxglgeometry_virtual_impexp& source : geometries) {
        std::optional<string8u> name = source.name.TryToString8u();
        if (!name) {
            report.Log(named_item::virtual_geometry, source.name);
            continue;
        }
        jxxglgeometry_virtual* geometry = scene.virtual_geometry_list.AppendDefault();
        geometry->name = std::move(*name);
        geometry->matrix = source.matrix;
    }
}

jxxglscene convert_scene(const jxxglscene_impexp& source, const left_out_report& report)
{
    jxxglscene scene;
    // Patches refer to materials by position: the exporter position of each
    // material maps to its position in the result, or to kNoMaterial when
    // the material is left out, so that no patch takes another material.
    jxlist<int32> result_material;
    result_material.Reserve(source.material_list.count);
    for (const jxxglmaterial_impexp* material : source.material_list)
        result_material.Append(convert_material(material, scene, report));
    convert_geometries(source.geometry_list, result_material, scene, report);
    convert_references(source.reference_geometry_list, scene, report);
    convert_virtual_geometries(source.virtual_geometry_list, scene, report);
    return scene;
}

}  // namespace

jxxglscene jxxglscene_impexp::ConvertToScene() const
{
    return convert_scene(*this, left_out_report{});
}

jxxglscene jxxglscene_impexp::ConvertToScene(const jxpath& file, std::atomic<uint32>* error_counter) const
{
    return convert_scene(*this, left_out_report{&file, error_counter});
}

}  // namespace jx
