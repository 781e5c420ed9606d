// Normal smoothing of marked faces over plain exporter patch data.
#include "geometry/normal_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "jx/content/exporter/geometry_impexp.h"
#include "foundation/log_test_support.h"
#include "geometry/exporter_normal_smoothing.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace {

constexpr float64 kDistance = 0.001;

// A patch with position (3 at 0) and normal (3 at 3), six values per vertex.
struct test_patch {
    std::vector<float64> vertices;
    std::vector<uint32> indices;
    std::vector<uint32> flags;
    int32 size[8] = {3, 3, 0, 0, 0, 0, 0, 0};
    int32 offset[8] = {0, 3, 0, 0, 0, 0, 0, 0};
    int32 stride = 6;
    int64 num_faces = -1;  // -1: the number of flags

    // Adds a face of three new vertices, all with the same normal.
    void Face(std::initializer_list<std::array<float64, 3>> corners, std::array<float64, 3> normal, uint32 flag)
    {
        for (const auto& p : corners) {
            indices.push_back(uint32(vertices.size() / 6));
            vertices.insert(vertices.end(), {p[0], p[1], p[2], normal[0], normal[1], normal[2]});
        }
        flags.push_back(flag);
    }

    std::array<float64, 3> Normal(uint32 vertex) const
    {
        return {vertices[vertex * 6 + 3], vertices[vertex * 6 + 4], vertices[vertex * 6 + 5]};
    }

    normal_smoothing_patch View()
    {
        normal_smoothing_patch v;
        v.vertex_list = vertices.data();
        v.vertex_value_count = vertices.size();
        v.vertex_format_size = stride;
        v.vertex_attrib_size = size;
        v.vertex_attrib_offset = offset;
        v.index_list = indices.data();
        v.index_count = indices.size();
        v.face_attrib_list = flags.data();
        v.face_attrib_count = flags.size();
        v.num_faces = num_faces < 0 ? uint32(flags.size()) : uint32(num_faces);
        return v;
    }
};

normal_smoothing_counts smooth(std::vector<test_patch*> patches)
{
    std::vector<normal_smoothing_patch> views;
    for (test_patch* p : patches)
        views.push_back(p->View());
    return smooth_normals(views.data(), views.size(), kDistance);
}

void expect_normal(const std::array<float64, 3>& got, std::array<float64, 3> want)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], 1e-12) << c;
}

