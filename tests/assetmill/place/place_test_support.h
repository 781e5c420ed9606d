// place_test_support.h: small scenes for the place geometry rules, built in
// the tests: materials with texture entries (named, or holding a texture of
// that name), geometries with patches of positions, colours and texture
// coordinates, and a fixture that runs each test in its own working folder
// with the log set up as a run sets it up.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assetmill/assetmill_test_support.h"
#include "jx/foundation/log.h"
#include "jx/scene/material.h"
#include "reflect/property_test_support.h"
#include "jx/scene/scene.h"
#include "jx/scene/texture_cache.h"

using namespace jx;

namespace place_test {

inline std::string str(const string8u& s) { return std::string(s.AsStringView()); }
inline std::string str(const string8& s) { return jxtest::text_of(s); }
inline string8u u8(const std::string& s) { return string8u(s.size(), s.data()); }
inline string8 s8(const std::string& s) { return string8(s.size(), s.data()); }

// The names of a list, in order.
template <class Name>
std::vector<std::string> strings(const jxlist<Name>& list)
{
    std::vector<std::string> out;
    for (const Name& s : list)
        out.push_back(str(s));
    return out;
}

class place_fixture : public jxtest::run_fixture {
protected:
    place_fixture() { start_log(); }

    // A path inside the working folder.
    jxpath at(const std::string& name) const { return jxtest::to_path(path(name)); }
};

// A texture of the cache whose path is path (no data).
inline jxtexture make_texture(const std::string& path, uint32 clamp = 1, float32 uv_scale = 1.0f)
{
    jxtexturevalue value(0, clamp, clamp, uv_scale, 0, 0.0f, jxpath(jxstring_view(path.data(), path.size())));
    return jxtexture_register(std::move(value));
}

inline jxxglmaterial& add_material(jxxglscene& scene, const std::string& name, const std::string& hint = "")
{
    return *scene.material_list.Append(jxxglmaterial(u8(name), u8(hint)));
}

// An entry of the channel named name; with attached, it holds a texture
// "tex/<name>.png" (whose base name is then its name).
inline jx_jxtexture_index_pair& add_entry(jxxglmaterial& material, const char* channel, const std::string& name,
                                          bool attached = false)
{
    const jxtexture_index row = jxtexture_index_lookup(jxstringhash(channel, std::strlen(channel)).value, 2);
    jxtexture texture = attached ? make_texture("tex/" + name + ".png") : jxtexture();
    jx_jxtexture_index_pair* entry = material.texture_list.Append(jx_jxtexture_index_pair(row, std::move(texture)));
    entry->name = s8(name);
    return *entry;
}

inline std::vector<std::string> entry_names(jxxglmaterial& material)
{
    std::vector<std::string> names;
    for (jx_jxtexture_index_pair& entry : material.texture_list)
        names.push_back(str(entry.GetName()));
    return names;
}

// The names of the scene's virtual geometries, in order.
inline std::vector<std::string> virtual_names(const jxxglscene& scene)
{
    std::vector<std::string> names;
    for (const jxxglgeometry_virtual& v : scene.virtual_geometry_list)
        names.push_back(str(v.name));
    return names;
}

struct vertex {
    float32 x = 0, y = 0, z = 0;
    float32 r = 0, g = 0, b = 0, a = 1;
    float32 u = 0, v = 0;
};

enum patch_slots : uint32 {
    kPositions = 0,
    kColours = 1,    // slot 2, four floats
    kTexCoords = 2,  // slot 4, two floats
};

// A patch of these vertices (positions always; colours and texture
// coordinates when asked for) with the triangles and the material id.
inline jxxglpatch make_patch(const std::vector<vertex>& vertices, uint32 slots, std::vector<uint32> triangles,
                             int32 material_id = 0)
{
    jxxglpatch patch(u8("patch"));
    int32 size = 3;
    patch.vertex_attrib_size[0] = 3;
    patch.vertex_attrib_offset[0] = 0;
    if (slots & (1u << kColours)) {
        patch.vertex_attrib_size[2] = 4;
        patch.vertex_attrib_offset[2] = size;
        size += 4;
    }
    if (slots & (1u << kTexCoords)) {
        patch.vertex_attrib_size[4] = 2;
        patch.vertex_attrib_offset[4] = size;
        size += 2;
    }
    patch.vf_size = size;
    for (const vertex& v : vertices) {
        for (float32 f : {v.x, v.y, v.z})
            patch.vertices.Append(f);
        if (slots & (1u << kColours)) {
            for (float32 f : {v.r, v.g, v.b, v.a})
                patch.vertices.Append(f);
        }
        if (slots & (1u << kTexCoords)) {
            patch.vertices.Append(v.u);
            patch.vertices.Append(v.v);
        }
    }
    for (uint32 i : triangles)
        patch.index_list.Append(i);
    patch.num_faces = uint32(triangles.size() / 3);
    patch.material_id = material_id;
    return patch;
}

constexpr uint32 slots(std::initializer_list<patch_slots> list)
{
    uint32 mask = 1u << kPositions;
    for (patch_slots s : list)
        mask |= 1u << s;
    return mask;
}

// A quad of two triangles over x0..x1, y0..y1 at height z.
inline jxxglpatch quad(float32 x0, float32 y0, float32 x1, float32 y1, uint32 slot_mask, int32 material_id = 0,
                       float32 z = 0)
{
    return make_patch({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, slot_mask, {0, 1, 2, 0, 2, 3},
                      material_id);
}

inline jxxglgeometry& add_geometry(jxxglscene& scene, const std::string& name)
{
    jxxglgeometry* geometry = new jxxglgeometry();
    geometry->name = u8(name);
    scene.geometry_list.Append(geometry);
    return *geometry;
}

// Points every patch at its material (as loading a scene does); ids that name
// no material give none.
inline void bind_materials(jxxglscene& scene)
{
    for (jxxglgeometry* geometry : scene.geometry_list) {
        for (jxxglpatch& patch : geometry->patch_list) {
            const bool valid = patch.material_id >= 0 && uint64(patch.material_id) < scene.material_list.count;
            patch.material = valid ? &scene.material_list[uint64(patch.material_id)] : nullptr;
        }
    }
}


}  // namespace place_test
