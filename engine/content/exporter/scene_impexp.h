// scene_impexp.h: jxxglscene_impexp, the scene of a modelling-exporter file
// (extension "tgi", a property file of any form whose root object is one
// jxxglscene_impexp): materials the scene owns, geometries with their
// patches, reference geometries and virtual geometries. Load reads a file
// with its textures (scene_impexp_load.cpp); ConvertToScene narrows the
// scene into the engine's scene model (scene_impexp_convert.cpp). The
// system only reads these files; it never writes them.
// Uses the exporter materials and geometries, the engine scene model, the
// texture cache, reflect and the log.
#pragma once

#include <atomic>

#include "jx/content/exporter/geometry_impexp.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/content/exporter/material_impexp.h"
#include "jx/foundation/path.h"
#include "jx/scene/scene.h"

namespace jx {

class jxtype_descriptor;

class jxxglscene_impexp {
public:
    jxxglscene_impexp() = default;
    // Deletes every material of material_list.
    ~jxxglscene_impexp();
    jxxglscene_impexp(const jxxglscene_impexp&) = delete;
    jxxglscene_impexp& operator=(const jxxglscene_impexp&) = delete;
    // The lists are taken over; the source is left empty.
    jxxglscene_impexp(jxxglscene_impexp&& other) noexcept;
    jxxglscene_impexp& operator=(jxxglscene_impexp&& other) noexcept;

    // Members in record order: "material_list", "geometry_list",
    // "reference_geometry_list", "virtual_geometry_list".
    static const jxtype_descriptor* GetType();

    // Reads the scene file at path, then gives every texture entry whose
    // file exists its texture from the texture cache (exporter_texture_path
    // makes the file name). Each patch's num_faces becomes the number of
    // whole triples of its index list (a partial triple at the end is left
    // out), with an information line when the file says otherwise
    // (jxtake_face_count). Every patch that cannot be read safely
    // (jxxglpatch_impexp::CheckLayout) or holds a value that is not a number
    // (jxcheck_finite_values) is dropped with an error line naming the
    // geometry, and so is every geometry, reference geometry and virtual
    // geometry whose matrix is not finite (jxlog_dropped_for_matrix), every
    // texture entry whose uvscaling is not a number (jxlog_dropped_texture;
    // before any texture is loaded) and every uniform whose values, when it
    // has one to four, hold one that is not (jxlog_dropped_uniform); face
    // attribute lists shorter than num_faces are completed with zeros. With
    // an error counter every drop raises it and its line is the counted one.
    // With report_missing_textures, every texture entry whose file does not
    // exist gives the information line "(material '%s': texture '%s' not
    // found)". A file that cannot be read gives the error line "(error
    // loading geometry '%s')" and an empty scene. Never throws.
    static jxxglscene_impexp Load(jxpath path, std::atomic<uint32>* error_counter = nullptr,
                                  bool report_missing_textures = false);

    // The engine scene of this scene: names narrowed to 8 bits, vertices to
    // float32, channels to rows of the channel table, uniforms to four
    // values. Every item that cannot be narrowed is left out after an error
    // line; patches whose material was left out get no material (-1).
    // Never fails as a whole; this scene is not changed.
    // A material, shader hint, uniform, geometry, reference or virtual
    // geometry whose name holds a unit of 256 or above is left out with the
    // line "(material '%s' is not supported / no uint8 string)" (and so on),
    // ended by a line feed.
    jxxglscene ConvertToScene() const;
    // A texture entry whose channel is no short name of the channel table is
    // left out with the line "(material '%s' uses unknown index name '%s'
    // and texture '%s')".
    // The same, for the scene read from file: those lines name it, "(material
    // '%s' in '%s' is not supported / no uint8 string)", "(material '%s' in
    // '%s' uses unknown index name '%s' and texture '%s')". With an error
    // counter every item left out raises it and its line is the counted one,
    // "(... no uint8 string. errors=%u)", "(... and texture '%s'.
    // errors=%u)", so that a scene that is written never loses a name or a
    // texture quietly.
    jxxglscene ConvertToScene(const jxpath& file, std::atomic<uint32>* error_counter = nullptr) const;

    // Owned: created by the reader (or the caller), deleted by the scene.
    jxlist<jxxglgeometry_impexp> geometry_list;
    jxlist<jxxglgeometry_reference_impexp> reference_geometry_list;
    jxlist<jxxglgeometry_virtual_impexp> virtual_geometry_list;
    jxlist<jxxglmaterial_impexp*> material_list;

private:
    void DeleteMaterials();
};

// The file path of a texture name written by the modelling exporter, which
// may come from a Windows machine: '\' separates folders as '/' does and a
// drive prefix ("C:") is dropped, so "C:\art\tex\a.png" names
// "/art/tex/a.png" and "D:tex\a.png" names "tex/a.png" (relative to the
// working folder). The file layer then finds names without regard to case.
jxpath exporter_texture_path(const string8& name);

}  // namespace jx
