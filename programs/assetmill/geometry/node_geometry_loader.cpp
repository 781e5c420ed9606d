#include "geometry/node_geometry_loader.h"

#include <cerrno>
#include <vector>

#include "assetmill_run_state.h"
#include "jx/content/exporter/patch_layout.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/scene/matrix4.h"
#include "jx/reflect/node_file_reader.h"
#include "jx/reflect/node_file_values.h"
#include "jx/scene/scene.h"
#include "jx/scene/texture_cache.h"
#include "jx/scene/triangle_strip.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";

// The optional attribute slots of a patch and their keys, in reading order.
struct slot_keys {
    uint8 slot;
    jxstring_view size_key;
    jxstring_view offset_key;
};
//  slot                size key               offset key
constexpr slot_keys kOptionalSlots[] = {
    {   kSlotNormal,        "vf_normalsize",       "vf_normaloffset"      },
    {   kSlotColour,        "vf_colorsize",        "vf_coloroffset"       },
    {   kSlotWeights,       "vf_weightssize",      "vf_weightsoffset"     },
    {   kSlotTexCoord0,     "vf_texcoord0size",    "vf_texcoord0offset"   },
    {   5,                  "vf_texcoord1size",    "vf_texcoord1offset"   },
    {   6,                  "vf_texcoord2size",    "vf_texcoord2offset"   },
    {   7,                  "vf_texcoord3size",    "vf_texcoord3offset"   },
};
static_assert(sizeof(kOptionalSlots) / sizeof(kOptionalSlots[0]) == kVertexAttribSlots - 1,
              "one row per slot after the position");

// Channels chosen by a texture's id when it names none; other ids choose none.
constexpr jxstring_view kChannelsById[] = {
    "diffuse", "normal", "tex2", "tex3", "tex4", "tex5", "tex6", "tex7", "tex8", "tex9", "tex10",
};

// Extensions under which a reflection twin of a diffuse texture is looked for.
constexpr jxstring_view kReflectionTwinExtensions[] = {".bmp", ".tif", ".png", ".ttx"};

// A patch and the material id the file gives it.
struct patch_material {
    int32 material_id = 0;
    jxxglgeometry* geometry = nullptr;
    uint64 patch_index = 0;
};

// Typed lookups in one reader's tree. A required key that is missing or of
// another type counts one reader error.
class node_lookup {
public:
    explicit node_lookup(jxfile_reader& reader) : reader_(reader) {}

    void CountError() { ++reader_.error_count; }

    // The value node of class Node of the child key, or null.
    template <class Node>
    const Node* Find(const jxfile_node_ref& parent, const jxstring_view& key, bool required)
    {
        const Node* node = As<Node>(parent.FindChild(key));
        if (node == nullptr && required)
            CountError();
        return node;
    }

    // The node itself as a Node, or null.
    template <class Node>
    static const Node* As(const jxfile_node_ref& ref)
    {
        const jxfile_node* node = ref.GetNode();
        if (node == nullptr || node->type_id != Node::kTypeId)
            return nullptr;
        return jxfile_node_as<Node>(node);
    }

    int32 Int32(const jxfile_node_ref& parent, const jxstring_view& key, int32 fallback, bool required = true)
    {
        const auto* node = Find<jxfile_value_node<int32>>(parent, key, required);
        return node != nullptr ? node->value : fallback;
    }

    // The child's string8 value as an 8-bit string; empty when it has none.
    string8u String(const jxfile_node_ref& parent, const jxstring_view& key, bool required)
    {
        const auto* node = Find<jxfile_value_node<string8>>(parent, key, required);
        return node != nullptr ? string8u(node->value) : string8u();
    }

    // The node's own string8 value: an item's name. A node of another type,
    // or without value, gives an empty name and one reader error.
    string8u OwnName(const jxfile_node_ref& ref)
    {
        const auto* node = As<jxfile_value_node<string8>>(ref);
        if (node == nullptr) {
            CountError();
            return string8u();
        }
        return string8u(node->value);
    }

