#include "jx/foundation/file_system.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jx/foundation/path.h"
#include "jx/platform/platform_file.h"
#include "jx/foundation/string8.h"
#include "test_fifo.h"
#include "jx/foundation/work_threads.h"

using namespace jx;

namespace fs = std::filesystem;

namespace {

// A fresh temporary folder per test, removed afterwards.
class files : public ::testing::Test {
protected:
    files()
    {
        std::random_device seed;
        for (;;) {
            root_ = fs::temp_directory_path() / ("jxfiles-" + std::to_string(seed()));
            if (fs::create_directory(root_))
                break;
        }
    }
    ~files() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A path inside the folder, as the engine holds it.
    jxpath at(const std::string& name) const
    {
        const std::string text = root_.string() + "/" + name;
        return jxpath::FromUtf8(text.data(), text.size());
    }
    std::string native(const std::string& name) const { return (root_ / name).string(); }

    void write(const std::string& name, const std::string& content) const
    {
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const fs::path& root() const { return root_; }

    // A name inside the folder whose whole path (as at() gives it) is units
    // long: folders of 200 'd's, then a last component of `last`s.
    std::string relative_of_length(size_t units, char last) const
    {
        std::string relative;
        const size_t base = root_.string().size() + 1;
        while (base + relative.size() + 201 < units)
            relative += std::string(200, 'd') + "/";
        return relative + std::string(units - base - relative.size(), last);
    }

private:
    fs::path root_;
};

std::vector<uint16> units_of(const string8& s)
{
    return std::vector<uint16>(s.data, s.data + s.length);
}

std::vector<uint8> bytes_of(const jxlist<uint8>& l)
{
    return std::vector<uint8>(l.items, l.items + l.count);
}

std::vector<std::string> names_of(const jxlist<string8u>& l)
{
    std::vector<std::string> out;
    for (uint64 i = 0; i < l.count; ++i)
        out.emplace_back(reinterpret_cast<const char*>(l.items[i].data), l.items[i].length);
    return out;
}

std::vector<std::string> paths_of(const jxlist<jxpath>& l, size_t strip)
{
    std::vector<std::string> out;
    for (uint64 i = 0; i < l.count; ++i) {
        const string8u u = l.items[i].ToUtf8();
        out.emplace_back(reinterpret_cast<const char*>(u.data) + strip, u.length - strip);
    }
    return out;
}

TEST_F(files, exists_is_literal_and_ignores_case_and_trailing_separators)
{
    write("Dir/File.txt", "x");
    struct Case { const char* name; bool want; };
    const Case kCases[] = {
        // name            want
        { "Dir/File.txt",  true  },
        { "dir/file.TXT",  true  },   // case ignored, as on Windows
        { "Dir/",          true  },
        { "Dir\\",         true  },
        { "Dir//",         true  },
        { "Dir\\File.txt", true  },   // backslash separators
        { "Dir/*.txt",     false },   // '*' is an ordinary character
        { "Dir/File.tx?",  false },
        { "Dir/none",      false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jxsysfile::Exists(at(c.name)), c.want);
    }
    EXPECT_FALSE(jxsysfile::Exists(jxpath()));
    EXPECT_FALSE(jxsysfile::Exists(jxpath(jxstring_view("//\\"))));
    write("Dir/*.txt", "star");
    EXPECT_TRUE(jxsysfile::Exists(at("Dir/*.txt")));
}

TEST_F(files, is_folder_only_for_an_existing_folder)
{
    write("Dir/File.txt", "x");
    struct Case { const char* name; bool want; };
    const Case kCases[] = {
        // name            want
        { "Dir",           true  },
        { "dir/",          true  },   // case and trailing separator ignored
        { "Dir/File.txt",  false },   // a file
        { "Dir/none",      false },   // nothing
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jxsysfile::IsFolder(at(c.name)), c.want);
    }
    EXPECT_FALSE(jxsysfile::IsFolder(jxpath()));
}

TEST_F(files, create_folder_is_true_only_for_a_folder)
{
    write("plain", "x");
    fs::create_directory(root() / "Existing");
    write("Existing/keep", "k");
    EXPECT_TRUE(jxsysfile::CreateFolder(at("existing/")));   // exists: untouched
    EXPECT_EQ(read("Existing/keep"), "k");
    EXPECT_FALSE(jxsysfile::CreateFolder(at("plain")));      // a file is no folder
    EXPECT_FALSE(jxsysfile::CreateFolder(at("missing/sub"))); // one level only
    EXPECT_TRUE(jxsysfile::CreateFolder(at("New Folder/")));
    EXPECT_TRUE(fs::is_directory(root() / "New Folder"));
    EXPECT_TRUE(jxsysfile::DeleteFolder(at("new folder")));
    EXPECT_FALSE(jxsysfile::DeleteFolder(at("Existing")));    // not empty
    EXPECT_FALSE(jxsysfile::DeleteFile(at("Existing")));      // not a file
    EXPECT_TRUE(jxsysfile::DeleteFile(at("existing/KEEP")));
    EXPECT_FALSE(jxsysfile::DeleteFile(at("existing/KEEP")));
    EXPECT_TRUE(jxsysfile::DeleteFolder(at("Existing")));
}

TEST_F(files, copy_keeps_the_last_write_time)
{
    write("in/a.jxc", "config");
    using namespace std::chrono;
    fs::last_write_time(native("in/a.jxc"), std::chrono::file_clock::now() - hours(24 * 400));
    const uint64 source_time = jxsysfile::GetLastWriteTime(at("in/a.jxc"));
    ASSERT_NE(source_time, 0u);
    fs::create_directory(root() / "out");
    write("out/a.jxc", "stale and longer");
    ASSERT_TRUE(jxsysfile::CopyFile(at("in/a.jxc"), at("out/a.jxc")));
    EXPECT_EQ(read("out/a.jxc"), "config");
    EXPECT_EQ(jxsysfile::GetLastWriteTime(at("out/a.jxc")), source_time);
    EXPECT_FALSE(jxsysfile::CopyFile(at("in/missing"), at("out/b")));
    EXPECT_FALSE(jxsysfile::Exists(at("out/b")));
}

TEST_F(files, sizes_and_times)
{
    write("f", "12345");
    fs::create_directory(root() / "d");
    EXPECT_EQ(jxsysfile::GetFileSize(at("f")), 5);
    EXPECT_EQ(jxsysfile::GetFileSize(jxpath()), jxsysfile::kEmptyPath);
    EXPECT_EQ(jxsysfile::GetFileSize(at("missing")), jxsysfile::kCannotOpen);
    EXPECT_EQ(jxsysfile::GetFileSize(at("d")), jxsysfile::kCannotOpen);
    EXPECT_EQ(jxsysfile::GetLastWriteTime(at("d")), 0u);
    EXPECT_EQ(jxsysfile::GetLastWriteTime(at("missing")), 0u);
    EXPECT_EQ(jxsysfile::GetLastWriteTime(jxpath()), 0u);

    // 100 ns units since 1601: 2020-01-01 00:00:00 UTC.
    using namespace std::chrono;
    const auto when = time_point_cast<system_clock::duration>(sys_days(year(2020) / 1 / 1));
    fs::last_write_time(native("f"), std::chrono::file_clock::from_sys(when));
    EXPECT_EQ(jxsysfile::GetLastWriteTime(at("f")), 132223104000000000ull);
}

// A named pipe where a file is read (made by mkfifo, or put in a file's
// place after it was listed): every read refuses it at once, as a file that
// cannot be opened, and says what it is; nothing waits for a writer.
TEST_F(files, named_pipes_are_refused_by_every_read_without_waiting)
{
    const jxtest::scoped_fifo pipe(native("pipe.tsb"));
    ASSERT_TRUE(pipe.made());
    write("plain.tsb", "plain");
    const jxpath path = at("pipe.tsb");
    EXPECT_TRUE(jxsysfile::Exists(path));
    EXPECT_TRUE(jxsysfile::IsSpecialFile(path));
    EXPECT_TRUE(jxsysfile::IsSpecialFile(at("PIPE.TSB")));
    EXPECT_FALSE(jxsysfile::IsSpecialFile(at("plain.tsb")));
    EXPECT_FALSE(jxsysfile::IsSpecialFile(at("")));  // the folder
    EXPECT_FALSE(jxsysfile::IsSpecialFile(at("missing")));
    EXPECT_FALSE(jxsysfile::IsFolder(path));
    EXPECT_FALSE(jxsysfile::CreateFolder(path));
    EXPECT_EQ(jxsysfile::GetFileSize(path), jxsysfile::kCannotOpen);

    jxlist<uint8> out;
    EXPECT_EQ(jxsysfile::ReadFile(path, out, 0, 0), jxsysfile::kCannotOpen);
    EXPECT_EQ(jxsysfile::ReadFile(path, out, 4, 16), jxsysfile::kCannotOpen);
    string8 text;
    EXPECT_EQ(jxsysfile::ReadTextFile(path, text), -1);
    EXPECT_FALSE(jxsysfile::CopyFile(path, at("copy.tsb")));
    EXPECT_FALSE(jxsysfile::Exists(at("copy.tsb")));
    jxsysfile file;
    EXPECT_FALSE(file.Open(path, jxsysfile::kModeRead));
    EXPECT_FALSE(file.Open(path, jxsysfile::kModeReadWrite));
    EXPECT_FALSE(file.Open(path, jxsysfile::kModeWrite));  // writes would wait on a reader
    EXPECT_FALSE(file.Open(path, jxsysfile::kModeAppendText));
    EXPECT_FALSE(file.Open(path, jxsysfile::kModeCreateReadWrite));
    EXPECT_EQ(file.GetHandle(), nullptr);
    EXPECT_FALSE(pipe.waited_on());
}

TEST_F(files, read_file_codes_and_ranges)
{
    write("empty", "");
    write("ten", "0123456789");
    fs::create_directory(root() / "d");
    struct Case {
        const char* name; uint64 offset; uint64 max; int64 want; const char* content;
    };
    const Case kCases[] = {
        // name     offset  max   want                        content
        { "ten",    0,      0,    10,                         "0123456789" },
        { "ten",    3,      4,    4,                          "3456" },
        { "ten",    7,      100,  3,                          "789" },      // max beyond the end
        { "ten",    10,     0,    jxsysfile::kNothingToRead,  "old" },      // at the end: untouched
        { "ten",    11,     0,    jxsysfile::kNothingToRead,  "" },         // beyond: emptied
        { "ten",    99,     5,    jxsysfile::kNothingToRead,  "" },
        { "empty",  0,      0,    jxsysfile::kNothingToRead,  "old" },
        { "none",   0,      0,    jxsysfile::kCannotOpen,     "old" },
        { "d",      0,      0,    jxsysfile::kCannotOpen,     "old" },      // a folder
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.offset));
        jxlist<uint8> out;
        for (char ch : std::string("old"))
            out.Append(static_cast<uint8>(ch));
        EXPECT_EQ(jxsysfile::ReadFile(at(c.name), out, c.offset, c.max), c.want);
        EXPECT_EQ(std::string(out.items, out.items + out.count), c.content);
    }
    jxlist<uint8> out;
    EXPECT_EQ(jxsysfile::ReadFile(jxpath(), out, 0, 0), jxsysfile::kEmptyPath);
}

