// geometry.h: jxxglgeometry (id, name, tag, matrix, patches and a collision
// mesh, with cached bounds), jxxglgeometry_reference (a placement of another
// geometry of the same scene) and jxxglgeometry_virtual (a named transform
// without geometry). Uses the patch (patch.h), the mesh (mesh.h) and reflect.
#pragma once

#include "bounds.h"
#include "jxtypes.h"
#include "list.h"
#include "mesh.h"
#include "patch.h"
#include "string8.h"

class jxtype_descriptor;

class jxxglgeometry {
public:
    jxxglgeometry() = default;
    jxxglgeometry(const jxxglgeometry&) = delete;
    jxxglgeometry& operator=(const jxxglgeometry&) = delete;
    ~jxxglgeometry() = default;

    // Copies the matrix; the cached bounds stay as they are.
    void SetMatrix(const matrix4_float64& m) { matrix = m; }
    void SetName(const string8u& n) { name = n; }
    // Destroys the geometry's patches (storage kept); then, unless patches is
    // patch_list itself, the geometry takes the caller's patches and the
    // caller's list gets the emptied storage.
    void SetPatchList(jxlist<jxxglpatch>& patches);

    // Members in record order: "id", "name", "tag", "matrix",
    // "mesh_collision", "patch_list".
    static const jxtype_descriptor* GetType();

    int32 id = -1;
    string8u name;
    string8u tag;
    matrix4_float64 matrix = kMatrix4Identity;
    jxlist<jxxglpatch> patch_list;
    // Caches of the patch positions, not stored.
    vector3_float64 bounding_sphere_centre;
    float64 bounding_sphere_radius = -1.0;
    vector3_float64 bounding_box_min = kBoxMinInvalid;
    vector3_float64 bounding_box_max = kBoxMaxInvalid;
    jxxglmesh mesh_collision;
};

class jxxglgeometry_reference {
public:
    jxxglgeometry_reference() = default;
    jxxglgeometry_reference(const string8u& name, const matrix4_float64& matrix, jxxglgeometry* geometry,
                            int32 ref_id, const string8u& ref_name);
    jxxglgeometry_reference(const jxxglgeometry_reference&) = default;
    jxxglgeometry_reference& operator=(const jxxglgeometry_reference&) = default;
    // Strings moved; matrix, ref_id and geometry copied.
    jxxglgeometry_reference(jxxglgeometry_reference&&) noexcept = default;
    jxxglgeometry_reference& operator=(jxxglgeometry_reference&&) noexcept = default;

    // Members in record order: "name", "matrix", "ref_id", "ref_name".
    static const jxtype_descriptor* GetType();

    string8u name;
    matrix4_float64 matrix = kMatrix4Identity;
    int32 ref_id = 0;  // the id of the referenced geometry
    string8u ref_name;
    // Not owned: the geometry of the same scene whose id is ref_id, bound
    // when a scene is loaded.
    jxxglgeometry* geometry = nullptr;
};

class jxxglgeometry_virtual {
public:
    // Members in record order: "name", "tag", "matrix".
    static const jxtype_descriptor* GetType();

    string8u name;
    string8u tag;
    matrix4_float64 matrix = kMatrix4Identity;
};
