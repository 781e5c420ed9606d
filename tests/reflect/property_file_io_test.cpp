// Property files on disk: LoadFile, SaveFile and SaveTextFile, and the lines
// they log.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/foundation/path.h"
#include "jx/platform/platform_file.h"
#include "jx/reflect/property_file.h"
#include "test_types.h"
#include "jx/reflect/text_property_file.h"

using namespace jx;

namespace {

class property_file_io : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("jx_reflect_" + std::to_string(std::random_device{}()) + "_" + info->name());
        std::filesystem::create_directories(folder);
        jxsysdebug::Setup(true, false);  // echo on, so the lines can be captured
    }
    void TearDown() override
    {
        jxsysdebug::Setup(false, false);
        std::filesystem::remove_all(folder);
    }

    jxpath path(const char* name) const
    {
        const std::string full = (folder / name).string();
        return jxpath(jxstring_view(full.data(), full.size()));
    }

    void write_bytes(const char* name, const std::string& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    std::string read_bytes(const char* name) const
    {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder;
};

// Loads with the standard output captured; returns what was logged.
std::string load_logged(const jxpath& file, jxobject_ref target, bool& ok)
{
    ::testing::internal::CaptureStdout();
    jx2file context;
    ok = context.LoadFile(file, target);
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(property_file_io, missing_and_empty_files_log_the_load_error)
{
    test_inner t;
    bool ok = true;
    std::string log = load_logged(path("missing.bin"), {test_inner::GetType(), &t}, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("ERROR:  (jx2file::LoadFile failed. error loading file '"), std::string::npos) << log;
    EXPECT_NE(log.find("missing.bin': No such file or directory)\n"), std::string::npos) << log;

    write_bytes("empty.bin", "");
    log = load_logged(path("empty.bin"), {test_inner::GetType(), &t}, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("error loading file"), std::string::npos) << log;
}

TEST_F(property_file_io, short_and_mis_sized_files_fail_without_a_line)
{
    test_inner t;
    bool ok = true;
    write_bytes("short.bin", std::string(11, 'x'));
    EXPECT_EQ(load_logged(path("short.bin"), {test_inner::GetType(), &t}, ok), "");
    EXPECT_FALSE(ok);

    test_inner source;
    source.id = 5;
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("good.bin"), {test_inner::GetType(), &source}));
    std::string bytes = read_bytes("good.bin");
    bytes.pop_back();  // the root size is now one more than the file
    write_bytes("cut.bin", bytes);
    EXPECT_EQ(load_logged(path("cut.bin"), {test_inner::GetType(), &t}, ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(t.id, 0);
}

TEST_F(property_file_io, binary_save_and_load_round_trip)
{
    test_all a;
    a.count = 12;
    a.title = string8("saved");
    a.items.AppendDefault()->id = 3;
    a.owned.Append(new test_inner());
    a.owned.items[0]->label = string8u("owned");
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("all.bin"), {test_all::GetType(), &a}));

    test_all b;
    bool ok = false;
    EXPECT_EQ(load_logged(path("all.bin"), {test_all::GetType(), &b}, ok), "");
    ASSERT_TRUE(ok);
    EXPECT_EQ(b.count, 12u);
    EXPECT_EQ(b.title, string8("saved"));
    ASSERT_EQ(b.owned.count, 1u);
    EXPECT_EQ(b.owned.items[0]->label, string8u("owned"));

    jx2file again;
    ASSERT_TRUE(again.SaveFile(path("again.bin"), {test_all::GetType(), &b}));
    EXPECT_EQ(read_bytes("all.bin"), read_bytes("again.bin"));
}

TEST_F(property_file_io, text_save_and_load_round_trip)
{
    test_inner t;
    t.id = -4;
    t.label = string8u("caf\xE9");  // one Latin-1 byte: written as UTF-8
    jx2file saver;
    ASSERT_TRUE(saver.SaveTextFile(path("t.txt"), {test_inner::GetType(), &t}));
    EXPECT_EQ(read_bytes("t.txt"),
              "<[file][][]\n    <[test_inner][][]\n        <[int32][id][-4]>\n"
              "        <[string8u][label][caf\xC3\xA9]>\n    >\n>\n");
    test_inner back;
    bool ok = false;
    load_logged(path("t.txt"), {test_inner::GetType(), &back}, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back.id, -4);
    EXPECT_EQ(back.label, t.label);
}