TEST_F(files, large_files_read_whole_and_in_ranges_on_any_budget)
{
    // Large reads go in pieces over the worker threads: every byte in its
    // place, ranges that start and end inside pieces too.
    constexpr uint64 kMiB = uint64(1) << 20;
    std::string bytes(13 * kMiB + 7, '\0');
    uint32 state = 99;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    write("large", bytes);
    struct Case { uint64 offset; uint64 max; };
    const Case kCases[] = {
        // offset       max
        { 0,            0 },              // the whole file
        { 3,            9 * kMiB + 1 },   // inside pieces at both ends
        { 5 * kMiB - 1, 0 },              // to the end
    };
    for (uint32 cores : {1u, 4u}) {
        const jxsysthread_scoped_core_budget budget(cores);
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.offset << " " << c.max << ", " << cores << " cores");
            const uint64 length = c.max != 0 ? c.max : bytes.size() - c.offset;
            jxlist<uint8> out;
            ASSERT_EQ(jxsysfile::ReadFile(at("large"), out, c.offset, c.max), int64(length));
            ASSERT_EQ(out.count, length);
            EXPECT_TRUE(std::memcmp(out.items, bytes.data() + c.offset, length) == 0);
        }
    }
}

TEST_F(files, a_read_the_heap_refuses_room_for_fails_with_the_memory_code)
{
    write("big.bin", std::string(3 << 20, 'b'));
    const jxsysmemory_request_limit limit(1 << 20);
    jxlist<uint8> out(5, 1);
    EXPECT_EQ(jxsysfile::ReadFile(at("big.bin"), out, 0, 0), jxsysfile::kNoMemory);
    EXPECT_EQ(out.Count(), 0u);
    EXPECT_EQ(jxsysfile::ReadFile(at("big.bin"), out, 0, 1000), 1000);  // a part fits
}

