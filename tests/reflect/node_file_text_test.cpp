// The text form of node files: entries and bracket groups, comments, lenient
// reading of malformed text, the refusal of text without an entry or nested
// too deeply, and agreement with the binary form of the same tree.
#include <gtest/gtest.h>

#include <string>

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

class node_file_text : public jxtest::node_file_folder {};

std::string value_text(jxfile_node_ref ref)
{
    jxfile_text_writer writer;
    ref.GetNode()->WriteText(writer);
    return std::string(writer.text.ToString8u().AsStringView());
}

jxfile_node_ref open(jxfile_reader& reader, const std::string& text)
{
    return reader.OpenTextString(string8(text.c_str()), string8("test.tgt"));
}

TEST_F(node_file_text, entries_nest_with_their_types_names_and_values)
{
    jxfile_reader reader;
    const jxfile_node_ref root = reader.OpenText(
        write("scene.tgt", "<[file][scene][]<[int32][version][3]><[vecnfloat32][weights][2 0.5 1]>>"));
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(root.GetNode()->type_id, jxtype_id::kNodeFile);
    EXPECT_EQ(root.GetNode()->name_hash, hash_of("scene"));
    EXPECT_TRUE(root.GetNode()->IsExpanded());
    EXPECT_EQ(value_text(root.FindChild("version")), "3");
    const jxfile_node_ref weights = root.FindChild(hash_of("weights"));
    ASSERT_FALSE(weights.IsNull());
    EXPECT_EQ(weights.GetNode()->type_id, jxtype_id::kVecnFloat32);
    EXPECT_EQ(weights.GetNode()->GetCount(), 2u);
    EXPECT_EQ(value_text(weights), "2 0.5 1");
    EXPECT_EQ(root.node->first_child->next, weights.node);
    EXPECT_EQ(reader.GetErrorCount(), 0u);
}

TEST_F(node_file_text, comments_run_to_the_line_end_outside_brackets)
{
    jxfile_reader reader;
    const jxfile_node_ref root = open(reader,
                                      "// exported by hand\r\n"
                                      "<[file][root][]\n"
                                      "  <[string8][path][a//b]>\n"
                                      "  // <[int32][hidden][1]>\n"
                                      "  <[int32][count][5]> // five ] [ <\n"
                                      "  <[int32][after][6]>\n"
                                      ">/");
    ASSERT_FALSE(root.IsNull());
    EXPECT_EQ(value_text(root.FindChild("path")), "a//b");
    EXPECT_TRUE(root.FindChild("hidden").IsNull());
    EXPECT_EQ(value_text(root.FindChild("count")), "5");
    EXPECT_EQ(value_text(root.FindChild("after")), "6");
}

