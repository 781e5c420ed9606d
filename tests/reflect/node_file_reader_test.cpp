// The node-file reader, binary form: trees, lookups by name hash, the
// dictionary, lazy expansion through file windows, and the refusal of
// damaged files (cut short, sizes that do not advance or reach outside their
// parent, nesting too deep, payloads that cannot hold their value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress_test_support.h"
#include "jx/reflect/node_file_module.h"
#include "jx/reflect/node_file_reader.h"
#include "node_file_test_support.h"
#include "node_file_test_writer.h"
#include "jx/reflect/node_file_values.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

using jxcompress_test::contains;
using jxcompress_test::logged;
using jxtest::hash_of;

namespace {

// The folder fixture supplies write() and path() for files on disk.
class node_file_reader : public jxtest::node_file_folder {};

// A small scene: a version, a geometry with three patches and a material.
jxtest::node_tree scene()
{
    // The scene's geometry and its root both have a child named "material". This lets a test check
    // that NextSameName stays among one node's children.
    jxtest::node_tree tree("file", "scene");
    auto& root = tree.root();
    root.add("int32", "version", "3");
    auto& geometry = root.add("string8", "geometry", "wing");
    geometry.add("int32", "id", "7");
    // The matrix values are written in order, so m[13] holds the 14th value, 20.
    geometry.add("jxmatrix4d", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1");
    for (int i = 0; i < 3; ++i) {
        auto& patch = geometry.add("generic", "patch");
        patch.add("int32", "nfaces", std::to_string(i + 1));
        // Patch i gets the vertices {i, 0.5, -1} and nfaces = i+1. The read-back checks depend on
        // these values.
        patch.add("vecnfloat32", "vertices").set_elements<float32>({float32(i), 0.5f, -1.0f});
    }
    geometry.add("string8", "material", "inside");
    root.add("string8", "material", "paint").add("int32", "id", "2");
    return tree;
}

// EXPECT_NE records a failure when the node is missing or of another type. The function then
// returns a static default of T, so the caller can still compare without touching null.
template <class T>
const T& value_of(jxfile_node_ref ref)
{
    const auto* node = jxfile_node_as<jxfile_value_node<T>>(ref.GetNode());
    EXPECT_NE(node, nullptr);
    static const T kNone{};
    return node != nullptr ? node->value : kNone;
}

TEST_F(node_file_reader, a_header_alone_gives_a_root_without_children)
{
    jxlist<uint8> file;
    // Four 8-byte fields in native byte order make the header: type id, name hash 12345, size 32
    // and first-child offset 32. A first-child offset equal to the size leaves no room for
    // children.
    for (uint64 field : {jxtype_id::kNodeFile, uint64(12345), uint64(32), uint64(32)})
        file.AppendRange(reinterpret_cast<const uint8*>(&field), 8);
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinary(write("a.tgb", file));
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(root.reader, &reader);
    EXPECT_EQ(root.GetNode()->type_id, jxtype_id::kNodeFile);
    EXPECT_EQ(root.GetNode()->name_hash, 12345u);
    // A root with no children is already marked expanded after the open.
    EXPECT_TRUE(root.GetNode()->IsExpanded());
    EXPECT_TRUE(root.FindChild(hash_of("version")).IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_reader, a_written_tree_reads_back_with_its_values)
{
    const jxlist<uint8> file = scene().binary();
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinary(write("scene.tgb", file));
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(root.GetNode()->name_hash, hash_of("scene"));
    // node_size of the root is the whole file's length.
    EXPECT_EQ(root.GetNode()->node_size, file.count);
    EXPECT_EQ(value_of<int32>(root.FindChild("version")), 3);

    const jxfile_node_ref geometry = root.FindChild("geometry");
    EXPECT_TRUE(value_of<string8>(geometry) == string8("wing"));
    EXPECT_EQ(value_of<int32>(geometry.FindChild("id")), 7);
    EXPECT_EQ(value_of<matrix4_float64>(geometry.FindChild("matrix")).m[13], 20.0);

    // Repeated keys in file order, then nothing.
    jxfile_node_ref patch = geometry.FindChild("patch");
    // Each patch is reached from the previous one with NextSameName, so the three come back in
    // file order.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(patch.IsNull());
        EXPECT_EQ(value_of<int32>(patch.FindChild("nfaces")), i + 1);
        const jxfile_node* vertices = patch.FindChild("vertices").GetNode();
        ASSERT_EQ(vertices->GetCount(), 3u);
        EXPECT_EQ(static_cast<const float32*>(vertices->GetData())[0], float32(i));
        // Binary arrays are not copied: they point into the file bytes.
        EXPECT_GE(static_cast<const uint8*>(vertices->GetData()), reader.file_bytes.items);
        EXPECT_LT(static_cast<const uint8*>(vertices->GetData()), reader.file_bytes.items + reader.file_bytes.count);
        patch = patch.NextSameName();
    }
    EXPECT_TRUE(patch.IsNull());
    // NextSameName stays among siblings: the root's material is not the
    // geometry's.
    EXPECT_TRUE(geometry.FindChild("material").NextSameName().IsNull());
    EXPECT_EQ(value_of<int32>(root.FindChild("material").FindChild("id")), 2);
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_reader, unregistered_types_become_plain_nodes_with_their_children)
{
    jxtest::node_tree tree;
    auto& odd = tree.root().add("exporter_private", "odd");
    // The node header is 32 bytes and the 9-byte payload is padded to 16, which puts the first
    // child at 32+16 = 48.
    odd.with_payload({1, 2, 3, 4, 5, 6, 7, 8, 9});  // skipped
    odd.add("int32", "inside", "11");
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinaryBytes(tree.binary(), string8("odd.tgb"));
    const jxfile_node_ref node = root.FindChild("odd");
    ASSERT_FALSE(node.IsNull());
    const jxfile_node& plain = *node.GetNode();
    // Comparing typeid values shows the node is a plain jxfile_node and not a value node. Its type
    // id still comes from the type name.
    EXPECT_EQ(typeid(plain), typeid(jxfile_node));
    EXPECT_EQ(node.GetNode()->type_id, jxfile_type_id_of_name(string8("exporter_private")));
    EXPECT_EQ(node.GetNode()->first_child_offset, 48u);
    EXPECT_EQ(value_of<int32>(node.FindChild("inside")), 11);
}

TEST_F(node_file_reader, string_hash_nodes_open_in_the_form_they_are_written)
{
    jxtest::node_tree tree;
    auto& reference = tree.root().add("generic", "geometry_reference");
    reference.add("jxstringhash", "reference_name", "wing");  // written as the 8-byte hash
    reference.add("int32", "reference_id", "7");
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinaryBytes(tree.binary(), string8("hash.tgb"));
    ASSERT_FALSE(root.IsNull());
    const jxfile_node_ref node = root.FindChild("geometry_reference");
    EXPECT_EQ(value_of<jxstringhash>(node.FindChild("reference_name")).value, hash_of("wing"));
    EXPECT_EQ(value_of<int32>(node.FindChild("reference_id")), 7);
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_reader, bytes_after_the_root_are_ignored)
{
    jxlist<uint8> file = scene().binary();
    const uint64 size = file.count;
    // Thirteen bytes are appended, which is not a multiple of 8. The root's node_size still equals
    // the length without them.
    for (int i = 0; i < 13; ++i)
        file.Append(uint8(0xEE));
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinaryBytes(std::move(file), string8("tail.tgb"));
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(root.GetNode()->node_size, size);
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_reader, the_last_dictionary_maps_hashes_to_names_everywhere)
{
    const uint64 kMesh = 0x1111;   // the exporter's hash of "mesh"
    const uint64 kPatch = 0x2222;  // of "patch"
    jxtest::node_tree tree;
    // The root and the first dictionary's entry both carry kMesh. The first dictionary maps kMesh
    // to "ignored" and the last maps it to "mesh", so the name checks below show that the last
    // dictionary decides.
    tree.root().with_name_hash(kMesh);
    auto& first = tree.root().add("dictionary", "dictionary");
    first.add("string8", "", "ignored").with_name_hash(kMesh);
    tree.root().add("generic", "").with_name_hash(kMesh).add("int32", "").with_name_hash(kPatch);
    auto& last = tree.root().add("dictionary", "dictionary");
    last.add("string8", "", "mesh").with_name_hash(kMesh);
    last.add("string8", "", "patch").with_name_hash(kPatch);
    last.add("string8", "same", "same");  // already its own hash: no remap

    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinaryBytes(tree.binary(), string8("dict.tgb"));
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(root.GetNode()->name_hash, hash_of("mesh"));
    const jxfile_node_ref mesh = root.FindChild("mesh");
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_FALSE(mesh.FindChild("patch").IsNull());
    // The first dictionary's entry is remapped by the last one's too.
    EXPECT_EQ(root.FindChild("dictionary").node->first_child->node->name_hash, hash_of("mesh"));
    // ApplyDictionary returns the dictionary it used, which is the root's last child, the second
    // dictionary.
    EXPECT_EQ(reader.ApplyDictionary().node, root.node->last_child);
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_reader, a_dictionary_entry_without_a_name_counts_and_maps_to_the_empty_name)
{
    jxtest::node_tree tree;
    auto& dictionary = tree.root().add("dictionary", "dictionary");
    // A dictionary entry that is not a string8 counts one error. The sibling that carries hash
    // 0x77 is renamed anyway, and its hash is compared with a fixed constant.
    dictionary.add("int32", "", "5").with_name_hash(0x77);  // not a string8
    tree.root().add("int32", "").with_name_hash(0x77);
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinaryBytes(tree.binary(), string8("nameless.tgb"));
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 1u);
    EXPECT_EQ(root.node->last_child->node->name_hash, 0xaf63bd4c8601b7dfull);
}

TEST_F(node_file_reader, failed_opens_count_one_error_and_the_next_open_starts_afresh)
{
    jxfile_reader reader;
    // A missing file gives a null root that still names the reader, and one error.
    const jxfile_node_ref missing = reader.OpenBinary(path("missing.tgb"));
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.reader, &reader);
    EXPECT_EQ(reader.GetErrorCount(), 1u);
    // A second failed open sets the count to one again instead of adding to it.
    EXPECT_TRUE(reader.OpenBinary(write("empty.tgb", jxlist<uint8>())).IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 1u);