TEST_F(files, read_text_file_decodes_utf8_or_takes_latin1)
{
    struct Case { const char* name; std::string bytes; int64 want; std::vector<uint16> units; };
    const Case kCases[] = {
        { "plain",   "ab",                       2, {'a', 'b'} },
        { "bom",     "\xEF\xBB\xBF" "ab",        2, {'a', 'b'} },                    // mark dropped
        { "utf8",    "a\xC3\xA9",                2, {'a', 0xE9} },                   // ends in a 2-byte char
        { "astral",  "\xF0\x9F\x98\x80",         2, {0xD83D, 0xDE00} },
        { "euro",    "\xE2\x82\xAC",             1, {0x20AC} },
        { "latin1",  "a\xFF" "b",                3, {'a', 0xFF, 'b'} },              // not UTF-8
        { "cut",     "a\xE2\x82",                3, {'a', 0xE2, 0x82} },             // cut short
        { "zero",    std::string("a\xFFz\0q", 5), 3, {'a', 0xFF, 'z'} },             // up to the zero
        { "bomonly", "\xEF\xBB\xBF",             0, {} },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        string8 out("stale");
        EXPECT_EQ(jxsysfile::ReadTextFile(at(c.name), out), c.want);
        EXPECT_EQ(units_of(out), c.units);
    }
    write("empty", "");
    string8 out("stale");
    EXPECT_EQ(jxsysfile::ReadTextFile(at("empty"), out), -1);
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(jxsysfile::ReadTextFile(at("missing"), out), -1);
}

