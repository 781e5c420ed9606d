// Re-centring of ground, ground mesh and decal geometry, with the vertex data
// each kind gets.
#include "place/place_recentre.h"

#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// Gathers one attribute slot of every vertex, in vertex order: vertex v's values start at v *
// vf_size + offset and run for the slot's size. With vf_size 9 and a two-float slot at offset 7,
// vertex 1 gives elements 16 and 17. A slot with a negative offset gives an empty list, so
// comparing against an expected list also checks that the slot is there.
std::vector<float32> slot_values(const jxxglpatch& patch, uint32 slot)
{
    std::vector<float32> out;
    const int32 size = patch.vertex_attrib_size[slot];
    const int32 offset = patch.vertex_attrib_offset[slot];
    if (offset < 0)
        return out;
    for (uint64 v = 0; v < patch.GetVertexCount(); ++v) {
        for (int32 i = 0; i < size; ++i)
            out.push_back(patch.vertices[v * uint64(patch.vf_size) + uint64(offset + i)]);
    }
    return out;
}

// Identity with the translation put in elements 12 to 14, which are the elements the tests read
// back as the geometry's position.
matrix4_float64 translation(float64 x, float64 y, float64 z)
{
    matrix4_float64 m = kMatrix4Identity;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

TEST(place_recentre, a_decal_is_centred_and_gets_second_coordinates)
{
    jxxglscene scene;
    jxxglgeometry& decal = add_geometry(scene, "decal");
    decal.matrix = translation(100, 50, 2);
    decal.patch_list.Append(quad(0, 0, 10, 4, slots({kTexCoords})));
    jxxglpatch& with_slot5 = *decal.patch_list.Append(quad(0, 0, 10, 4, slots({})));
    with_slot5.AddVertexAttribute(kSlotTexCoord1, 1);
    // The quad spans x 0..10 and y 0..4, so its centre (5, 2) moves out of the vertices and into
    // the matrix: 100 + 5 = 105 and 50 + 2 = 52. The z stays 2, and the corners become ±5, ±2.
    recentre_place_geometry(scene, place_geometry_kind::decal);

    EXPECT_EQ(decal.matrix.m[12], 105);
    EXPECT_EQ(decal.matrix.m[13], 52);
    EXPECT_EQ(decal.matrix.m[14], 2);
    EXPECT_EQ(slot_values(decal.patch_list[0], kSlotPosition),
              (std::vector<float32>{-5, -2, 0, 5, -2, 0, 5, 2, 0, -5, 2, 0}));
    // The new second coordinates here are half the centred x and y, so corner (-5, -2) gets (-2.5,
    // -1).
    EXPECT_EQ(slot_values(decal.patch_list[0], kSlotTexCoord1),
              (std::vector<float32>{-2.5f, -1, 2.5f, -1, 2.5f, 1, -2.5f, 1}));
    // The first texture coordinates are kept: two floats for each of the four corners.
    EXPECT_EQ(slot_values(decal.patch_list[0], kSlotTexCoord0).size(), 8u);
    EXPECT_EQ(decal.patch_list[1].vertex_attrib_size[kSlotTexCoord1], 1) << "an existing slot 5 stays";
    // The second patch keeps its four values, one per corner, as zeros.
    EXPECT_EQ(slot_values(decal.patch_list[1], kSlotTexCoord1), (std::vector<float32>{0, 0, 0, 0}));
}

TEST(place_recentre, the_rotation_goes_into_the_vertices)
{
    jxxglscene scene;
    jxxglgeometry& g = add_geometry(scene, "g");
    // A quarter turn about z: (x, y) -> (-y, x); translated by (10, 20, 3).
    g.matrix = matrix4_float64{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 3, 1}};
    g.patch_list.Append(quad(0, 0, 4, 2, slots({}), 0, 1));
    // Every world position is kept. The rotated corners are (0,0), (0,4), (-2,4) and (-2,0) at z
    // 1. Each loses (2, 1), the centre of the quad's own x and y, and that offset goes into the
    // translation: (10 + 2, 20 + 1, 3). The rotation stays in the vertices, and the matrix becomes
    // a pure translation.
    recentre_place_geometry(scene, place_geometry_kind::ground_mesh);
    matrix4_float64 expected = translation(12, 21, 3);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g.matrix.m[i], expected.m[i]) << i;
    EXPECT_EQ(slot_values(g.patch_list[0], kSlotPosition),
              (std::vector<float32>{-2, -1, 1, -2, 3, 1, -4, 3, 1, -4, -1, 1}));
}

