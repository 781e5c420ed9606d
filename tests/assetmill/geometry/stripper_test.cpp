// The adjacency strip generator through run_stripper, and strip checking.
// The expected strips of the small cases were worked out by hand from the
// generator's rules (buckets, walk, tie rules, strip writing, orientation
// check, joining).
#include "geometry/stripper.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/strip_generator.h"
#include "jx/scene/triangle_strip.h"

using namespace jx;

namespace {

std::vector<uint32> strip_of(const std::vector<uint32>& triangles, int32 vertex_count, int32 tie_option)
{
    jxlist<uint32> out;
    int32 strips = -1, indices = -1;
    run_stripper(vertex_count, int32(triangles.size() / 3), triangles.data(), tie_option, out, strips, indices);
    EXPECT_EQ(strips, 1);
    EXPECT_EQ(uint64(indices), out.Count());
    EXPECT_EQ(out.Capacity(), out.Count());  // trimmed; empty holds nothing
    return std::vector<uint32>(out.begin(), out.end());
}

jxlist<uint32> as_list(const std::vector<uint32>& v)
{
    jxlist<uint32> list;
    list.AppendRange(v.data(), v.size());
    return list;
}

// A grid of w x h vertices as consistently wound triangles, the vertex
// numbers shuffled so that vertex 0 can lie anywhere, the triangles shuffled.
std::vector<uint32> shuffled_grid(uint32 w, uint32 h, bool wrap_x, uint32 seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32> numbers(w * h);
    for (uint32 i = 0; i < numbers.size(); ++i)
        numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::vector<uint32> tris;
    const uint32 columns = wrap_x ? w : w - 1;
    for (uint32 y = 0; y + 1 < h; ++y)
        for (uint32 x = 0; x < columns; ++x) {
            const uint32 a = numbers[y * w + x], b = numbers[y * w + (x + 1) % w];
            const uint32 c = numbers[(y + 1) * w + x], d = numbers[(y + 1) * w + (x + 1) % w];
            if (rng() % 2)
                tris.insert(tris.end(), {a, b, d, a, d, c});
            else
                tris.insert(tris.end(), {a, b, c, b, d, c});
        }
    const uint64 n = tris.size() / 3;
    for (uint64 i = n - 1; i > 0; --i) {
        const uint64 j = rng() % (i + 1);
        for (int k = 0; k < 3; ++k)
            std::swap(tris[3 * i + k], tris[3 * j + k]);
    }
    return tris;
}

TEST(Stripper, hand_worked_strips)
{
    struct Case {
        const char* name;
        int32 vertex_count;
        std::vector<uint32> triangles;
        int32 tie_option;
        std::vector<uint32> want;
    };
    const Case kCases[] = {
        // A quad: the walk starts at the face filed last and keeps its winding.
        {"quad", 5, {1, 2, 3, 1, 3, 4}, kStripTieSequential, {4, 1, 3, 2}},
        // Two separate triangles, each a strip of four (the orientation check
        // inserts its vertex), joined by two indices after an even strip.
        {"two triangles", 7, {1, 2, 3, 4, 5, 6}, kStripTieSequential, {6, 4, 6, 5, 5, 3, 3, 1, 3, 2}},
        // A fan around vertex 1, walked from its last face; the orientation
        // check turns the start.
        {"fan", 6, {1, 2, 3, 1, 3, 4, 1, 4, 5}, kStripTieSequential, {4, 5, 4, 1, 3, 2}},
        // A triangle with a neighbour on each side: the walk ends after three
        // faces and a second strip starts; three joining indices after the odd
        // first strip.
        {"restart, sequential ties", 7, {1, 2, 3, 2, 1, 4, 3, 2, 5, 1, 3, 6}, kStripTieSequential,
         {6, 1, 3, 2, 5, 5, 4, 4, 4, 2, 4, 1}},
        // The same with look-ahead ties: both ties have a border side, so the
        // first wins without a random draw, and the walk turns the other way.
        {"restart, look-ahead ties", 7, {1, 2, 3, 2, 1, 4, 3, 2, 5, 1, 3, 6}, kStripTieLookAhead,
         {3, 6, 3, 1, 2, 4, 4, 5, 5, 3, 5, 2}},
        // A tetrahedron: one strip over all four faces.
        {"tetrahedron, sequential ties", 5, {1, 2, 3, 1, 4, 2, 2, 4, 3, 1, 3, 4}, kStripTieSequential,
         {4, 1, 3, 2, 4, 1}},
        // Look-ahead with three ties of look value 1: the draw from seed 17
        // (94) is divided by 20 until below 3 and picks tie 0.
        {"tetrahedron, look-ahead ties", 5, {1, 2, 3, 1, 4, 2, 2, 4, 3, 1, 3, 4}, kStripTieLookAhead,
         {3, 4, 3, 1, 2, 4, 3}},
        // An isolated triangle is always written the other way round first,
        // so it takes four indices.
        {"single triangle", 3, {2, 1, 0}, kStripTieSequential, {0, 2, 0, 1}},
        {"nothing", 3, {}, kStripTieSequential, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strip_of(c.triangles, c.vertex_count, c.tie_option), c.want);
    }
}

TEST(Stripper, leaves_out_degenerate_and_out_of_range_triangles)
{
    // The quad of the hand-worked cases with a degenerate triangle and one
    // that names vertex 9 of 5 in between.
    EXPECT_EQ(strip_of({1, 2, 3, 2, 2, 4, 1, 3, 9, 1, 3, 4}, 5, kStripTieSequential),
              (std::vector<uint32>{4, 1, 3, 2}));
    EXPECT_EQ(strip_of({1, 2, 3}, 0, kStripTieSequential), std::vector<uint32>{});
    EXPECT_EQ(strip_of({1, 2, 3}, -4, kStripTieSequential), std::vector<uint32>{});
}

TEST(Stripper, strips_of_consistent_meshes_stand_for_their_triangles)
{
    for (uint32 seed = 0; seed < 24; ++seed) {
        const bool wrap = seed % 2 == 1;
        const uint32 w = 3 + seed % 11, h = 2 + seed % 7;
        const std::vector<uint32> tris = shuffled_grid(w, h, wrap, seed);
        for (int32 option : {kStripTieSequential, kStripTieLookAhead, kStripTieRandom, kStripTieAlternate}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " option " << option);
            const std::vector<uint32> strip = strip_of(tris, int32(w * h), option);
            EXPECT_TRUE(check_strip_triangles(tris.data(), tris.size() / 3, as_list(strip)));
            // Same input, same strip: the random draws start from the same
            // seed (the alternate rule carries its index from run to run).
            if (option != kStripTieAlternate) {
                EXPECT_EQ(strip_of(tris, int32(w * h), option), strip);
            }
        }
    }
}

