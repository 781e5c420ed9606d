#include "jx/platform/platform_file.h"
#include "jx/platform/platform_names_internal.h"

#include "platform_test_folder.h"
#include "test_fifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jx;

namespace fs = std::filesystem;

namespace {

using jxplatform::entry_kind;

std::vector<std::string> names_of(const std::vector<jxplatform::folder_entry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name + (e.folder ? "/" : ""));
    return out;
}

std::vector<std::string> folder_contents(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fixed last-write time well in the past (2001-09-09 01:46:40 UTC plus
// 0.1234567 s), set through the standard library.
void set_old_time(const std::string& path)
{
    using namespace std::chrono;
    const auto since_epoch = seconds(1000000000) + nanoseconds(123456700);
    const auto system_time = system_clock::time_point(duration_cast<system_clock::duration>(since_epoch));
    fs::last_write_time(path, file_clock::from_sys(system_time));
}

constexpr uint64_t kOldWindowsTime = (1000000000ull + 11644473600ull) * 10000000ull + 1234567ull;

TEST(platform_names, wildcards_match_like_windows_ignoring_ascii_case)
{
    struct Case { const char* pattern; const char* name; bool want; };
    const Case kCases[] = {
        // pattern     name              want
        { "*.png",     "a.png",          true  },
        { "*.png",     "X.PNG",          true  },   // case folded
        { "*.PNG",     "x.png",          true  },
        { "*.png",     "a.png.bak",      false },
        { "*.png",     "png",            false },
        { "*.png",     ".png",           true  },
        { "*",         ".hidden",        true  },
        { "*.*",       "noextension",    true  },   // Windows: "*.*" is everything
        { "a?c",       "abc",            true  },
        { "a?c",       "ac",             false },
        { "a?c",       "a\xC3\xA9" "c",  true  },   // '?' is one character, not one byte
        { "*b*",       "aaabaaa",        true  },
        { "*ab",       "aabab",          true  },   // needs backtracking
        { "a*b*c",     "axbyc",          true  },
        { "a*b*c",     "axbyd",          false },
        { "\xC3\x89",  "\xC3\xA9",       false },   // only ASCII letters fold
        { "*.tgi",     "scene.tgi",      true  },
        { "",          "",               true  },
        { "",          "a",              false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(jxplatform::wildcard_match(c.pattern, c.name), c.want);
    }
}

TEST(platform_names, existing_names_resolve_ignoring_case_literal_first)
{
    jxtest::temp_folder t;
    t.write("Data/Tex/Stone.PNG", "x");
    std::string actual;
    ASSERT_TRUE(jxplatform::resolve_existing(t / "data/tex/stone.png", actual));
    EXPECT_EQ(actual, t / "Data/Tex/Stone.PNG");
    ASSERT_TRUE(jxplatform::resolve_existing(t / "DATA/TEX/", actual));
    EXPECT_EQ(actual, t / "Data/Tex/");
    ASSERT_TRUE(jxplatform::resolve_existing(t / "Data/TEX//", actual));  // only the last one differs
    EXPECT_EQ(actual, t / "Data/Tex//");
    ASSERT_TRUE(jxplatform::resolve_existing(t / "Data/Tex/../TEX/Stone.png", actual));
    EXPECT_EQ(actual, t / "Data/Tex/../Tex/Stone.PNG");
    EXPECT_FALSE(jxplatform::resolve_existing(t / "data/tex/stone.jpg", actual));
    EXPECT_FALSE(jxplatform::resolve_existing(t / "data/texx/stone.png", actual));

    // Literal first: when both spellings exist, the one asked for is used.
    t.write("Data/Tex/stone.png", "y");
    ASSERT_TRUE(jxplatform::resolve_existing(t / "Data/Tex/stone.png", actual));
    EXPECT_EQ(actual, t / "Data/Tex/stone.png");
    // Otherwise the smallest spelling in byte order, whatever readdir says.
    ASSERT_TRUE(jxplatform::resolve_existing(t / "Data/Tex/STONE.png", actual));
    EXPECT_EQ(actual, t / "Data/Tex/Stone.PNG");
}

TEST(platform_names, cached_names_follow_changes_to_the_folder)
{
    jxtest::temp_folder t;
    t.write("dir/Alpha.txt", "1");
    std::string actual;
    ASSERT_TRUE(jxplatform::resolve_existing(t / "dir/ALPHA.TXT", actual));
    EXPECT_EQ(actual, t / "dir/Alpha.txt");
    // Renamed behind our back: the cached spelling must not be trusted.
    fs::rename(t.path() / "dir/Alpha.txt", t.path() / "dir/alpha.TXT");
    ASSERT_TRUE(jxplatform::resolve_existing(t / "dir/ALPHA.TXT", actual));
    EXPECT_EQ(actual, t / "dir/alpha.TXT");
    fs::remove(t.path() / "dir/alpha.TXT");
    EXPECT_FALSE(jxplatform::resolve_existing(t / "dir/ALPHA.TXT", actual));
    // A name created through the layer is found at once.
    ASSERT_TRUE(jxplatform::write_file(t / "DIR/Beta.txt", "b", 1));
    ASSERT_TRUE(jxplatform::resolve_existing(t / "dir/beta.txt", actual));
    EXPECT_EQ(actual, t / "dir/Beta.txt");
}

// Names made through the layer join the cached names of their folder (which
// is then not read again for each new name); a change made by anyone else
// in between still has the folder read again.
TEST(platform_names, names_made_here_join_the_cached_names)
{
    jxtest::temp_folder t;
    t.write("dir/Alpha.txt", "1");
    std::string actual;
    ASSERT_TRUE(jxplatform::resolve_existing(t / "dir/ALPHA.TXT", actual));  // reads and caches dir

    struct Way { const char* made; const char* looked_up; bool (*make)(const std::string& path, const std::string& alpha); };
    const Way kWays[] = {
        // made              looked up        how
        { "dir/Written.txt",  "dir/WRITTEN.TXT",  [](const std::string& p, const std::string&) { return jxplatform::write_file(p, "w", 1); } },
        { "dir/Copied.txt",   "dir/copied.TXT",   [](const std::string& p, const std::string& a) { return jxplatform::copy_file(a, p); } },
        { "dir/Made",         "dir/MADE",         [](const std::string& p, const std::string&) { return jxplatform::create_folder(p); } },
        { "dir/Streamed.txt", "dir/streamed.txt", [](const std::string& p, const std::string&) {
              std::FILE* f = jxplatform::open_stream(p, jxplatform::open_mode::append_text);
              jxplatform::close_stream(f);
              return f != nullptr; } },
    };
    for (const Way& w : kWays) {
        SCOPED_TRACE(w.made);
        ASSERT_TRUE(w.make(t / w.made, t / "dir/Alpha.txt"));
        ASSERT_TRUE(jxplatform::resolve_existing(t / w.looked_up, actual));
        EXPECT_EQ(actual, t / w.made);
    }
    for (int i = 0; i < 200; ++i) {
        const std::string name = "dir/Many" + std::to_string(i) + ".txt";
        ASSERT_TRUE(jxplatform::write_file(t / name, "m", 1));
    }
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(jxplatform::resolve_existing(t / ("dir/MANY" + std::to_string(i) + ".TXT"), actual)) << i;
        EXPECT_EQ(actual, t / ("dir/Many" + std::to_string(i) + ".txt"));
    }

    // Renamed behind our back, then a file replaced here (found as given, so
    // without a lookup that would notice the rename): the rename is not hidden.
    fs::rename(t.path() / "dir/Alpha.txt", t.path() / "dir/alpha.TXT");
    ASSERT_TRUE(jxplatform::write_file(t / "dir/Written.txt", "again", 5));
    ASSERT_TRUE(jxplatform::resolve_existing(t / "dir/ALPHA.TXT", actual));
    EXPECT_EQ(actual, t / "dir/alpha.TXT");
}

// Threads that make files in one folder at the same time (as tile threads
// do) keep its cached names: none of them has the folder read again, and
// every name, a thread's own just made and the others', is found in another
// case. A file made behind the layer's back afterwards is still found.
TEST(platform_names, threads_making_files_in_one_folder_keep_its_cached_names)
{
    jxtest::temp_folder t;
    t.write("dir/Alpha.txt", "1");
    std::string actual;
    ASSERT_TRUE(jxplatform::resolve_existing(t / "dir/ALPHA.TXT", actual));  // reads and caches dir
    const uint64_t scans = jxplatform::detail::folder_scans();

    constexpr int kThreads = 8;
    constexpr int kFiles = 60;
    const auto name_of = [](int thread, int file) {
        return "dir/Tile_" + std::to_string(thread) + "_" + std::to_string(file) + ".ttx";
    };
    const auto upper = [](std::string name) {  // the file name only: "dir/" is cached as it is
        for (size_t i = 4; i < name.size(); ++i)
            name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
        return name;
    };
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {}
            for (int k = 0; k < kFiles; ++k) {
                std::string found;
                const bool ok = jxplatform::write_file(t / name_of(i, k), "t", 1) &&
                                jxplatform::resolve_existing(t / upper(name_of(i, k)), found) &&
                                found == t / name_of(i, k);
                failed.fetch_add(ok ? 0 : 1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(jxplatform::detail::folder_scans(), scans);  // the cache was never dropped
    for (int i = 0; i < kThreads; ++i) {
        for (int k = 0; k < kFiles; ++k) {
            ASSERT_TRUE(jxplatform::resolve_existing(t / upper(name_of(i, k)), actual)) << name_of(i, k);
            EXPECT_EQ(actual, t / name_of(i, k));
        }
    }
    EXPECT_EQ(jxplatform::detail::folder_scans(), scans);

    t.write("dir/Behind.txt", "b");  // not through the layer
    ASSERT_TRUE(jxplatform::resolve_existing(t / "dir/BEHIND.TXT", actual));
    EXPECT_EQ(actual, t / "dir/Behind.txt");
    EXPECT_GT(jxplatform::detail::folder_scans(), scans);
}

TEST(platform_names, new_entries_keep_their_name_in_the_resolved_folder)
{
    jxtest::temp_folder t;
    fs::create_directory(t.path() / "Out");
    std::string actual;
    ASSERT_TRUE(jxplatform::resolve_for_create(t / "out/New.TTX", actual));
    EXPECT_EQ(actual, t / "Out/New.TTX");
    EXPECT_FALSE(jxplatform::resolve_for_create(t / "missing/New.TTX", actual));

    // Writing to a name that exists in another case replaces that file, as
    // on Windows, instead of making a second one.
    t.write("Out/tex.ttx", "old");
    ASSERT_TRUE(jxplatform::write_file(t / "out/TEX.TTX", "new", 3));
    EXPECT_EQ(folder_contents(t.path() / "Out"), std::vector<std::string>{"tex.ttx"});
    EXPECT_EQ(t.read("Out/tex.ttx"), "new");
}

TEST(platform_names, a_zero_byte_names_nothing)
{
    jxtest::temp_folder t;
    t.write("a", "x");
    const std::string with_zero = t / std::string("a\0b", 3);
    std::string actual;
    EXPECT_FALSE(jxplatform::resolve_existing(with_zero, actual));
    EXPECT_EQ(jxplatform::entry_type(with_zero), entry_kind::missing);
    EXPECT_FALSE(jxplatform::write_file(with_zero, "y", 1));
    EXPECT_FALSE(jxplatform::remove_file(with_zero));
    EXPECT_EQ(t.read("a"), "x");
}

TEST(platform_names, wildcard_characters_are_literal_in_lookups)
{
    jxtest::temp_folder t;
    t.write("abc.txt", "x");
    EXPECT_EQ(jxplatform::entry_type(t / "*.txt"), entry_kind::missing);
    EXPECT_EQ(jxplatform::entry_type(t / "ab?.txt"), entry_kind::missing);
    t.write("*.txt", "star");
    EXPECT_EQ(jxplatform::entry_type(t / "*.txt"), entry_kind::file);
    ASSERT_TRUE(jxplatform::remove_file(t / "*.txt"));
    EXPECT_EQ(jxplatform::entry_type(t / "abc.txt"), entry_kind::file);
}

TEST(platform_folders, create_remove_and_list)
{
    jxtest::temp_folder t;
    EXPECT_TRUE(jxplatform::create_folder(t / "Sub"));
    EXPECT_TRUE(jxplatform::create_folder(t / "sub"));   // exists (other case): no twin
    EXPECT_EQ(folder_contents(t.path()), std::vector<std::string>{"Sub"});
    EXPECT_FALSE(jxplatform::create_folder(t / "x/y"));  // parent missing
    EXPECT_EQ(jxplatform::entry_type(t / "SUB/"), entry_kind::folder);
    t.write("Sub/f.txt", "1");
    EXPECT_FALSE(jxplatform::remove_folder(t / "sub"));  // not empty
    EXPECT_FALSE(jxplatform::remove_file(t / "sub"));    // not a file
    ASSERT_TRUE(jxplatform::remove_file(t / "sub/F.TXT"));
    EXPECT_TRUE(jxplatform::remove_folder(t / "sub/"));
    EXPECT_EQ(jxplatform::entry_type(t / "Sub"), entry_kind::missing);
}

TEST(platform_folders, threads_making_the_same_folder_all_succeed)
{
    // Folder jobs of one run make the same output levels at the same moment.
    for (int round = 0; round < 20; ++round) {
        jxtest::temp_folder t;
        const std::string target = t / "out";
        std::atomic<int> ready{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                ready.fetch_add(1);
                while (ready.load() < 8) {}
                if (!jxplatform::create_folder(target))
                    failed.fetch_add(1);
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(failed.load(), 0);
        EXPECT_EQ(jxplatform::entry_type(target), entry_kind::folder);
    }
}

TEST(platform_folders, listings_are_sorted_by_bytes_and_filtered_ignoring_case)
{
    jxtest::temp_folder t;
    for (const char* name : {"b.png", "B.PNG", "a.png", "ab.png", "a.pngx", "_z.png", "c.jpg"})
        t.write(std::string("In/") + name, "x");
    fs::create_directory(t.path() / "In/dir.png");
    std::vector<jxplatform::folder_entry> entries;
    ASSERT_TRUE(jxplatform::list_folder(t / "in", "*.png", entries));
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{
                                     "B.PNG", "_z.png", "a.png", "ab.png", "b.png", "dir.png/"}));
    t.write("In/.jxtmp-1-2", "a write in progress");
    ASSERT_TRUE(jxplatform::list_folder(t / "In/", "*", entries));
    EXPECT_EQ(entries.size(), 8u);
    EXPECT_FALSE(jxplatform::list_folder(t / "nothere", "*", entries));
    EXPECT_TRUE(entries.empty());
}

TEST(platform_folders, a_listing_tells_a_missing_folder_from_one_the_system_refuses)
{
    jxtest::temp_folder t;
    t.write("In/a.png", "x");
    t.write("other/b.png", "x");
    t.write("file", "x");
    std::vector<jxplatform::folder_entry> entries;
    int error = -1;
    ASSERT_TRUE(jxplatform::list_folder(t / "In", "*", entries, &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(jxplatform::list_folder(t / "nothere", "*", entries, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(jxplatform::list_folder(t / "file", "*", entries, &error));
    EXPECT_EQ(error, ENOTDIR);
    {
        // The folder is refused under every spelling, the others are not.
        const jxplatform::scoped_listing_refusal refusal(t / "In", EACCES);
        for (const std::string& spelling : {t / "In", t / "in/", t / "other/../In"}) {
            SCOPED_TRACE(spelling);
            entries.push_back({"stale", false});
            EXPECT_FALSE(jxplatform::list_folder(spelling, "*", entries, &error));
            EXPECT_EQ(error, EACCES);
            EXPECT_TRUE(entries.empty());
        }
        EXPECT_TRUE(jxplatform::list_folder(t / "other", "*", entries, &error));
        EXPECT_EQ(names_of(entries), std::vector<std::string>{"b.png"});
    }
    EXPECT_TRUE(jxplatform::list_folder(t / "In", "*", entries, &error));
    EXPECT_EQ(names_of(entries), std::vector<std::string>{"a.png"});
}

TEST(platform_files, copy_keeps_the_source_time_and_replaces_the_target)
{
    jxtest::temp_folder t;
    const std::string source = t.write("src/Light.jxc", "content");
    set_old_time(source);
    t.write("dst/light.jxc", "older target text that is longer");
    ASSERT_TRUE(jxplatform::copy_file(t / "SRC/light.jxc", t / "DST/LIGHT.JXC"));
    EXPECT_EQ(t.read("dst/light.jxc"), "content");
    EXPECT_EQ(jxplatform::last_write_time(t / "dst/light.jxc"), kOldWindowsTime);
    EXPECT_EQ(jxplatform::last_write_time(source), kOldWindowsTime);
    EXPECT_EQ(folder_contents(t.path() / "dst"), std::vector<std::string>{"light.jxc"});

    ASSERT_TRUE(jxplatform::copy_file(source, t / "dst/new.jxc"));
    EXPECT_EQ(jxplatform::last_write_time(t / "dst/new.jxc"), kOldWindowsTime);
}

// Sets the process's umask while it lives (no other thread of the test
// makes files meanwhile).
class scoped_umask {
public:
    explicit scoped_umask(mode_t mask) : previous_(::umask(mask)) {}
    ~scoped_umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

mode_t permissions_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(platform_files, a_copy_gets_the_source_permissions_masked_by_the_umask_as_cp_gives_them)
{
    struct Case {
        mode_t umask;
        mode_t source;
        mode_t copy;
    };
    const Case kCases[] = {
        //  umask  source  copy
        {   0077,  0644,   0600 },
        {   0077,  0640,   0600 },
        {   0077,  0755,   0700 },
        {   0022,  0644,   0644 },
        {   0022,  0640,   0640 },
        {   0022,  0755,   0755 },
        {   0022,  0666,   0644 },
        {   0027,  04755,  0750 },  // set-user-ID dropped, as cp drops it
        {   0022,  0444,   0444 },  // a read-only source: a read-only copy
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.source));
        jxtest::temp_folder t;
        const std::string source = t.write("src.txt", "content");
        ASSERT_EQ(::chmod(source.c_str(), c.source), 0);
        t.write("replaced.txt", "an older copy");
        ASSERT_EQ(::chmod((t / "replaced.txt").c_str(), 0600), 0);
        {
            const scoped_umask mask(c.umask);
            ASSERT_TRUE(jxplatform::copy_file(source, t / "new.txt"));
            ASSERT_TRUE(jxplatform::copy_file(source, t / "replaced.txt"));
        }
        EXPECT_EQ(permissions_of(t / "new.txt"), c.copy);
        EXPECT_EQ(permissions_of(t / "replaced.txt"), c.copy);
        EXPECT_EQ(t.read("replaced.txt"), "content");
        EXPECT_EQ(jxplatform::last_write_time(t / "new.txt"), jxplatform::last_write_time(source));
    }
}

TEST(platform_files, failed_copies_leave_nothing_behind)
{
    jxtest::temp_folder t;
    t.write("a.txt", "a");
    fs::create_directory(t.path() / "folder");
    EXPECT_FALSE(jxplatform::copy_file(t / "missing.txt", t / "b.txt"));
    EXPECT_FALSE(jxplatform::copy_file(t / "folder", t / "b.txt"));      // source is a folder
    EXPECT_FALSE(jxplatform::copy_file(t / "a.txt", t / "folder"));      // target is a folder
    EXPECT_FALSE(jxplatform::copy_file(t / "a.txt", t / "no/b.txt"));    // target folder missing
    EXPECT_EQ(folder_contents(t.path()), (std::vector<std::string>{"a.txt", "folder"}));
    EXPECT_TRUE(folder_contents(t.path() / "folder").empty());
}

TEST(platform_files, whole_file_writes_replace_atomically)
{
    jxtest::temp_folder t;
    ASSERT_TRUE(jxplatform::write_file(t / "f.bin", "", 0));
    EXPECT_EQ(jxplatform::file_size(t / "f.bin"), 0);
    const std::string big(200000, 'q');
    ASSERT_TRUE(jxplatform::write_file(t / "f.bin", big.data(), big.size()));
    EXPECT_EQ(t.read("f.bin"), big);
    ASSERT_TRUE(jxplatform::write_file(t / "F.BIN", "ab", 2));
    EXPECT_EQ(t.read("f.bin"), "ab");
    EXPECT_EQ(folder_contents(t.path()), std::vector<std::string>{"f.bin"});

    fs::create_directory(t.path() / "d");
    EXPECT_FALSE(jxplatform::write_file(t / "d", "x", 1));
    EXPECT_FALSE(jxplatform::write_file(t / "d/", "x", 1));
    EXPECT_FALSE(jxplatform::write_file(t / "none/f", "x", 1));
    EXPECT_EQ(jxplatform::entry_type(t / "d"), entry_kind::folder);
    EXPECT_TRUE(folder_contents(t.path() / "d").empty());
}

TEST(platform_files, folders_are_not_files)
{
    jxtest::temp_folder t;
    fs::create_directory(t.path() / "d");
    EXPECT_EQ(jxplatform::file_size(t / "d"), -1);
    EXPECT_EQ(jxplatform::last_write_time(t / "d"), 0u);
    for (auto mode : {jxplatform::open_mode::read, jxplatform::open_mode::read_write,
                      jxplatform::open_mode::write, jxplatform::open_mode::append_text}) {
        EXPECT_EQ(jxplatform::open_stream(t / "d", mode), nullptr);
    }
    EXPECT_EQ(jxplatform::file_size(t / "missing"), -1);
    EXPECT_EQ(jxplatform::last_write_time(t / "missing"), 0u);
}

TEST(platform_files, failures_tell_the_system_reason)
{
    jxtest::temp_folder t;
    t.write("a.txt", "a");
    fs::create_directory(t.path() / "d");
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the call succeeded
        int want;
    };
    const Case kCases[] = {
        {"size of a missing file", [&] { return jxplatform::file_size(t / "missing") >= 0; }, ENOENT},
        {"size of a folder", [&] { return jxplatform::file_size(t / "d") >= 0; }, EISDIR},
        {"a folder written as a file", [&] { return jxplatform::write_file(t / "d", "x", 1); }, EISDIR},
        {"a write into a missing folder", [&] { return jxplatform::write_file(t / "none/f", "x", 1); }, ENOENT},
        {"a copy of a missing file", [&] { return jxplatform::copy_file(t / "missing", t / "b.txt"); }, ENOENT},
        {"a copy of a folder", [&] { return jxplatform::copy_file(t / "d", t / "b.txt"); }, EISDIR},
        {"a folder below a file", [&] { return jxplatform::create_folder(t / "a.txt/sub"); }, ENOTDIR},
        {"a missing file opened", [&] {
             std::FILE* stream = jxplatform::open_stream(t / "missing", jxplatform::open_mode::read);
             jxplatform::close_stream(stream);
             return stream != nullptr;
         }, ENOENT},
        {"a replacement in a missing folder", [&] {
             jxplatform::file_replacement file;
             return file.open(t / "none/f");
         }, ENOENT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(jxplatform::last_file_error(), c.want);
        // An operation that succeeds clears it.
        EXPECT_TRUE(jxplatform::write_file(t / "ok.txt", "ok", 2));
        EXPECT_EQ(jxplatform::last_file_error(), 0);
    }
}

// A full disk or a failing one, at the first byte or in the middle of a
// file: the write fails with the system's reason, the file it would have
// replaced stays as it was and no temporary file is left. Files elsewhere
// are written.
TEST(platform_files, refused_writes_keep_the_old_file_and_tell_why)
{
    jxtest::temp_folder t;
    const std::string big(100000, 'b');
    const std::string source = t.write("src.bin", big);
    struct Case { int error; uint64_t after; };
    const Case kCases[] = {
        // error    after
        { ENOSPC,   0      },
        { ENOSPC,   4096   },
        { EIO,      99999  },
        { EFBIG,    65536  },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.error) + " after " + std::to_string(c.after));
        fs::remove_all(t.path() / "out");
        t.write("out/sub/f.bin", "old");
        t.write("out/sub/c.bin", "old copy");
        const jxplatform::scoped_write_refusal refusal(t / "OUT", c.error, c.after);

        EXPECT_FALSE(jxplatform::write_file(t / "out/sub/f.bin", big.data(), big.size()));
        EXPECT_EQ(jxplatform::last_file_error(), c.error);
        EXPECT_FALSE(jxplatform::copy_file(source, t / "out/sub/c.bin"));
        EXPECT_EQ(jxplatform::last_file_error(), c.error);

        // Written in pieces; the piece that reaches the limit fails, and so
        // does everything after it, on any thread, with the same reason.
        jxplatform::file_replacement file;
        ASSERT_TRUE(file.open(t / "out/sub/f.bin"));
        const uint64_t first = c.after / 2;
        EXPECT_TRUE(file.append(big.data(), first));
        std::thread writer([&] {
            EXPECT_FALSE(file.append(big.data() + first, big.size() - first));
            EXPECT_EQ(jxplatform::last_file_error(), c.error);
        });
        writer.join();
        EXPECT_FALSE(file.write_at(0, "x", 1));
        EXPECT_EQ(jxplatform::last_file_error(), c.error);
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(jxplatform::last_file_error(), c.error);

        EXPECT_EQ(t.read("out/sub/f.bin"), "old");
        EXPECT_EQ(t.read("out/sub/c.bin"), "old copy");
        EXPECT_EQ(folder_contents(t.path() / "out/sub"), (std::vector<std::string>{"c.bin", "f.bin"}));
        ASSERT_TRUE(jxplatform::write_file(t / "elsewhere.bin", big.data(), big.size()));
        EXPECT_EQ(t.read("elsewhere.bin"), big);
    }
    // Without the refusal the same writes succeed.
    ASSERT_TRUE(jxplatform::write_file(t / "out/sub/f.bin", big.data(), big.size()));
    EXPECT_EQ(t.read("out/sub/f.bin"), big);
}

// A disk that fails in the middle of a file: the bytes before the failure
// are read, then the read stops with the system's reason, by stream, by
// position (as the pieces of a large read are) and in a copy.
TEST(platform_files, refused_reads_give_the_bytes_before_and_tell_why)
{
    jxtest::temp_folder t;
    std::string content(1000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 26);
    t.write("in.bin", content);
    t.write("other.bin", content);
    const jxplatform::scoped_read_refusal refusal(t / "IN.BIN", EIO, 600);

    std::FILE* in = jxplatform::open_stream(t / "in.bin", jxplatform::open_mode::read);
    ASSERT_NE(in, nullptr);
    std::vector<char> buffer(1000);
    EXPECT_EQ(jxplatform::read_stream(in, buffer.data(), 1000), 600u);
    EXPECT_EQ(jxplatform::last_file_error(), EIO);
    EXPECT_EQ(std::string(buffer.data(), 600), content.substr(0, 600));
    EXPECT_EQ(jxplatform::read_stream_at(in, 100, buffer.data(), 500), 500u);
    EXPECT_EQ(jxplatform::last_file_error(), 0);
    EXPECT_EQ(jxplatform::read_stream_at(in, 500, buffer.data(), 500), 100u);
    EXPECT_EQ(jxplatform::last_file_error(), EIO);
    jxplatform::close_stream(in);

    EXPECT_FALSE(jxplatform::copy_file(t / "in.bin", t / "copy.bin"));
    EXPECT_EQ(jxplatform::last_file_error(), EIO);
    EXPECT_EQ(jxplatform::entry_type(t / "copy.bin"), entry_kind::missing);

    // Another file reads whole.
    ASSERT_TRUE(jxplatform::copy_file(t / "other.bin", t / "copy.bin"));
    EXPECT_EQ(t.read("copy.bin"), content);
}

// A named pipe (with no writer), or a device, where a file is read: every
// read refuses it at once instead of waiting for a writer that never comes,
// and a copy makes nothing. A pipe is refused for writing too; a device is
// written; a regular file, through a link too, reads as before, on a
// blocking descriptor.
TEST(platform_files, named_pipes_and_devices_are_refused_without_waiting)
{
    jxtest::temp_folder t;
    const jxtest::scoped_fifo pipe(t / "pipe.txt");
    ASSERT_TRUE(pipe.made());
    const std::string device = "/dev/null";
    for (const std::string& path : {t / "pipe.txt", t / "PIPE.TXT", device}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(jxplatform::entry_type(path), entry_kind::other);
        EXPECT_EQ(jxplatform::file_size(path), -1);
        for (auto mode : {jxplatform::open_mode::read, jxplatform::open_mode::read_write}) {
            EXPECT_EQ(jxplatform::open_stream(path, mode), nullptr);
            EXPECT_EQ(jxplatform::last_file_error(), ENXIO);
        }
        EXPECT_FALSE(jxplatform::copy_file(path, t / "copy.txt"));
    }
    EXPECT_NE(jxplatform::last_write_time(t / "pipe.txt"), 0u);  // it is there, and so listed
    // Writes to a pipe would wait on a reader; a device takes them.
    for (auto mode : {jxplatform::open_mode::write, jxplatform::open_mode::write_text,
                      jxplatform::open_mode::append_text, jxplatform::open_mode::create_read_write}) {
        EXPECT_EQ(jxplatform::open_stream(t / "pipe.txt", mode), nullptr);
        EXPECT_EQ(jxplatform::last_file_error(), ENXIO);
        std::FILE* out = jxplatform::open_stream(device, mode);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(jxplatform::write_stream(out, "x", 1), 1u);
        jxplatform::close_stream(out);
    }
    EXPECT_EQ(folder_contents(t.path()), std::vector<std::string>{"pipe.txt"});

    t.write("plain.txt", "plain");
    fs::create_symlink(t / "plain.txt", t / "link.txt");
    for (const char* name : {"plain.txt", "link.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(jxplatform::entry_type(t / name), entry_kind::file);
        std::FILE* in = jxplatform::open_stream(t / name, jxplatform::open_mode::read);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(fcntl(fileno(in), F_GETFL) & O_NONBLOCK, 0);
        char buffer[8] = {};
        EXPECT_EQ(jxplatform::read_stream(in, buffer, sizeof buffer), 5u);
        jxplatform::close_stream(in);
    }
    EXPECT_FALSE(pipe.waited_on());
}

TEST(platform_files, windows_time_unit)
{
    struct Case { int64_t seconds; int64_t nanoseconds; uint64_t want; };
    const Case kCases[] = {
        // seconds            nanoseconds  want
        { 0,                  0,           116444736000000000ull },  // 1970-01-01
        { 1,                  99,          116444736010000000ull },  // below 100 ns drops
        { 1,                  12345678,    116444736010123456ull },
        { -11644473600,       0,           0ull },                   // 1601-01-01
        { -11644473601,       0,           0ull },                   // before 1601
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(jxplatform::windows_file_time(c.seconds, c.nanoseconds), c.want);
    }
}

TEST(platform_files, last_write_times_are_set_in_the_windows_unit)
{
    jxtest::temp_folder t;
    const std::string file = t.write("Data.bin", "d");
    ASSERT_TRUE(jxplatform::set_last_write_time(t / "DATA.BIN", kOldWindowsTime));  // found ignoring case
    EXPECT_EQ(jxplatform::last_write_time(file), kOldWindowsTime);
    EXPECT_EQ(t.read("Data.bin"), "d");

    fs::create_directory(t.path() / "d");
    EXPECT_FALSE(jxplatform::set_last_write_time(t / "d", kOldWindowsTime));
    EXPECT_FALSE(jxplatform::set_last_write_time(t / "missing", kOldWindowsTime));
}

// An identity changes with whatever changes the file (its bytes in place, a
// file renamed over it, a new time, its removal), never by reading it.
TEST(platform_files, identities_tell_a_changed_file_from_one_only_read)
{
    jxtest::temp_folder t;
    const std::string file = t.write("Pic.png", "picture");
    set_old_time(file);
    const jxplatform::file_identity first = jxplatform::identity_of(t / "PIC.PNG");  // found ignoring case
    ASSERT_TRUE(first.exists);
    EXPECT_FALSE(first.folder);
    EXPECT_EQ(first.last_write_time, kOldWindowsTime);
    EXPECT_EQ(first.size, 7);
    EXPECT_EQ(t.read("Pic.png"), "picture");
    EXPECT_EQ(jxplatform::identity_of(file), first);

    struct Case {
        const char* what;
        void (*change)(const jxtest::temp_folder&);
    };
    const Case kCases[] = {
        {"rewritten in place, same size and time",
         [](const jxtest::temp_folder& f) {
             f.write("Pic.png", "PICTURE");
             set_old_time(f / "Pic.png");
         }},
        {"replaced by a file renamed over it",
         [](const jxtest::temp_folder& f) {
             f.write("other.png", "picture");
             set_old_time(f / "other.png");
             fs::rename(f / "other.png", f / "Pic.png");
         }},
        {"given a new time", [](const jxtest::temp_folder& f) { set_old_time(f / "Pic.png"); }},
        {"removed", [](const jxtest::temp_folder& f) { fs::remove(f / "Pic.png"); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        t.write("Pic.png", "picture");
        set_old_time(file);
        const jxplatform::file_identity before = jxplatform::identity_of(file);
        // The status-change time moves on the clock's tick: wait for the next.
        while (jxplatform::identity_of(t.write("tick", "t")).change_time == before.change_time)
            std::this_thread::yield();
        c.change(t);
        EXPECT_NE(jxplatform::identity_of(file), before);
    }

    fs::create_directory(t.path() / "d");
    const jxplatform::file_identity folder = jxplatform::identity_of(t / "d/");
    EXPECT_TRUE(folder.exists && folder.folder);
    EXPECT_NE(folder.last_write_time, 0u);
    EXPECT_FALSE(jxplatform::identity_of(t / "missing").exists);
}

// The test seam of whole-file writes: a refusal after some bytes fails the
// write with its error number and keeps the old file; the call before the
// write sees the old file still in place; other names are not touched.
TEST(platform_files, the_write_seam_refuses_or_calls_before_a_write_of_its_name)
{
    jxtest::temp_folder t;
    t.write("out/Part.jxb", "old part");
    t.write("src.txt", "source bytes");
    const std::string big(300000, 'b');
    struct Case {
        const char* what;
        uint64_t refuse_after;
        bool pieces;  // written through file_replacement
    };
    const Case kCases[] = {
        {"at the first byte", 0, false},
        {"within the data", 5, false},
        {"in a later piece", 100000, true},
        {"at the first piece", 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        const jxplatform::scoped_write_seam seam({"part.JXB", ENOSPC, c.refuse_after, [&] {
                                                      ++calls;
                                                      EXPECT_EQ(t.read("out/Part.jxb"), "old part");
                                                  }});
        errno = 0;
        if (c.pieces) {
            jxplatform::file_replacement file;
            ASSERT_TRUE(file.open(t / "out/part.jxb"));
            bool written = true;
            for (size_t at = 0; at < big.size() && written; at += 60000)
                written = file.append(big.data() + at, 60000);
            EXPECT_FALSE(written);
            EXPECT_EQ(jxplatform::last_file_error(), ENOSPC);
            EXPECT_FALSE(file.commit());
        } else {
            EXPECT_FALSE(jxplatform::write_file(t / "out/part.jxb", big.data(), big.size()));
            EXPECT_FALSE(jxplatform::copy_file(t / "src.txt", t / "out/PART.jxb"));
        }
        EXPECT_EQ(calls, c.pieces ? 1 : 2);
        EXPECT_EQ(t.read("out/Part.jxb"), "old part");
        EXPECT_EQ(folder_contents(t.path() / "out"), std::vector<std::string>{"Part.jxb"});
        // Other names write as ever.
        EXPECT_TRUE(jxplatform::write_file(t / "out/other.jxb", "o", 1));
        fs::remove(t.path() / "out/other.jxb");
    }

    // Without a refusal, the write goes on after the call.
    {
        const jxplatform::scoped_write_seam seam({"part.jxb", 0, 0, [&] { t.write("src.txt", "changed"); }});
        EXPECT_TRUE(jxplatform::write_file(t / "out/part.jxb", "new", 3));
    }
    EXPECT_EQ(t.read("out/Part.jxb"), "new");
    EXPECT_EQ(t.read("src.txt"), "changed");
    // Gone with its scope.
    EXPECT_TRUE(jxplatform::write_file(t / "out/part.jxb", big.data(), big.size()));
    EXPECT_EQ(t.read("out/Part.jxb"), big);
}

// The id of a process that has ended (and been waited for).
pid_t ended_process()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// A run killed in the middle of a whole-file write leaves its temporary file;
// the next one removes it, but never one of a process that still runs.
TEST(platform_files, temporary_files_of_ended_processes_are_removed)
{
    jxtest::temp_folder t;
    const std::string ended = std::to_string(ended_process());
    const std::string mine = std::to_string(getpid());
    struct Case { std::string name; bool removed; };
    const std::vector<Case> kCases = {
        // name                                         removed
        { ".jxtmp-" + ended + "-3",                      true  },  // its process has ended
        { ".jxtmp-" + std::to_string(INT_MAX) + "-0",    true  },  // never a process
        { ".jxtmp-" + mine + "-7",                       false },  // this process writes it
        { ".jxtmp-1-2",                                  false },  // a process that runs
        { ".jxtmp-" + ended,                             false },  // not a temporary name:
        { ".jxtmp-" + ended + "-",                       false },  //   no counter,
        { ".jxtmp-" + ended + "-3.bak",                  false },  //   more after it,
        { ".jxtmp--3",                                   false },  //   no process,
        { ".jxtmp-0-3",                                  false },  //   process 0,
        { ".jxtmp-99999999999-3",                        false },  //   beyond process ids
        { "jxtmp-" + ended + "-3",                       false },  //   no dot
        { "a.png",                                       false },
    };
    for (const Case& c : kCases)
        t.write("Out/" + c.name, "partial");
    EXPECT_EQ(jxplatform::remove_stale_temporaries(t / "out/"), 2u);  // found ignoring case
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(t.path() / "Out" / c.name), !c.removed);
    }
    EXPECT_EQ(jxplatform::remove_stale_temporaries(t / "Out"), 0u);
    EXPECT_EQ(jxplatform::remove_stale_temporaries(t / "missing"), 0u);
}

TEST(platform_files, streams_read_write_seek_and_append)
{
    jxtest::temp_folder t;
    std::FILE* out = jxplatform::open_stream(t / "s.txt", jxplatform::open_mode::write_text);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(jxplatform::write_stream(out, "one\n", 4), 4u);
    jxplatform::close_stream(out);
    out = jxplatform::open_stream(t / "S.TXT", jxplatform::open_mode::append_text);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(jxplatform::write_stream(out, "two\n", 4), 4u);
    jxplatform::close_stream(out);
    EXPECT_EQ(t.read("s.txt"), "one\ntwo\n");  // LF line ends

    std::FILE* in = jxplatform::open_stream(t / "s.txt", jxplatform::open_mode::read);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(jxplatform::stream_size(in), 8);
    ASSERT_TRUE(jxplatform::seek_stream(in, 4));
    char buffer[8] = {};
    EXPECT_EQ(jxplatform::read_stream(in, buffer, 8), 4u);
    EXPECT_EQ(std::string(buffer, 4), "two\n");
    jxplatform::close_stream(in);
    jxplatform::close_stream(nullptr);
    EXPECT_EQ(jxplatform::write_stream(nullptr, "x", 1), 0u);
    EXPECT_EQ(jxplatform::read_stream(nullptr, buffer, 1), 0u);
    EXPECT_EQ(jxplatform::open_stream(t / "missing", jxplatform::open_mode::read), nullptr);
    EXPECT_EQ(jxplatform::open_stream(t / "missing", jxplatform::open_mode::read_write), nullptr);
}

}  // namespace
