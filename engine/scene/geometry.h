// geometry.h: jxxglgeometry (id, name, tag, matrix, patches and a collision
// mesh, with cached bounds), jxxglgeometry_reference (a placement of another
// geometry of the same scene) and jxxglgeometry_virtual (a named transform
// without geometry). Uses the patch (patch.h), the mesh (mesh.h) and reflect.
#pragma once

#include "jx/scene/bounds.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/scene/matrix4.h"
#include "jx/scene/mesh.h"
#include "jx/scene/patch.h"
#include "jx/foundation/string8.h"

namespace jx {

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

    // Maths (geometry_bounds.cpp, geometry_transform.cpp).

    // The collision mesh of all patches' positions and triangles, built as
    // the mesh constructor does; the geometry is not changed. A patch without
    // vertices (or readable positions) or without any indices gives the
    // error line "(error creating mesh from patch list for '%s')" and an
    // empty mesh.
    jxxglmesh CreateMeshFromPatchList() const;
    // The box of all patch positions, cached; the invalid box (recomputed on
    // every call) when there are none.
    jxxglbox GetBoundingBox();
    // The smallest sphere enclosing all patch positions, cached; the invalid
    // sphere without positions, and a radius of 0 (all positions equal) is
    // not cached.
    jxxglsphere GetBoundingSphere();
    // Nothing for a matrix within 1e-7 of the identity. Otherwise the cached
    // bounds are reset, the collision points (when the mesh has points and
    // faces) mapped in float64 and its bounds reset, and every patch
    // transformed (jxxglpatch::Transform). A mirroring matrix (the
    // determinant of its 3x3 part below 0) also reverses the corner order of
    // every triangle of the patches and the collision mesh, so that their
    // front faces stay outside. The matrix field is not changed.
    void Transform(const matrix4_float64& matrix);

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

}  // namespace jx
