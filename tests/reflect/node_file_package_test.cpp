// Packed node files: a binary file whose tree is packed in a
// "compressed_file" child (sizes and CRC-32 sums checked before and after
// unpacking), and enciphered packages made here with the tests' own keys
// (header and body refused when cut, inconsistent or deciphered wrongly).
#include <gtest/gtest.h>

#include <string>

#include "jx/foundation/blowfish.h"
#include "jx/reflect/compress_buffer.h"
#include "compress_test_support.h"
#include "jx/reflect/node_file_module.h"
#include "jx/reflect/node_file_reader.h"
#include "node_file_test_support.h"
#include "node_file_test_writer.h"
#include "jx/reflect/node_file_values.h"

using namespace jx;

using jxcompress_test::contains;
using jxcompress_test::logged;
using jxtest::hash_of;

namespace {

// An inner file with enough repetition for zlib to shrink it.
jxlist<uint8> inner_file()
{
    // The root is a "file" node named "inner" with a version of 4, which is what the tests check
    // after unpacking. The eight geometry children all carry the same index array, so the bytes
    // repeat.
    jxtest::node_tree tree("file", "inner");
    tree.root().add("int32", "version", "4");
    for (int i = 0; i < 8; ++i) {
        auto& geometry = tree.root().add("string8", "geometry", "part " + std::to_string(i));
        geometry.add("vecnuint16", "indices", "6 0 1 2 2 1 3");
    }
    return tree.binary();
}

// This returns the root's "version" child as an int32, or -1 when the cast gives no int32 value
// node. A wrong tree then fails the comparison with 4 instead of being dereferenced.
int32 version_of(jxfile_node_ref root)
{
    const auto* node = jxfile_node_as<jxfile_value_node<int32>>(root.FindChild("version").GetNode());
    return node != nullptr ? node->value : -1;
}

// The folder fixture supplies the write() and path() helpers that place test files on disk.
class node_file_compressed : public jxtest::node_file_folder {};

TEST_F(node_file_compressed, a_compressed_child_opens_as_the_inner_tree)
{
    // Both compression methods go through the same checks. SCOPED_TRACE adds the method number to
    // any failure, so a failure shows which method broke.
    for (uint32 method : {kCompressMethodLzham, kCompressMethodZlib}) {
        SCOPED_TRACE(method);
        const jxlist<uint8> inner = inner_file();
        const jxlist<uint8> outer = jxtest::compressed_node_file(inner, method);
        ASSERT_NE(outer.count, 0u);
        jxlist<uint8> packed;
        // The inner file is packed a second time, with the same method and parameters, only to
        // learn the packed size. The reader prints that size in its info line, so the expected
        // text depends on both packings giving the same length.
        ASSERT_TRUE(jxcompress_buffer(inner, packed, method, 0, kCompressDictionaryLog2));

        const string8 file = write("packed.tgb", outer);
        jxfile_reader reader;
        jxfile_node_ref root;
        // logged() captures everything written while the open runs, so later lines can look for
        // the info line and the absence of "ERROR".
        const std::string log = logged([&] { root = reader.OpenBinary(file); });
        ASSERT_FALSE(root.IsNull()) << log;
        EXPECT_EQ(root.GetNode()->name_hash, hash_of("inner"));
        EXPECT_EQ(version_of(root), 4);
        // After unpacking, file_bytes holds the inner file, not the outer one that was on disk, so
        // its count is the inner length.
        EXPECT_EQ(reader.file_bytes.count, inner.count);
        EXPECT_EQ(reader.GetErrorCount(), 0u);
        // The expected info line has the form "loading compressed file '<path>'  (<packed size> ->
        // <inner size>)" followed by a newline, with two spaces before the parenthesis.
        const std::string info = "loading compressed file '" + std::string(file.ToString8u().AsStringView()) + "'  (" +
                                 std::to_string(packed.count) + " -> " + std::to_string(inner.count) + ")\n";
        EXPECT_TRUE(contains(log, info)) << log;
        EXPECT_FALSE(contains(log, "ERROR")) << log;

        // Lazy expansion has no outer file to read any more.
        EXPECT_EQ(reader.GetWindow(0, 32)[0], 0);
    }
}

// The outer file with one change to the compressed_file child.
struct child_edit {
    const char* what;
    // The edit receives the compressed_file entry together with the inner and packed bytes, so a
    // case can recompute a sum or a size from them before writing it.
    void (*edit)(jxtest::node_tree::entry& child, const jxlist<uint8>& inner, const jxlist<uint8>& packed);
    // Each case checks only that the log contains this text, not that the line equals it.
    const char* message;   // start of the error line
    uint32 errors;         // error count after the open
};

// A fresh tree is built for every case. add_compressed_child adds a correct compressed child, and
// the case's edit then changes only that child.
jxtest::node_tree outer_tree(const jxlist<uint8>& inner, const jxlist<uint8>& packed, const child_edit& e)
{
    jxtest::node_tree tree;
    e.edit(jxtest::add_compressed_child(tree.root(), inner, packed), inner, packed);
    return tree;
}

TEST_F(node_file_compressed, broken_children_are_refused_with_their_message)
{
    // The table's edits show the order of the child's values: children[1] is size_uncompressed,
    // children[2] is crc32_compressed, children[3] is crc32_uncompressed and children[4] is the
    // data. children[0] is the size that the noise case sets to the noise length.
    const child_edit kEdits[] = {
        {"one byte of the data changed",
         [](auto& child, auto&, auto& packed) {
             // The packed bytes are copied and one bit of the middle byte is flipped. The length
             // stays the same, so only the compressed sum can disagree, and the message is the
             // "compressed file" one.
             std::vector<uint8> data(packed.items, packed.items + packed.count);
             data[data.size() / 2] ^= 0x10;
             // The `template` keyword is needed because `child` is an auto parameter of a generic
             // lambda, which makes set_elements a dependent member template.
             child.children[4]->template set_elements<uint8>(data);
         },
         "ERROR:  compressed file 'x.tgb' corrupt:  size(", 1},
        {"crc32_uncompressed off by one",
         [](auto& child, auto& inner, auto&) { child.children[3]->template set<uint32>(jxcrc32(inner.items, inner.count) + 1); },
         "ERROR:  uncompressed file 'x.tgb' corrupt:  size(", 1},
        {"size_uncompressed off by one",
         [](auto& child, auto& inner, auto&) { child.children[1]->template set<uint64>(inner.count + 1); },
         "ERROR:  uncompressed file 'x.tgb' corrupt:  size(", 1},
        {"crc32_compressed missing",
         [](auto& child, auto&, auto&) { child.children.erase(child.children.begin() + 2); },
         "ERROR:  compressed file 'x.tgb' corrupt:  size(", 2},
        {"crc32_compressed of another type",
         [](auto& child, auto&, auto&) { child.children[2]->type = "uint64"; child.children[2]->node.reset(jxfile_create_node(jxtype_id::kUInt64)); },
         "ERROR:  compressed file 'x.tgb' corrupt:  size(", 2},
        {"data of another type",
         [](auto& child, auto&, auto& packed) {
             // The data is replaced with a uint32 vector. The expected message starts "size(0,",
             // so the reader found no usable byte data in it.
             child.children[4] = std::make_unique<jxtest::node_tree::entry>("vecnuint32", "data", "1 5");
             (void)packed;
         },
         "ERROR:  compressed file 'x.tgb' corrupt:  size(0,", 2},
        {"no data",
         [](auto& child, auto&, auto&) { child.children.pop_back(); },
         "ERROR:  compressed file 'x.tgb' corrupt:  size(0,", 1},
        {"data that does not unpack",
         [](auto& child, auto&, auto&) {
             // Ten bytes that are not a packed stream are installed, and the size and
             // crc32_compressed are set to match them. Every check before unpacking therefore
             // passes, and the failure is "error uncompressing" with size(10,10).
             const std::vector<uint8> noise = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
             child.children[0]->template set<uint64>(noise.size());
             child.children[2]->template set<uint32>(jxcrc32(noise.data(), noise.size()));
             child.children[4]->template set_elements<uint8>(noise);
         },
         "ERROR:  error uncompressing file 'x.tgb':  size(10,10)", 1},
    };
    const jxlist<uint8> inner = inner_file();
    jxlist<uint8> packed;
    // One LZHAM packing is shared by all the cases. Each case edits only its own copy inside a new
    // tree.
    ASSERT_TRUE(jxcompress_buffer(inner, packed, kCompressMethodLzham, 0, kCompressDictionaryLog2));
    for (const child_edit& e : kEdits) {
        SCOPED_TRACE(e.what);
        // binary() produces a new byte list for each case, and that list is moved into the reader.
        jxlist<uint8> file = outer_tree(inner, packed, e).binary();
        jxfile_reader reader;
        const std::string log = logged([&] {
            const jxfile_node_ref root = reader.OpenBinaryBytes(std::move(file), string8("x.tgb"));
            EXPECT_TRUE(root.IsNull());
            // Even a refused open returns a reference that names its reader.
            EXPECT_EQ(root.reader, &reader);
        });
        EXPECT_TRUE(contains(log, e.message)) << log;
        // The table fixes the exact error count for each case. The cases where crc32_compressed is
        // missing or of another type count two errors, the other cases count one.
        EXPECT_EQ(reader.GetErrorCount(), e.errors);
    }
}

TEST_F(node_file_compressed, messages_show_both_sizes_and_both_sums)
{
    const jxlist<uint8> inner = inner_file();
    jxlist<uint8> packed;
    ASSERT_TRUE(jxcompress_buffer(inner, packed, kCompressMethodZlib, 0, kCompressDictionaryLog2));
    // Only the edit of wrong_sum is used. outer_tree never reads the description, the message or
    // the error count, so they are left empty or zero.
    const child_edit wrong_sum = {"", [](auto& child, auto& in, auto&) { child.children[3]->template set<uint32>(jxcrc32(in.items, in.count) + 1); }, "", 0};
    jxfile_reader reader;
    const uint32 crc = jxcrc32(inner.items, inner.count);
    const std::string log =
        logged([&] { reader.OpenBinaryBytes(outer_tree(inner, packed, wrong_sum).binary(), string8("x.tgb")); });
    // The stored value comes first and the computed value second. Both sizes equal the inner
    // length. The sum shows crc+1, as written into the child, and then crc, as computed from the
    // unpacked bytes.
    const std::string want = "uncompressed file 'x.tgb' corrupt:  size(" + std::to_string(inner.count) + "," +
                             std::to_string(inner.count) + ")  crc32(" + std::to_string(crc + 1) + "," +
                             std::to_string(crc) + ")\n";
    EXPECT_TRUE(contains(log, want)) << log;
}

TEST_F(node_file_compressed, a_damaged_inner_file_is_refused)
{
    jxlist<uint8> inner = inner_file();
    // Offset 16 of a node header is its size, so the root now claims 8 bytes more than the file
    // holds. The compressed wrapper is still consistent, so the error comes from reading the
    // unpacked tree.
    jxcompress_test::put(inner, 16, uint64(inner.count + 8));  // the root reaches past the end
    jxfile_reader reader;
    const std::string log = logged(
        [&] { EXPECT_TRUE(reader.OpenBinaryBytes(jxtest::compressed_node_file(inner), string8("x.tgb")).IsNull()); });
    // The message names offset 0 because the damaged node is the unpacked file's root.
    EXPECT_TRUE(contains(log, "(node file 'x.tgb' is damaged: root reaches past the end of the file at offset 0)"));
    EXPECT_EQ(reader.GetErrorCount(), 1u);
}

// The declared size bounds the unpacking: a size beyond what a node file may
// hold is refused before anything is unpacked, a child that unpacks to more
// than it declares is refused at the first byte past it, and the declared
// size itself still opens.
TEST_F(node_file_compressed, the_declared_size_bounds_the_unpacking)
{
    const jxlist<uint8> inner = inner_file();
    const uint64 n = inner.count;
    // kLimit is the reader's cap on size_uncompressed. Declaring kLimit+1 is refused before any
    // unpacking, with the cap printed in the message.
    const uint64 kLimit = jxfile_reader::kMaxUnpackedSize;
    struct Case {
        const char* what;
        uint64 declared;
        std::string message;  // empty: opens
    };
    // n is the true inner length. Declaring n-1 or 0 lets unpacking start and fails at the first
    // byte beyond the declared size. The 2^40 case only checks the shared part of the refusal
    // text.
    const Case kCases[] = {
        {"the true size", n, ""},
        {"one byte less than the data", n - 1,
         "ERROR:  uncompressed file 'x.tgb' corrupt:  it unpacks to more than size_uncompressed (" +
             std::to_string(n - 1) + ")\n"},
        {"nothing", 0, "ERROR:  uncompressed file 'x.tgb' corrupt:  it unpacks to more than size_uncompressed (0)\n"},
        {"one byte over the limit", kLimit + 1,
         "ERROR:  compressed file 'x.tgb' refused:  size_uncompressed " + std::to_string(kLimit + 1) +
             " is more than a node file may hold (" + std::to_string(kLimit) + ")\n"},
        {"2^40", 1ull << 40, "is more than a node file may hold"},
    };
    for (uint32 method : {kCompressMethodLzham, kCompressMethodZlib}) {
        jxlist<uint8> packed;
        ASSERT_TRUE(jxcompress_buffer(inner, packed, method, 0, kCompressDictionaryLog2));
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (method == kCompressMethodZlib ? " (zlib)" : " (lzham)"));
            jxtest::node_tree tree;
            // children[1] is size_uncompressed. Here the tree is not a dependent type, so set is
            // called without `template`.
            jxtest::add_compressed_child(tree.root(), inner, packed).children[1]->set<uint64>(c.declared);
            jxfile_reader reader;
            jxfile_node_ref root;
            const std::string log = logged([&] { root = reader.OpenBinaryBytes(tree.binary(), string8("x.tgb")); });
            // An empty message marks the one case that opens. It must read the tree back with
            // version 4 and log no error.
            if (c.message.empty()) {
                ASSERT_FALSE(root.IsNull()) << log;
                EXPECT_EQ(version_of(root), 4);
                EXPECT_FALSE(contains(log, "ERROR")) << log;
                continue;
            }
            EXPECT_TRUE(root.IsNull());
            EXPECT_TRUE(contains(log, c.message)) << log;
            EXPECT_EQ(reader.GetErrorCount(), 1u);
        }
    }
}

