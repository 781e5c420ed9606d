// The triangles of a patch, from its index list or its strips.

#include <utility>

#include "jx/foundation/log.h"
#include "jx/scene/patch.h"

namespace jx {

namespace {

constexpr jxstring_view kTag("jxxgl");

}  // namespace

void jxxglpatch::AppendTriangleIndices(jxlist<uint32>& out, int32 base) const
{
    const uint64 vertex_count = GetVertexCount();
    const uint32 offset = uint32(base);
    const bool from_list = !index_list.IsEmpty();
    // Faces the lists can give: never more than index_list holds.
    const uint64 listed = index_list.count / 3;
    const uint64 faces = from_list ? (num_faces < listed ? num_faces : listed)
                                   : (strip_index_list.count >= 3 ? strip_index_list.count - 2 : 0);
    if (out.capacity == 0 && num_faces != 0) {
        const uint64 wanted = 3 * uint64(num_faces);
        out.Reserve(wanted < 3 * faces ? wanted : 3 * faces);
    }
    uint64 skipped = 0;
    auto emit = [&](uint32 x, uint32 y, uint32 z) {
        if (x >= vertex_count || y >= vertex_count || z >= vertex_count) {
            ++skipped;
            return;
        }
        out.Append(x + offset);
        out.Append(y + offset);
        out.Append(z + offset);
    };

    if (from_list) {
        if (listed < num_faces)
            jxlog_error(kTag, "(patch '%s': index list of %u indices holds fewer than %u faces)\n", name,
                        index_list.count, num_faces);
        const uint32* s = index_list.items;
        for (uint64 i = 0; i < faces; ++i)
            emit(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
    } else {
        jxstrip_for_each_triangle(strip_index_list.items, strip_index_list.count, emit);
    }
    if (skipped != 0)
        jxlog_error(kTag, "(patch '%s': %u triangles skipped, a vertex index is not below its %u vertices)\n", name,
                    skipped, vertex_count);
}

jxlist<uint32> jxxglpatch::GetTriangleIndices(int32 base) const
{
    jxlist<uint32> out;
    AppendTriangleIndices(out, base);
    return out;
}

void jxreverse_triangle_list(jxlist<uint32>& triangles)
{
    for (uint64 i = 0; i + 3 <= triangles.count; i += 3)
        std::swap(triangles.items[i], triangles.items[i + 2]);
}

void jxxglpatch::ReverseWinding()
{
    jxreverse_triangle_list(index_list);
    if (strip_index_list.IsEmpty())
        return;
    // A repeated first index makes a degenerate window, which turns the
    // parity of every later place of its strip; a restart sets it back, so
    // each strip gets its own.
    jxlist<uint32> reversed;
    reversed.Reserve(strip_index_list.count + strip_index_list.count / 3 + 1);
    bool strip_start = true;
    for (const uint32 index : strip_index_list) {
        if (strip_start && index != kStripRestart)
            reversed.Append(index);
        reversed.Append(index);
        strip_start = index == kStripRestart;
    }
    strip_index_list = std::move(reversed);
}

}  // namespace jx
