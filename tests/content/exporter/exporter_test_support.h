// exporter_test_support.h: exporter scenes made in memory for the tests: a
// patch of one triangle, names with characters above U+00FF, saving a scene
// in the text, binary and compressed forms, and a small BMP image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/content_test_support.h"
#include "jx/content/exporter/scene_impexp.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace exporter_test {

// The units of a UTF-16 literal (names the engine cannot narrow to 8 bits).
inline string8 wide(const std::u16string& units)
{
    return string8(uint64(units.size()), reinterpret_cast<const uint16*>(units.data()));
}

inline string8 s8(const char* text) { return string8(text); }

inline std::string str(const string8u& s) { return std::string(s.AsStringView()); }

// The messages of the error lines of a log, without their line prefix.
inline std::string error_messages(const std::string& log)
{
    std::string out;
    size_t line = 0;
    while (line < log.size()) {
        size_t end = log.find('\n', line);
        end = end == std::string::npos ? log.size() : end + 1;
        const size_t error = log.find("ERROR:  ", line);
        if (error < end)
            out += log.substr(error, end - error);
        line = end;
    }
    return out;
}

// A patch of one triangle: position (3 values at 0), normal (3 at 3), first
// texture coordinates (2 at 6); vertex size 8; face attribute 0.
inline jxxglpatch_impexp triangle_patch(int32 material_id)
{
    jxxglpatch_impexp patch;
    patch.num_vertices = 3;
    patch.num_faces = 1;
    patch.material_id = material_id;
    patch.vertex_format_size = 8;
    const int32 sizes[kImpexpAttribSlots] = {3, 3, 0, 0, 2, 0, 0, 0};
    const int32 offsets[kImpexpAttribSlots] = {0, 3, 0, 0, 6, 0, 0, 0};
    for (uint32 i = 0; i < kImpexpAttribSlots; ++i) {
        patch.vertex_attrib_size[i] = sizes[i];
        patch.vertex_attrib_offset[i] = offsets[i];
    }
    const double values[] = {0, 0, 0, 0, 0, 1, 0, 0,   //
                             1, 0, 0, 0, 0, 1, 1, 0,   //
                             0, 1, 0, 0, 0, 1, 0, 1};
    for (double v : values)
        patch.vertex_list.Append(v);
    for (uint32 i : {0u, 1u, 2u})
        patch.index_list.Append(i);
    patch.face_attrib_list.Append(0u);
    return patch;
}

// A new material the scene owns.
inline jxxglmaterial_impexp* add_material(jxxglscene_impexp& scene, const string8& name, const string8& hint)
{
    auto* material = new jxxglmaterial_impexp(name);
    material->shader_hint = hint;
    scene.material_list.Append(material);
    return material;
}

inline jx_jxtexture_index_pair_impexp* add_texture(jxxglmaterial_impexp& material, const char* channel,
                                                   const string8& name)
{
    jx_jxtexture_index_pair_impexp* entry = material.texture_list.AppendDefault();
    entry->channel = string8(channel);
    entry->name = name;
    return entry;
}

inline jxxglgeometry_impexp* add_geometry(jxxglscene_impexp& scene, int32 id, const string8& name)
{
    jxxglgeometry_impexp* geometry = scene.geometry_list.AppendDefault();
    geometry->id = id;
    geometry->name = name;
    return geometry;
}

// The stored forms a scene file can have.
enum class file_form { text, binary, compressed };

// Writes scene to path in the given form.
inline bool save_scene(const jxxglscene_impexp& scene, const jxpath& path, file_form form)
{
    jx2file saver;
    const jxobject_ref target{jxxglscene_impexp::GetType(), const_cast<jxxglscene_impexp*>(&scene)};
    switch (form) {
    case file_form::text:
        return saver.SaveTextFile(path, target);
    case file_form::binary:
        return saver.SaveFile(path, target, 0, 0);
    case file_form::compressed:
        return saver.SaveFile(path, target, 1, 3);
    }
    return false;
}

// A 24-bit BMP of w x h pixels, all of one colour.
inline std::string bmp(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b)
{
    const uint32_t row = (w * 3 + 3) / 4 * 4;
    const uint32_t pixels = row * h;
    std::string out = "BM";
    auto put32 = [&out](uint32_t v) { out += jxtest::bytes_of(v); };
    auto put16 = [&out](uint16_t v) { out += jxtest::bytes_of(v); };
    put32(54 + pixels);
    put32(0);
    put32(54);
    put32(40);
    put32(w);
    put32(h);
    put16(1);
    put16(24);
    put32(0);
    put32(pixels);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (uint32_t y = 0; y < h; ++y) {
        std::string line;
        for (uint32_t x = 0; x < w; ++x)
            line += {char(b), char(g), char(r)};
        line.resize(row, '\0');
        out += line;
    }
    return out;
}

}  // namespace exporter_test