// ---------------------------------------------------------------------------
// Enciphered packages

class node_file_package : public jxtest::node_file_folder {
protected:
    // Package keys are installed after the base setup and cleared before the base teardown. Every
    // package test therefore starts with the tests' keys, and none of them outlive the fixture.
    void SetUp() override
    {
        node_file_folder::SetUp();
        jxfile_module::SetPackageKeys(jxtest::test_package_keys());
    }
    void TearDown() override
    {
        jxfile_module::ClearPackageKeys();
        node_file_folder::TearDown();
    }

    // Rewrites the enciphered header's n and m.
    static void set_header(jxlist<uint8>& package, uint32 n, uint32 m)
    {
        // The first 64 bytes are the enciphered header. They are deciphered with header_key, n is
        // written at byte 0 and m at byte 4, and the header is enciphered again and copied back
        // over the package.
        jxlist<uint8> header = jxtest::copy_of(package, 64);
        const string8u& key = jxtest::test_package_keys().header_key;
        // Inside this void helper, ASSERT_TRUE returns only from set_header. The calling test
        // continues with the package unchanged.
        ASSERT_TRUE(jxblfi::DecryptBuffer(header, key));
        jxcompress_test::put(header, 0, n);
        jxcompress_test::put(header, 4, m);
        jxblfi::EncryptBuffer(header, key);
        std::memcpy(package.items, header.items, 64);
    }
};

