// scene.h: jxxglscene, the root of a geometry file: materials, geometries
// (heap objects the scene owns), references to geometries and virtual
// geometries. Loading and saving geometry files is geometry_file.h.
// Uses the geometry and material types and reflect.
#pragma once

#include "jx/scene/geometry.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/scene/material.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxtype_descriptor;

class jxxglscene {
public:
    jxxglscene() = default;
    // Deletes every geometry of geometry_list (null entries skipped), then
    // the lists with their elements.
    ~jxxglscene();
    jxxglscene(const jxxglscene&) = delete;
    jxxglscene& operator=(const jxxglscene&) = delete;
    // The lists are taken over with their storage, so the material pointers
    // of the patches stay valid; the source is left empty.
    jxxglscene(jxxglscene&& other) noexcept = default;
    // The same, after deleting this scene's geometries.
    jxxglscene& operator=(jxxglscene&& other) noexcept;

    // Moves other's content into this scene (scene_append.cpp), in this
    // order: other's material ids of 0 or more are raised by this scene's
    // material count; when this scene has a geometry id M >= 0 (the largest),
    // other's geometry ids and reference ids are raised by (M + 1001) +
    // ((M + 1001) mod 1000); geometries (pointers), virtual geometries,
    // references and materials are appended, or taken over whole when this
    // scene has none; other is left empty; every patch's material pointer is
    // set to element material_id of material_list, or null when that lies
    // outside the list. Appending a scene to itself does nothing.
    void Append(jxxglscene& other);
    // Appends a copy of geometry (which may be an element of the same list).
    void AppendVirtualGeometry(const jxxglgeometry_virtual& geometry) { virtual_geometry_list.Append(geometry); }

    // Copies tag into every geometry and every virtual geometry.
    void SetTag(const string8u& tag);
    // Destroys the virtual geometries and frees the list's storage.
    void FreeVirtualGeometryList() { virtual_geometry_list.Free(); }

    // Members in record order: "material_list", "geometry_list",
    // "reference_geometry_list", "virtual_geometry_list".
    static const jxtype_descriptor* GetType();

    // Owned: the scene deletes them. Converters append new geometries.
    jxlist<jxxglgeometry*> geometry_list;
    jxlist<jxxglmaterial> material_list;
    jxlist<jxxglgeometry_reference> reference_geometry_list;
    jxlist<jxxglgeometry_virtual> virtual_geometry_list;
};

}  // namespace jx