    EXPECT_FALSE(reader.OpenBinary(write("scene.tgb", scene().binary())).IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 0u);
    // error_count can be written directly. GetErrorCount reads it, and Clear sets it back to zero
    // and drops the root.
    reader.error_count += 2;  // users add their failed lookups
    EXPECT_EQ(reader.GetErrorCount(), 2u);
    reader.Clear();
    EXPECT_EQ(reader.GetErrorCount(), 0u);
    EXPECT_TRUE(reader.GetRoot().IsNull());
}

TEST_F(node_file_reader, every_cut_short_file_is_refused)
{
    const jxlist<uint8> file = scene().binary();
    jxfile_reader reader;
    const std::string log = logged([&] {
        // Every length shorter than the file is tried. Prefixes under 32 bytes cannot hold the
        // root header, and longer ones hold a root whose size reaches past the cut.
        for (uint64 n = 0; n < file.count; ++n) {
            // Each prefix in its own allocation, so that an over-read shows.
            const jxfile_node_ref root = reader.OpenBinaryBytes(jxtest::copy_of(file, n), string8("cut.tgb"));
            EXPECT_TRUE(root.IsNull()) << n;
            EXPECT_EQ(reader.GetErrorCount(), 1u) << n;
        }
    });
    EXPECT_TRUE(contains(log, "ERROR:  (node file 'cut.tgb' is damaged: truncated node header at offset 0)"));
    EXPECT_TRUE(contains(log, "(node file 'cut.tgb' is damaged: root reaches past the end of the file at offset 0)"));
}

