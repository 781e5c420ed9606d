// Converting an exporter scene into the engine's scene model: names become
// 8-bit strings, vertex values float32, texture channels rows of the channel
// table, uniforms exactly four values. What cannot be narrowed is reported
// and left out; the rest converts all the same.

#include "scene_impexp.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "log.h"
#include "texture_index.h"

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// Binding of the channel rows of converted texture entries.
constexpr int32 kTextureBinding = 3;
// Values of a converted uniform.
constexpr uint32 kUniformValues = 4;
// Result position of a material that was left out.
constexpr int32 kNoMaterial = -1;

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

void convert_textures(const jxxglmaterial_impexp& source, jxxglmaterial& material)
{
    for (const jx_jxtexture_index_pair_impexp& entry : source.texture_list) {
        std::optional<jxtexture_index> row = channel_row(entry.channel);
        if (!row) {
            jxlog_error(kTag, "(material '%s' uses unknown index name '%s' and texture '%s')\n", source.name,
                        entry.channel, entry.name);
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

void convert_uniforms(const jxxglmaterial_impexp& source, jxxglmaterial& material)
{
    for (const jx_shader_fixed_uniform_impexp& uniform : source.uniform_list) {
        const uint64 n = uniform.value_list.count;
        const bool taken = n >= 1 && n <= kUniformValues;
        std::optional<string8u> name = uniform.uniform_name.TryToString8u();
        if (!name) {
            jxlog_error(kTag, "(uniform name '%s' is not supported / no uint8 string)", uniform.uniform_name);
            continue;
        }
        jx_shader_fixed_uniform converted;
        converted.uniform_name = std::move(*name);
        for (uint32 i = 0; i < kUniformValues; ++i)
            converted.value_list.Append(taken && i < n ? uniform.value_list.items[i] : 0.0f);
        material.AppendUniform(std::move(converted));
    }
}

// Appends the converted material to the scene; its position there, or
// kNoMaterial when it is left out.
int32 convert_material(const jxxglmaterial_impexp* source, jxxglscene& scene)
{
    if (source == nullptr)
        return kNoMaterial;
    std::optional<string8u> name = source->name.TryToString8u();
    if (!name) {
        jxlog_error(kTag, "(material '%s' is not supported / no uint8 string)", source->name);
        return kNoMaterial;
    }
    std::optional<string8u> hint = source->shader_hint.TryToString8u();
    if (!hint) {
        jxlog_error(kTag, "(shader name hint '%s' is not supported / no uint8 string)", source->shader_hint);
        return kNoMaterial;
    }
    jxxglmaterial* material = scene.material_list.Append(jxxglmaterial(*name, *hint));
    convert_textures(*source, *material);
    convert_uniforms(*source, *material);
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
                        jxxglscene& scene)
{
    for (const jxxglgeometry_impexp& source : geometries) {
        std::optional<string8u> name = source.name.TryToString8u();
        if (!name) {
            jxlog_error(kTag, "(geometry '%s' is not supported / no uint8 string)", source.name);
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

void convert_references(const jxlist<jxxglgeometry_reference_impexp>& references, jxxglscene& scene)
{
    for (const jxxglgeometry_reference_impexp& source : references) {
        std::optional<string8u> name = source.name.TryToString8u();
        std::optional<string8u> ref_name = source.ref_name.TryToString8u();
        if (!name || !ref_name) {
            jxlog_error(kTag, "(geometry '%s' and ref geometry '%s' is not supported / no uint8 string)", source.name,
                        source.ref_name);
            continue;
        }
        scene.reference_geometry_list.Append(
            jxxglgeometry_reference(*name, source.matrix, nullptr, source.ref_id, *ref_name));
    }
}

void convert_virtual_geometries(const jxlist<jxxglgeometry_virtual_impexp>& geometries, jxxglscene& scene)
{
    for (const jxxglgeometry_virtual_impexp& source : geometries) {
        std::optional<string8u> name = source.name.TryToString8u();
        if (!name) {
            jxlog_error(kTag, "(virtual geometry '%s' is not supported / no uint8 string)", source.name);
            continue;
        }
        jxxglgeometry_virtual* geometry = scene.virtual_geometry_list.AppendDefault();
        geometry->name = std::move(*name);
        geometry->matrix = source.matrix;
    }
}

}  // namespace

jxxglscene jxxglscene_impexp::ConvertToScene() const
{
    jxxglscene scene;
    // Patches refer to materials by position: the exporter position of each
    // material maps to its position in the result, or to kNoMaterial when
    // the material is left out, so that no patch takes another material.
    jxlist<int32> result_material;
    result_material.Reserve(material_list.count);
    for (const jxxglmaterial_impexp* material : material_list)
        result_material.Append(convert_material(material, scene));
    convert_geometries(geometry_list, result_material, scene);
    convert_references(reference_geometry_list, scene);
    convert_virtual_geometries(virtual_geometry_list, scene);
    return scene;
}
