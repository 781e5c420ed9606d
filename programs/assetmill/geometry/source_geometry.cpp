#include "geometry/source_geometry.h"

#include "assetmill_run_state.h"
#include "geometry.h"
#include "log.h"

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

}  // namespace

uint64 remove_empty_geometries(jxlist<jxxglgeometry*>& geometries)
{
    uint64 removed = 0;
    uint64 i = 0;
    while (i < geometries.count) {
        jxxglgeometry* geometry = geometries[i];
        if (geometry != nullptr && geometry->patch_list.count != 0) {
            ++i;
            continue;
        }
        if (geometry != nullptr) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(bad geometry '%s'. empty patch list. errors=%u)\n\n", geometry->name, errors);
            delete geometry;
        }
        geometries[i] = geometries.Last();
        geometries.RemoveLast();
        ++removed;
    }
    return removed;
}