    // Identity, else "matrix" (float64), else "m_matrix" (float32, read only
    // when "matrix" is absent). A present key of another type counts an error.
    matrix4_float64 Matrix(const jxfile_node_ref& parent)
    {
        matrix4_float64 matrix = kMatrix4Identity;
        const jxfile_node_ref full = parent.FindChild(jxstring_view("matrix"));
        if (!full.IsNull()) {
            if (const auto* node = As<jxfile_value_node<matrix4_float64>>(full))
                matrix = node->value;
            else
                CountError();
            return matrix;
        }
        const jxfile_node_ref single = parent.FindChild(jxstring_view("m_matrix"));
        if (single.IsNull())
            return matrix;
        if (const auto* node = As<jxfile_value_node<matrix4_float32>>(single)) {
            for (int i = 0; i < 16; ++i)
                matrix.m[i] = node->value.m[i];
        } else {
            CountError();
        }
        return matrix;
    }

    // Appends the elements of the child key, when it is a vecnuint8, 16 or
    // 32 node, zero-extended; other types and a missing key append nothing.
    // In a strip, the 16-bit restart index 0xFFFF becomes the engine's
    // restart index (the 32-bit one is the same already).
    void Indices(const jxfile_node_ref& parent, const jxstring_view& key, jxlist<uint32>& out, bool strip)
    {
        const jxfile_node_ref ref = parent.FindChild(key);
        if (const auto* n8 = As<jxfile_vecn_node<uint8>>(ref))
            AppendWidened(n8->Elements(), n8->GetCount(), out, false);
        else if (const auto* n16 = As<jxfile_vecn_node<uint16>>(ref))
            AppendWidened(n16->Elements(), n16->GetCount(), out, strip);
        else if (const auto* n32 = As<jxfile_vecn_node<uint32>>(ref))
            out.AppendRange(n32->Elements(), n32->GetCount());
    }

private:
    template <class E>
    static void AppendWidened(const E* elements, uint32 count, jxlist<uint32>& out, bool restarts)
    {
        constexpr E kRestart = E(~E(0));
        out.Reserve(out.count + count);
        for (uint32 i = 0; i < count; ++i)
            out.Append(restarts && elements[i] == kRestart ? kStripRestart : uint32(elements[i]));
    }

    jxfile_reader& reader_;
};

// Opens the file in the form its lower-cased extension names.
jxfile_node_ref open_node_file(jxfile_reader& reader, const jxpath& path)
{
    string8 extension = path.GetExtension();
    extension.ToLower();
    const string8 name = path.ToString8();
    if (extension == jxstring_view("tgt"))
        return reader.OpenText(name);
    if (extension == jxstring_view("tgc"))
        return reader.OpenEnciphered(name);
    return reader.OpenBinary(name);
}

void read_patch(node_lookup& lookup, const jxfile_node_ref& node, uint32 patch_number, jxxglpatch& patch)
{
    lookup.Int32(node, "nverts", 0);
    const int32 faces = lookup.Int32(node, "nfaces", 0);
    patch.num_faces = faces > 0 ? uint32(faces) : 0;
    patch.name = string8u("dummy_patch_name_");
    patch.name.Append(string8u::FromUInt64(patch_number, 1, 10));
    lookup.Int32(node, "nindices", 0, false);
    lookup.Int32(node, "nstripindices", 0, false);

    patch.vf_size = lookup.Int32(node, "vf_size", 0);
    patch.vertex_attrib_size[kSlotPosition] = lookup.Int32(node, "vf_coordsize", 0);
    patch.vertex_attrib_offset[kSlotPosition] = lookup.Int32(node, "vf_coordoffset", -1);
    for (const slot_keys& keys : kOptionalSlots) {
        const auto* size = lookup.Find<jxfile_value_node<int32>>(node, keys.size_key, false);
        if (size == nullptr)
            continue;
        patch.vertex_attrib_size[keys.slot] = size->value;
        patch.vertex_attrib_offset[keys.slot] = lookup.Int32(node, keys.offset_key, -1);
    }
    for (uint32 slot = 0; slot < kVertexAttribSlots; ++slot) {
        if (patch.vertex_attrib_size[slot] <= 0 || patch.vertex_attrib_offset[slot] < 0) {
            patch.vertex_attrib_size[slot] = 0;
            patch.vertex_attrib_offset[slot] = -1;
        }
    }

    // A patch without float32 vertices is kept without vertices: later
    // steps find nothing to weld, strip or mesh in it.
    if (const auto* vertices = lookup.Find<jxfile_vecn_node<float32>>(node, "vertices", true))
        patch.vertices.AppendRange(vertices->Elements(), vertices->GetCount());

    lookup.Indices(node, "indices", patch.index_list, false);
    if (patch.index_list.count == 0)
        lookup.Indices(node, "stripindices", patch.strip_index_list, true);
}