TEST_F(node_file_package, packages_open_as_their_node_file)
{
    for (uint32 method : {kCompressMethodLzham, kCompressMethodZlib}) {
        SCOPED_TRACE(method);
        const jxlist<uint8> inner = inner_file();
        jxlist<uint8> package = jxtest::node_package(inner, jxtest::test_package_keys(), method);
        ASSERT_NE(package.count, 0u);
        package.Append(uint8(0x5A));  // bytes after the body are ignored
        jxfile_reader reader;
        const jxfile_node_ref root = reader.OpenEnciphered(write("scene.tgc", package));
        ASSERT_FALSE(root.IsNull());
        EXPECT_EQ(root.GetNode()->name_hash, hash_of("inner"));
        EXPECT_EQ(version_of(root), 4);
        EXPECT_EQ(reader.GetErrorCount(), 0u);
        // file_bytes holds the deciphered and unpacked node file, so its length is the inner
        // length.
        EXPECT_EQ(reader.file_bytes.count, inner.count);
    }
}

TEST_F(node_file_package, a_compressed_child_inside_a_package_is_not_unpacked)
{
    // The package wraps a file that is itself compressed. Opening the package keeps the
    // compressed_file child as an ordinary child instead of unpacking it a second time.
    const jxlist<uint8> outer = jxtest::compressed_node_file(inner_file());
    jxfile_reader reader;
    const jxfile_node_ref root =
        reader.OpenEncipheredBytes(jxtest::node_package(outer, jxtest::test_package_keys()), string8("p.tgc"));
    ASSERT_FALSE(root.IsNull());
    EXPECT_FALSE(root.FindChild("compressed_file").IsNull());
}