TEST_F(node_file_reader, headers_that_do_not_fit_their_parent_are_refused)
{
    // The file: root (32) + int32 "a" at 32 (40 bytes) + string8 "b" at 72.
    jxtest::node_tree tree;
    tree.root().add("int32", "a", "1");
    tree.root().add("string8", "b", "xyz");
    const jxlist<uint8> good = tree.binary();
    // Each node has a 32-byte header. The int32 "a" takes 40 bytes (4 value bytes padded to 8),
    // and "b" at 72 takes 48, so the file is 120 bytes.
    ASSERT_EQ(good.count, 32u + 40u + 48u);

    struct Case {
        const char* what;
        uint64 at;  // offset of the field
        uint64 value;
        const char* message;
    };
    // In a node, size is at +16 and the first-child offset at +24. Setting "b" to a size of 56
    // ends it at 128, past the root's 120. The value ~0-7 is a multiple of 8, so only the reach
    // check can refuse it, and 32 plus that value wraps 64 bits.
    const Case kCases[] = {
        {"child size 0",               32 + 16, 0,   "node size below 32 at offset 32"},
        {"child size 8",               32 + 16, 8,   "node size below 32 at offset 32"},
        {"first-child offset 0",       32 + 24, 0,   "first-child offset inside the header at offset 32"},
        {"first-child offset 24",      32 + 24, 24,  "first-child offset inside the header at offset 32"},
        {"first-child past the node",  32 + 24, 48,  "first-child offset past the end of the node at offset 32"},
        {"unaligned size",             32 + 16, 44,  "size not a multiple of 8 at offset 32"},
        {"unaligned first child",      72 + 24, 44,  "size not a multiple of 8 at offset 72"},
        {"child past its parent",      72 + 16, 56,  "node reaches past its parent at offset 72"},
        {"root past the file",         16,      128, "root reaches past the end of the file at offset 0"},
        {"root size 0",                16,      0,   "node size below 32 at offset 0"},
        {"huge child",                 32 + 16, ~uint64(0) - 7, "node reaches past its parent at offset 32"},
        {"string past its payload",    72 + 32, 9,   "payload does not hold the node's value at offset 72"},
        {"int32 without payload",      32 + 24, 32,  "payload does not hold the node's value at offset 32"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<uint8> bad = jxtest::copy_of(good);
        // put writes the value's 8 bytes at the offset, leaving the rest of the copy unchanged.
        jxcompress_test::put(bad, c.at, c.value);
        jxfile_reader reader;
        const std::string log =
            logged([&] { EXPECT_TRUE(reader.OpenBinaryBytes(std::move(bad), string8("bad.tgb")).IsNull()); });
        EXPECT_TRUE(contains(log, std::string("(node file 'bad.tgb' is damaged: ") + c.message + ")")) << log;
        EXPECT_EQ(reader.GetErrorCount(), 1u);
    }
}

TEST_F(node_file_reader, arrays_whose_count_reaches_past_their_payload_are_refused)
{
    jxtest::node_tree tree;
    tree.root().add("vecnuint32", "indices").set_elements<uint32>({1, 2, 3});
    jxlist<uint8> file = tree.binary();
    // The payload holds 3 elements and 4 bytes of padding: a count of 4
    // still fits, 5 does not.
    jxcompress_test::put(file, 64, uint64(5));
    jxfile_reader reader;
    EXPECT_TRUE(logged([&] { EXPECT_TRUE(reader.OpenBinaryBytes(std::move(file), string8("a.tgb")).IsNull()); })
                    .find("payload does not hold") != std::string::npos);
}

TEST_F(node_file_reader, nesting_is_followed_down_to_the_limit_and_refused_below)
{
    // The chain nests depth generic nodes, each inside the last, under the root.
    const auto chain = [](uint32 depth) {
        jxtest::node_tree tree;
        jxtest::node_tree::entry* e = &tree.root();
        for (uint32 i = 0; i < depth; ++i)
            e = &e->add("generic", "inner");
        return tree.binary();
    };
    jxfile_reader reader;
    // Exactly kMaxDepth levels open. The same reader then refuses one level more, and that refusal
    // alone sets the count to 1.
    const jxfile_node_ref deepest = reader.OpenBinaryBytes(chain(jxfile_reader::kMaxDepth), string8("deep.tgb"));
    EXPECT_FALSE(deepest.IsNull());
    const std::string log = logged([&] {
        EXPECT_TRUE(reader.OpenBinaryBytes(chain(jxfile_reader::kMaxDepth + 1), string8("deep.tgb")).IsNull());
    });
    EXPECT_TRUE(contains(log, "nodes nested too deeply"));
    EXPECT_EQ(reader.GetErrorCount(), 1u);
}

TEST_F(node_file_reader, lookups_on_null_references_find_nothing)
{
    // A default reference has no node. Lookups on it give null references instead of failing.
    const jxfile_node_ref none;
    EXPECT_TRUE(none.FindChild("a").IsNull());
    EXPECT_TRUE(none.NextSameName().IsNull());
    EXPECT_EQ(none.GetNode(), nullptr);
}

TEST_F(node_file_reader, the_placeholder_root_expands_to_nothing)
{
    // Before any open, GetRoot gives a placeholder root that is not yet expanded. The first lookup
    // expands it, finds no children and counts no error.
    jxfile_reader reader;
    const jxfile_node_ref root = reader.GetRoot();
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(root.GetNode()->type_id, jxtype_id::kNodeFile);
    EXPECT_FALSE(root.GetNode()->IsExpanded());
    EXPECT_TRUE(root.FindChild("anything").IsNull());
    EXPECT_TRUE(root.GetNode()->IsExpanded());
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_reader, windows_read_the_file_with_zeros_past_its_end_and_are_reused)
{
    jxlist<uint8> content;
    for (int i = 0; i < 100; ++i)
        content.Append(uint8(i + 1));
    const string8 file = write("window.tgb", content);
    jxfile_reader reader;
    // The open stores the path (the file is not a node file).
    logged([&] { reader.OpenBinary(file); });

    // Bytes 90 to 99 of the file hold 91 to 100. The last 22 bytes of the 32-byte window are zeros
    // because they fall past the end of the file.
    const uint8* w = reader.GetWindow(90, 32);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(w[i], 91 + i);
    for (int i = 10; i < 32; ++i)
        EXPECT_EQ(w[i], 0);

    // A range inside the first window reads nothing more: the file's new
    // bytes are not seen.
    write("window.tgb", jxlist<uint8>(100, 0xAA));
    // The range lies inside the first window's buffer, so the same memory is returned at 1000-90 =
    // 910 bytes in, and the rewritten file is not read.
    const uint8* again = reader.GetWindow(1000, 100);
    EXPECT_EQ(again, w + 910);
    EXPECT_EQ(reader.GetWindow(95, 1)[0], 96);

    // A length longer than both the file and the shortest window gives null.
    EXPECT_EQ(reader.GetWindow(0, 1 << 20), nullptr);  // longer than the file and the shortest window
    // Here the offset plus the length passes 2^64, and the call gives null.
    EXPECT_EQ(reader.GetWindow(~uint64(0) - 4, 8), nullptr);
}

TEST_F(node_file_reader, unexpanded_nodes_read_their_children_from_the_file)
{
    const uint64 kWing = 0x5555;
    jxtest::node_tree tree = scene();
    auto& dictionary = tree.root().add("dictionary", "dictionary");
    dictionary.add("string8", "", "wing").with_name_hash(kWing);
    // The unnamed generic node carries kWing, which the dictionary maps to "wing". The lookup of
    // "wing" below only finds it if lazily read names are remapped.
    tree.root().add("generic", "").with_name_hash(kWing).add("int32", "span", "12");
    const string8 file = write("lazy.tgb", tree.binary());

    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinary(file);
    ASSERT_FALSE(root.IsNull());
    // Forget the children and let lookups read them from the file.
    while (root.node->first_child != nullptr)
        reader.RemoveTree(root.node->first_child);
    // With expanded cleared and no children left, the next FindChild reads the root's children
    // again from the file on disk.
    root.GetNode()->expanded = false;

    const jxfile_node_ref geometry = root.FindChild("geometry");
    ASSERT_FALSE(geometry.IsNull());
    EXPECT_FALSE(geometry.GetNode()->IsExpanded());
    // A lazily read node keeps its offset in the file, which is nonzero for any node below the
    // root.
    EXPECT_NE(geometry.GetNode()->file_offset, 0u);
    EXPECT_TRUE(value_of<string8>(geometry) == string8("wing"));
    // This is the second patch, so its nfaces is 2 and its first vertex is 1.
    const jxfile_node_ref patch = geometry.FindChild("patch").NextSameName();
    EXPECT_EQ(value_of<int32>(patch.FindChild("nfaces")), 2);
    const jxfile_node* vertices = patch.FindChild("vertices").GetNode();
    ASSERT_EQ(vertices->GetCount(), 3u);
    EXPECT_EQ(static_cast<const float32*>(vertices->GetData())[0], 1.0f);
    // Names of expanded nodes go through the dictionary's remaps.
    EXPECT_EQ(value_of<int32>(root.FindChild("wing").FindChild("span")), 12);
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_reader, a_damaged_child_stops_lazy_expansion_with_an_error)
{
    jxtest::node_tree tree;
    tree.root().add("int32", "a", "1");
    tree.root().add("int32", "b", "2");
    jxlist<uint8> bytes = tree.binary();
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenBinary(write("lazy.tgb", bytes));
    ASSERT_FALSE(root.IsNull());
    while (root.node->first_child != nullptr)
        reader.RemoveTree(root.node->first_child);
    root.GetNode()->expanded = false;
    // Node "b" starts at 72, and its size at +16 is zeroed in the file on disk after the open.
    // Only the lazy reading sees the damage.
    jxcompress_test::put(bytes, 72 + 16, uint64(0));  // b's size
    write("lazy.tgb", bytes);

    // Node "a" comes before "b", so it is still found. Reading stops at "b" with its error.
    const std::string log = logged([&] { EXPECT_FALSE(root.FindChild("a").IsNull()); });
    EXPECT_TRUE(contains(log, "node size below 32 at offset 72")) << log;
    // The second lookup finds no "b" and adds no error, so the count stays at one.
    EXPECT_TRUE(root.FindChild("b").IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 1u);
}

}  // namespace