// Whether the patch's vertices hold its vertex layout and only numbers, and
// every index (of its triangles or its strip) names one of them. A patch
// without vertex values or indices is kept: nothing is read through its
// layout.
jxxglpatch_impexp_check check_patch(const jxxglpatch& patch)
{
    using fault = jxxglpatch_impexp_fault;
    if (patch.vertices.count == 0 && patch.index_list.count == 0 && patch.strip_index_list.count == 0)
        return {};
    const jxxglpatch_impexp_check layout = jxcheck_vertex_layout(
        patch.vf_size, patch.vertex_attrib_size, patch.vertex_attrib_offset, patch.vertices.count);
    if (layout.fault != fault::none)
        return layout;
    const uint64 vertex_count = patch.GetVertexCount();
    jxxglpatch_impexp_check indices = jxcheck_indices(patch.index_list.items, patch.index_list.count, vertex_count);
    if (indices.fault == fault::none)
        indices = jxcheck_indices(patch.strip_index_list.items, patch.strip_index_list.count, vertex_count, true);
    if (indices.fault != fault::none)
        return indices;
    return jxcheck_finite_values(patch.vertices.items, patch.vertices.count, patch.vf_size,
                                 patch.vertex_attrib_size, patch.vertex_attrib_offset);
}

// Whether an item's matrix is finite; an item whose matrix is not is dropped
// with its line and counts one reader error.
bool matrix_is_usable(node_lookup& lookup, const jxpath& path, jxexporter_item item, const string8u& name,
                      const matrix4_float64& matrix, std::atomic<uint32>* error_counter)
{
    if (jxmatrix_is_finite(matrix))
        return true;
    lookup.CountError();
    jxlog_dropped_for_matrix(path, item, name, error_counter);
    return false;
}

// Geometries are read from the root's "geometry" children only: every
// geometry nested in the geometry node, at any depth, is left out, each with
// its line naming it, its parent and the file, and counts one reader error.
void drop_nested_geometries(node_lookup& lookup, const jxfile_node_ref& node, const string8u& name,
                            const jxpath& path, std::atomic<uint32>* error_counter)
{
    for (jxfile_node_ref child = node.FindChild(jxstring_view("geometry")); !child.IsNull();
         child = child.NextSameName()) {
        const auto* own = node_lookup::As<jxfile_value_node<string8>>(child);
        const string8u child_name = own != nullptr ? string8u(own->value) : string8u();
        lookup.CountError();
        if (error_counter != nullptr) {
            const uint32 errors = count_error(error_counter);
            jxlog_error(kTag, "(geometry '%s' in '%s' dropped, nested in geometry '%s'. errors=%u)\n", child_name,
                        path, name, errors);
        } else {
            jxlog_error(kTag, "(geometry '%s' in '%s' dropped, nested in geometry '%s')\n", child_name, path, name);
        }
        drop_nested_geometries(lookup, child, child_name, path, error_counter);
    }
}

