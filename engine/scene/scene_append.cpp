// Merging one scene into another.

#include <climits>
#include <utility>

#include "jx/scene/scene.h"

namespace jx {

namespace {

// The list takes other's elements at its end (copied, or moved with Move), growing to exactly the sum first when needed; an empty list takes
// other's storage whole.
template <bool Move, class T>
void append_list(jxlist<T>& list, jxlist<T>& other)
{
    // Swapping hands other the empty list and gives list all of other's storage and capacity, with
    // no element copied.
    if (list.IsEmpty()) {
        std::swap(list, other);
        return;
    }
    // Reserve runs only when the capacity falls short. For example, counts 3 and 5 with capacity 6
    // reserve 8, so the loop below never grows the list again.
    const uint64 sum = list.count + other.count;
    if (list.capacity < sum)
        list.Reserve(sum);
    for (T& element : other) {
        if constexpr (Move)
            list.Append(std::move(element));
        else
            list.Append(static_cast<const T&>(element));
    }
}

// The sum is formed in 64 bits and then narrowed back to int32.
int32 shifted(int32 value, int64 offset) { return static_cast<int32>(static_cast<int64>(value) + offset); }

}  // namespace

void jxxglscene::Append(jxxglscene& other)
{
    if (&other == this)
        return;

    // Other's materials will sit after this scene's. With 3 materials here, other's id 0 becomes 3
    // and id 2 becomes 5.
    const int64 material_offset = int64(material_list.count);
    for (jxxglgeometry* geometry : other.geometry_list) {
        if (geometry == nullptr)
            continue;
        for (jxxglpatch& patch : geometry->patch_list) {
            if (patch.material_id < 0)
                continue;  // no material stays no material
            const int64 id = patch.material_id + material_offset;
            // A shifted id beyond the int32 range becomes -1, the same as no material.
            patch.material_id = id <= INT32_MAX ? int32(id) : -1;
        }
    }

    // Starting at -1 means that a scene with no geometries, or with only negative ids, leaves
    // other's ids unshifted.
    int64 largest = -1;
    for (const jxxglgeometry* geometry : geometry_list) {
        if (geometry != nullptr && geometry->id > largest)
            largest = geometry->id;
    }
    if (largest >= 0) {
        // Worked examples: largest 1500 gives 2501 + 501 = 3002, and largest 0 gives 1001 + 1 =
        // 1002.
        const int64 offset = (largest + 1001) + ((largest + 1001) % 1000);
        for (jxxglgeometry* geometry : other.geometry_list) {
            if (geometry != nullptr)
                geometry->id = shifted(geometry->id, offset);
        }
        for (jxxglgeometry_reference& reference : other.reference_geometry_list)
            reference.ref_id = shifted(reference.ref_id, offset);
    }

    // An empty geometry list takes other's by swap; the copy and move then drop any spare capacity
    // the swapped storage had.
    if (geometry_list.IsEmpty()) {
        std::swap(geometry_list, other.geometry_list);
        jxlist<jxxglgeometry*> exact(geometry_list);  // storage of exactly the count
        geometry_list = std::move(exact);
    } else {
        append_list<false>(geometry_list, other.geometry_list);
    }
    append_list<false>(virtual_geometry_list, other.virtual_geometry_list);
    append_list<false>(reference_geometry_list, other.reference_geometry_list);
    // Materials are moved element by element rather than copied.
    append_list<true>(material_list, other.material_list);
    if (virtual_geometry_list.IsEmpty())
        virtual_geometry_list.Free();
    if (reference_geometry_list.IsEmpty())
        reference_geometry_list.Free();

    // Only the count is zeroed and the pointers are not deleted, so other's destructor later finds
    // nothing to delete.
    other.geometry_list.count = 0;  // this scene owns them now
    other.virtual_geometry_list.Clear();
    other.reference_geometry_list.Clear();
    other.material_list.Clear();

    // The pointers are set only after every list is merged, because appending may move
    // material_list's storage and leave earlier addresses invalid.
    for (jxxglgeometry* geometry : geometry_list) {
        if (geometry == nullptr)
            continue;
        for (jxxglpatch& patch : geometry->patch_list) {
            const bool inside = patch.material_id >= 0 && uint64(patch.material_id) < material_list.count;
            patch.material = inside ? &material_list.items[patch.material_id] : nullptr;
        }
    }
}

}  // namespace jx