std::array<float64, 3> unit(float64 x, float64 y, float64 z)
{
    const float64 l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

TEST(NormalSmoothing, marked_corners_take_the_closest_matching_unmarked_normal)
{
    struct Case {
        const char* name;
        std::array<float64, 3> neighbour_offset;
        std::array<float64, 3> neighbour_normal;
        std::array<float64, 3> own_normal;
        uint32 smoothed;  // of the marked face's three corners
        std::array<float64, 3> want;  // the marked corner at the shared place
    };
    const Case kCases[] = {
        {"same place, similar normal", {0, 0, 0}, {0, 0.6, 0.8}, {0, 0, 2}, 1, {0, 0.6, 0.8}},
        {"0.0005 away", {0.0003, 0.0004, 0}, {0, 0.6, 0.8}, {0, 0, 2}, 1, {0, 0.6, 0.8}},
        {"exactly 0.001 away along x is too far", {0.001, 0, 0}, {0, 0.6, 0.8}, {0, 0, 2}, 0, {0, 0, 2}},
        {"0.001 away along y is too far", {0, 0.001, 0}, {0, 0.6, 0.8}, {0, 0, 2}, 0, {0, 0, 2}},
        {"dot product at most 0.2: own direction, normalised", {0, 0, 0}, {1, 0, 0.1}, {0, 0, 2}, 1, {0, 0, 1}},
        {"own normal of length 0 becomes (0, 0, 1)", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 1, {0, 0, 1}},
        {"chosen normal is normalised", {0, 0, 0}, {0, 3, 4}, {0, 0, 1}, 1, {0, 0.6, 0.8}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test_patch p;
        // The marked face has its first corner at the origin; the unmarked face
        // has one corner near it, the others far away.
        p.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, c.own_normal, 1);
        p.Face({c.neighbour_offset, {9, 9, 9}, {9, 8, 9}}, c.neighbour_normal, 0);
        const normal_smoothing_counts counts = smooth({&p});
        EXPECT_EQ(counts.corners, 6u);
        EXPECT_EQ(counts.smoothed, c.smoothed);
        expect_normal(p.Normal(0), c.want);
        expect_normal(p.Normal(1), c.own_normal);  // no candidates: untouched
        expect_normal(p.Normal(3), c.neighbour_normal);  // unmarked: never written
    }
}

TEST(NormalSmoothing, picks_the_best_candidate_in_sweep_order)
{
    // Three unmarked corners around the marked one: ahead in x with a normal
    // tilted one way, behind in x tilted the other way by the same angle (equal
    // dot products: the one met first, ahead, wins), and a third closer to the
    // own normal behind.
    for (bool with_best : {false, true}) {
        SCOPED_TRACE(with_best);
        test_patch p;
        p.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
        p.Face({{0.0002, 0, 0}, {3, 3, 3}, {3, 4, 3}}, {0.6, 0, 0.8}, 0);
        p.Face({{-0.0002, 0, 0}, {4, 3, 3}, {4, 4, 3}}, {-0.6, 0, 0.8}, 0);
        if (with_best)
            p.Face({{-0.0004, 0, 0}, {5, 3, 3}, {5, 4, 3}}, unit(0.1, 0, 1), 0);
        smooth({&p});
        expect_normal(p.Normal(0), with_best ? unit(0.1, 0, 1) : std::array<float64, 3>{0.6, 0, 0.8});
    }
}

TEST(NormalSmoothing, candidates_lie_inside_the_slab_as_rounded)
{
    // At x = 1000, 1000 + 0.001 rounds to a number less than 0.001 away: the
    // corner there is closer than the distance, yet the slab x < 1000 + 0.001
    // (rounded) leaves it out, and likewise behind; 0.0005 away is inside.
    for (const float64 offset : {0.001, -0.001, 0.0005}) {
        SCOPED_TRACE(offset);
        test_patch p;
        p.Face({{1000, 0, 0}, {1001, 0, 0}, {1000, 1, 0}}, {0, 0, 1}, 1);
        p.Face({{1000 + offset, 0, 0}, {990, 9, 9}, {990, 8, 9}}, {0, 0.6, 0.8}, 0);
        ASSERT_LT(std::fabs((1000 + offset) - 1000), kDistance);
        EXPECT_EQ(smooth({&p}).smoothed, offset == 0.0005 ? 1u : 0u);
    }
}

TEST(NormalSmoothing, candidates_come_from_every_patch_and_never_from_marked_faces)
{
    test_patch marked, other;
    marked.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
    marked.Face({{0, 0, 0}, {0, -1, 0}, {1, 0, 0}}, {0, 0.6, 0.8}, 7);  // marked too: no candidate
    other.Face({{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {0.6, 0, 0.8}, 0);
    smooth({&marked, &other});
    expect_normal(marked.Normal(0), {0.6, 0, 0.8});
    expect_normal(marked.Normal(3), {0.6, 0, 0.8});  // its own candidate is the same corner of "other"
    expect_normal(other.Normal(0), {0.6, 0, 0.8});

    // The same marked patch alone: every face marked, nothing changes.
    test_patch alone;
    alone.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
    alone.Face({{0, 0, 0}, {0, -1, 0}, {1, 0, 0}}, {0, 0.6, 0.8}, 1);
    const std::vector<float64> before = alone.vertices;
    EXPECT_EQ(smooth({&alone}).smoothed, 0u);
    EXPECT_EQ(alone.vertices, before);
}

TEST(NormalSmoothing, a_shared_vertex_is_read_as_the_first_visit_left_it)
{
    // Vertex 0 belongs to two marked faces. The first visit turns its normal
    // to (0, 0.6, 0.8) (dot 0.8 against 0 for (0, 3, 0)); the second visit
    // compares against that new normal, and (0, 3, 0) wins with 1.8.
    test_patch p;
    p.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
    p.indices.insert(p.indices.end(), {0, 2, 1});
    p.flags.push_back(1);
    p.Face({{0, 0, 0}, {5, 5, 5}, {5, 6, 5}}, {0, 0.6, 0.8}, 0);
    p.Face({{0, 0, 0}, {6, 5, 5}, {6, 6, 5}}, {0, 3, 0}, 0);
    const normal_smoothing_counts counts = smooth({&p});
    EXPECT_EQ(counts.smoothed, 2u);
    expect_normal(p.Normal(0), {0, 1, 0});
}

TEST(NormalSmoothing, faulty_patches_and_faces_are_skipped)
{
    // A marked face beside an unmarked one at the same corner; each case spoils
    // one thing. Skipped patches and faces neither smooth nor serve as candidates.
    struct Case {
        const char* name;
        void (*spoil)(test_patch&);
        uint32 corners;
    };
    const Case kCases[] = {
        {"no normal slot (size 0, offset 0): positions are not normals", [](test_patch& p) { p.size[1] = 0; p.offset[1] = 0; }, 0},
        {"normal slot beyond the vertex", [](test_patch& p) { p.offset[1] = 4; }, 0},
        {"position slot of two values", [](test_patch& p) { p.size[0] = 2; }, 0},
        {"format size 0", [](test_patch& p) { p.stride = 0; }, 0},
        {"face count beyond the index list", [](test_patch& p) { p.indices.resize(3); p.num_faces = 2; }, 3},
        {"index beyond the vertices", [](test_patch& p) { p.indices[4] = 1000; }, 3},
        {"NaN position of the unmarked corner", [](test_patch& p) { p.vertices[3 * 6] = NAN; }, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test_patch p;
        p.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
        p.Face({{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {0, 0.6, 0.8}, 0);
        c.spoil(p);
        const std::vector<float64> before = p.vertices;
        const normal_smoothing_counts counts = smooth({&p});
        EXPECT_EQ(counts.corners, c.corners);
        EXPECT_EQ(counts.smoothed, 0u);
        for (uint64 i = 0; i < before.size(); ++i) {
            if (std::isnan(before[i]))
                continue;
            EXPECT_EQ(p.vertices[i], before[i]) << i;
        }
    }
    // A face beyond the attribute list counts as unmarked: a candidate.
    {
        test_patch p;
        p.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
        p.Face({{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {0, 0.6, 0.8}, 0);
        p.flags.resize(1);
        p.num_faces = 2;
        const normal_smoothing_counts counts = smooth({&p});
        EXPECT_EQ(counts.corners, 6u);
        EXPECT_EQ(counts.smoothed, 1u);
        expect_normal(p.Normal(0), {0, 0.6, 0.8});
    }
    // A NaN position of the marked corner: that corner is skipped.
    test_patch p;
    p.Face({{NAN, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
    p.Face({{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {0, 0.6, 0.8}, 0);
    EXPECT_EQ(smooth({&p}).smoothed, 0u);
}

// The smoothing as first written, kept as the model the grid lookup must
// match: every corner record in one list sorted by x (stable), and a sweep
// from the first record at the corner's x, forwards and then backwards,
// over the slab of the distance. Patches of the fixture layout, every face
// with its indices inside the vertex list.
uint32 reference_smooth(std::vector<test_patch*> patches, float64 distance)
{
    struct record {
        float64 position[3];
        float64 normal[3];
        bool flagged;
    };
    std::vector<record> records;
    for (test_patch* p : patches)
        for (uint64 f = 0; f < p->flags.size(); ++f)
            for (int32 k = 0; k < 3; ++k) {
                const float64* v = p->vertices.data() + uint64(p->indices[3 * f + k]) * 6;
                records.push_back({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, p->flags[f] != 0});
            }
    std::stable_sort(records.begin(), records.end(),
                     [](const record& a, const record& b) { return a.position[0] < b.position[0]; });
    uint32 smoothed = 0;
    for (test_patch* p : patches)
        for (uint64 f = 0; f < p->flags.size(); ++f) {
            if (p->flags[f] == 0)
                continue;
            for (int32 k = 0; k < 3; ++k) {
                float64* v = p->vertices.data() + uint64(p->indices[3 * f + k]) * 6;
                const float64 n[3] = {v[3], v[4], v[5]};
                const auto start = std::lower_bound(records.begin(), records.end(), v[0],
                                                    [](const record& r, float64 x) { return r.position[0] < x; });
                bool any = false;
                const float64* best = n;
                float64 best_dot = 0.2;
                auto consider = [&](const record& r) {
                    const float64 dx = r.position[0] - v[0], dy = r.position[1] - v[1], dz = r.position[2] - v[2];
                    if (r.flagged || !(std::sqrt(dx * dx + dy * dy + dz * dz) < distance))
                        return;
                    any = true;
                    const float64 d = n[0] * r.normal[0] + n[1] * r.normal[1] + n[2] * r.normal[2];
                    if (d > best_dot) {
                        best = r.normal;
                        best_dot = d;
                    }
                };
                for (auto it = start; it != records.end() && it->position[0] < v[0] + distance; ++it)
                    consider(*it);
                for (auto it = start; it != records.begin() && (it - 1)->position[0] > v[0] - distance;)
                    consider(*--it);
                if (!any)
                    continue;
                const float64 l = std::sqrt(best[0] * best[0] + best[1] * best[1] + best[2] * best[2]);
                const float64 chosen[3] = {best[0] / l, best[1] / l, best[2] / l};
                for (int32 c = 0; c < 3; ++c)
                    v[3 + c] = l > 2.220446049250313e-16 ? chosen[c] : (c == 2 ? 1.0 : 0.0);
                ++smoothed;
            }
        }
    return smoothed;
}

TEST(NormalSmoothing, smooths_as_the_sorted_sweep_does)
{
    // Corners on lattices a fraction of the distance apart, so each marked
    // corner has several candidates, many at the same x (a wall at x = 0) or
    // exactly the distance away; a few normals, so that equal dot products
    // are common and the order in which candidates are met decides; shared
    // vertices, so that later visits read what earlier ones wrote.
    struct Layout {
        const char* name;
        float64 x_spacing;  // 0: every corner at x = 0
        float64 spacing;    // of y and z
        uint32 steps;
    };
    const Layout kLayouts[] = {
        {"a wall at x = 0", 0, 0.0004, 6},
        {"a block", 0.0005, 0.0005, 5},
        {"corners exactly the distance apart", 0.001, 0.001, 4},
        {"far from the origin", 0.0003, 0.0003, 5},
    };
    // Unmarked normals that tie against every marked one but (0, 0, 0).
    const std::array<float64, 3> kMarkedNormals[] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 0}};
    const std::array<float64, 3> kUnmarkedNormals[] = {
        {0.6, 0, 0.8}, {-0.6, 0, 0.8}, {0, 0.6, 0.8}, {0, -0.6, 0.8}, {1, 0, 0}, {0, 0, 0},
    };
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        const float64 origin = layout.name[0] == 'f' ? 1000.0 : 0.0;
        for (uint32 seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 rng(seed);
            test_patch a, b;
            for (test_patch* p : {&a, &b}) {
                for (uint32 f = 0; f < 300; ++f) {
                    const auto corner = [&]() -> std::array<float64, 3> {
                        return {origin + layout.x_spacing * (rng() % layout.steps),
                                origin + layout.spacing * (rng() % layout.steps),
                                layout.spacing * (rng() % layout.steps)};
                    };
                    // Every fifth face is a marked one on corners of earlier
                    // faces (marked ones too, so visited again).
                    const bool shared = f % 5 == 4;
                    const uint32 mark = shared || rng() % 3 == 0 ? 1 : 0;
                    p->Face({corner(), corner(), corner()},
                            mark != 0 ? kMarkedNormals[rng() % 3] : kUnmarkedNormals[rng() % 6], mark);
                    if (shared) {
                        for (int32 k = 0; k < 3; ++k)
                            p->indices[p->indices.size() - 3 + k] = uint32(rng() % (p->vertices.size() / 6));
                    }
                }
            }
            test_patch want_a = a, want_b = b;
            const uint32 want = reference_smooth({&want_a, &want_b}, kDistance);
            EXPECT_GT(want, 0u);
            EXPECT_EQ(smooth({&a, &b}).smoothed, want);
            EXPECT_EQ(a.vertices, want_a.vertices);
            EXPECT_EQ(b.vertices, want_b.vertices);
        }
    }
}

class NormalSmoothingLog : public jxtest::log_fixture {};

TEST_F(NormalSmoothingLog, an_exporter_geometry_is_smoothed_and_reported)
{
    test_patch p;
    p.Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 1);
    test_patch other;
    other.Face({{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, {0, 0.6, 0.8}, 0);
    jxxglgeometry_impexp geometry;
    geometry.name = string8("roof");
    for (test_patch* source : {&p, &other}) {
        jxxglpatch_impexp* patch = geometry.patch_list.AppendDefault();
        patch->vertex_list.AppendRange(source->vertices.data(), source->vertices.size());
        patch->index_list.AppendRange(source->indices.data(), source->indices.size());
        patch->face_attrib_list.AppendRange(source->flags.data(), source->flags.size());
        patch->num_faces = uint32(source->flags.size());
        patch->vertex_format_size = 6;
        for (int32 k = 0; k < 8; ++k) {
            patch->vertex_attrib_size[k] = source->size[k];
            patch->vertex_attrib_offset[k] = source->offset[k];
        }
    }
    geometry.patch_list[1].num_faces = 4;  // as the file says; only one face has indices
    ProcessNormalSmoothing(geometry, kDistance, true);
    const float64* smoothed = geometry.patch_list[0].vertex_list.items + 3;
    EXPECT_EQ(std::vector<float64>(smoothed, smoothed + 3), (std::vector<float64>{0, 0.6, 0.8}));
    const std::string log = log_text();
    EXPECT_NE(log.find("ProcessNormalSmoothing:  patches= 2  faces=     2/     5  geometry='roof'  normals smoothed = 1\n"),
              std::string::npos)
        << log;
    ProcessNormalSmoothing(geometry, kDistance, false);
    EXPECT_EQ(log_text(), log);
}

}  // namespace