// The geometry of the node, or null when its matrix is not finite (it is
// then dropped with its line and counts one reader error).
jxxglgeometry* read_geometry(node_lookup& lookup, const jxfile_node_ref& node, const jxpath& path,
                             uint32& patch_counter, std::vector<patch_material>& patch_materials,
                             std::atomic<uint32>* error_counter)
{
    const string8u name = lookup.OwnName(node);
    drop_nested_geometries(lookup, node, name, path, error_counter);
    const int32 id = lookup.Int32(node, "id", -1);
    const matrix4_float64 matrix = lookup.Matrix(node);
    if (!matrix_is_usable(lookup, path, jxexporter_item::geometry, name, matrix, error_counter))
        return nullptr;
    auto* geometry = new jxxglgeometry();
    geometry->name = name;
    geometry->id = id;
    geometry->SetMatrix(matrix);
    uint64 patch_index = 0;
    for (jxfile_node_ref patch_node = node.FindChild(jxstring_view("patch")); !patch_node.IsNull();
         patch_node = patch_node.NextSameName(), ++patch_index) {
        jxxglpatch patch;
        read_patch(lookup, patch_node, ++patch_counter, patch);
        // A triangle list (a patch without strips) has the triangles of its
        // index list, whatever "nfaces" says.
        if (patch.strip_index_list.count == 0)
            patch.num_faces =
                jxtake_face_count(path, geometry->name, patch_index, patch.num_faces, patch.index_list);
        const int32 material_id = lookup.Int32(patch_node, "materialid", 0);
        const jxxglpatch_impexp_check check = check_patch(patch);
        if (check.fault != jxxglpatch_impexp_fault::none) {
            lookup.CountError();
            jxlog_dropped_patch(path, geometry->name, patch_index, check, patch.vf_size, error_counter);
            continue;
        }
        // A strip patch has the triangles of its strips, whatever "nfaces"
        // says, as a triangle list: the conversion welds it and builds its
        // strips anew, as it does for every patch with triangles.
        if (patch.strip_index_list.count != 0)
            patch.num_faces = jxtake_strip_triangles(path, geometry->name, patch_index, patch.num_faces,
                                                     patch.strip_index_list, patch.index_list);
        geometry->patch_list.Append(std::move(patch));
        patch_materials.push_back({material_id, geometry, geometry->patch_list.count - 1});
    }
    return geometry;
}

// Appends the uniform to the material; one whose values (those taken)
// hold a value that is not a number is dropped with its line and counts one
// reader error.
void read_uniform(node_lookup& lookup, const jxfile_node_ref& node, const jxpath& path, jxxglmaterial& material,
                  std::atomic<uint32>* error_counter)
{
    jx_shader_fixed_uniform uniform;
    uniform.uniform_name = lookup.String(node, "uniform_name", true);
    float32 values[kUniformValuesTaken] = {};
    if (const auto* given = lookup.Find<jxfile_vecn_node<float32>>(node, "values", false)) {
        const uint32 n = given->GetCount();
        if (jxuniform_values_taken(n)) {
            for (uint32 i = 0; i < n; ++i)
                values[i] = given->Elements()[i];
        }
    }
    const int64 not_finite = jxfirst_not_finite(values, kUniformValuesTaken);
    if (not_finite >= 0) {
        lookup.CountError();
        jxlog_dropped_uniform(path, material.name, uniform.uniform_name, uint64(not_finite), error_counter);
        return;
    }
    uniform.value_list.AppendRange(values, kUniformValuesTaken);
    material.AppendUniform(std::move(uniform));
}

void read_texture(node_lookup& lookup, const jxfile_node_ref& node, jxxglmaterial& material)
{
    string8u channel = lookup.String(node, "channel", false);
    channel.ToLower();
    if (channel.length == 0) {
        const int32 id = lookup.Int32(node, "id", 0);
        if (id >= 0 && uint64(id) < sizeof(kChannelsById) / sizeof(kChannelsById[0]))
            channel = string8u(kChannelsById[id]);
    }
    uint32 clamp_s = 1;
    uint32 clamp_t = 1;
    if (const auto* wrap = lookup.Find<jxfile_vecn_node<uint8>>(node, "wrap", false)) {
        if (wrap->GetCount() >= 1 && wrap->Elements()[0] != 0)
            clamp_s = 0;
        if (wrap->GetCount() >= 2 && wrap->Elements()[1] != 0)
            clamp_t = 0;
    }
    const auto* name = lookup.Find<jxfile_value_node<string8>>(node, "name", true);
    if (name == nullptr || name->value.length == 0)
        return;
    jxpath base_name = jxpath(name->value).GetBaseName();
    base_name.ToLower();
    jxtexture texture = jxtexture_register(jxtexturevalue(0, clamp_s, clamp_t, 1.0f, 1, 1.0f, base_name));
    material.SetTexture(channel, std::move(texture));
}

