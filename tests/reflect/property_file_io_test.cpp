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
    test_all a;
    a.count = 9;
    a.inner.id = 6;
    jx2file saver;
    ASSERT_TRUE(saver.SaveFile(path("all.bin"), {test_all::GetType(), &a}));
    ASSERT_TRUE(saver.SaveTextFile(path("all.txt"), {test_all::GetType(), &a}));

    // test_inner knows "id" and "label" only; the binary file's own "id"s are
    // nested, so nothing at the top matches.
    test_inner t;
    bool ok = false;
    std::string log = load_logged(path("all.bin"), {test_inner::GetType(), &t}, ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(log.find("all.bin': property not found in this context test_inner\n"), std::string::npos) << log;

    log = load_logged(path("all.txt"), {test_inner::GetType(), &t}, ok);
    EXPECT_TRUE(ok);
    const std::string hash = std::to_string(jxstringhash("count").value);
    EXPECT_NE(log.find("WARNING:  property 'count' is not a member of type 'test_inner'  hash=" + hash + ".\n"),
              std::string::npos)
        << log;

    write_bytes("short.txt", "<[file][][]<[x][][][nope][1]>>");
    log = load_logged(path("short.txt"), {test_inner::GetType(), &t}, ok);
    EXPECT_NE(log.find("WARNING:  property 'nope' is not a member of type 'test_inner'.\n"), std::string::npos)
        << log;
}

TEST_F(property_file_io, records_of_old_names_are_skipped_silently)
{
    struct old_record {
        uint32 num_vertices = 3;
        jxlist<uint32> face_index_list;
        static const jxtype_descriptor* GetType()
        {
            static const jxtype_descriptor* type = jxreflect_class<old_record>("old_record", {
                {"num_vertices", &old_record::num_vertices}, {"face_index_list", &old_record::face_index_list},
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