TEST_F(property_file_io, unknown_members_are_logged_and_skipped)
{
    // test_derived knows "id", "label" and "extra"; test_all has "count" and
    // the rest besides, and no "extra".
    test_derived d;
    d.id = 6;
    d.extra = 5;
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("derived.bin"), {test_derived::GetType(), &d}));
    ASSERT_TRUE(saver.SaveTextFile(path("derived.txt"), {test_derived::GetType(), &d}));

    test_inner t;
    bool ok = false;
    std::string log = load_logged(path("derived.bin"), {test_inner::GetType(), &t}, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t.id, 6);
    EXPECT_NE(log.find("derived.bin': property not found in this context test_inner\n"), std::string::npos) << log;

    t.id = 0;
    log = load_logged(path("derived.txt"), {test_inner::GetType(), &t}, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t.id, 6);
    const std::string hash = std::to_string(jxstringhash("extra").value);
    EXPECT_NE(log.find("WARNING:  property 'extra' is not a member of type 'test_inner'  hash=" + hash + ".\n"),
              std::string::npos)
        << log;

    write_bytes("short.txt", "<[file][][]<[x][][][nope][1][id][3]>>");
    log = load_logged(path("short.txt"), {test_inner::GetType(), &t}, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t.id, 3);
    EXPECT_NE(log.find("WARNING:  property 'nope' is not a member of type 'test_inner'.\n"), std::string::npos)
        << log;
}

// A file whose object holds member records of which the type takes none is
// of another kind, or its head is damaged: the load fails with one line, in
// every form. An object without member records still loads.
TEST_F(property_file_io, a_file_of_which_no_member_is_taken_fails)
{
    test_all a;
    a.count = 9;
    a.inner.id = 6;  // the file's "id"s are nested, so nothing at the top matches test_inner
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("all.bin"), {test_all::GetType(), &a}));
    ASSERT_TRUE(saver.SaveFile(path("all.jxz"), {test_all::GetType(), &a}, 1, 3));
    ASSERT_TRUE(saver.SaveTextFile(path("all.txt"), {test_all::GetType(), &a}));
    write_bytes("short.txt", "<[file][][]<[x][][][nope][1]>>");
    for (const char* name : {"all.bin", "all.jxz", "all.txt", "short.txt"}) {
        SCOPED_TRACE(name);
        test_inner t;
        t.id = 4;
        bool ok = true;
        const std::string log = load_logged(path(name), {test_inner::GetType(), &t}, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(t.id, 4);
        const std::string records = name == std::string("short.txt") ? "1" : "17";
        EXPECT_NE(log.find("ERROR:  (jx2file: file '" + std::string(path(name).ToString8u().AsStringView()) +
                           "' has no member of type test_inner: none of its " + records + " records matches)\n"),
                  std::string::npos)
            << log;
    }

    // A compressed file whose type id is damaged is read as a binary file:
    // its container's own records are none of the target's members.
    std::string damaged = read_bytes("all.jxz");
    damaged[0] = char(damaged[0] ^ 0xFF);
    write_bytes("damaged.jxz", damaged);
    test_all b;
    bool ok = true;
    const std::string log = load_logged(path("damaged.jxz"), {test_all::GetType(), &b}, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(log.find("has no member of type test_all: none of its 5 records matches)\n"), std::string::npos) << log;

    // An object whose members all keep their defaults is written with a
    // record for each, and loads in every form.
    test_inner defaults;
    ASSERT_TRUE(saver.SaveFile(path("defaults.bin"), {test_inner::GetType(), &defaults}));
    ASSERT_TRUE(saver.SaveFile(path("defaults.jxz"), {test_inner::GetType(), &defaults}, 1, 3));
    ASSERT_TRUE(saver.SaveTextFile(path("defaults.txt"), {test_inner::GetType(), &defaults}));
    for (const char* name : {"defaults.bin", "defaults.jxz", "defaults.txt"}) {
        SCOPED_TRACE(name);
        test_inner t;
        t.id = 4;
        jx2file loader;
        EXPECT_TRUE(loader.LoadFile(path(name), {test_inner::GetType(), &t}));
        EXPECT_EQ(t.id, 0);
    }

    // Objects without member records load: a type without members, and the
    // text of an object that holds no entries.
    struct no_members {
        static const jxtype_descriptor* GetType()
        {
            static const jxtype_descriptor* type = jxreflect_class<no_members>("no_members", {});
            return type;
        }
    } none;
    ASSERT_TRUE(saver.SaveFile(path("none.bin"), {no_members::GetType(), &none}));
    ASSERT_TRUE(saver.SaveFile(path("none.jxz"), {no_members::GetType(), &none}, 1, 3));
    write_bytes("none.txt", "<[file][][]\n    <[no_members][][]\n    >\n>\n");
    for (const char* name : {"none.bin", "none.jxz", "none.txt"}) {
        SCOPED_TRACE(name);
        test_inner t;
        jx2file loader;
        EXPECT_TRUE(loader.LoadFile(path(name), {test_inner::GetType(), &t}));
    }
}

TEST_F(property_file_io, a_text_file_cut_before_its_object_closes_fails_with_a_line)
{
    test_all a;
    a.count = 9;
    a.items.AppendDefault()->id = 3;
    jx2file saver;
    ASSERT_TRUE(saver.SaveTextFile(path("all.txt"), {test_all::GetType(), &a}));
    const std::string whole = read_bytes("all.txt");
    const std::string cut = whole.substr(0, whole.find("<[test_inner][element][0]") + 10);
    write_bytes("cut.txt", cut);
    // The same text as the payload of a compressed file.
    jxlist<uint8> payload;
    payload.AppendRange(reinterpret_cast<const uint8*>(cut.data()), cut.size());
    ASSERT_TRUE(saver.SaveCompressed(path("cut.jxz"), payload, 1, 3, string8u()));
    for (const char* name : {"cut.txt", "cut.jxz"}) {
        SCOPED_TRACE(name);
        test_all b;
        bool ok = true;
        const std::string log = load_logged(path(name), {test_all::GetType(), &b}, ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(log.find("ERROR:  (jx2file: file '" + std::string(path(name).ToString8u().AsStringView()) +
                           "' is cut short: the text ends before its object closes)\n"),
                  std::string::npos)
            << log;
    }

    // The whole file, with CRLF line ends and comment lines, still loads.
    std::string commented;
    for (char c : whole)
        commented += c == '\n' ? std::string("\r\n// by hand\r\n") : std::string(1, c);
    write_bytes("crlf.txt", commented);
    test_all c;
    jx2file loader;
    ASSERT_TRUE(loader.LoadFile(path("crlf.txt"), {test_all::GetType(), &c}));
    EXPECT_EQ(c.count, 9u);
    ASSERT_EQ(c.items.count, 1u);
    EXPECT_EQ(c.items.items[0].id, 3);
}

TEST_F(property_file_io, records_of_old_names_are_skipped_silently)
{
    struct old_record {
        uint32 num_vertices = 3;
        jxlist<uint32> face_index_list;
        int32 id = 2;
        static const jxtype_descriptor* GetType()
        {
            static const jxtype_descriptor* type = jxreflect_class<old_record>("old_record", {
                {"num_vertices", &old_record::num_vertices}, {"face_index_list", &old_record::face_index_list},
                {"id", &old_record::id},
            });
            return type;
        }
    } old;
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("old.bin"), {old_record::GetType(), &old}));
    test_inner t;
    bool ok = false;
    EXPECT_EQ(load_logged(path("old.bin"), {test_inner::GetType(), &t}, ok), "");
    EXPECT_TRUE(ok);
}