// The last position of needle in text, or -1.
int64 find_last(const string8u& text, const jxstring_view& needle)
{
    int64 last = -1;
    for (int64 at = text.Find(needle); at >= 0; at = text.Find(needle, uint64(at) + 1))
        last = at;
    return last;
}

// Adds the reflection texture of a "..._color" diffuse texture when a file of
// that name lies beside the geometry file.
void add_reflection_twin(const jxpath& geometry_path, jxxglmaterial& material)
{
    constexpr jxstringhash kReflection("reflection");
    constexpr jxstringhash kDiffuse("diffuse");
    if (material.HasTexture(kReflection.value) || !material.HasTexture(kDiffuse.value))
        return;
    const jxtexture& diffuse = material.GetTexture(kDiffuse.value);
    if (diffuse.IsEmpty())
        return;
    const string8u diffuse_name = diffuse.GetBaseName();
    const int64 colour = find_last(diffuse_name, "_color");
    if (colour < 0)
        return;
    string8u twin = diffuse_name.Left(uint64(colour));
    twin.Append(jxstring_view("_reflection"));

    const jxpath folder = geometry_path.GetDirectory();
    bool found = false;
    for (const jxstring_view& extension : kReflectionTwinExtensions)
        found = found || jxsysfile::GetFileSize(folder + twin + extension) > 0;
    if (!found)
        return;
    jxtexture texture = jxtexture_register(
        jxtexturevalue(0, diffuse.GetClampS(), diffuse.GetClampT(), 1.0f, 1, 1.0f, jxpath(twin.ToString8())));
    material.SetTexture(string8u("reflection"), std::move(texture));
    jxlog_info(kTag, "automatically adding 'reflection' channel with texture '%s'\n", twin);
}

// Reads one material into the scene when a patch uses its id; those patches
// get its position in the material list (the first material of an id wins).
void read_material(node_lookup& lookup, const jxfile_node_ref& node, const jxpath& path,
                   std::vector<patch_material>& patch_materials, jxxglscene& scene,
                   std::atomic<uint32>* error_counter)
{
    const int32 id = lookup.Int32(node, "id", 0);
    bool used = false;
    for (const patch_material& record : patch_materials)
        used = used || record.material_id == id;
    if (!used)
        return;

    jxxglmaterial material(lookup.OwnName(node), lookup.String(node, "shader", false));
    for (jxfile_node_ref child = node.FindChild(jxstring_view("shader_fixed_uniform")); !child.IsNull();
         child = child.NextSameName())
        read_uniform(lookup, child, path, material, error_counter);
    for (jxfile_node_ref child = node.FindChild(jxstring_view("texture")); !child.IsNull();
         child = child.NextSameName())
        read_texture(lookup, child, material);
    add_reflection_twin(path, material);

    const int32 position = int32(scene.material_list.count);
    scene.material_list.Append(std::move(material));
    for (const patch_material& record : patch_materials) {
        jxxglpatch& patch = record.geometry->patch_list.items[record.patch_index];
        if (record.material_id == id && patch.material_id < 0)
            patch.material_id = position;
    }
}