TEST(Stripper, decodes_restarts_and_degenerate_windows)
{
    struct Case {
        const char* name;
        std::vector<uint32> strip;
        std::vector<uint32> want;
    };
    const Case kCases[] = {
        {"restart resets the parity", {0, 1, 2, 3, kStripRestart, 4, 5, 6}, {0, 1, 2, 3, 2, 1, 4, 5, 6}},
        {"two degenerate windows flip twice", {0, 1, 1, 2, 3}, {1, 2, 3}},
        {"too short", {0, 1}, {}},
        {"odd triangles reversed", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 2, 1, 2, 3, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32> out;
        decode_strip_triangles(c.strip.data(), c.strip.size(), out);
        EXPECT_EQ(out, c.want);
    }
}

TEST(Stripper, check_accepts_only_the_same_triangles)
{
    const std::vector<uint32> quad = {1, 2, 3, 3, 2, 4};
    struct Case {
        const char* name;
        std::vector<uint32> strip;
        bool want;
    };
    const Case kCases[] = {
        {"plain strip", {1, 2, 3, 4}, true},
        {"other order, corners rotated", {4, 3, 2, 1}, true},
        {"right count, other triangle", {1, 2, 3, 5}, false},
        {"right count, winding turned", {3, 2, 1, 4}, false},
        {"one triangle short", {1, 2, 3}, false},
        {"one triangle too many", {1, 2, 3, 4, 5}, false},
        {"too short", {1, 2}, false},
        {"restart between the triangles", {1, 2, 3, kStripRestart, 4, 3, 2}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_strip_triangles(quad.data(), quad.size() / 3, as_list(c.strip)), c.want);
    }
    // Large indices take the unpacked comparison.
    const std::vector<uint32> big = {1u << 30, 2, 3, 3, 2, 1u << 22};
    EXPECT_TRUE(check_strip_triangles(big.data(), 2, as_list({1u << 30, 2, 3, 1u << 22})));
    EXPECT_FALSE(check_strip_triangles(big.data(), 2, as_list({1u << 30, 2, 3, (1u << 22) + 1})));
}

TEST(Stripper, turned_triangles_of_an_inconsistent_mesh_are_caught)
{
    // The quad with its second triangle wound the other way: the generator
    // walks across the shared edge and writes that triangle turned round, so
    // the strip has the right number of triangles but not the same ones.
    const std::vector<uint32> tris = {1, 2, 3, 2, 3, 4};
    const std::vector<uint32> strip = strip_of(tris, 5, kStripTieSequential);
    std::vector<uint32> decoded;
    decode_strip_triangles(strip.data(), strip.size(), decoded);
    EXPECT_EQ(decoded.size(), tris.size());
    EXPECT_FALSE(check_strip_triangles(tris.data(), 2, as_list(strip)));
}

TEST(Stripper, problem_lines_do_not_stop_the_run)
{
    // An unknown tie rule reports and takes the first tie: the same strip as
    // no tie-breaking at all.
    const std::vector<uint32> tris = shuffled_grid(6, 5, false, 3);
    const std::vector<uint32> strip = strip_of(tris, 30, 9);
    EXPECT_EQ(strip, strip_of(tris, 30, kStripTieFirst));
    EXPECT_TRUE(check_strip_triangles(tris.data(), tris.size() / 3, as_list(strip)));
}

}  // namespace
