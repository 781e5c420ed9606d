// scene.h: jxxglscene, the root of a geometry file: materials, geometries
// (heap objects the scene owns), references to geometries and virtual
// geometries. Loading, saving and merging scenes is geometry_file.h.
// Uses the geometry and material types and reflect.
#pragma once

#include "geometry.h"
#include "jxtypes.h"
#include "list.h"
#include "material.h"
#include "string8.h"

class jxtype_descriptor;

class jxxglscene {
public:
    jxxglscene() = default;
    // Deletes every geometry of geometry_list (null entries skipped), then
    // the lists with their elements.
    ~jxxglscene();
    jxxglscene(const jxxglscene&) = delete;
    jxxglscene& operator=(const jxxglscene&) = delete;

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