TEST_F(node_file_package, without_keys_a_package_is_refused)
{
    const string8 file = write("scene.tgc", jxtest::node_package(inner_file(), jxtest::test_package_keys()));
    // The keys are cleared only after the package is built with them, so the open fails for lack
    // of keys and not because of the bytes.
    jxfile_module::ClearPackageKeys();
    jxfile_reader reader;
    const std::string log = logged([&] {
        const jxfile_node_ref root = reader.OpenEnciphered(file);
        EXPECT_TRUE(root.IsNull());
        EXPECT_EQ(root.reader, &reader);
    });
    EXPECT_TRUE(contains(log, "cannot be opened: no package keys are set)")) << log;
    EXPECT_EQ(reader.GetErrorCount(), 1u);
}

TEST_F(node_file_package, packages_that_cannot_be_read_or_deciphered_are_refused)
{
    jxfile_reader reader;
    // An empty file is refused with one error.
    EXPECT_TRUE(reader.OpenEnciphered(write("empty.tgc", jxlist<uint8>())).IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 1u);
    EXPECT_TRUE(reader.OpenEnciphered(path("missing.tgc")).IsNull());
    // A missing file also leaves the count at one, not two. Each open starts its count again on
    // the same reader.
    EXPECT_EQ(reader.GetErrorCount(), 1u);

    // Made with other keys: the header and the body decipher to garbage.
    jxfile_package_keys other = jxtest::test_package_keys();
    // Two wrong key sets are tried: one differs from the tests' keys only in body_key_inner, the
    // other uses three short unrelated keys. Both must end in the "damaged" message.
    other.body_key_inner = string8u("another key");
    for (const jxfile_package_keys& keys : {other, jxfile_package_keys{string8u("x"), string8u("y"), string8u("z")}}) {
        const jxlist<uint8> package = jxtest::node_package(inner_file(), keys);
        const std::string log = logged([&] {
            EXPECT_TRUE(reader.OpenEncipheredBytes(jxtest::copy_of(package), string8("w.tgc")).IsNull());
        });
        EXPECT_TRUE(contains(log, "ERROR:  (node package 'w.tgc' is damaged: ")) << log;
        // The reader is reused across both key sets, and each refused open leaves exactly one
        // error.
        EXPECT_EQ(reader.GetErrorCount(), 1u);
    }
}

