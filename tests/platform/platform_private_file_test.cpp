// Private files: read and appended to only when the name alone reaches a
// regular file; a link, a second name, a pipe or a folder under that name is
// never read or written through.
#include "jx/platform/platform_file.h"

#include "platform_test_folder.h"
#include "test_fifo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

using namespace jx;

namespace fs = std::filesystem;

namespace {

using jxplatform::private_file;

TEST(platform_private_files, a_file_of_its_own_is_read_and_appended_to_under_any_spelling)
{
    jxtest::temp_folder t;
    // Starts non-empty so the next check shows that a missing file leaves the output cleared, not
    // untouched.
    std::string text = "stale";
    EXPECT_EQ(jxplatform::read_private_file(t / "rec", text), private_file::missing);
    EXPECT_TRUE(text.empty());
    // Appending never creates the file: it fails with ENOENT and the name stays absent.
    EXPECT_FALSE(jxplatform::append_private_file(t / "rec", "a", 1));
    EXPECT_EQ(jxplatform::last_file_error(), ENOENT);
    EXPECT_FALSE(fs::exists(t.path() / "rec"));

    // Once the file exists, appends add to its end; the two appends and the read use three
    // spellings of one name, and the test expects all three to reach the same file.
    t.write("rec", "head\n");
    ASSERT_TRUE(jxplatform::append_private_file(t / "rec", "one\n", 4));
    ASSERT_TRUE(jxplatform::append_private_file(t / "REC", "two\n", 4));
    EXPECT_EQ(jxplatform::read_private_file(t / "Rec", text), private_file::read);
    EXPECT_EQ(text, "head\none\ntwo\n");
}

TEST(platform_private_files, nothing_else_under_the_name_is_read_or_written_through)
{
    jxtest::temp_folder t;
    // The returned path is the target for links and second names, and its content is rechecked
    // after every case to show it was never written through.
    const std::string elsewhere = t.write("elsewhere/rec", "theirs\n");
    fs::create_directory(t.path() / "tree");
    struct Case {
        const char* what;
        // The errno that last_file_error must report after a refused append for this kind of
        // entry.
        int append_error;
        void (*make)(const jxtest::temp_folder& t, const std::string& elsewhere);
    };
    const Case kCases[] = {
        {"a symbolic link to a file", ELOOP,
         [](const jxtest::temp_folder& t, const std::string& e) { fs::create_symlink(e, t.path() / "tree/rec"); }},
        {"a symbolic link that leads nowhere", ELOOP,
         [](const jxtest::temp_folder& t, const std::string&) {
             // A link whose target does not exist still gives ELOOP, so the link itself is
             // refused, whatever it points at.
             fs::create_symlink(t.path() / "none", t.path() / "tree/rec");
         }},
        {"a second name of a file", EMLINK,
         [](const jxtest::temp_folder& t, const std::string& e) { fs::create_hard_link(e, t.path() / "tree/rec"); }},
        {"a folder", EISDIR,
         [](const jxtest::temp_folder& t, const std::string&) { fs::create_directory(t.path() / "tree/rec"); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the previous case left under the name; for a link this removes the link,
        // not its target.
        fs::remove_all(t.path() / "tree/rec");
        c.make(t, elsewhere);
        std::string text;
        EXPECT_EQ(jxplatform::read_private_file(t / "tree/rec", text), private_file::not_private);
        // A refused read leaves the output empty as well.
        EXPECT_TRUE(text.empty());
        EXPECT_FALSE(jxplatform::append_private_file(t / "tree/rec", "line\n", 5));
        EXPECT_EQ(jxplatform::last_file_error(), c.append_error);
        EXPECT_EQ(t.read("elsewhere/rec"), "theirs\n");
    }

    // A named pipe is neither waited on nor written.
    fs::remove_all(t.path() / "tree/rec");
    jxtest::scoped_fifo fifo(t / "tree/rec");
    ASSERT_TRUE(fifo.made());
    std::string text;
    EXPECT_EQ(jxplatform::read_private_file(t / "tree/rec", text), private_file::not_private);
    EXPECT_FALSE(jxplatform::append_private_file(t / "tree/rec", "line\n", 5));
    // Neither call may block opening the pipe waiting for a writer or reader.
    EXPECT_FALSE(fifo.waited_on());

    // A whole-file write puts a file of its own in place of a link.
    fs::remove_all(t.path() / "tree/rec");
    fs::create_symlink(elsewhere, t.path() / "tree/rec");
    // Unlike append, a whole-file write succeeds here by replacing the link with a new regular
    // file.
    ASSERT_TRUE(jxplatform::write_file(t / "tree/rec", "mine\n", 5));
    EXPECT_FALSE(fs::is_symlink(t.path() / "tree/rec"));
    EXPECT_EQ(jxplatform::read_private_file(t / "tree/rec", text), private_file::read);
    EXPECT_EQ(text, "mine\n");
    // The former link target keeps its own content.
    EXPECT_EQ(t.read("elsewhere/rec"), "theirs\n");
}

}  // namespace