TEST_F(files, write_file_and_text)
{
    jxlist<uint8> none;
    ASSERT_TRUE(jxsysfile::WriteFile(at("empty.bin"), none));
    EXPECT_TRUE(fs::exists(root() / "empty.bin"));
    EXPECT_EQ(fs::file_size(root() / "empty.bin"), 0u);
    EXPECT_FALSE(jxsysfile::WriteFile(jxpath(), none));
    EXPECT_FALSE(jxsysfile::WriteFile(at("missing/x.bin"), none));

    string8 text("a");
    text.AppendUnit(0xE9);
    text.AppendUnit(0x20AC);
    text.AppendUnit(0xD83D);
    text.AppendUnit(0xDE00);
    ASSERT_TRUE(jxsysfile::WriteTextFile(at("t.txt"), text));
    EXPECT_EQ(read("t.txt"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // no byte-order mark
    string8 back;
    EXPECT_EQ(jxsysfile::ReadTextFile(at("t.txt"), back), 5);
    EXPECT_EQ(units_of(back), units_of(text));

    string8 lone("x");
    lone.AppendUnit(0xDC00);
    ASSERT_TRUE(jxsysfile::WriteTextFile(at("lone.txt"), lone));
    EXPECT_EQ(read("lone.txt"), "x\xED\xB0\x80");  // its three-byte form

    string8 high("y");
    high.AppendUnit(0xD800);
    EXPECT_FALSE(jxsysfile::WriteTextFile(at("t.txt"), high));
    EXPECT_EQ(read("t.txt"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // left as it was
}

// A file written in pieces replaces its target whole at the commit; one
// that is not committed, or whose write failed, leaves the target as it was
// and no temporary file behind.
TEST_F(files, replacements_written_in_pieces_appear_whole_or_not_at_all)
{
    write("t.bin", "old");
    const uint8 head[] = {'0', '0'};
    const uint8 body[] = {'a', 'b', 'c'};
    const uint8 patched[] = {'h', 'd'};
    {
        jxsysfile_replacement file;
        ASSERT_TRUE(file.Open(at("t.bin")));
        ASSERT_TRUE(file.Append(head, 2));
        ASSERT_TRUE(file.Append(body, 3));
        EXPECT_EQ(read("t.bin"), "old");
        ASSERT_TRUE(file.WriteAt(0, patched, 2));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(read("t.bin"), "hdabc");
    {
        jxsysfile_replacement file;
        ASSERT_TRUE(file.Open(at("t.bin")));
        ASSERT_TRUE(file.Append(body, 3));
    }  // dropped
    EXPECT_EQ(read("t.bin"), "hdabc");
    {
        jxsysfile_replacement file;
        ASSERT_TRUE(file.Open(at("t.bin")));
        ASSERT_TRUE(file.Append(body, 3));
        EXPECT_FALSE(file.WriteAt(2, patched, 2));  // past what was written
        EXPECT_FALSE(file.Commit());                // the file failed
    }
    EXPECT_EQ(read("t.bin"), "hdabc");
    uint64 entries = 0;
    for (const auto& entry : fs::directory_iterator(root()))
        entries += entry.is_regular_file();
    EXPECT_EQ(entries, 1u);

    jxsysfile_replacement nowhere;
    EXPECT_FALSE(nowhere.Open(at("missing/x.bin")));
    EXPECT_FALSE(nowhere.Append(body, 3));
    EXPECT_FALSE(nowhere.Commit());
}

// A watch around an operation keeps the reason the system gave for its
// failure, for the line that reports it; failures before the watch, or of
// no reason, leave it empty, and the first reason stays.
TEST_F(files, failure_watches_keep_the_reason_of_the_operations_they_watch)
{
    write("a.txt", "a");
    jxlist<uint8> out;
    EXPECT_EQ(jxsysfile::ReadFile(at("missing"), out, 0, 0), jxsysfile::kCannotOpen);  // before any watch
    {
        const jxsysfile_failure_watch outer;
        EXPECT_EQ(outer.Error(), 0);
        EXPECT_TRUE(outer.Suffix().IsEmpty());
        EXPECT_TRUE(jxsysfile::CreateFolder(at("d")));
        EXPECT_EQ(outer.Error(), 0);
        {
            const jxsysfile_failure_watch inner;
            EXPECT_FALSE(jxsysfile::WriteFile(at("d"), jxlist<uint8>(3, 1)));  // a folder
            EXPECT_EQ(inner.Error(), EISDIR);
            EXPECT_EQ(inner.Reason(), string8u("Is a directory"));
        }
        EXPECT_EQ(outer.Error(), EISDIR);
        EXPECT_EQ(jxsysfile::ReadFile(at("missing"), out, 0, 0), jxsysfile::kCannotOpen);
        EXPECT_EQ(outer.Error(), EISDIR);  // the first reason stays
    }
    {
        const jxsysfile_failure_watch watch;
        EXPECT_EQ(jxsysfile::GetFileSize(at("missing")), jxsysfile::kCannotOpen);
        EXPECT_EQ(watch.Error(), ENOENT);
        EXPECT_EQ(watch.Suffix(), string8u(": No such file or directory"));
        EXPECT_TRUE(watch.Suffix(ENOENT).IsEmpty());  // a "not found" line says so already
    }
    {
        // Failures the system gave no reason for: an empty file, a name too
        // long to hand over.
        write("empty", "");
        const jxsysfile_failure_watch watch;
        EXPECT_EQ(jxsysfile::ReadFile(at("empty"), out, 0, 0), jxsysfile::kNothingToRead);
        EXPECT_FALSE(jxsysfile::WriteFile(at(std::string(1100, 'x')), jxlist<uint8>(1, 1)));
        EXPECT_EQ(watch.Error(), 0);
        EXPECT_TRUE(watch.Reason().IsEmpty());
    }
}

// A disk that fails in the middle of a file: a short read with the system's
// reason, small files read at once and large ones in pieces on the worker
// threads alike; the reason of a full disk for writes, copies and
// replacements, whichever thread wrote the piece that failed.
TEST_F(files, reads_and_writes_the_disk_refuses_tell_the_reason)
{
    constexpr uint64 kMiB = uint64(1) << 20;
    struct Case { const char* name; uint64 size; uint64 after; };
    const Case kCases[] = {
        // name      size              after
        { "small",   1000,             600       },
        { "large",   13 * kMiB + 7,    9 * kMiB  },
        { "first",   13 * kMiB + 7,    0         },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write(c.name, std::string(c.size, 'r'));
        const jxplatform::scoped_read_refusal refusal(native(c.name), EIO, c.after);
        for (uint32 cores : {1u, 4u}) {
            const jxsysthread_scoped_core_budget budget(cores);
            const jxsysfile_failure_watch watch;
            jxlist<uint8> out;
            EXPECT_EQ(jxsysfile::ReadFile(at(c.name), out, 0, 0), jxsysfile::kShortRead);
            EXPECT_EQ(out.count, 0u);
            EXPECT_EQ(watch.Suffix(), string8u(": Input/output error"));
        }
        const jxsysfile_failure_watch watch;
        EXPECT_FALSE(jxsysfile::CopyFile(at(c.name), at("copy")));
        EXPECT_EQ(watch.Error(), EIO);
        EXPECT_FALSE(fs::exists(root() / "copy"));
    }

    write("out/old.bin", "old");
    write("src.bin", "source");
    const jxplatform::scoped_write_refusal refusal(native("out"), ENOSPC, 2);
    {
        const jxsysfile_failure_watch watch;
        EXPECT_FALSE(jxsysfile::WriteFile(at("out/old.bin"), jxlist<uint8>(10, 1)));
        EXPECT_EQ(watch.Suffix(), string8u(": No space left on device"));
    }
    {
        const jxsysfile_failure_watch watch;
        EXPECT_FALSE(jxsysfile::CopyFile(at("src.bin"), at("out/old.bin")));
        EXPECT_EQ(watch.Error(), ENOSPC);
    }
    {
        // The piece that fails is written on another thread (as a packer's
        // output may be); the commit on this one tells why.
        const jxsysfile_failure_watch watch;
        jxsysfile_replacement file;
        ASSERT_TRUE(file.Open(at("out/old.bin")));
        const uint8 bytes[4] = {1, 2, 3, 4};
        std::thread writer([&] { EXPECT_FALSE(file.Append(bytes, 4)); });
        writer.join();
        EXPECT_EQ(watch.Error(), 0);
        EXPECT_FALSE(file.Commit());
        EXPECT_EQ(watch.Error(), ENOSPC);
    }
    EXPECT_EQ(read("out/old.bin"), "old");
}

TEST_F(files, utf8_decoding_results)
{
    struct Case { std::string bytes; int32 want; std::vector<uint16> units; };
    const Case kCases[] = {
        // bytes                      want                      units decoded
        { "",                         jxsysfile::kUtfOk,        {} },
        { "\xEF\xBB\xBF",             jxsysfile::kUtfOk,        {} },
        { "\xEF\xBB",                 jxsysfile::kUtfCutShort,  {} },             // too short for a mark
        { "a\xC3",                    jxsysfile::kUtfCutShort,  {'a'} },
        { "\xF0\x9F\x98",             jxsysfile::kUtfCutShort,  {} },
        { "a\x80",                    jxsysfile::kUtfInvalid,   {'a'} },          // stray continuation
        { "\xC0\x80",                 jxsysfile::kUtfInvalid,   {} },             // overlong
        { "\xC1\xBF",                 jxsysfile::kUtfInvalid,   {} },
        { "\xE0\x80\x80",             jxsysfile::kUtfInvalid,   {} },
        { "\xED\xA0\x80",             jxsysfile::kUtfInvalid,   {} },             // a surrogate
        { "\xF4\x90\x80\x80",         jxsysfile::kUtfInvalid,   {} },             // above U+10FFFF
        { "\xF5\x80\x80\x80",         jxsysfile::kUtfInvalid,   {} },
        { "\xF8\x88\x80\x80\x80",     jxsysfile::kUtfInvalid,   {} },             // five bytes
        { "\xC3\x28",                 jxsysfile::kUtfInvalid,   {} },
        { "\xF4\x8F\xBF\xBF",         jxsysfile::kUtfOk,        {0xDBFF, 0xDFFF} },
        { "\xEF\xBF\xBD",             jxsysfile::kUtfOk,        {0xFFFD} },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // Each input in its own allocation, so over-reads are seen.
        std::vector<uint8> input(c.bytes.begin(), c.bytes.end());
        string8 out;
        const uint8* begin = input.empty() ? nullptr : input.data();
        EXPECT_EQ(jxsysfile::Utf8ToUtf16(begin, begin + input.size(), out, true), c.want);
        EXPECT_EQ(units_of(out), c.units);
    }
}

TEST_F(files, utf16_encoding_results)
{
    struct Case { std::vector<uint16> units; bool lenient; int32 want; std::string bytes; };
    const Case kCases[] = {
        { {'a', 0x7FF, 0x800},      false, jxsysfile::kUtfOk,       "a\xDF\xBF\xE0\xA0\x80" },
        { {0xD83D, 0xDE00},         false, jxsysfile::kUtfOk,       "\xF0\x9F\x98\x80" },
        { {'a', 0xD800},            true,  jxsysfile::kUtfCutShort, "a" },    // earlier bytes stay
        { {0xD800, 'b'},            false, jxsysfile::kUtfInvalid,  "" },
        { {0xD800, 'b'},            true,  jxsysfile::kUtfOk,       "\xED\xA0\x80" "b" },
        { {'c', 0xDC00},            false, jxsysfile::kUtfInvalid,  "c" },
        { {0xDC00},                 true,  jxsysfile::kUtfOk,       "\xED\xB0\x80" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.units));
        string8 text(c.units.size(), c.units.data());
        jxlist<uint8> out;
        EXPECT_EQ(jxsysfile::Utf16ToUtf8(text, out, c.lenient), c.want);
        const std::vector<uint8> want(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(bytes_of(out), want);
    }
}

TEST_F(files, list_files_filters_names_and_sorts)
{
    for (const char* name : {"b.png", "A.PNG", "a.b.png", "image.png", "c.jpg", "_x.png",
                             "caf\xC3\xA9.png", "smile\xE2\x98\xBA.png", ".png"})
        write(std::string("in/") + name, "x");
    fs::create_directory(root() / "in/folder.png");

    EXPECT_EQ(names_of(jxsysfile::ListFiles(at("in/"), jxstring_view("*.png"), true, true)),
              (std::vector<std::string>{".png", "A.PNG", "_x.png", "a.b.png", "b.png",
                                        "caf\xE9.png", "image.png"}));
    // Without extensions: cut at the last '.', unless that is the first character.
    EXPECT_EQ(names_of(jxsysfile::ListFiles(at("in"), jxstring_view("*.PNG"), false, true)),
              (std::vector<std::string>{".png", "A", "_x", "a.b", "b", "caf\xE9", "image"}));
    // Backslashes in the folder, pattern given as a path.
    const std::string backslashed = root().string() + "\\in";
    const jxpath folder = jxpath::FromUtf8(backslashed.data(), backslashed.size());
    EXPECT_EQ(names_of(jxsysfile::ListFiles(folder, jxpath(jxstring_view("*.jpg")), true, false)),
              std::vector<std::string>{"c.jpg"});
    EXPECT_EQ(jxsysfile::ListFiles(jxpath(), jxstring_view("*"), true, true).count, 0u);
    EXPECT_EQ(jxsysfile::ListFiles(at("none/"), jxstring_view("*"), true, true).count, 0u);
}

TEST_F(files, list_files_gives_the_names_it_leaves_out_when_asked)
{
    // Cyrillic, a euro sign, and Latin-1 bytes that are not UTF-8 are left
    // out of the listing; Latin-1 names in UTF-8 and blanks are kept.
    for (const char* name : {"\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0.png",  // крыша.png
                             "stra\xC3\x9F" "e \xE2\x82\xAC.png",                        // straße €.png
                             "gr\xC3\xBCn.png", "my roof.png", "b\xFC.png", "\xD0\xB4.txt"})
        write(std::string("in/") + name, "x");
    jxlist<string8> left_out;
    const jxlist<string8u> names = jxsysfile::ListFiles(at("in/"), jxpath(jxstring_view("*.PNG")), false, true,
                                                        left_out);
    EXPECT_EQ(names_of(names), (std::vector<std::string>{"gr\xFCn", "my roof"}));
    // Whole names, in byte order of the names on disk; the name that is not
    // UTF-8 has one unit per byte.
    std::vector<std::vector<uint16>> shown;
    for (const string8& name : left_out)
        shown.push_back(units_of(name));
    EXPECT_EQ(shown, (std::vector<std::vector<uint16>>{
                         {'b', 0xFC, '.', 'p', 'n', 'g'},
                         {'s', 't', 'r', 'a', 0xDF, 'e', ' ', 0x20AC, '.', 'p', 'n', 'g'},
                         {0x43A, 0x440, 0x44B, 0x448, 0x430, '.', 'p', 'n', 'g'},
                     }));
    // The listing is the same with or without the names left out.
    EXPECT_EQ(names_of(jxsysfile::ListFiles(at("in/"), jxstring_view("*.png"), false, true)), names_of(names));
}

TEST_F(files, listed_latin1_names_find_their_files_again)
{
    write("in/caf\xC3\xA9.png", "latin");
    const jxlist<string8u> names = jxsysfile::ListFiles(at("in/"), jxstring_view("*.png"), true, true);
    ASSERT_EQ(names.count, 1u);
    const jxpath file = at("in/") + names.items[0];  // bytes widened to units
    EXPECT_TRUE(jxsysfile::Exists(file));
    EXPECT_EQ(jxsysfile::GetFileSize(file), 5);

    // Units beyond Latin-1 reach the system as UTF-8.
    jxpath wide = at("smile");
    wide.AppendUnit(0x263A);
    wide.AppendUnit(0xD83D);
    wide.AppendUnit(0xDE00);
    jxlist<uint8> data;
    data.Append(uint8('s'));
    ASSERT_TRUE(jxsysfile::WriteFile(wide, data));
    EXPECT_EQ(read("smile\xE2\x98\xBA\xF0\x9F\x98\x80"), "s");
}

TEST_F(files, list_folder_tree_in_pre_order)
{
    for (const char* name : {"b/x/deep", "a/z", "a/y", "_u", ".hidden/h", "c"})
        fs::create_directories(root() / name);
    write("a/file", "not a folder");
    EXPECT_EQ(jxsysfile::ListFolderTree(at(""), 0).count, 0u);
    const size_t strip = root().string().size() + 1;
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at(""), 1), strip),
              (std::vector<std::string>{"_u/", "a/", "b/", "c/"}));
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at(""), 1024), strip),
              (std::vector<std::string>{"_u/", "a/", "a/y/", "a/z/", "b/", "b/x/", "b/x/deep/", "c/"}));
}