TEST_F(node_file_text, malformed_text_is_read_leniently)
{
    struct Case {
        const char* what;
        const char* text;
        const char* child_type;  // type of the child "v", or null when there is none
        const char* value;
    };
    const Case kCases[] = {
        {"brackets nest in a value",   "<[file][r][]<[string8][v][[1 2] 3]>>",      "string8", "[1 2] 3"},
        {"type names are exact",       "<[file][r][]<[Int32][v][7]>>",              "Int32",   ""},
        {"an unclosed root",           "<[file][r][]<[int32][v][7]>",               "int32",   "7"},
        {"a group that never closes",  "<[file][r][]<[string8][v][abc",             "string8", "abc"},
        {"missing groups are empty",   "<[file][r][]<[int32][v]>>",                 "int32",   "0"},
        {"values that do not parse",   "<[file][r][]<[int32][v][seven]>>",          "int32",   "0"},
        {"stray units are skipped",    "x<y[file]z[r]w[]q<a[int32] [v] [4] b> c>",  "int32",   "4"},
        {"only the first entry",       "<[file][r][]<[int32][v][1]>><[int32][v][2]>", "int32", "1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxfile_reader reader;
        const jxfile_node_ref root = open(reader, c.text);
        ASSERT_FALSE(root.IsNull());
        EXPECT_EQ(root.GetNode()->name_hash, hash_of("r"));
        const jxfile_node_ref v = root.FindChild("v");
        ASSERT_FALSE(v.IsNull());
        EXPECT_EQ(v.GetNode()->type_id, jxfile_type_id_of_name(string8(c.child_type)));
        EXPECT_EQ(value_text(v), c.value);
        EXPECT_TRUE(v.NextSameName().IsNull());
        EXPECT_EQ(reader.GetErrorCount(), 0u);
    }
}

TEST_F(node_file_text, groups_keep_their_blanks_and_line_breaks)
{
    jxfile_reader reader;
    const jxfile_node_ref root = open(reader, "<[file][][]<[string8][ version][two\nlines]>>");
    EXPECT_TRUE(root.FindChild("version").IsNull());
    EXPECT_EQ(value_text(root.FindChild(" version")), "two\nlines");
    EXPECT_EQ(root.GetNode()->name_hash, jxrecord_hash::kEmpty);
}

TEST_F(node_file_text, text_without_an_entry_fails_the_open)
{
    for (const char* text : {"", "no entry here", "[file][r][]", "// <[file][r][]>"}) {
        SCOPED_TRACE(text);
        jxfile_reader reader;
        const std::string log = logged([&] {
            const jxfile_node_ref root = open(reader, text);
            EXPECT_TRUE(root.IsNull());
            EXPECT_EQ(root.reader, &reader);
        });
        EXPECT_EQ(reader.GetErrorCount(), 1u);
        if (*text != 0) {
            EXPECT_TRUE(contains(log, "(node file 'test.tgt' holds no entry)")) << log;
        }
    }
    jxfile_reader reader;
    EXPECT_TRUE(reader.OpenText(path("missing.tgt")).IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 1u);
    EXPECT_TRUE(reader.OpenText(write("empty.tgt", std::string())).IsNull());
    EXPECT_EQ(reader.GetErrorCount(), 1u);
}

TEST_F(node_file_text, nesting_is_followed_down_to_the_limit_and_refused_below)
{
    const auto chain = [](uint32 depth) {
        std::string text;
        for (uint32 i = 0; i <= depth; ++i)
            text += "<[generic][n][]";
        return text;  // no '>' needed: the text's end closes every entry
    };
    jxfile_reader reader;
    EXPECT_FALSE(open(reader, chain(jxfile_reader::kMaxDepth)).IsNull());
    const std::string log = logged([&] { EXPECT_TRUE(open(reader, chain(jxfile_reader::kMaxDepth + 1)).IsNull()); });
    EXPECT_TRUE(contains(log, "(node file 'test.tgt' is damaged: entries nested deeper than 256 levels)")) << log;
    EXPECT_EQ(reader.GetErrorCount(), 1u);
    EXPECT_TRUE(reader.GetRoot().IsNull());
}

TEST_F(node_file_text, names_read_as_utf8_or_latin1)
{
    jxfile_reader reader;
    // "café" as UTF-8, then the same name as Latin-1 (not valid UTF-8).
    for (const char* text : {"<[file][caf\xC3\xA9][]>", "<[file][caf\xE9][]>"}) {
        const jxfile_node_ref root = reader.OpenText(write("name.tgt", std::string(text)));
        ASSERT_FALSE(root.IsNull());
        EXPECT_EQ(root.GetNode()->name_hash, hash_of("caf\xE9"));
    }
}

// Walks two trees side by side; they must hold the same types, names and
// value texts in the same order.
void expect_same_tree(jxfile_node_ref a, jxfile_node_ref b)
{
    ASSERT_EQ(a.IsNull(), b.IsNull());
    if (a.IsNull())
        return;
    EXPECT_EQ(a.GetNode()->type_id, b.GetNode()->type_id);
    EXPECT_EQ(a.GetNode()->name_hash, b.GetNode()->name_hash);
    EXPECT_EQ(value_text(a), value_text(b));
    jxfile_tree_node* x = a.node->first_child;
    jxfile_tree_node* y = b.node->first_child;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next)
        expect_same_tree({x, a.reader}, {y, b.reader});
    EXPECT_EQ(x == nullptr, y == nullptr);
}

TEST_F(node_file_text, the_text_and_binary_forms_of_a_tree_read_the_same)
{
    jxtest::node_tree tree("file", "all types");
    auto& root = tree.root();
    root.add("bool", "b", "true");
    root.add("int32", "i", "-12");
    root.add("uint32", "u", "4000000000");
    root.add("int64", "l", "-9000000000");
    root.add("uint64", "q", "18446744073709551615");
    root.add("float32", "f", "0.25");
    root.add("float64", "d", "3.141592653589793");
    root.add("jxvector3f", "v3", "1 2 3");
    root.add("jxvector4f", "v4", "1 2 3 4");
    root.add("jxmatrix3f", "m3", "1 0 0 0 1 0 0 0 1");
    root.add("jxmatrix4f", "m4", "1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1");
    root.add("jxvector3d", "w3", "0.1 0.2 0.3");
    root.add("jxvector4d", "w4", "0.1 0.2 0.3 0.4");
    root.add("jxmatrix3d", "n3", "2 0 0 0 2 0 0 0 2");
    root.add("jxmatrix4d", "n4", "1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1");
    auto& named = root.add("string8", "s", "a name with blanks");
    named.add("vecnuint8", "a8", "3 1 2 3");
    named.add("vecnuint16", "a16", "2 1 65535");
    named.add("vecnuint32", "a32", "1 7");
    named.add("vecnint32", "ai", "2 -1 1");
    named.add("vecnfloat32", "af", "2 0.5 -0.5");
    named.add("vecnfloat64", "ad", "1 0.1");
    named.add("vecnjxvector3f", "av3", "1 1 2 3");
    named.add("vecnjxvector4f", "av4", "1 1 2 3 4");
    root.add("generic", "empty");

    jxfile_reader binary;
    jxfile_reader text;
    const jxfile_node_ref from_binary = binary.OpenBinaryBytes(tree.binary(), string8("all.tgb"));
    const jxfile_node_ref from_text = text.OpenText(write("all.tgt", tree.text()));
    ASSERT_FALSE(from_binary.IsNull());
    ASSERT_FALSE(from_text.IsNull());
    expect_same_tree(from_binary, from_text);
    EXPECT_EQ(value_text(from_text.FindChild("s").FindChild("av3")), "1 1 2 3");
}

}  // namespace