TEST_F(node_file_package, every_cut_short_package_is_refused)
{
    const jxlist<uint8> package = jxtest::node_package(inner_file(), jxtest::test_package_keys());
    jxfile_reader reader;
    const std::string log = logged([&] {
        // Every length from 0 to one byte short of the whole package is tried. Each prefix gets
        // its own copy.
        for (uint64 n = 0; n < package.count; ++n) {
            EXPECT_TRUE(reader.OpenEncipheredBytes(jxtest::copy_of(package, n), string8("cut.tgc")).IsNull()) << n;
            EXPECT_EQ(reader.GetErrorCount(), 1u) << n;
        }
    });
    // Prefixes shorter than 64 bytes fail on the header. Longer ones decipher a header whose body
    // length reaches past the cut.
    EXPECT_TRUE(contains(log, "(node package 'cut.tgc' is damaged: shorter than its 64-byte header)"));
    EXPECT_TRUE(contains(log, "(node package 'cut.tgc' is damaged: its body reaches past the end of the file)"));
    // The whole package still opens on the same reader after all those refusals.
    EXPECT_FALSE(reader.OpenEncipheredBytes(jxtest::copy_of(package), string8("whole.tgc")).IsNull());
}

TEST_F(node_file_package, inconsistent_headers_are_refused)
{
    const jxlist<uint8> inner = inner_file();
    const jxlist<uint8> package = jxtest::node_package(inner, jxtest::test_package_keys());
    // n is the unpacked length in the header and m is the body length, which is everything after
    // the 64-byte header.
    const uint32 n = uint32(inner.count);
    const uint32 m = uint32(package.count - 64);
    struct Case {
        const char* what;
        uint32 n;
        uint32 m;
        const char* message;
    };
    // With n = 1000, (n-9)/2 = 495 allows 2*495+8 = 998 bytes, which is fewer than the inner file,
    // so the open is refused. A body length of 0xFFFFFFF8 is a multiple of 8, so only the bounds
    // check against the file can refuse it.
    const Case kCases[] = {
        {"body length not a multiple of 8",  n, m - 1,  "(wrong size for dc("},
        {"no body",                          n, 0,      "(node package 'h.tgc' is damaged: its body does not unpack)"},
        {"body cut by the header",           n, m - 8,  "(node package 'h.tgc' is damaged: its body does not unpack)"},
        {"unpacks past 2n + 8",              (n - 9) / 2, m, "its body unpacks to more bytes than its header allows"},
        {"n of zero",                        0, m,      "its body unpacks to more bytes than its header allows"},
        {"body past the end",                n, 0xFFFFFFF8u, "its body reaches past the end of the file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<uint8> bad = jxtest::copy_of(package);
        // Each case rewrites only the header of its own copy. The body bytes stay those of a valid
        // package.
        set_header(bad, c.n, c.m);
        jxfile_reader reader;
        const std::string log = logged([&] { EXPECT_TRUE(reader.OpenEncipheredBytes(std::move(bad), string8("h.tgc")).IsNull()); });
        EXPECT_TRUE(contains(log, c.message)) << log;
        EXPECT_EQ(reader.GetErrorCount(), 1u);
    }

    // n may be generous: the unpacked file is all that is kept.
    jxlist<uint8> roomy = jxtest::copy_of(package);
    // An n larger than needed is accepted, and only the bytes actually unpacked are kept, as
    // file_bytes shows.
    set_header(roomy, 0xFFFFFFFFu, m);
    jxfile_reader reader;
    EXPECT_FALSE(reader.OpenEncipheredBytes(std::move(roomy), string8("h.tgc")).IsNull());
    EXPECT_EQ(reader.file_bytes.count, inner.count);
    // And (n - 8) / 2 is just enough.
    jxlist<uint8> tight = jxtest::copy_of(package);
    // With n = 1000, (n-7)/2 = 496 allows 2*496+8 = 1000 bytes, exactly the inner length. The
    // reader left over from the previous open is reused here.
    set_header(tight, (n - 8 + 1) / 2, m);
    EXPECT_FALSE(reader.OpenEncipheredBytes(std::move(tight), string8("h.tgc")).IsNull());
}

}  // namespace
