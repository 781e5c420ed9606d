#include "stripper.h"

#include <algorithm>
#include <array>

#include "log.h"
#include "strip_generator.h"
#include "triangle_strip.h"

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// A triangle with its smallest index first, corners rotated (winding kept).
std::array<uint32, 3> rotated_smallest_first(uint32 a, uint32 b, uint32 c)
{
    if (a <= b && a <= c)
        return {a, b, c};
    if (b <= a && b <= c)
        return {b, c, a};
    return {c, a, b};
}

// Sorts 64-bit keys by their 16-bit digits, lowest first.
void radix_sort(std::vector<uint64>& keys)
{
    std::vector<uint64> other(keys.size());
    std::vector<uint64> counts(1u << 16);
    for (uint32 shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (uint64 k : keys)
            ++counts[(k >> shift) & 0xFFFFu];
        uint64 at = 0;
        for (uint64& c : counts) {
            const uint64 n = c;
            c = at;
            at += n;
        }
        for (uint64 k : keys)
            other[counts[(k >> shift) & 0xFFFFu]++] = k;
        keys.swap(other);
    }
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
    const uint32 vertices = vertex_count > 0 ? uint32(vertex_count) : 0;
    std::vector<uint32> faces;
    faces.reserve(3 * uint64(triangle_count > 0 ? triangle_count : 0));
    for (int32 t = 0; t < triangle_count; ++t) {
        const uint32 a = triangles[3 * uint64(t)], b = triangles[3 * uint64(t) + 1], c = triangles[3 * uint64(t) + 2];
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
    if (output.IsEmpty()) {
        output.Free();
    } else if (output.Capacity() != output.Count()) {
        jxlist<uint32> trimmed(output);
        output = std::move(trimmed);
    }
    strip_count_out = 1;
    index_count_out = int32(output.Count());
}

void decode_strip_triangles(const uint32* strip, uint64 count, std::vector<uint32>& out)
{
    jxstrip_for_each_triangle(strip, count, [&out](uint32 a, uint32 b, uint32 c) { out.insert(out.end(), {a, b, c}); });
}

strip_triangle_set::strip_triangle_set(const uint32* triangles, uint64 triangle_count) : count_(triangle_count)
{
    const uint32 largest = triangle_count == 0 ? 0u : *std::max_element(triangles, triangles + 3 * triangle_count);
    packed_ = largest < kPackedLimit;
    if (packed_)
        packed_keys_ = PackedKeys(triangles, triangle_count);
    else
        keys_ = Keys(triangles, triangle_count);
}

std::vector<uint64> strip_triangle_set::PackedKeys(const uint32* triangles, uint64 count)
{
    std::vector<uint64> keys(count);
    for (uint64 t = 0; t < count; ++t) {
        const std::array<uint32, 3> r = rotated_smallest_first(triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
        keys[t] = (uint64(r[0]) << 42) | (uint64(r[1]) << 21) | uint64(r[2]);
    }
    radix_sort(keys);
    return keys;
}

std::vector<std::array<uint32, 3>> strip_triangle_set::Keys(const uint32* triangles, uint64 count)
{
    std::vector<std::array<uint32, 3>> keys(count);
    for (uint64 t = 0; t < count; ++t)
        keys[t] = rotated_smallest_first(triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool strip_triangle_set::Matches(const jxlist<uint32>& strip) const
{
    if (strip.Count() < 3)
        return false;
    std::vector<uint32> decoded;
    decoded.reserve(3 * count_);
    decode_strip_triangles(strip.Data(), strip.Count(), decoded);
    if (decoded.size() != 3 * count_)
        return false;
    if (packed_) {
        for (uint32 index : decoded)
            if (index >= kPackedLimit)
                return false;  // an index the triangles do not have
        return PackedKeys(decoded.data(), count_) == packed_keys_;
    }
    return Keys(decoded.data(), count_) == keys_;
}

bool check_strip_triangles(const uint32* triangles, uint64 triangle_count, const jxlist<uint32>& strip)
{
    return strip_triangle_set(triangles, triangle_count).Matches(strip);
}