TEST(place_recentre, a_mirroring_rotation_keeps_the_front_faces_up)
{
    // A decal quad facing up (counter-clockwise seen from +z), its matrix
    // mirroring x: the vertices are mirrored, and the corner order of its
    // triangles is reversed so that they still face up. A plain rotation
    // keeps the order.
    struct Case {
        const char* what;
        matrix4_float64 m;
        std::vector<uint32> want;
    };
    // Mirroring x reverses each triangle, so 0,1,2 becomes 2,1,0 and 0,2,3 becomes 3,2,0. The
    // quarter turn does not mirror, so its order stays.
    const Case kCases[] = {
        {"x mirrored", {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1}}, {2, 1, 0, 3, 2, 0}},
        {"a quarter turn", {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1}}, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxxglscene scene;
        jxxglgeometry& g = add_geometry(scene, "g");
        g.matrix = c.m;
        g.patch_list.Append(quad(0, 0, 4, 2, slots({kTexCoords})));
        recentre_place_geometry(scene, place_geometry_kind::decal);
        const jxxglpatch& p = g.patch_list[0];
        EXPECT_EQ(std::vector<uint32>(p.index_list.begin(), p.index_list.end()), c.want);
        // For each triangle, the z of the cross product of its two edges from the first corner is
        // positive only when the corners run counter-clockwise seen from +z.
        for (uint64 t = 0; t < p.index_list.count; t += 3) {
            const vector3_float32 a = p.GetVertexPosition(p.index_list[t]);
            const vector3_float32 b = p.GetVertexPosition(p.index_list[t + 1]);
            const vector3_float32 d = p.GetVertexPosition(p.index_list[t + 2]);
            EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0f) << t;  // faces +z
        }
    }
}

TEST(place_recentre, ground_colours_become_weights)
{
    struct Case {
        place_geometry_kind kind;
        std::vector<float32> weights;
    };
    // Traced from the two vertices, ground_mesh gives each vertex two weights, 1 − alpha and red:
    // (0.75, 0.2) for the first and (0, 0.5) for the second. Ground gives one weight, 1 − alpha.
    const Case kCases[] = {
        {place_geometry_kind::ground_mesh, {0.75f, 0.2f, 0, 0.5f}},
        {place_geometry_kind::ground, {0.75f, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.kind));
        jxxglscene scene;
        jxxglgeometry& g = add_geometry(scene, "g");
        g.patch_list.Append(make_patch({{0, 0, 0, 0.2f, 0.4f, 0.6f, 0.25f, 0.5f, 0.5f}, {2, 2, 0, 0.5f, 0, 0, 1, 1, 1}},
                                       slots({kColours, kTexCoords}), {}));
        jxxglpatch& weighted = *g.patch_list.Append(make_patch({{0, 0, 0}}, slots({kColours}), {}));
        weighted.AddVertexAttribute(kSlotWeights, 1);
        g.patch_list.Append(make_patch({{0, 0, 0}}, slots({}), {}));
        // The three patches are: colours with no weight slot, colours with a weight slot already,
        // and neither.
        recentre_place_geometry(scene, c.kind);

        const jxxglpatch& p = g.patch_list[0];
        EXPECT_FALSE(p.HasVertexAttribute(kSlotColour));
        EXPECT_EQ(slot_values(p, kSlotWeights), c.weights);
        EXPECT_EQ(slot_values(p, kSlotTexCoord0), (std::vector<float32>{0.5f, 0.5f, 1, 1}));
        // The positions (0,0,0) and (2,2,0) lose their centre (1,1,0), while the texture
        // coordinates are not moved.
        EXPECT_EQ(slot_values(p, kSlotPosition), (std::vector<float32>{-1, -1, 0, 1, 1, 0}));
        EXPECT_TRUE(g.patch_list[1].HasVertexAttribute(kSlotColour)) << "weights already: colour stays";
        EXPECT_FALSE(g.patch_list[2].HasVertexAttribute(kSlotWeights)) << "no colour: no weights";
    }
}

TEST(place_recentre, other_kinds_and_empty_geometries_stay_in_place)
{
    // Object, xref and object_transparent_atc geometries keep their matrix and their colour slot.
    // The decal is given no patches, so an empty geometry is checked as well.
    for (const place_geometry_kind kind : {place_geometry_kind::object, place_geometry_kind::xref,
                                           place_geometry_kind::object_transparent_atc, place_geometry_kind::decal}) {
        SCOPED_TRACE(int(kind));
        jxxglscene scene;
        jxxglgeometry& g = add_geometry(scene, "g");
        g.matrix = translation(7, 8, 9);
        if (kind != place_geometry_kind::decal)
            g.patch_list.Append(quad(0, 0, 2, 2, slots({kColours})));
        recentre_place_geometry(scene, kind);
        EXPECT_EQ(g.matrix.m[12], 7);
        EXPECT_EQ(g.matrix.m[13], 8);
        EXPECT_EQ(g.matrix.m[14], 9);
        if (kind != place_geometry_kind::decal) {
            // The quad's first corner stays at x 0, so no centring reached the vertices.
            EXPECT_EQ(slot_values(g.patch_list[0], kSlotPosition)[0], 0);
            EXPECT_TRUE(g.patch_list[0].HasVertexAttribute(kSlotColour));
        }
    }
}

}  // namespace
