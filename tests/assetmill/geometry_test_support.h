// geometry_test_support.h: exporter geometry written by the tests: node
// geometry trees (built on the test-only node-file writer) in each file form,
// and grids of triangles with one vertex per face corner, as the exporter
// writes them, for node files and for exporter scene patches.
#pragma once

#include <string>
#include <vector>

#include "content/exporter/exporter_test_support.h"
#include "jx/scene/geometry.h"
#include "jx/foundation/jxtypes.h"
#include "jx/reflect/node_file_module.h"
#include "reflect/node_file_test_writer.h"

using namespace jx;

namespace jxtest {

using node_entry = node_tree::entry;

// Floats per vertex of the test patches: position (3 at 0), normal (3 at 3),
// first texture coordinates (2 at 6).
constexpr int kTestVertexSize = 8;

// The forms a node geometry file can take on disk.
enum class node_form { binary, binary_compressed, text, package };

struct node_form_row {
    node_form form;
    const char* extension;
};
//  form                            extension
constexpr node_form_row kNodeForms[] = {
    {   node_form::binary,              "tgb"   },
    {   node_form::binary_compressed,   "tgb"   },
    {   node_form::text,                "tgt"   },
    {   node_form::package,             "tgc"   },
};

inline std::string text_of_bytes(const jxlist<uint8>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.items), bytes.count);
}

// The file content of tree in a form (packages with test_package_keys).
inline std::string node_file_content(const node_tree& tree, node_form form)
{
    switch (form) {
    case node_form::binary: return text_of_bytes(tree.binary());
    case node_form::binary_compressed: return text_of_bytes(compressed_node_file(tree.binary()));
    case node_form::text: return tree.text();
    case node_form::package: return text_of_bytes(node_package(tree.binary(), test_package_keys()));
    }
    return {};
}

// An empty geometry file: a root with its "version".
inline node_tree geometry_tree()
{
    node_tree tree;
    tree.root().add("int32", "version", "1");
    return tree;
}

// A "geometry" node named name with its id.
inline node_entry& add_geometry(node_tree& tree, const std::string& name, int id)
{
    node_entry& geometry = tree.root().add("string8", "geometry", name);
    geometry.add("int32", "id", std::to_string(id));
    return geometry;
}

// A "material" node with its id and shader.
inline node_entry& add_material(node_tree& tree, const std::string& name, int id, const std::string& shader = "")
{
    node_entry& material = tree.root().add("string8", "material", name);
    material.add("int32", "id", std::to_string(id));
    if (!shader.empty())
        material.add("string8", "shader", shader);
    return material;
}

// A "texture" child of a material: channel (none when empty) and file name.
inline node_entry& add_texture(node_entry& material, const std::string& channel, const std::string& name)
{
    node_entry& texture = material.add("generic", "texture");
    if (!channel.empty())
        texture.add("string8", "channel", channel);
    texture.add("string8", "name", name);
    return texture;
}

// A "patch" of test vertices (kTestVertexSize floats each) and a triangle
// list whose indices are written as index_type ("vecnuint8", "vecnuint16" or
// "vecnuint32").
inline node_entry& add_patch(node_entry& geometry, int material_id, const std::vector<float32>& vertices,
                             const std::vector<uint32>& indices, const std::string& index_type = "vecnuint32")
{
    node_entry& patch = geometry.add("generic", "patch");
    patch.add("int32", "nverts", std::to_string(vertices.size() / kTestVertexSize));
    patch.add("int32", "nfaces", std::to_string(indices.size() / 3));
    patch.add("int32", "vf_size", std::to_string(kTestVertexSize));
    patch.add("int32", "vf_coordsize", "3");
    patch.add("int32", "vf_coordoffset", "0");
    patch.add("int32", "vf_normalsize", "3");
    patch.add("int32", "vf_normaloffset", "3");
    patch.add("int32", "vf_texcoord0size", "2");
    patch.add("int32", "vf_texcoord0offset", "6");
    patch.add("int32", "materialid", std::to_string(material_id));
    patch.add("vecnfloat32", "vertices").set_elements<float32>(vertices);
    node_entry& list = patch.add(index_type, "indices");
    if (index_type == "vecnuint8")
        list.set_elements(std::vector<uint8>(indices.begin(), indices.end()));
    else if (index_type == "vecnuint16")
        list.set_elements(std::vector<uint16>(indices.begin(), indices.end()));
    else
        list.set_elements(indices);
    return patch;
}

