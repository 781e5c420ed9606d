/*
 * Joins the generator's strips into one index list and checks a strip against a triangle list.
 * run_stripper drops triangles the generator cannot take, runs it with the fixed seed and
 * orientation check on, then splices each strip after the previous one with repeated indices.
 * strip_triangle_set rotates each triangle to start at its smallest corner. It then either files
 * the triangles by that corner with a counting pass or sorts them whole, so Matches can compare a
 * decoded strip in the same form. The two report functions give the generator its error lines.
 */
#include "stripper.h"

#include <algorithm>
#include <array>

#include "jx/foundation/log.h"
#include "strip_generator.h"
#include "stripper_internal.h"
#include "jx/scene/triangle_strip.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// A triangle with its smallest index first, corners rotated (winding kept).
std::array<uint32, 3> rotated_smallest_first(uint32 a, uint32 b, uint32 c)
{
    // Rotation keeps the cyclic order, so winding is kept: (7, 3, 9) becomes (3, 9, 7). Ties take
    // the first smallest: (5, 2, 2) becomes (2, 2, 5).
    if (a <= b && a <= c)
        return {a, b, c};
    if (b <= a && b <= c)
        return {b, c, a};
    return {c, a, b};
}

// Sorts each group of a grouped triangle list (see strip_triangle_set).
void sort_groups(const std::vector<uint32>& first, std::vector<uint64>& rest)
{
    // first holds one more entry than there are groups; group c spans rest[first[c]] up to
    // rest[first[c + 1]].
    for (uint64 c = 0; c + 1 < first.size(); ++c)
        stripper_detail::sort_keys(rest.data() + first[c], rest.data() + first[c + 1]);
}

uint64 rest_key(const std::array<uint32, 3>& r)
{
    // Sorting these keys within one group orders its triangles by second corner, then third.
    return (uint64(r[1]) << 32) | r[2];
}

}  // namespace

void stripper_problem(const char* text)
{
    jxlog_error(kTag, "stripping problem(%s)\n", text);
}

void stripper_fatal(int32 code)
{
    jxlog_error(kTag, "stripping fatal error(%d)\n", code);
}

void run_stripper(int32 vertex_count, int32 triangle_count, const uint32* triangles, int32 tie_option,
                  jxlist<uint32>& output, int32& strip_count_out, int32& index_count_out)
{
    // A negative vertex count becomes zero, so every triangle is then left out.
    const uint32 vertices = vertex_count > 0 ? uint32(vertex_count) : 0;
    std::vector<uint32> faces;
    faces.reserve(3 * uint64(triangle_count > 0 ? triangle_count : 0));
    for (int32 t = 0; t < triangle_count; ++t) {
        const uint32 a = triangles[3 * uint64(t)], b = triangles[3 * uint64(t) + 1], c = triangles[3 * uint64(t) + 2];
        // The generator needs three distinct ids below vertex_count, so other triangles are
        // skipped here.
        if (a == b || b == c || a == c || a >= vertices || b >= vertices || c >= vertices)
            continue;
        faces.insert(faces.end(), {a, b, c});
    }

    strip_buffer strips;
    strip_generator_run(faces.data(), uint32(faces.size() / 3), vertices, tie_option, kStripperSeed, true, strips);

    output.Clear();
    output.Reserve(uint64(strips.index_total) + 3 * uint64(strips.strip_count));
    uint64 previous_length = 0;
    for (uint64 at = 0; at < strips.data.Count();) {
        const uint32 length = strips.data[at];
        const uint32* strip = strips.data.Data() + at + 1;
        // By induction each strip's own indices start at an even output position. After a strip of
        // length 3 ending in 9, a next strip starting at 4 adds 9, 4, 4: the 3 + 3 indices put 4
        // at position 6.
        if (at != 0) {
            const uint32 last = output.Last();
            output.Append(last);
            output.Append(strip[0]);
            if (previous_length % 2 == 1)
                output.Append(strip[0]);
        }
        output.AppendRange(strip, length);
        previous_length = length;
        at += 1 + uint64(length);
    }
    // Copying the list is how spare capacity is dropped.
    if (output.IsEmpty()) {
        output.Free();
    } else if (output.Capacity() != output.Count()) {
        jxlist<uint32> trimmed(output);
        output = std::move(trimmed);
    }
    // All strips are joined into a single list, so the count is always 1.
    strip_count_out = 1;
    index_count_out = int32(output.Count());
}

