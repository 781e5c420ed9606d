// Merging one scene into another, and many scenes into one.

#include <climits>
#include <utility>

#include "scene.h"

namespace {

// How a list that must take more elements grows: to exactly the sum (one
// merge), or by half again at least (many merges in a row, so that the
// elements already there are moved a bounded number of times in all).
enum class growth { exact, amortised };

// The list takes other's elements at its end (copied, or moved with Move);
// an empty list takes other's storage whole.
template <bool Move, class T>
void append_list(jxlist<T>& list, jxlist<T>& other, growth how)
{
    if (list.IsEmpty()) {
        std::swap(list, other);
        return;
    }
    const uint64 sum = list.count + other.count;
    if (list.capacity < sum) {
        const uint64 grown = jxlist_detail::Grow<T>(list.capacity);
        list.Reserve(how == growth::exact || grown < sum ? sum : grown);
    }
    for (T& element : other) {
        if constexpr (Move)
            list.Append(std::move(element));
        else
            list.Append(static_cast<const T&>(element));
    }
}

int32 shifted(int32 value, int64 offset) { return static_cast<int32>(static_cast<int64>(value) + offset); }

// The largest id of the scene's geometries, -1 when none is 0 or more.
int64 largest_geometry_id(const jxxglscene& scene)
{
    int64 largest = -1;
    for (const jxxglgeometry* geometry : scene.geometry_list) {
        if (geometry != nullptr && geometry->id > largest)
            largest = geometry->id;
    }
    return largest;
}

// Moves other's content into target, every step of jxxglscene::Append but
// the material pointers; largest is target's largest geometry id before and
// after.
void move_scene(jxxglscene& target, jxxglscene& other, int64& largest, growth how)
{
    const int64 material_offset = int64(target.material_list.count);
    for (jxxglgeometry* geometry : other.geometry_list) {
        if (geometry == nullptr)
            continue;
        for (jxxglpatch& patch : geometry->patch_list) {
            if (patch.material_id < 0)
                continue;  // no material stays no material
            const int64 id = patch.material_id + material_offset;
            patch.material_id = id <= INT32_MAX ? int32(id) : -1;
        }
    }

    if (largest >= 0) {
        const int64 offset = (largest + 1001) + ((largest + 1001) % 1000);
        for (jxxglgeometry* geometry : other.geometry_list) {
            if (geometry != nullptr)
                geometry->id = shifted(geometry->id, offset);
        }
        for (jxxglgeometry_reference& reference : other.reference_geometry_list)
            reference.ref_id = shifted(reference.ref_id, offset);
    }
    const int64 largest_of_other = largest_geometry_id(other);
    if (largest_of_other > largest)
        largest = largest_of_other;

    if (target.geometry_list.IsEmpty()) {
        std::swap(target.geometry_list, other.geometry_list);
        jxlist<jxxglgeometry*> exact(target.geometry_list);  // storage of exactly the count
        target.geometry_list = std::move(exact);
    } else {
        append_list<false>(target.geometry_list, other.geometry_list, how);
    }
    append_list<false>(target.virtual_geometry_list, other.virtual_geometry_list, how);
    append_list<false>(target.reference_geometry_list, other.reference_geometry_list, how);
    append_list<true>(target.material_list, other.material_list, how);
    if (target.virtual_geometry_list.IsEmpty())
        target.virtual_geometry_list.Free();
    if (target.reference_geometry_list.IsEmpty())
        target.reference_geometry_list.Free();

    other.geometry_list.count = 0;  // target owns them now
    other.virtual_geometry_list.Clear();
    other.reference_geometry_list.Clear();
    other.material_list.Clear();
}

// Every patch's material pointer: element material_id of the material list,
// or null when that lies outside it.
void bind_materials(jxxglscene& scene)
{
    for (jxxglgeometry* geometry : scene.geometry_list) {
        if (geometry == nullptr)
            continue;
        for (jxxglpatch& patch : geometry->patch_list) {
            const bool inside = patch.material_id >= 0 && uint64(patch.material_id) < scene.material_list.count;
            patch.material = inside ? &scene.material_list.items[patch.material_id] : nullptr;
        }
    }
}

}  // namespace

void jxxglscene::Append(jxxglscene& other)
{
    if (&other == this)
        return;
    int64 largest = largest_geometry_id(*this);
    move_scene(*this, other, largest, growth::exact);
    bind_materials(*this);
}

jxxglscene_merge::jxxglscene_merge(jxxglscene& target) : target_(target), largest_id_(largest_geometry_id(target)) {}

jxxglscene_merge::~jxxglscene_merge() { Finish(); }

void jxxglscene_merge::Append(jxxglscene& other)
{
    if (&other == &target_)
        return;
    move_scene(target_, other, largest_id_, growth::amortised);
    bound_ = false;
}

void jxxglscene_merge::Finish()
{
    if (bound_)
        return;
    bind_materials(target_);
    bound_ = true;
}
