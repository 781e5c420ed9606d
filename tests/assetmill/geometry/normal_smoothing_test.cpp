// Normal smoothing of marked faces over plain exporter patch data.
#include "geometry/normal_smoothing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "exporter/geometry_impexp.h"
#include "foundation/log_test_support.h"
#include "geometry/exporter_normal_smoothing.h"
#include "string8.h"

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