void decode_strip_triangles(const uint32* strip, uint64 count, std::vector<uint32>& out)
{
    jxstrip_for_each_triangle(strip, count, [&out](uint32 a, uint32 b, uint32 c) { out.insert(out.end(), {a, b, c}); });
}

strip_triangle_set::strip_triangle_set(const uint32* triangles, uint64 triangle_count) : count_(triangle_count)
{
    // With no triangles this stays 0: first_ gets one entry and there are no groups.
    uint64 smallest_limit = 0;  // above every triangle's smallest corner
    for (uint64 t = 0; t < triangle_count; ++t) {
        const uint32 a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        smallest_limit = std::max(smallest_limit, uint64(std::min({a, b, c})) + 1);
    }
    // Grouping needs a table entry per corner number.
    grouped_ = smallest_limit <= 4 * triangle_count + 4096 && triangle_count < (uint64(1) << 32);
    if (!grouped_) {
        keys_.resize(triangle_count);
        for (uint64 t = 0; t < triangle_count; ++t)
            keys_[t] = rotated_smallest_first(triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
        std::sort(keys_.begin(), keys_.end());
        return;
    }
    first_.assign(smallest_limit + 1, 0);
    for (uint64 t = 0; t < triangle_count; ++t)
        ++first_[uint64(std::min({triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]})) + 1];
    // After the prefix sums, first_[c] is where group c starts in rest_.
    for (uint64 c = 1; c < first_.size(); ++c)
        first_[c] += first_[c - 1];
    // Per-group fill cursors, advanced as each triangle is filed.
    std::vector<uint32> at(first_.begin(), first_.end() - 1);
    rest_.resize(triangle_count);
    for (uint64 t = 0; t < triangle_count; ++t) {
        const std::array<uint32, 3> r = rotated_smallest_first(triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
        rest_[at[r[0]]++] = rest_key(r);
    }
    sort_groups(first_, rest_);
}

bool strip_triangle_set::Matches(const jxlist<uint32>& strip) const
{
    if (strip.Count() < 3)
        return false;
    if (!grouped_) {
        std::vector<uint32> decoded;
        decoded.reserve(3 * count_);
        decode_strip_triangles(strip.Data(), strip.Count(), decoded);
        // A different triangle count can never match, so the sort is skipped.
        if (decoded.size() != 3 * count_)
            return false;
        std::vector<std::array<uint32, 3>> keys(count_);
        for (uint64 t = 0; t < count_; ++t)
            keys[t] = rotated_smallest_first(decoded[3 * t], decoded[3 * t + 1], decoded[3 * t + 2]);
        std::sort(keys.begin(), keys.end());
        return keys == keys_;
    }
    // As many triangles under each smallest corner as expected...
    const uint64 groups = first_.size() - 1;
    std::vector<uint32> at(groups, 0);
    uint64 count = 0;
    bool fits = true;
    jxstrip_for_each_triangle(strip.Data(), strip.Count(), [&](uint32 a, uint32 b, uint32 c) {
        const uint32 smallest = std::min({a, b, c});
        // This smallest corner has no group, so no triangle of the list can equal this one.
        if (smallest >= groups) {
            fits = false;
            return;
        }
        ++at[smallest];
        ++count;
    });
    if (!fits || count != count_)
        return false;
    // The per-group counts must match, and at is reset to the group starts for the filing pass
    // below.
    for (uint64 c = 0; c < groups; ++c) {
        if (at[c] != first_[c + 1] - first_[c])
            return false;
        at[c] = first_[c];
    }
    // ...and the same triangles there.
    std::vector<uint64> rest(count_);
    jxstrip_for_each_triangle(strip.Data(), strip.Count(), [&](uint32 a, uint32 b, uint32 c) {
        const std::array<uint32, 3> r = rotated_smallest_first(a, b, c);
        rest[at[r[0]]++] = rest_key(r);
    });
    sort_groups(first_, rest);
    // Equal sorted groups mean the same rotated triangles with the same multiplicities.
    return rest == rest_;
}

bool check_strip_triangles(const uint32* triangles, uint64 triangle_count, const jxlist<uint32>& strip)
{
    return strip_triangle_set(triangles, triangle_count).Matches(strip);
}

}  // namespace jx
