/*
 * Moves the geometries whose names end in "__collision" out of a scene's list into an owned list,
 * and deletes them on Destroy or destruction.
 */
#include "geometry/collision_geometries.h"

#include "jx/scene/geometry.h"

namespace jx {

bool is_collision_geometry_name(const string8u& name)
{
    constexpr char kSuffix[] = "__collision";
    constexpr uint64 n = sizeof(kSuffix) - 1;
    return name.length >= n && name.Right(n).EqualsLiteral(kSuffix);
}

void collision_geometries::TakeFrom(jxlist<jxxglgeometry*>& geometries)
{
    uint64 i = 0;
    while (i < geometries.count) {
        jxxglgeometry* geometry = geometries[i];
        if (geometry == nullptr || !is_collision_geometry_name(geometry->name)) {
            ++i;
            continue;
        }
        list_.Append(geometry);
        // i is not advanced, because the former last geometry now sits in slot i and must be
        // tested next; null entries are passed and stay.
        geometries.RemoveAtMovingLast(i);
    }
}

void collision_geometries::Destroy()
{
    for (jxxglgeometry* geometry : list_)
        delete geometry;
    list_.Free();
}

}  // namespace jx