TEST_F(files, folder_tree_does_not_follow_links_back_up)
{
    fs::create_directories(root() / "top/sub");
    fs::create_directory_symlink(root() / "top", root() / "top/sub/up");
    fs::create_directory_symlink(root() / "top", root() / "top/sub/again");
    const size_t strip = root().string().size() + 1;
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at("top/"), 1024), strip),
              (std::vector<std::string>{"top/sub/", "top/sub/again/", "top/sub/up/"}));
}

// A folder whose name is not UTF-8 can hold no engine name: it is not listed,
// nor anything below it, and the walk tells it when asked; names beyond
// Latin-1 are UTF-8 and listed.
TEST_F(files, folder_tree_gives_the_folders_it_leaves_out_when_asked)
{
    for (const char* name : {"a/b\xFC/inner", "a/c", "\xFC\xFC/deep", "\xD0\xB4\xD0\xBE\xD0\xBC", "z"})
        fs::create_directories(root() / name);
    const size_t strip = root().string().size() + 1;
    const std::vector<std::string> listed = {"a/", "a/c/", "z/", "\xD0\xB4\xD0\xBE\xD0\xBC/"};
    jxlist<jxpath> left_out;
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at(""), 1024, left_out), strip), listed);
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at(""), 1024), strip), listed);
    // In the order the walk meets them (a folder's own before those below
    // it), each byte one unit.
    std::vector<std::vector<uint16>> shown;
    for (const jxpath& path : left_out)
        shown.push_back(std::vector<uint16>(path.data + strip, path.data + path.length));
    EXPECT_EQ(shown, (std::vector<std::vector<uint16>>{{0xFC, 0xFC, '/'}, {'a', '/', 'b', 0xFC, '/'}}));
    // Only within the levels walked.
    left_out.Clear();
    jxsysfile::ListFolderTree(at(""), 1, left_out);
    EXPECT_EQ(left_out.count, 1u);
}

