// Property files on disk: LoadFile, SaveFile and SaveTextFile, and the lines
// they log.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "file_system.h"
#include "log.h"
#include "path.h"
#include "property_file.h"
#include "test_types.h"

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
    EXPECT_NE(log.find("missing.bin')\n"), std::string::npos) << log;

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

TEST_F(property_file_io, saving_into_a_missing_folder_fails)
{
    test_inner t;
    jx2file saver;
    EXPECT_FALSE(saver.SaveFile(path("no/such/folder/x.bin"), {test_inner::GetType(), &t}));
    EXPECT_FALSE(saver.SaveTextFile(path("no/such/folder/x.txt"), {test_inner::GetType(), &t}));
}

}  // namespace