void read_reference(node_lookup& lookup, const jxfile_node_ref& node, const jxpath& path, jxxglscene& scene,
                    std::atomic<uint32>* error_counter)
{
    const string8u name = lookup.OwnName(node);
    const matrix4_float64 matrix = lookup.Matrix(node);
    if (!matrix_is_usable(lookup, path, jxexporter_item::reference_geometry, name, matrix, error_counter))
        return;
    const jxfile_node_ref ref_name_node = node.FindChild(jxstring_view("reference_name"));
    const string8u ref_name = ref_name_node.IsNull() ? string8u() : lookup.OwnName(ref_name_node);
    const auto* ref_id = lookup.Find<jxfile_value_node<int32>>(node, "reference_id", true);
    jxxglgeometry* geometry = nullptr;
    if (!ref_name_node.IsNull() && ref_id != nullptr) {
        for (jxxglgeometry* candidate : scene.geometry_list) {
            if (candidate->id == ref_id->value) {
                geometry = candidate;
                break;
            }
        }
    }
    if (geometry == nullptr) {
        const uint32 shown = ref_id != nullptr ? uint32(ref_id->value) : 0;
        if (error_counter != nullptr) {
            const uint32 errors = count_error(error_counter);
            jxlog_error(kTag,
                        "(unable to resolve reference geometry '%s' id=%u for '%s': reference dropped. "
                        "errors=%u)\n",
                        ref_name, shown, path, errors);
        } else {
            jxlog_error(kTag, "unable to resolve reference geometry '%s' id=%u for '%s'\n", ref_name, shown, path);
        }
        return;
    }
    scene.reference_geometry_list.Append(jxxglgeometry_reference(name, matrix, geometry, ref_id->value, ref_name));
}

}  // namespace

int32 load_node_geometry(const jxpath& path, jxxglscene& target, std::atomic<uint32>* error_counter)
{
    // A file that cannot be read is told with the system's reason.
    const jxsysfile_failure_watch failure;
    if (jxsysfile::GetFileSize(path) < 0) {
        jxlog_error(kTag, "(loading geometry '%s' failed%s)\n", path, failure.Suffix(ENOENT));
        return kNodeGeometryNotFound;
    }
    jxfile_reader reader;
    const jxfile_node_ref root = open_node_file(reader, path);
    if (root.IsNull()) {
        jxlog_error(kTag, "(error loading geometry '%s'%s)\n", path, failure.Suffix());
        return kNodeGeometryUnreadable;
    }
    node_lookup lookup(reader);
    lookup.Int32(root, "version", 0);

    jxxglscene scene;
    std::vector<patch_material> patch_materials;
    uint32 patch_counter = 0;
    for (jxfile_node_ref node = root.FindChild(jxstring_view("geometry")); !node.IsNull(); node = node.NextSameName()) {
        if (jxxglgeometry* geometry = read_geometry(lookup, node, path, patch_counter, patch_materials, error_counter))
            scene.geometry_list.Append(geometry);
    }
    for (jxfile_node_ref node = root.FindChild(jxstring_view("material")); !node.IsNull(); node = node.NextSameName())
        read_material(lookup, node, path, patch_materials, scene, error_counter);
    for (jxfile_node_ref node = root.FindChild(jxstring_view("geometry_reference")); !node.IsNull();
         node = node.NextSameName())
        read_reference(lookup, node, path, scene, error_counter);
    for (jxfile_node_ref node = root.FindChild(jxstring_view("geometry_virtual")); !node.IsNull();
         node = node.NextSameName()) {
        const string8u name = lookup.OwnName(node);
        const matrix4_float64 matrix = lookup.Matrix(node);
        if (!matrix_is_usable(lookup, path, jxexporter_item::virtual_geometry, name, matrix, error_counter))
            continue;
        jxxglgeometry_virtual* geometry = scene.virtual_geometry_list.AppendDefault();
        geometry->name = name;
        geometry->matrix = matrix;
    }

    if (reader.GetErrorCount() != 0)
        jxlog_info(kTag, "(file errors=%d) ", int32(reader.GetErrorCount()));
    if (scene.geometry_list.count == 0 && scene.virtual_geometry_list.count == 0)
        return kNodeGeometryEmpty;
    target.Append(scene);
    return kNodeGeometryLoaded;
}

}  // namespace jx