// A folder the system will not list is told with the system's words, where
// one that is not there is simply empty.
TEST_F(files, listings_tell_the_folders_the_system_refuses)
{
    for (const char* name : {"a/locked/below", "a/open", "b"})
        fs::create_directories(root() / name);
    write("a/locked/x.png", "x");
    write("a/open/y.png", "y");
    const size_t strip = root().string().size() + 1;
    const jxplatform::scoped_listing_refusal refusal(native("a/locked"), EACCES);
    auto shown = [strip](const jxlist<jxsysfile_unreadable_folder>& unreadable) {
        std::vector<std::string> out;
        for (const jxsysfile_unreadable_folder& u : unreadable)
            out.push_back(std::string(u.folder.ToUtf8().AsStringView()).substr(strip) + ": " +
                          std::string(u.reason.AsStringView()));
        return out;
    };

    // The walk goes on around it, with nothing of what lies below it.
    jxlist<jxpath> left_out;
    jxlist<jxsysfile_unreadable_folder> unreadable;
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at(""), 1024, left_out, &unreadable), strip),
              (std::vector<std::string>{"a/", "a/locked/", "a/open/", "b/"}));
    EXPECT_EQ(shown(unreadable), std::vector<std::string>{"a/locked/: Permission denied"});
    // The folder walked from, too.
    unreadable.Clear();
    EXPECT_EQ(jxsysfile::ListFolderTree(at("a/locked/"), 1024, left_out, &unreadable).count, 0u);
    EXPECT_EQ(shown(unreadable), std::vector<std::string>{"a/locked/: Permission denied"});

    jxlist<string8> names_left_out;
    unreadable.Clear();
    EXPECT_EQ(jxsysfile::ListFiles(at("a/locked/"), jxpath(jxstring_view("*.png")), true, true, names_left_out,
                                   &unreadable)
                  .count,
              0u);
    EXPECT_EQ(shown(unreadable), std::vector<std::string>{"a/locked/: Permission denied"});
    unreadable.Clear();
    EXPECT_EQ(jxsysfile::ListFiles(at("a/open/"), jxpath(jxstring_view("*.png")), true, true, names_left_out,
                                   &unreadable)
                  .count,
              1u);
    EXPECT_EQ(jxsysfile::ListFiles(at("missing/"), jxpath(jxstring_view("*.png")), true, true, names_left_out,
                                   &unreadable)
                  .count,
              0u);
    EXPECT_EQ(jxsysfile::ListFolderTree(at("missing/"), 1024, left_out, &unreadable).count, 0u);
    EXPECT_EQ(unreadable.count, 0u);
}

TEST_F(files, last_write_times_are_set)
{
    write("t.bin", "t");
    const uint64 time = 126000000001234567ull;  // 2000-04-15, in 100 ns units since 1601
    EXPECT_TRUE(jxsysfile::SetLastWriteTime(at("T.BIN"), time));
    EXPECT_EQ(jxsysfile::GetLastWriteTime(at("t.bin")), time);
    EXPECT_FALSE(jxsysfile::SetLastWriteTime(at("none"), time));
    EXPECT_FALSE(jxsysfile::SetLastWriteTime(jxpath(), time));
}

// Identities of files and folders, found as Exists finds them; a refused name
// names nothing.
TEST_F(files, identities_of_files_and_folders)
{
    write("Pic.png", "12345");
    fs::create_directory(root() / "d");
    const uint64 time = 126000000001234567ull;
    ASSERT_TRUE(jxsysfile::SetLastWriteTime(at("pic.png"), time));
    const jxsysfile_identity file = jxsysfile::GetIdentity(at("PIC.PNG"));
    EXPECT_TRUE(file.exists);
    EXPECT_FALSE(file.folder);
    EXPECT_EQ(file.size, 5);
    EXPECT_EQ(file.last_write_time, time);
    EXPECT_EQ(jxsysfile::GetIdentity(at("Pic.png")), file);

    const jxsysfile_identity folder = jxsysfile::GetIdentity(at("d/"));
    EXPECT_TRUE(folder.exists && folder.folder);
    EXPECT_NE(folder.last_write_time, 0u);  // unlike GetLastWriteTime, which is for files
    EXPECT_EQ(jxsysfile::GetIdentity(at("D")), folder);

    // Renamed over by another file of the same size and time: another identity.
    write("other.png", "54321");
    ASSERT_TRUE(jxsysfile::SetLastWriteTime(at("other.png"), time));
    fs::rename(native("other.png"), native("Pic.png"));
    EXPECT_NE(jxsysfile::GetIdentity(at("Pic.png")), file);

    EXPECT_FALSE(jxsysfile::GetIdentity(at("missing")).exists);
    EXPECT_FALSE(jxsysfile::GetIdentity(jxpath()).exists);
    EXPECT_FALSE(jxsysfile::GetIdentity(at(relative_of_length(1024, 'f'))).exists);
}

TEST_F(files, temporary_files_of_ended_processes_are_removed)
{
    write("out/.jxtmp-2147483647-1", "left by a process that ended");
    write("out/a.ttx", "kept");
    EXPECT_EQ(jxsysfile::RemoveStaleTemporaryFiles(at("out/")), 1u);
    EXPECT_FALSE(fs::exists(root() / "out/.jxtmp-2147483647-1"));
    EXPECT_EQ(read("out/a.ttx"), "kept");
    EXPECT_EQ(jxsysfile::RemoveStaleTemporaryFiles(jxpath()), 0u);
}

TEST_F(files, a_folder_at_the_limit_is_listed_whatever_its_pattern_adds)
{
    // A folder whose path is exactly 1023 units (its trailing '/' not
    // counted): its files and subfolders are listed although their own paths,
    // like the search text "folder/*.txt", are longer.
    const std::string relative = relative_of_length(1023, 'e');
    write(relative + "/a.txt", "a");
    fs::create_directories(root() / relative / "sub" / "deeper");
    const jxpath folder = at(relative + "/");
    ASSERT_EQ(folder.length, 1024u);
    EXPECT_FALSE(jxsysfile::IsTooLong(folder));
    EXPECT_TRUE(jxsysfile::Exists(folder));
    EXPECT_EQ(names_of(jxsysfile::ListFiles(folder, jxstring_view("*.txt"), true, true)),
              (std::vector<std::string>{"a.txt"}));
    EXPECT_TRUE(jxsysfile::IsTooLong(folder + jxstring_view("a.txt")));

    // Its subfolder is listed, but it is too long to be looked into.
    const jxlist<jxpath> tree = jxsysfile::ListFolderTree(folder, 1024);
    ASSERT_EQ(tree.count, 1u);
    EXPECT_TRUE(tree.items[0] == folder + jxstring_view("sub/"));
    EXPECT_TRUE(jxsysfile::IsTooLong(tree.items[0]));
    EXPECT_EQ(jxsysfile::ListFiles(tree.items[0], jxstring_view("*"), true, true).count, 0u);

    // One unit more and the folder itself is refused.
    const std::string longer = relative + "x";
    fs::create_directories(root() / longer);
    write(longer + "/b.txt", "b");
    EXPECT_TRUE(jxsysfile::IsTooLong(at(longer + "/")));
    EXPECT_EQ(jxsysfile::ListFiles(at(longer + "/"), jxstring_view("*.txt"), true, true).count, 0u);
}