// Gives every child key of parent a new node of type holding value.
inline void set_child(node_entry& parent, const std::string& key, const std::string& type, const std::string& value)
{
    for (auto& child : parent.children) {
        if (child->name == key)
            child = std::make_unique<node_entry>(type, key, value);
    }
}

// A grid of cells x cells unit squares in the plane z = height from (x0, 0),
// two triangles per square, one vertex per triangle corner (normal +z,
// texture coordinates the position): 6 * cells^2 vertices.
struct corner_grid {
    std::vector<float32> vertices;
    std::vector<uint32> indices;
};

inline corner_grid make_corner_grid(int cells, float32 x0 = 0, float32 height = 0)
{
    corner_grid grid;
    const int corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            for (const auto& c : corners) {
                const float32 px = x0 + float32(x + c[0]);
                const float32 py = float32(y + c[1]);
                const float32 vertex[kTestVertexSize] = {px, py, height, 0, 0, 1, px / cells, py / cells};
                grid.indices.push_back(uint32(grid.vertices.size() / kTestVertexSize));
                grid.vertices.insert(grid.vertices.end(), vertex, vertex + kTestVertexSize);
            }
        }
    }
    return grid;
}

// A binary node geometry file of one geometry named name holding a grid of
// cells x cells squares, with one material.
inline std::string grid_node_file(const std::string& name, int cells)
{
    node_tree tree = geometry_tree();
    const corner_grid grid = make_corner_grid(cells);
    add_patch(add_geometry(tree, name, 1), 0, grid.vertices, grid.indices);
    add_material(tree, "paint", 0, "lit");
    return node_file_content(tree, node_form::binary);
}

// An exporter patch of the grid (float64 values, same slots) using the
// material, the given faces marked for smoothing.
inline jxxglpatch_impexp impexp_grid_patch(const corner_grid& grid, const std::vector<uint32>& marks = {},
                                           int32 material_id = 0)
{
    jxxglpatch_impexp patch = exporter_test::triangle_patch(material_id);
    patch.vertex_list.Clear();
    patch.index_list.Clear();
    patch.face_attrib_list.Clear();
    for (float32 v : grid.vertices)
        patch.vertex_list.Append(float64(v));
    for (uint32 i : grid.indices)
        patch.index_list.Append(i);
    patch.num_vertices = uint32(grid.vertices.size() / kTestVertexSize);
    patch.num_faces = uint32(grid.indices.size() / 3);
    for (uint32 f = 0; f < patch.num_faces; ++f)
        patch.face_attrib_list.Append(f < marks.size() ? marks[f] : 0u);
    return patch;
}

// A geometry of the scene model with one patch holding the grid (slots:
// position, normal, first texture coordinates), owned by the caller.
inline jxxglgeometry* make_grid_geometry(const std::string& name, const corner_grid& grid)
{
    auto* geometry = new jxxglgeometry();
    geometry->name = string8u(name.c_str());
    jxxglpatch* patch = geometry->patch_list.AppendDefault();
    patch->vf_size = kTestVertexSize;
    const int32 sizes[3][3] = {{kSlotPosition, 3, 0}, {kSlotNormal, 3, 3}, {kSlotTexCoord0, 2, 6}};
    for (const auto& slot : sizes) {
        patch->vertex_attrib_size[slot[0]] = slot[1];
        patch->vertex_attrib_offset[slot[0]] = slot[2];
    }
    patch->vertices.AppendRange(grid.vertices.data(), grid.vertices.size());
    patch->index_list.AppendRange(grid.indices.data(), grid.indices.size());
    patch->num_faces = uint32(grid.indices.size() / 3);
    return geometry;
}

// Sets the test package keys for the life of the object.
struct scoped_package_keys {
    scoped_package_keys() { jxfile_module::SetPackageKeys(test_package_keys()); }
    ~scoped_package_keys() { jxfile_module::ClearPackageKeys(); }
};

}  // namespace jxtest