// An entry without its '>' makes the reader skip to the next '>', past the
// start of an entry on a later line, which is lost: one warning names both
// lines (counted as the file has them, with LF, CR LF or CR line ends). A
// list element without its '>' meets the next element among its members.
TEST_F(property_file_io, an_entry_without_its_closing_bracket_is_a_warning_naming_both_lines)
{
    const std::string text =
        "<[file][][]\n"                  // 1
        "<[test_all][][]\n"              // 2
        "<[uint32][count][3]\n"          // 3: no '>'
        "<[string8][title][lost]>\n"     // 4
        "<[float64][scale][2]\n"         // 5: its '>' on the next line,
        ">\n"                            // 6  with no entry in between
        "<[list_test_inner][items][]\n"  // 7
        "<[test_inner][element][0]\n"    // 8: no '>'
        "<[int32][id][1]>\n"             // 9
        "<[test_inner][element][1]\n"    // 10
        "<[int32][id][2]>\n"             // 11
        ">\n"                            // 12
        ">\n"                            // 13
        ">\n>\n";
    struct ends_case {
        const char* name;
        const char* line_end;
    };
    for (const ends_case& c : {ends_case{"LF", "\n"}, ends_case{"CR LF", "\r\n"}, ends_case{"CR", "\r"}}) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        for (char u : text)
            bytes += u == '\n' ? std::string(c.line_end) : std::string(1, u);
        write_bytes("unclosed.txt", bytes);
        test_all a;
        bool ok = false;
        const std::string log = load_logged(path("unclosed.txt"), {test_all::GetType(), &a}, ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(a.count, 3u);
        EXPECT_EQ(a.title.length, 0u);
        EXPECT_EQ(a.scale, 2.0);
        ASSERT_EQ(a.items.count, 1u);
        EXPECT_EQ(a.items.items[0].id, 1);
        const std::string file = std::string(path("unclosed.txt").ToString8u().AsStringView());
        EXPECT_NE(log.find("WARNING:  property 'count' on line 3 of '" + file +
                           "' has no closing '>': the entry on line 4 is not read.\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("WARNING:  property 'items element 0' on line 8 of '" + file +
                           "' has no closing '>': the entry on line 10 is not read.\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("'scale'"), std::string::npos) << log;
    }
}

// An entry whose value has no '[' on its line would take the first field of
// the next line as its value and swallow that entry. The reader warns, leaves
// the value unread and reads the next line as an entry of its own; an object
// or list entry reads its content from the next line.
TEST_F(property_file_io, an_entry_whose_value_lacks_its_opening_bracket_leaves_the_next_line_whole)
{
    struct bracket_case {
        const char* name;
        std::string entry;  // from line 3; "<[string8][title][kept]>" follows
        uint32 count;       // what the object then holds
        uint64 items;
        const char* warned;  // the member of the warning; null: none
    };
    const bracket_case cases[] = {
        {"value member", "<[uint32][count]3]>\n", 0, 0, "count"},
        {"value member without its '>' too", "<[uint32][count]3\n", 0, 0, "count"},
        {"value member with nothing after its name", "<[uint32][count]\n", 0, 0, "count"},
        {"short form", "[count]3]\n", 0, 0, "count"},
        {"list member",
         "<[list_test_inner][items]\n<[test_inner][element][0]\n<[int32][id][5]>\n>\n>\n", 0, 1, "items"},
        {"empty list member closed on its line", "<[list_test_inner][items]>\n", 0, 0, "items"},
        {"unknown member: its own warning alone", "<[uint32][nope]3]>\n", 0, 0, nullptr},
        {"the value's '[' after blanks on the same line", "<[uint32][count]  [3]>\n", 3, 0, nullptr},
    };
    struct ends_case {
        const char* name;
        const char* line_end;
    };
    for (const bracket_case& c : cases) {
        for (const ends_case& e : {ends_case{"LF", "\n"}, ends_case{"CR LF", "\r\n"}, ends_case{"CR", "\r"}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + e.name);
            const std::string text =
                "<[file][][]\n<[test_all][][]\n" + c.entry + "<[string8][title][kept]>\n>\n>\n";
            std::string bytes;
            for (char u : text)
                bytes += u == '\n' ? std::string(e.line_end) : std::string(1, u);
            write_bytes("bracket.txt", bytes);
            test_all a;
            a.items.AppendDefault();  // a list read from the file replaces it
            bool ok = false;
            const std::string log = load_logged(path("bracket.txt"), {test_all::GetType(), &a}, ok);
            EXPECT_TRUE(ok);
            EXPECT_TRUE(a.title == jxstring_view("kept")) << log;
            EXPECT_EQ(a.count, c.count);
            const bool list_given = std::string(c.entry).find("items") != std::string::npos;
            EXPECT_EQ(a.items.count, list_given ? c.items : 1u);
            if (c.items == 1 && a.items.count == 1) {
                EXPECT_EQ(a.items.items[0].id, 5);
            }
            const std::string file = std::string(path("bracket.txt").ToString8u().AsStringView());
            const std::string want = c.warned == nullptr
                                         ? std::string()
                                         : "WARNING:  property '" + std::string(c.warned) + "' on line 3 of '" + file +
                                               "' has no '[' before its value on that line: the value is not read.\n";
            if (c.warned != nullptr) {
                EXPECT_NE(log.find(want), std::string::npos) << log;
            }
            // Nothing else is warned about: the unknown member's own line alone.
            const bool unknown = std::string(c.entry).find("nope") != std::string::npos;
            size_t warnings = 0;
            for (size_t at = log.find("WARNING"); at != std::string::npos; at = log.find("WARNING", at + 1))
                ++warnings;
            EXPECT_EQ(warnings, (c.warned != nullptr ? 1u : 0u) + (unknown ? 1u : 0u)) << log;
            EXPECT_EQ(log.find("'nope' is not a member") != std::string::npos, unknown) << log;
        }
    }
}

// The last entry of a list element without its '>': the next '>' closes
// the entry, the one after it the element, and the elements after it are
// met among its members. One warning names the entry the layout shows to
// lack the '>' (its '>' on a later line than its value) and the first
// element lost; the lost elements are no unknown members.
TEST_F(property_file_io, an_element_whose_last_entry_lacks_its_bracket_is_one_warning_naming_the_entry)
{
    const std::string text =
        "<[file][][]\n"                          // 1
        "    <[test_all][][]\n"                  // 2
        "        <[list_test_inner][items][]\n"  // 3
        "            <[test_inner][element][0]\n"  // 4
        "                <[int32][id][1]\n"        // 5: no '>'
        "            >\n"                          // 6
        "            <[test_inner][element][1]\n"  // 7
        "                <[int32][id][2]>\n"
        "            >\n"
        "            <[test_inner][element][2]\n"  // 10
        "                <[int32][id][3]>\n"
        "            >\n"
        "        >\n"
        "        <[string8][title][t]>\n"
        "    >\n"
        ">\n";
    write_bytes("element.txt", text);
    test_all a;
    bool ok = false;
    const std::string log = load_logged(path("element.txt"), {test_all::GetType(), &a}, ok);
    EXPECT_TRUE(ok) << log;
    ASSERT_GE(a.items.count, 1u);
    EXPECT_EQ(a.items.items[0].id, 1);
    const std::string file = std::string(path("element.txt").ToString8u().AsStringView());
    EXPECT_NE(log.find("WARNING:  property 'id' on line 5 of '" + file +
                       "' has no closing '>': the entry on line 7 is not read.\n"),
              std::string::npos)
        << log;
    size_t warnings = 0;
    for (size_t at = log.find("no closing '>'"); at != std::string::npos; at = log.find("no closing '>'", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    EXPECT_EQ(log.find("is not a member"), std::string::npos) << log;
}

// A text one '>' short, where only closing '>'s follow the entry that lacks
// its own, reads as before (each '>' closes the entry it stands in) but is
// one warning naming that entry: the first value entry whose '>' stands on a
// later line than its value, or entry whose '>' stands on a line indented
// less than its own; where the layout does not tell, a list that took an
// entry of its owner as an element. Where nothing shows an entry inside
// lacking it, the head's own '>' is the one missing: every entry is read,
// with a warning of its own.
TEST_F(property_file_io, a_text_one_closing_bracket_short_is_a_warning_naming_the_entry)
{
    struct short_case {
        const char* name;
        std::string text;
        const char* entry;  // the entry named; "file": the head; null: nothing is warned about
        uint32 line;
        uint32 count;  // what the object holds: an entry read as an element is lost
    };
    const std::string head = "<[file][][]\n    <[test_all][][]\n";
    const std::string flat = "<[file][][]\n<[test_all][][]\n";
    const short_case cases[] = {
        {"a value of the object",
         head + "        <[string8][title][t]>\n        <[uint32][count][3]\n    >\n>\n", "count", 4, 3},
        {"the last element of a list",
         head + "        <[list_test_inner][items][]\n            <[test_inner][element][0]\n"
                "                <[int32][id][1]>\n            >\n            <[test_inner][element][1]\n"
                "                <[int32][id][2]>\n        >\n        <[uint32][count][3]>\n    >\n>\n",
         "items element 1", 7, 0},
        {"an embedded object",
         head + "        <[test_inner][inner][]\n            <[int32][id][1]>\n    >\n>\n", "inner", 3, 0},
        {"the stored object", head + "        <[uint32][count][3]>\n>\n", "test_all", 2, 3},
        {"an unknown member that swallows the next entry",
         head + "        <[string8][title][t]>\n        <[uint32][nope][1]\n        <[uint32][count][3]>\n    >\n>\n",
         "nope", 4, 0},
        {"an unknown member before the closing '>'s",
         head + "        <[string8][title][t]>\n        <[uint32][nope][1]\n    >\n>\n", "nope", 4, 0},
        {"a flat layout: the list that took a member of its owner",
         flat + "<[list_test_inner][items][]\n<[test_inner][element][0]\n<[int32][id][1]>\n>\n"
                "<[uint32][count][3]>\n>\n>\n",
         "items", 3, 0},
        {"a flat layout: the embedded object that took a member of its owner",
         flat + "<[test_inner][inner][]\n<[int32][id][1]>\n<[uint32][count][3]>\n>\n>\n", "inner", 3, 0},
        {"a flat layout: a value whose '>' stands on a later line",
         flat + "<[string8][title][t]>\n<[uint32][count][3]\n>\n>\n", "count", 4, 3},
        {"the head's own '>'", head + "        <[uint32][count][3]>\n    >\n", "file", 1, 3},
        {"the head's own '>', the object's at the head's indentation",
         flat + "    <[uint32][count][3]>\n    <[list_test_inner][items][]\n        <[test_inner][element][0]\n"
                "            <[int32][id][1]>\n        >\n    >\n>\n",
         "file", 1, 3},
        {"the head's own '>' in a flat layout",
         flat + "<[list_test_inner][items][]\n<[test_inner][element][0]\n<[int32][id][1]>\n>\n>\n"
                "<[uint32][count][3]>\n>\n",
         "file", 1, 3},
        {"the head's own '>', with a member written inside an object it does not belong to",
         head + "        <[test_inner][inner][]\n            <[int32][id][1]>\n            <[uint32][count][3]>\n"
                "        >\n    >\n",
         "file", 1, 0},
        {"the head's own '>', blank lines and comments after",
         head + "        <[uint32][count][3]>\n    >\n\n// the end\n  \n", "file", 1, 3},
        {"a '>' on a line of its own that the text does not lack",
         head + "        <[uint32][count][\n3\n]\n>\n    >\n>\n", nullptr, 0, 3},
    };
    for (const short_case& c : cases) {
        for (const char* line_end : {"\n", "\r\n"}) {
            SCOPED_TRACE(std::string(c.name) + (line_end[0] == '\r' ? ", CR LF" : ""));
            std::string bytes;
            for (char u : c.text)
                bytes += u == '\n' ? std::string(line_end) : std::string(1, u);
            write_bytes("short.txt", bytes);
            test_all a;
            bool ok = false;
            const std::string log = load_logged(path("short.txt"), {test_all::GetType(), &a}, ok);
            EXPECT_TRUE(ok) << log;
            EXPECT_EQ(a.count, c.count) << log;
            const std::string file = std::string(path("short.txt").ToString8u().AsStringView());
            const bool is_head = c.entry != nullptr && std::string(c.entry) == "file";
            const std::string missing = c.entry == nullptr || is_head
                                            ? std::string("has no closing '>': the file ends one '>' short")
                                            : "WARNING:  property '" + std::string(c.entry) + "' on line " +
                                                  std::to_string(c.line) + " of '" + file +
                                                  "' has no closing '>': the file ends one '>' short.\n";
            EXPECT_EQ(log.find(missing) != std::string::npos, c.entry != nullptr && !is_head) << log;
            const std::string head_warning = "WARNING:  the head 'file' on line 1 of '" + file +
                                             "' has no closing '>': every entry is read all the same.\n";
            EXPECT_EQ(log.find(head_warning) != std::string::npos, is_head) << log;
            // One such warning, or none.
            size_t warnings = 0;
            for (size_t at = log.find("no closing '>'"); at != std::string::npos; at = log.find("no closing '>'", at + 1))
                ++warnings;
            EXPECT_EQ(warnings, c.entry != nullptr ? 1u : 0u) << log;
        }
    }
}

// A caller that tells the bracket mistakes itself (as counted lines) gets
// the findings without the load's own warnings, so that each is told once;
// the head's missing '>' and stray text are still warned about.
TEST_F(property_file_io, bracket_findings_told_by_the_caller_are_not_warned_about)
{
    struct told_case {
        const char* name;
        std::string text;
        jxtext_finding_kind kind;
        bool warned;
    };
    const std::string head = "<[file][][]\n    <[test_all][][]\n";
    const told_case cases[] = {
        {"unclosed", head + "        <[uint32][count][3]\n        <[string8][title][t]>\n    >\n>\n",
         jxtext_finding_kind::unclosed_member, false},
        {"unopened", head + "        <[uint32][count]3]>\n    >\n>\n", jxtext_finding_kind::unopened_value, false},
        {"missing close", head + "        <[uint32][count][3]\n    >\n>\n", jxtext_finding_kind::missing_close, false},
        {"head", head + "        <[uint32][count][3]>\n    >\n", jxtext_finding_kind::head_unclosed, true},
        {"stray", head + "        <[uint32][count][3]>\n    # >\n>\n", jxtext_finding_kind::stray_close_text, true},
    };
    for (const told_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes("told.txt", c.text);
        jxtext_findings findings;
        findings.caller_tells_brackets = true;
        test_all a;
        jx2file loader;
        loader.text_findings = &findings;
        ::testing::internal::CaptureStdout();
        const bool ok = loader.LoadFile(path("told.txt"), {test_all::GetType(), &a});
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << log;
        ASSERT_EQ(findings.items.count, 1u) << log;
        EXPECT_EQ(findings.items.items[0].kind, c.kind);
        EXPECT_EQ(log.find("WARNING") != std::string::npos, c.warned) << log;
    }
}

// Text before an entry on its line is ignored and the entry read: only "//"
// begins a comment. Each such line is a warning naming it; text after an
// entry or on a line of its own, and "//" comments, are not.
TEST_F(property_file_io, text_before_an_entry_is_a_warning_and_the_entry_is_read)
{
    struct stray_case {
        std::string line;   // line 3, between the object's head and its '>'
        const char* text;   // the text warned about; null: no warning
        uint32 count;       // what the object then holds
    };
    const stray_case cases[] = {
        {"# <[uint32][count][3]>", "#", 3},
        {"; <[uint32][count][3]>", ";", 3},
        {"\t-- <[uint32][count][3]>", "--", 3},
        {"/* <[uint32][count][3]> */", "/*", 3},
        {"rem <[uint32][count][3]>", "rem", 3},
        {"# [count][3]", "#", 3},
        {"<[string8][title][t]> x <[uint32][count][3]>", "x", 3},
        {"<[list_test_inner][items][]  # <[test_inner][element][0]\n<[int32][id][1]>\n>\n>", "#", 0},
        {"<[uint32][count][3]>  # set to three", nullptr, 3},
        {"# set to three\n<[uint32][count][3]>", nullptr, 3},
        {"// <[uint32][count][3]>", nullptr, 0},
        {"x // <[uint32][count][3]>", nullptr, 0},
        {"<[uint32][count][3]>  // set to three", nullptr, 3},
    };
    for (const stray_case& c : cases) {
        SCOPED_TRACE(c.line);
        write_bytes("stray.txt", "<[file][][]\n<[test_all][][]\n" + c.line + "\n>\n>\n");
        test_all a;
        bool ok = false;
        const std::string log = load_logged(path("stray.txt"), {test_all::GetType(), &a}, ok);
        EXPECT_TRUE(ok) << log;
        EXPECT_EQ(a.count, c.count) << log;
        const std::string file = std::string(path("stray.txt").ToString8u().AsStringView());
        if (c.text != nullptr) {
            EXPECT_NE(log.find("WARNING:  text '" + std::string(c.text) + "' before the entry on line 3 of '" + file +
                               "' is ignored, and the entry is read: only '//' begins a comment.\n"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(log.find("WARNING") != std::string::npos, c.text != nullptr) << log;
    }

    // The same before a closing '>': the text is ignored and the '>' closes
    // what it stands in, as a "#" meant to leave it out does not.
    struct close_case {
        std::string body;  // after the head and the object's line
        const char* text;  // the text warned about; null: no warning
        uint32 line;
        uint32 count;
        uint64 items;
        uint32 id;  // of the first element, when there is one
    };
    const std::string list = "<[list_test_inner][items][]\n<[test_inner][element][0]\n<[int32][id][1]>\n";  // 3-5
    const close_case closes[] = {
        {"<[uint32][count][3]>\n# >\n<[uint32][count][4]>\n>\n", "#", 4, 3, 0, 0},  // the object closes at line 4
        {list + "; >\n<[int32][id][2]>\n>\n>\n>\n", ";", 6, 0, 2, 1},              // the element: line 7 is an element
        {list + ">\nrem >\n<[uint32][count][3]>\n>\n>\n", "rem", 7, 3, 1, 1},         // the list
        {list + ">\n    -- > \n>\n>\n", "--", 7, 0, 1, 1},
        {"<[uint32][count][3]>\n// >\n>\n>\n", nullptr, 0, 3, 0, 0},                 // a comment: not read
        {"<[uint32][count][3]> >\n>\n", nullptr, 0, 3, 0, 0},                           // after an entry
    };
    for (const close_case& c : closes) {
        SCOPED_TRACE(c.body);
        write_bytes("stray.txt", "<[file][][]\n<[test_all][][]\n" + c.body);
        test_all a;
        bool ok = false;
        const std::string log = load_logged(path("stray.txt"), {test_all::GetType(), &a}, ok);
        EXPECT_TRUE(ok) << log;
        EXPECT_EQ(a.count, c.count) << log;
        ASSERT_EQ(a.items.count, c.items) << log;
        if (c.items != 0) {
            EXPECT_EQ(a.items.items[0].id, int32(c.id));
        }
        const std::string file = std::string(path("stray.txt").ToString8u().AsStringView());
        if (c.text != nullptr) {
            EXPECT_NE(log.find("WARNING:  text '" + std::string(c.text) + "' before the '>' on line " +
                               std::to_string(c.line) + " of '" + file +
                               "' is ignored, and the '>' is read: only '//' begins a comment.\n"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(log.find("WARNING") != std::string::npos, c.text != nullptr) << log;
    }
}

// Members read are numbered by the object they were read into, so a caller
// can tell a member given twice to one object from members of two elements;
// each element read carries the number of its members.
TEST_F(property_file_io, findings_number_the_object_each_member_is_read_into)
{
    write_bytes("blocks.txt",
                "<[file][][]\n<[test_all][][]\n<[uint32][count][1]>\n"                      // 3
                "<[list_test_inner][items][]\n"                                                  // 4
                "<[test_inner][element][0]\n<[int32][id][1]>\n>\n"                               // 5-7
                "<[test_inner][element][1]\n<[int32][id][2]>\n<[int32][id][3]>\n>\n"            // 8-11
                ">\n<[test_inner][inner][]\n<[int32][id][4]>\n>\n<[uint32][count][2]>\n>\n>\n");  // 12-18
    jxtext_findings findings;
    findings.values = true;
    test_all a;
    jx2file loader;
    loader.text_findings = &findings;
    ASSERT_TRUE(loader.LoadFile(path("blocks.txt"), {test_all::GetType(), &a}));
    EXPECT_EQ(a.count, 2u);
    ASSERT_EQ(a.items.count, 2u);
    EXPECT_EQ(a.items.items[1].id, 3);
    std::vector<std::string> seen;
    std::vector<uint64> blocks;
    for (const jxtext_finding& f : findings.items) {
        const char* kind = f.kind == jxtext_finding_kind::value     ? "value"
                           : f.kind == jxtext_finding_kind::object  ? "object"
                           : f.kind == jxtext_finding_kind::element ? "element"
                                                                    : "other";
        seen.push_back(std::string(kind) + " " + std::string(f.name.ToString8u().AsStringView()) + " " +
                       std::to_string(f.line));
        blocks.push_back(f.block);
    }
    const std::vector<std::string> want = {
        "value count 3", "object items 4", "element items element 0 5", "value id 6", "element items element 1 8",
        "value id 9",    "value id 10",    "object inner 13",           "value id 14", "value count 16"};
    ASSERT_EQ(seen, want);
    // The stored object's members share one number, each element (with its
    // members) and the embedded object have their own.
    EXPECT_EQ(blocks[0], blocks[1]);
    EXPECT_EQ(blocks[0], blocks[7]);
    EXPECT_EQ(blocks[0], blocks[9]);
    EXPECT_EQ(blocks[2], blocks[3]);
    EXPECT_EQ(blocks[4], blocks[5]);
    EXPECT_EQ(blocks[4], blocks[6]);
    EXPECT_NE(blocks[2], blocks[4]);
    EXPECT_NE(blocks[2], blocks[0]);
    EXPECT_NE(blocks[8], blocks[0]);
    EXPECT_NE(blocks[8], blocks[2]);
    EXPECT_NE(blocks[8], blocks[4]);
}

// A caller may ask for what the reader met: unknown and unclosed entries
// always, the value members read when it asks for values, each with its line.
TEST_F(property_file_io, the_text_reader_hands_its_findings_to_the_caller)
{
    write_bytes("found.txt",
                "<[file][][]\r\n<[test_inner][][]\r\n<[int32][id][ 7x]>\r\n<[string8u][lable][a]>\r\n"
                "<[string8u][label][b]\r\n<[int32][id][8]>\r\n[nope][1][id][9]\r\n>\r\n>\r\n");
    for (const bool values : {false, true}) {
        SCOPED_TRACE(values);
        jxtext_findings findings;
        findings.values = values;
        test_inner t;
        jx2file loader;
        loader.text_findings = &findings;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(loader.LoadFile(path("found.txt"), {test_inner::GetType(), &t}));
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(t.label == jxstring_view("b"));
        EXPECT_EQ(t.id, 9);
        std::vector<std::string> seen;
        for (const jxtext_finding& f : findings.items) {
            const char* kind = f.kind == jxtext_finding_kind::value            ? "value"
                               : f.kind == jxtext_finding_kind::unknown_member ? "unknown"
                                                                               : "unclosed";
            std::string entry = std::string(kind) + " " + std::string(f.name.ToString8u().AsStringView()) + " " +
                                std::string(f.type->name.data, f.type->name.length) + " " + std::to_string(f.line);
            if (f.kind == jxtext_finding_kind::value)
                entry += " '" + std::string(f.text.ToString8u().AsStringView()) + "' " +
                         std::string(f.member->name.data, f.member->name.length);
            if (f.kind == jxtext_finding_kind::unclosed_member)
                entry += " " + std::to_string(f.next_line);
            seen.push_back(entry);
        }
        std::vector<std::string> want = {"value id test_inner 3 ' 7x' id", "unknown lable test_inner 4",
                                         "value label test_inner 5 'b' label", "unclosed label test_inner 5 6",
                                         "unknown nope test_inner 7", "value id test_inner 7 '9' id"};
        if (!values)
            want = {"unknown lable test_inner 4", "unclosed label test_inner 5 6", "unknown nope test_inner 7"};
        EXPECT_EQ(seen, want);
    }
}

// A large file packed as it is written, on a thread of its own, onto a disk
// that fills in the middle of the packed bytes: the save fails, the reason
// reaches the watch of the saving thread, and the file it would have
// replaced stays. Once there is room, the same save writes a file that
// loads back.
TEST_F(property_file_io, a_packed_save_that_the_disk_refuses_midway_tells_why)
{
    test_all source;
    uint32 state = 7;
    for (uint32 i = 0; i < (1u << 18); ++i) {
        state = state * 1664525u + 1013904223u;
        source.indices.Append(state >> 22);  // 10 random bits: packs to about a third
    }
    write_bytes("packed.bin", "old");
    bool saved = true;
    int32 error = 0;
    {
        const jxplatform::scoped_write_refusal refusal(folder.string(), ENOSPC, 32 << 10);
        std::thread worker([&] {
            const jxsysfile_failure_watch watch;
            jx2file saver;
            saved = saver.SaveFile(path("packed.bin"), {test_all::GetType(), &source}, 1, 3);
            error = watch.Error();
        });
        worker.join();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, ENOSPC);
    EXPECT_EQ(read_bytes("packed.bin"), "old");

    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("packed.bin"), {test_all::GetType(), &source}, 1, 3));
    EXPECT_GT(read_bytes("packed.bin").size(), size_t(32) << 10);
    test_all back;
    bool ok = false;
    load_logged(path("packed.bin"), {test_all::GetType(), &back}, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.indices.count, source.indices.count);
    EXPECT_EQ(back.indices.items[12345], source.indices.items[12345]);
}

// A value that would read back cut is no text file: the save fails with a
// line naming the member and the file, and writes nothing (an earlier file
// stays as it was).
TEST_F(property_file_io, a_value_the_text_form_cannot_hold_is_not_saved)
{
    test_all a;
    a.items.AppendDefault()->label = string8u("b<r>a[v]o");
    const std::string earlier = "<[file][][]\n    <[test_all][][]\n    >\n>\n";
    write_bytes("kept.txt", earlier);
    for (const char* name : {"kept.txt", "new.txt"}) {
        SCOPED_TRACE(name);
        jx2file saver;
        ::testing::internal::CaptureStdout();
        const bool saved = saver.SaveTextFile(path(name), {test_all::GetType(), &a});
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(saved);
        EXPECT_NE(log.find("ERROR:  (jx2file: cannot save '" + std::string(path(name).ToString8u().AsStringView()) +
                           "' as text: the value of 'items[0].label' holds ']', which ends a value in the text "
                           "form)\n"),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(read_bytes("kept.txt"), earlier);
    // Nothing else in the folder: no new file, no temporary one.
    uint64 files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.path().filename() != "kept.txt" ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

TEST_F(property_file_io, saving_into_a_missing_folder_fails)
{
    test_inner t;
    jx2file saver;
    EXPECT_FALSE(saver.SaveFile(path("no/such/folder/x.bin"), {test_inner::GetType(), &t}));
    EXPECT_FALSE(saver.SaveTextFile(path("no/such/folder/x.txt"), {test_inner::GetType(), &t}));
}

}  // namespace