TEST_F(files, absolute_folder_paths_resolve_what_exists_and_keep_what_is_to_come)
{
    fs::create_directories(root() / "in/Sub");
    fs::create_directories(root() / "other");
    fs::create_directory_symlink(root() / "in", root() / "other/link");
    write("in/file.txt", "f");
    const std::string real = fs::canonical(root()).string();
    struct Case { std::string path; std::string want; };  // want: relative to the real root; "-": empty
    const Case kCases[] = {
        // path                           want
        { "in",                          "in"             },
        { "in///",                       "in"             },
        { "./in/./Sub/..",               "in"             },
        { "IN/sub",                      "in/Sub"         },  // names as on disk
        { "other/link/Sub",              "in/Sub"         },  // links followed
        { "other/link/..",               ""               },  // ".." of the link's target
        { "in/new/deeper/",              "in/new/deeper"  },  // still to be made: as given
        { "in/new/../Made",              "in/Made"        },
        { "in/new/../../other",          "other"          },
        { "in/file.txt/x",               "-"              },  // a file in the way
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        const jxpath got = jxsysfile::AbsoluteFolderPath(at(c.path));
        const std::string want = c.want == "-" ? "" : c.want.empty() ? real : real + "/" + c.want;
        const string8u text = got.ToUtf8();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data), text.length), want);
    }
    EXPECT_EQ(jxsysfile::AbsoluteFolderPath(jxpath()).length, 0u);
    // A relative path starts at the working folder.
    const fs::path previous = fs::current_path();
    fs::current_path(root());
    const string8u relative = jxsysfile::AbsoluteFolderPath(jxpath(jxstring_view("in/../in/Sub/"))).ToUtf8();
    fs::current_path(previous);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(relative.data), relative.length), real + "/in/Sub");
}

TEST_F(files, paths_are_spelled_as_on_disk_for_messages)
{
    fs::create_directories(root() / "Out/Samples");
    write("Out/Samples/Panel.ttx", "p");
    struct Case { const char* path; const char* want; };
    const Case kCases[] = {
        // path                           want
        { "out/samples/",                "Out/Samples/"            },  // trailing '/' kept
        { "OUT/SAMPLES/panel.TTX",       "Out/Samples/Panel.ttx"   },
        { "out\\samples",                "Out/Samples"             },  // '\' separates
        { "Out/Samples",                 "Out/Samples"             },  // as given: found as it is
        { "out/samples/new.ttx",         "out/samples/new.ttx"     },  // nothing of that name
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(jxsysfile::SpelledOnDisk(at(c.path)).ToString8(), at(c.want).ToString8());
    }
    // A relative path stays relative.
    const fs::path previous = fs::current_path();
    fs::current_path(root());
    const jxpath relative = jxsysfile::SpelledOnDisk(jxpath(jxstring_view("./out/samples/panel.ttx")));
    fs::current_path(previous);
    EXPECT_EQ(relative.ToString8(), string8("./Out/Samples/Panel.ttx"));
    EXPECT_EQ(jxsysfile::SpelledOnDisk(jxpath()).length, 0u);
}

TEST_F(files, names_over_1023_units_are_refused_not_cut)
{
    // An existing file whose path is exactly 1023 units long.
    const std::string relative = relative_of_length(1023, 'f');
    write(relative, "keep");
    const jxpath exact = at(relative);
    ASSERT_EQ(exact.length, 1023u);
    EXPECT_TRUE(jxsysfile::Exists(exact));
    EXPECT_EQ(jxsysfile::GetFileSize(exact), 4);

    // One unit more names another file; the cut name would be the one above.
    jxpath longer = exact;
    longer.AppendUnit('x');
    jxlist<uint8> data;
    data.Append(uint8('!'));
    EXPECT_FALSE(jxsysfile::WriteFile(longer, data));
    EXPECT_FALSE(jxsysfile::Exists(longer));
    EXPECT_FALSE(jxsysfile::DeleteFile(longer));
    EXPECT_FALSE(jxsysfile::CopyFile(at("nothing"), longer));
    EXPECT_EQ(jxsysfile::GetFileSize(longer), jxsysfile::kCannotOpen);
    EXPECT_EQ(jxsysfile::GetLastWriteTime(longer), 0u);
    jxlist<uint8> out;
    EXPECT_EQ(jxsysfile::ReadFile(longer, out, 0, 0), jxsysfile::kCannotOpen);
    jxsysfile holder;
    EXPECT_FALSE(holder.Open(longer, jxsysfile::kModeWrite));
    EXPECT_EQ(read(relative), "keep");

    // A zero unit would end the name early for the system: refused too.
    jxpath with_zero = at("abc");
    write("abc", "k");
    with_zero.AppendUnit(0);
    with_zero.AppendUnit('d');
    EXPECT_FALSE(jxsysfile::Exists(with_zero));
    EXPECT_FALSE(jxsysfile::DeleteFile(with_zero));
    EXPECT_EQ(read("abc"), "k");
}

TEST_F(files, holder_reads_writes_and_refuses_without_a_stream)
{
    jxsysfile file;
    jxlist<uint8> buffer;
    char raw[4];
    EXPECT_EQ(file.Read(buffer, 4), jxsysfile::kEmptyPath);
    EXPECT_EQ(file.ReadRaw(raw, 4), jxsysfile::kEmptyPath);
    EXPECT_EQ(file.WriteRaw("x", 1), 0u);
    file.Close();  // nothing held: nothing happens
    EXPECT_EQ(file.GetHandle(), nullptr);

    EXPECT_FALSE(file.Open(jxpath(), jxsysfile::kModeRead));
    fs::create_directory(root() / "d");
    EXPECT_FALSE(file.Open(at("d"), jxsysfile::kModeRead));
    EXPECT_FALSE(file.Open(at("x"), 6));

    ASSERT_TRUE(file.Open(at("s.bin"), jxsysfile::kModeWrite));
    EXPECT_EQ(file.WriteRaw("abcdef", 6), 6u);
    file.Close();
    ASSERT_TRUE(file.Open(at("S.BIN"), jxsysfile::kModeRead));
    EXPECT_NE(file.GetHandle(), nullptr);
    EXPECT_EQ(file.Read(buffer, 4), 4);          // grows to 4 zero bytes, then reads
    EXPECT_EQ(std::string(buffer.items, buffer.items + buffer.count), "abcd");
    EXPECT_EQ(file.Read(buffer, 4), 2);          // short: the length stays 4
    EXPECT_EQ(buffer.count, 4u);
    EXPECT_EQ(std::string(buffer.items, buffer.items + 2), "ef");
    EXPECT_EQ(file.ReadRaw(raw, 4), 0);
    ASSERT_TRUE(file.Open(at("s.bin"), jxsysfile::kModeAppendText));  // closes the first
    EXPECT_EQ(file.WriteRaw("\n", 1), 1u);
    file.Close();
    EXPECT_EQ(read("s.bin"), "abcdef\n");
}

}  // namespace

