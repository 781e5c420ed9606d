// collision_geometries.h: the "__collision" geometries of a converted scene.
// An exporter marks a geometry whose only purpose is to give another one its
// collision mesh by the name suffix "__collision"; the conversions take such
// geometries out of the scene before anything else, use them as sources of
// premade collision meshes and destroy them before saving.
// Uses the scene model.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxxglgeometry;

// Whether the name ends in "__collision" (byte by byte, with regard to case).
bool is_collision_geometry_name(const string8u& name);

// Owns the collision geometries taken out of a scene, in the order they were
// found; destroys them when it goes.
class collision_geometries {
public:
    collision_geometries() = default;
    ~collision_geometries() { Destroy(); }
    collision_geometries(const collision_geometries&) = delete;
    collision_geometries& operator=(const collision_geometries&) = delete;

    // Walks geometries from the first: a collision geometry is moved to the
    // end of this list and the last geometry takes its slot, which is looked
    // at again; others are passed. The remaining geometries change order.
    void TakeFrom(jxlist<jxxglgeometry*>& geometries);
    // Destroys every geometry held and frees the list.
    void Destroy();

    const jxlist<jxxglgeometry*>& List() const { return list_; }

private:
    jxlist<jxxglgeometry*> list_;
};

}  // namespace jx