// On Linux '\' is an ordinary character of a name, but every name handed to
// the system has its '\' taken for a '/': "..\..\x.png" found in in/ would be
// read as in/../../x.png, outside. The listings leave such names out, files
// and folders (with all below them) alike, and tell them when asked.
TEST_F(files, listings_leave_out_names_holding_a_backslash)
{
    write("outside.png", "sentinel");  // where in/..\outside.png would lead
    write("in/..\\outside.png", "inner");
    write("in/a\\b.png", "inner");
    write("in/plain.png", "plain");
    fs::create_directories(root() / "in/..\\..\\d/deep");
    fs::create_directories(root() / "in/sub/x\\y");
    fs::create_directories(root() / "d");  // where in/..\..\d would lead

    jxlist<string8> left_out;
    const jxlist<string8u> names =
        jxsysfile::ListFiles(at("in/"), jxpath(jxstring_view("*.png")), true, true, left_out);
    EXPECT_EQ(names_of(names), (std::vector<std::string>{"plain.png"}));
    std::vector<std::string> told;
    for (const string8& name : left_out)
        told.push_back(std::string(name.ToString8u().AsStringView()));
    EXPECT_EQ(told, (std::vector<std::string>{"..\\outside.png", "a\\b.png"}));
    EXPECT_EQ(names_of(jxsysfile::ListFiles(at("in/"), jxstring_view("*.png"), true, true)),
              (std::vector<std::string>{"plain.png"}));

    const size_t strip = root().string().size() + 1;
    jxlist<jxpath> not_utf8;
    jxlist<jxpath> backslash;
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at("in/"), 1024, not_utf8, nullptr, &backslash), strip),
              (std::vector<std::string>{"in/sub/"}));
    EXPECT_EQ(not_utf8.count, 0u);
    EXPECT_EQ(paths_of(backslash, strip), (std::vector<std::string>{"in/..\\..\\d/", "in/sub/x\\y/"}));
    EXPECT_EQ(paths_of(jxsysfile::ListFolderTree(at("in/"), 1024), strip), (std::vector<std::string>{"in/sub/"}));
    EXPECT_EQ(read("outside.png"), "sentinel");
}

TEST_F(files, lies_within_reads_the_names_as_written)
{
    struct Case {
        const char* path;
        const char* folder;
        bool within;
    };
    const Case kCases[] = {
        // path                          folder            within
        {"in/a/b.png",                   "in/",            true},
        {"in/a/../b.png",                "in/",            true},   // climbs back inside
        {"in\\tex\\b.png",               "in/",            true},   // either separator
        {"IN/Tex/b.png",                 "in/",            true},   // case as names are found
        {"in/./b.png",                   "in",             true},
        {"in/",                          "in/",            true},   // the folder itself
        {"in/../b.png",                  "in/",            false},
        {"in/a/..\\..\\..\\x",           "in/",            false},
        {"in/a/../../in2/x",             "in/",            false},
        {"inner/x",                      "in/",            false},  // a longer name is another folder
        {"../../c/in/x",                 "../../c/in/",    true},
        {"../../c/in/../x",              "../../c/in/",    false},
        {"../../../c/in/x",              "../../c/in/",    false},
        {"/etc/passwd",                  "/",              true},
        {"/../etc/x",                    "/etc/",          true},   // the root's parent is the root
        {"/srv/in/a/../../x",            "/srv/in/",       false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(jxsysfile::LiesWithin(jxpath::FromUtf8(c.path, std::strlen(c.path)),
                                        jxpath::FromUtf8(c.folder, std::strlen(c.folder))),
                  c.within);
    }
    // A relative name beside an absolute folder starts at the working folder.
    const fs::path working = fs::current_path();
    const std::string inside = working.string() + "/in/";
    const jxpath absolute = jxpath::FromUtf8(inside.data(), inside.size());
    EXPECT_TRUE(jxsysfile::LiesWithin(jxpath(jxstring_view("in/a.png")), absolute));
    EXPECT_FALSE(jxsysfile::LiesWithin(jxpath(jxstring_view("../a.png")), absolute));
    EXPECT_FALSE(jxsysfile::LiesWithin(jxpath(jxstring_view("/etc/passwd")), jxpath(jxstring_view("in/"))));
}

// A name found inside content starts somewhere (its file's folder, or the
// working folder): it leads out of a folder only by climbing or by being
// absolute, and then only where it lands outside.
TEST_F(files, leads_out_of_takes_climbing_and_absolute_names_only)
{
    struct Case {
        const char* start;
        const char* name;
        bool out;
    };
    const Case kCases[] = {
        // start          name                              out
        {"in/place/",     "hut",                            false},
        {"in/place/",     "../other/hut",                   false},
        {"in/place/",     "..\\..\\in\\hut",                  false},
        {"in/place/",     "../../outside/secret",           true },
        {"in/place/",     "..\\..\\outside\\secret",          true },
        {"in/place/",     "sub/../../../outside/secret",    true },
        {"in/place/",     "/etc/passwd",                    true },
        {"",              "tex/a.png",                      false},  // below the start, wherever that is
        {"",              "in/tex/../a.png",                false},
        {"",              "in/../tex/a.png",                true },
        {"",              "a..b/c.png",                     false},  // ".." only as a whole name climbs
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.start) + c.name);
        EXPECT_EQ(jxsysfile::LeadsOutOf(jxpath::FromUtf8(c.start, std::strlen(c.start)),
                                        jxpath::FromUtf8(c.name, std::strlen(c.name)), jxpath(jxstring_view("in/"))),
                  c.out);
    }
}

// A reader that looks at a file's first bytes first: a file that is not of
// its kind costs those bytes, however large it is (a sparse file of 2 GiB of
// zeros here, which a whole read would have to fill in memory).
TEST_F(files, read_file_when_reads_the_whole_file_only_when_its_start_says_so)
{
    write("small", "0123");
    write("text", "header and the rest of the file");
    {
        std::ofstream(root() / "huge", std::ios::binary);
        fs::resize_file(root() / "huge", uint64(2) << 30);
    }
    const auto starts_with_header = [](const jxlist<uint8>& head) {
        return head.count >= 6 && std::memcmp(head.items, "header", 6) == 0;
    };
    jxlist<uint8> out;
    EXPECT_EQ(jxsysfile::ReadFileWhen(at("small"), out, 8, starts_with_header), 4);  // no longer than the head
    EXPECT_EQ(out.count, 4u);
    EXPECT_EQ(jxsysfile::ReadFileWhen(at("text"), out, 8, starts_with_header), 31);
    EXPECT_EQ(std::string(out.items, out.items + out.count), "header and the rest of the file");
    EXPECT_EQ(jxsysfile::ReadFileWhen(at("huge"), out, 8, starts_with_header), 8);
    EXPECT_EQ(out.count, 8u);
    EXPECT_LT(out.capacity, uint64(1) << 20);
    EXPECT_EQ(jxsysfile::ReadFileWhen(at("missing"), out, 8, starts_with_header), jxsysfile::kCannotOpen);
}
