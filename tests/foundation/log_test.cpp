#include "jx/foundation/log.h"

#include <signal.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace {

using P = jxsysdebug_parameter;

constexpr char kPrefix[] = "        0.00:   ";  // tag off, width 16, time 0

// Why jx.log could not be written, as text ("" when it could).
std::string file_failure()
{
    const string8u reason = jxsysdebug::FileFailure();
    return std::string(reinterpret_cast<const char*>(reason.data), reason.length);
}

class log_format : public jxtest::log_fixture {
protected:
    // Logs format with the pack, then a line end, and returns the message
    // text without the line prefix and the '\n'.
    std::string expand(const char* format, jxsysdebug_parameters pack)
    {
        jxsysdebug::Setup(false, false);
        jxsysdebug::Debug(false, "t", jxstring_view(format, std::strlen(format)), std::move(pack));
        jxsysdebug::Debug(false, "t", "\n", {});
        const std::string text = log_text();
        EXPECT_EQ(text.substr(0, 16), kPrefix);
        EXPECT_EQ(text.back(), '\n');
        return text.substr(16, text.size() - 17);
    }
};

jxsysdebug_parameters pack_of(std::initializer_list<jxsysdebug_parameter> records)
{
    jxsysdebug_parameters pack;
    uint32 i = 0;
    for (const jxsysdebug_parameter& r : records)
        pack.args[i++] = r;
    pack.count = i;
    return pack;
}

TEST_F(log_format, numbers_print_by_recorded_type_not_by_letter)
{
    static const float32 kFloat = 1.5f;
    static const float64 kDouble = 3.14159;
    static const float64 kNegative = -2.0;
    struct Case { const char* format; jxsysdebug_parameter record; const char* want; };
    const Case kCases[] = {
        // format      record                               want
        { "%d",        P::Number(-5),                       "-5" },
        { "%6d",       P::Unsigned(42),                     "    42" },
        { "%x",        P::Unsigned(255),                    "255" },        // decimal, not hex
        { "%s",        P::Number(7),                        "7" },          // a number, not text
        { "%u",        P::Number(-1),                       "-1" },         // signed record
        { "%d",        P::Unsigned(18446744073709551615ull), "18446744073709551615" },
        { "%-4d|",     P::Number(7),                        "7   |" },
        { "%+d",       P::Number(7),                        "+7" },
        { "%05d",      P::Number(-42),                      "-0042" },
        { "%.3d",      P::Number(7),                        "007" },
        { "%#x",       P::Unsigned(255),                    "255" },        // '#' means nothing here
        { "%5.2f",     P::Address(&kDouble, P::kFloat64),   " 3.14" },
        { "%f",        P::Address(&kFloat, P::kFloat32),    "1.500000" },
        { "%d",        P::Address(&kDouble, P::kFloat64),   "3.141590" },   // 'f' conversion
        { "%+.1f",     P::Address(&kNegative, P::kFloat64), "-2.0" },
        { "%u",        {0x1FF, 0, P::kUint8},               "255" },        // low 8 bits
        { "%d",        {0, 0, 17},                          "" },           // unknown type
        { "%f",        P::Address(nullptr, P::kFloat64),    "" },           // no address
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(expand(c.format, pack_of({c.record})), c.want);
    }
}

TEST_F(log_format, only_plain_printf_flags_reach_the_formatter)
{
    struct Case { const char* format; const char* want; };
    const Case kCases[] = {
        // format            want
        { "%ld",             "" },            // 'l' is no flag: no number
        { "%lld",            "" },
        { "%hd",             "" },
        { "%*d",             "" },            // would read an argument that is not there
        { "%1$d",            "" },
        { "%nd",             "" },            // would write through the argument
        { "%5%d",            "" },
        { "%1234567d",       "" },            // 8 characters from the '%'
        { "%12345.1d",       "" },
        { "[%d]",            "[9]" },
        { "% d",             " 9" },          // the blank flag
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(expand(c.format, pack_of({P::Number(9)})), c.want);
    }
    // A 7-character directive prints, cut to the 63 characters of the buffer.
    EXPECT_EQ(expand("%123456d", pack_of({P::Number(9)})), std::string(63, ' '));
}

TEST_F(log_format, conversions_and_percent_signs)
{
    struct Case { const char* format; const char* want; };
    const Case kCases[] = {
        // format              want
        { "%d",                "0" },             // no argument: the zero record
        { "%s",                "0" },
        { "100%%",             "100%" },
        { "%%d",               "%d" },            // the letter after "%%" is text
        { "% dogs",            " 0ogs" },         // blank flag, 'd' converts, "ogs" stays
        { "abc%",              "abc" },           // no letter: the rest is dropped
        { "ab%5z tail",        "ab" },
        { "%q d",              "" },              // directive "%q " prints no number
        { "plain",             "plain" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(expand(c.format, jxsysdebug_parameters{}), c.want);
    }
}

TEST_F(log_format, more_than_twelve_conversions_read_zero_records)
{
    jxsysdebug_parameters pack;
    for (uint32 i = 0; i < 12; ++i)
        pack.args[i] = P::Number(i + 1);
    EXPECT_EQ(expand("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", pack),
              "1,2,3,4,5,6,7,8,9,10,11,12,0,0");
}

TEST_F(log_format, texts_and_vectors)
{
    static const vector2_float64 kV2{1, 2};
    static const vector3_float32 kV3{0.5f, -1, 2};
    static const char kView[] = {'a', 'b', 0, 'c', 'd'};
    static const jxstring_view kStringView(kView, 5);
    static const char kBytes[] = {'x', 0, 'y'};
    static const char kLong[] = "abcdef";
    static const string8u kNarrow("abc");
    static string8 wide;
    wide = string8("a");
    wide.AppendUnit(0x263A);
    wide.AppendUnit(0xFF);
    static jxpath path;
    path = jxpath(jxstring_view("C"));
    path.AppendUnit(0x13A);  // its low byte would be ':': shown as '?'
    path.AppendUnit(0xFF);
    path.AppendUnit('/');
    // A path longer than the log's 256-unit conversion steps.
    static jxpath long_path;
    static std::string long_path_text;
    long_path = jxpath();
    long_path_text.clear();
    for (int i = 0; i < 600; ++i) {
        const uint16 unit = static_cast<uint16>(i == 300 ? 0x141 : 'a' + i % 26);  // low byte 'A': shown as '?'
        long_path.AppendUnit(unit);
        long_path_text.push_back(unit < 256 ? static_cast<char>(unit) : '?');
    }
    struct Case { const char* format; jxsysdebug_parameter record; const char* want; };
    const Case kCases[] = {
        // format       record                                    want
        { "%.3f",       P::Address(&kV2, P::kVector2Float64),     "(1.000 2.000)" },
        { "%.1f",       P::Address(&kV3, P::kVector3Float32),     "(0.5 -1.0 2.0)" },
        { "%999999.9f", P::Address(&kV2, P::kVector2Float64),     "( )" },   // no numbers
        { "%s",         P::Address(&kStringView, P::kStringView), "ab" },    // stops at zero
        { "%s",         P::Address(&kNarrow, P::kString8u),       "abc" },
        { "%s",         P::Address(&wide, P::kString8),           "a?\xFF" },
        { "%s",         P::Address(&path, P::kPath),              "C?\xFF/" },  // as a string8
        { "%s",         P::Address(&long_path, P::kPath),         long_path_text.c_str() },
        { "%s",         P::Address(kBytes, P::kChars, 3),         "xy" },    // zero dropped
        { "%s",         P::Address(kLong, P::kCString),           "abcdef" },
        { "%s",         P::Address(kLong, P::kCString, 3),        "abc" },
        { "%s",         P::Address(nullptr, P::kCString),         "" },      // null prints nothing
        { "%s",         P::Address(nullptr, P::kString8),         "" },
        { "%12d",       P::Address(kLong, P::kCString),           "abcdef" }, // directive ignored
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(expand(c.format, pack_of({c.record})), c.want);
    }
}

TEST_F(log_format, argument_packing_follows_the_argument_type)
{
    const jxsysdebug_parameters pack =
        jxsysdebug_pack(int8(-3), uint16(7), 2.5, 1.5f, "lit", static_cast<const char*>("p"),
                        string8u("u"), string8("w"), vector2_float64{}, true, jxpath(),
                        jxstring_view("v"));
    EXPECT_EQ(pack.count, 12u);
    const uint8 kTypes[] = {P::kInt64,  P::kUint64,  P::kFloat64, P::kFloat32,
                            P::kChars,  P::kCString, P::kString8u, P::kString8,
                            P::kVector2Float64, P::kUint64, P::kPath, P::kStringView};
    for (uint32 i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pack.args[i].type, kTypes[i]);
    }
    EXPECT_EQ(pack.args[0].value, static_cast<uint64>(-3));  // sign-extended
    EXPECT_EQ(pack.args[4].count, 4u);                        // the array's length
    const jxsysdebug_parameters two = jxsysdebug_pack(1, 2);
    EXPECT_EQ(two.args[2].type, 0);                           // unused records are zero
    EXPECT_EQ(two.args[2].value, 0u);

    jxlog_info("t", "%d|%u|%s|%s\n", int32(-1), uint32(4000000000u), "x", string8u("y"));
    jxlog_error("t", "e=%d\n", 5);
    EXPECT_EQ(log_text(), std::string(kPrefix) + "-1|4000000000|x|y\n" + kPrefix + "ERROR:  e=5\n");
}

class log_lines : public jxtest::log_fixture {};

TEST_F(log_lines, open_lines_are_continued_by_the_next_message)
{
    jxlog_info("t", "a");
    jxlog_info("other", "b\n");
    jxlog_info("t", "x\ny\n");
    EXPECT_EQ(log_text(), std::string(kPrefix) + "ab\n" + kPrefix + "x\n" + kPrefix + "y\n");
}

TEST_F(log_lines, error_prefix_only_on_the_first_line)
{
    jxlog_error("t", "l1\nl2\n");
    EXPECT_EQ(log_text(), std::string(kPrefix) + "ERROR:  l1\n" + kPrefix + "l2\n");
}

TEST_F(log_lines, empty_messages)
{
    jxlog_info("t", "");
    EXPECT_EQ(log_text(), "");
    jxlog_error("t", "");
    EXPECT_EQ(log_text(), std::string(kPrefix) + "ERROR:  ");
}

TEST_F(log_lines, prefix_shows_time_tag_and_column)
{
    struct Case { bool tag; uint32 width; double time; const char* name; const char* want; };
    const Case kCases[] = {
        // tag    width time   name          want
        { false,  16,   3.5,   "t",          "        3.50:   m\n" },
        { true,   38,   0,     "jxmodule",   "        0.00-jxmodule:                m\n" },
        { true,   16,   12.25, "t",          "       12.25-t: m\n" },
        { true,   20,   0,     "a_long_tag", "        0.00-a_long_tag:m\n" },  // no blank left
        { false,  200,  0,     "t",          "        0.00:" "                                                                   m\n" },
        { false,  0,    1234567890.5, "t",   "1234567890.50:m\n" },           // wider than 12
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.want);
        jxsysdebug::Setup(false, false);
        jxsysdebug::SetShowTag(c.tag);
        jxsysdebug::SetColumnWidth(c.width);
        set_time(c.time);
        jxsysdebug::Debug(false, jxstring_view(c.name, std::strlen(c.name)), "m\n", {});
        EXPECT_EQ(log_text(), c.want);
    }
    static_assert(sizeof("        0.00:") - 1 + 67 == 80);
}

TEST_F(log_lines, one_message_adds_at_most_1023_characters)
{
    const std::string text(2000, 'a');
    jxsysdebug::Debug(false, "t", jxstring_view(text.data(), text.size()), {});
    jxlog_info("t", "z\n");
    EXPECT_EQ(log_text(), std::string(kPrefix) + std::string(1023 - 16, 'a') + "z\n");
}

// The log keeps the text of its lines in a builder that it trims past 64 KiB;
// a line still open then must go on without a second prefix.
TEST_F(log_lines, a_line_open_across_the_trim_of_the_builder_goes_on)
{
    struct Case { int finished_lines; int open_parts; };
    const Case kCases[] = {
        // finished  open parts of 1000 characters (together past 64 KiB)
        {  0,        100 },
        {  70,       70  },  // the finished lines alone pass the limit too
    };
    const std::string part(1000, 'a');
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.finished_lines);
        jxsysdebug::Setup(false, false);
        std::string want;
        for (int i = 0; i < c.finished_lines; ++i) {
            jxlog_info("t", "%s\n", part.c_str());
            want += kPrefix + part + "\n";
        }
        want += kPrefix;
        for (int i = 0; i < c.open_parts; ++i) {
            jxsysdebug::Debug(false, "t", jxstring_view(part.data(), part.size()), {});
            want += part;
        }
        jxlog_info("t", "end\n");
        jxlog_info("t", "next\n");
        want += "end\n" + std::string(kPrefix) + "next\n";
        // Compared whole; on a failure only the line starts are shown.
        const std::string text = log_text();
        std::string starts;
        for (size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at + 1))
            starts += std::to_string(at) + " ";
        EXPECT_TRUE(text == want) << "length " << text.size() << " (want " << want.size() << "), prefixes at "
                                  << starts;
    }
}

TEST_F(log_lines, zero_bytes_in_a_message_are_dropped)
{
    const char format[] = {'a', 0, 'b', '\n'};
    jxsysdebug::Debug(false, "t", jxstring_view(format, 4), {});
    EXPECT_EQ(log_text(), std::string(kPrefix) + "ab\n");
}

TEST_F(log_lines, console_echo_and_truncation)
{
    jxlog_info("t", "before\n");
    testing::internal::CaptureStdout();
    jxsysdebug::Setup(true, false);
    EXPECT_EQ(log_text(), "");  // emptied
    jxlog_info("t", "shown\n");
    jxsysdebug::Setup(false, false);
    jxlog_info("t", "quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kPrefix) + "shown\n");
    EXPECT_EQ(log_text(), std::string(kPrefix) + "quiet\n");
}

// A log file that cannot be written (a folder in its place, a full disk) is
// told once on standard error with the system's reason, and given up until
// the next Setup, so that it ends where it failed; the echo goes on.
TEST_F(log_lines, a_log_file_that_cannot_be_written_is_told_once_and_left_alone)
{
    struct Case {
        const char* what;
        void (*block)(const std::filesystem::path& file);
        const char* reason;
    };
    const Case kCases[] = {
        {"a folder in its place", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
         "Is a directory"},
        {"a full disk", [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/full", file); },
         "No space left on device"},
    };
    const std::filesystem::path file = folder() / "jx.log";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        c.block(file);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        jxsysdebug::Setup(true, false);
        jxlog_info("t", "still here\n");
        jxlog_error("t", "and here\n");
        const std::string reason = file_failure();
        // Not tried again, even once it could be written: no gap in the file.
        std::filesystem::remove(file);
        jxlog_info("t", "not in the file\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("cannot write the log file 'jx.log': ") + c.reason +
                      "; the rest of the log is on standard output only\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kPrefix) + "still here\n" + kPrefix +
                                                              "ERROR:  and here\n" + kPrefix + "not in the file\n");
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(std::filesystem::exists(file));
        // Setup starts the file anew.
        jxsysdebug::Setup(false, false);
        EXPECT_EQ(file_failure(), "");
        jxlog_info("t", "in the file\n");
        EXPECT_EQ(log_text(), std::string(kPrefix) + "in the file\n");
    }
}

// Before the first Setup the file is left alone: a program (or a library
// user) that never sets the log up gets no "jx.log", and nothing is told of a
// file that could not have been written.
TEST(log_file, nothing_is_written_to_the_file_before_the_first_setup)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder = jxtest::child_folder("log_before_setup");
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder);
            jxlog_info("t", "module line\n");
            jxlog_error("t", "(a failed load)\n");
            const bool none = !std::filesystem::exists("jx.log");
            std::filesystem::create_directory("jx.log");
            jxlog_info("t", "another line\n");
            std::exit(none && jxsysdebug::FileFailure().length == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
    std::filesystem::remove_all(folder);
}

// A file that fills up during the run (here: it reaches the file-size limit,
// whose signal the programs ignore) is told once when it fails; it keeps the
// lines written before, and a line cut by the failure is its last.
TEST(log_file_failure, a_file_that_fills_during_the_run_is_told_once)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder = jxtest::child_folder("log_fills");
    constexpr uint64_t kLimit = 1000;
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = kLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
            jxtest::start_child_log(folder);
            for (int i = 0; i < 100; ++i)
                jxlog_info("t", "line %d of the run\n", i);
            std::exit(file_failure() == "File too large" ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "^cannot write the log file 'jx.log': File too large; the rest of the log is lost\n$");
    std::ifstream in(folder / "jx.log", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_LE(text.size(), kLimit);
    EXPECT_EQ(text.substr(0, 34), std::string(kPrefix) + "line 0 of the run\n");
    std::filesystem::remove_all(folder);
}

// An interruption is told on standard error and as the last line of the
// file (after ending a line left open), and the process then ends as killed
// by that signal.
TEST(log_interruption, an_interrupted_run_says_so_and_ends_by_its_signal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal_number : {SIGINT, SIGTERM}) {
        const std::string name = signal_number == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(name);
        const std::filesystem::path folder = jxtest::child_folder("log_interrupted");
        const std::string told = "run interrupted by " + name + ": the next run finishes the work\n";
        EXPECT_EXIT(
            {
                // As a program starts: from the default actions.
                signal(signal_number, SIG_DFL);
                jxtest::start_child_log(folder);
                jxsysdebug::TellInterruptions();
                jxlog_info("t", "a whole line\n");
                jxlog_info("t", "an open line ");
                raise(signal_number);
                std::exit(0);  // not reached
            },
            testing::KilledBySignal(signal_number), "^" + told + "$");
        std::ifstream in(folder / "jx.log", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  std::string(kPrefix) + "a whole line\n" + kPrefix + "an open line \n" + kPrefix + "ERROR:  " + told);
        std::filesystem::remove_all(folder);
    }
}

// The file stays open between messages, yet each line is in it as soon as
// it is logged, and Setup starts the file anew in the working folder of
// that moment.
TEST_F(log_lines, every_line_is_in_the_file_at_once_and_setup_starts_it_anew)
{
    for (int i = 0; i < 3; ++i) {
        jxlog_info("t", "line %d\n", i);
        EXPECT_EQ(log_text().size(), (i + 1) * (sizeof kPrefix - 1 + 7)) << i;
    }
    const std::filesystem::path other = folder() / "other";
    std::filesystem::create_directory(other);
    std::filesystem::current_path(other);
    jxlog_info("t", "still the first file\n");
    jxsysdebug::Setup(false, false);
    jxlog_info("t", "second\n");
    std::filesystem::current_path(folder());
    EXPECT_EQ(log_text(), std::string(kPrefix) + "line 0\n" + kPrefix + "line 1\n" + kPrefix + "line 2\n" + kPrefix +
                              "still the first file\n");
    std::ifstream in(other / "jx.log", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(kPrefix) + "second\n");
}

// Lines from several threads never interleave within a message, with and
// without the asynchronous writer; the writer keeps each thread's order and
// is drained, losing nothing, when it is switched off.
TEST_F(log_lines, concurrent_messages_keep_whole_lines)
{
    for (bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous);
        constexpr int kThreads = 4;
        constexpr int kMessages = 200;  // together more than the 256 slots
        testing::internal::CaptureStdout();
        jxsysdebug::Setup(true, asynchronous);
        jxsysdebug::Setup(true, asynchronous);  // asking again keeps the writer
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < kMessages; ++i)
                    jxlog_info("t", "thread %d message %d\n", t, i);
            });
        }
        for (std::thread& th : threads)
            th.join();
        jxsysdebug::Setup(true, false);  // drains the writer
        jxsysdebug::Setup(false, false);
        const std::string text = testing::internal::GetCapturedStdout();

        std::vector<int> next(kThreads, 0);
        size_t start = 0, lines = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            ASSERT_NE(end, std::string::npos);
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lines;
            int t = -1, m = -1;
            ASSERT_EQ(line.substr(0, 16), kPrefix);
            ASSERT_EQ(std::sscanf(line.c_str() + 16, "thread %d message %d", &t, &m), 2) << line;
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kThreads);
            EXPECT_EQ(m, next[t]++);
        }
        EXPECT_EQ(lines, static_cast<size_t>(kThreads * kMessages));
    }
}

// Lines of parallel work: a line is continued only by the thread that began
// it, and another thread's text waits until that line ends.

// A thread that runs one step at a time, each when asked and to its end, so
// that a test interleaves the messages of two live threads exactly.
class stepping_thread {
public:
    stepping_thread() : thread_([this] { Loop(); }) {}

    ~stepping_thread()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void Run(std::function<void()> step)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        step_ = std::move(step);
        wake_.notify_all();
        wake_.wait(lock, [this] { return !step_; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return step_ || stop_; });
            if (!step_)
                return;
            step_();
            step_ = nullptr;
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> step_;
    bool stop_ = false;
    std::thread thread_;  // last: starts once the rest is built
};

// Runs a step on a thread of its own, which then ends.
void in_new_thread(const std::function<void()>& step)
{
    std::thread(step).join();
}

std::string prefix_at(const char* time)
{
    std::string p = time;
    p.insert(0, 12 - p.size(), ' ');
    return p + ":   ";
}

class log_threads : public jxtest::log_fixture {};

TEST_F(log_threads, another_threads_text_waits_until_the_open_line_ends)
{
    const std::string p = kPrefix;
    stepping_thread other;
    jxlog_info("t", "a1 ");
    other.Run([] { jxlog_info("t", "b\n"); });
    EXPECT_EQ(log_text(), p + "a1 ");  // b waits
    jxlog_info("t", "a2\n");
    EXPECT_EQ(log_text(), p + "a1 a2\n" + p + "b\n");

    // A waiting thread's finished lines come first, then its open rest, which
    // then holds the output for that thread.
    jxsysdebug::Setup(false, false);
    jxlog_info("t", "a ");
    other.Run([] { jxlog_info("t", "b\nc "); });
    jxlog_info("t", "a\n");
    EXPECT_EQ(log_text(), p + "a a\n" + p + "b\n" + p + "c ");
    jxlog_info("t", "m\n");  // now the main thread waits
    other.Run([] { jxlog_info("t", "c\n"); });
    EXPECT_EQ(log_text(), p + "a a\n" + p + "b\n" + p + "c c\n" + p + "m\n");
}

TEST_F(log_threads, waiting_lines_keep_their_order_and_their_own_time)
{
    set_time(1);
    jxlog_info("t", "a ");
    in_new_thread([this] {
        set_time(2);
        jxlog_info("t", "b1 ");
        set_time(2.5);
        jxlog_info("t", "b2\nb3\n");
    });
    set_time(3);
    jxlog_info("t", "a\n");
    EXPECT_EQ(log_text(), prefix_at("1.00") + "a a\n" + prefix_at("2.00") + "b1 b2\n" + prefix_at("2.50") + "b3\n");
}

// A thread that ends with its line open: no one continues that line. The
// output is left as it is (nothing is added for a program whose last message
// leaves its line open); the next thread's text begins a line of its own.
// Text that was still waiting is written as a finished line.
TEST_F(log_threads, a_line_left_open_by_a_thread_that_ends_is_continued_by_no_one)
{
    const std::string p = kPrefix;
    in_new_thread([] { jxlog_info("t", "x"); });
    EXPECT_EQ(log_text(), p + "x");
    jxlog_info("t", "m\n");
    EXPECT_EQ(log_text(), p + "x\n" + p + "m\n");

    jxsysdebug::Setup(false, false);
    jxlog_info("t", "a ");
    in_new_thread([] { jxlog_info("t", "y\nz"); });
    jxlog_info("t", "a\n");
    EXPECT_EQ(log_text(), p + "a a\n" + p + "y\n" + p + "z\n");
}

// Waiting text is held to 64 KiB: past that the open line is ended, and its
// thread goes on in a line of its own.
TEST_F(log_threads, waiting_text_past_its_limit_ends_the_open_line)
{
    const std::string p = kPrefix;
    const std::string part(1000, 'b');
    jxlog_info("t", "a ");
    in_new_thread([&] {
        for (int i = 0; i < 70; ++i)
            jxlog_info("t", "%s\n", part.c_str());
    });
    jxlog_info("t", "z\n");
    std::string want = p + "a \n";
    for (int i = 0; i < 70; ++i)
        want += p + part + "\n";
    want += p + "z\n";
    EXPECT_TRUE(log_text() == want) << "length " << log_text().size() << ", want " << want.size();
}

// Setup writes what waits before the file starts anew, and so does the
// asynchronous writer, which keeps the order of each thread's jobs. Where
// the system refuses the writer's thread, messages are written at once.
TEST_F(log_threads, setup_and_the_writer_write_what_waits)
{
    const std::string p = kPrefix;
    struct Case { bool asynchronous; bool writer_refused; };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.asynchronous << c.writer_refused);
        testing::internal::CaptureStdout();
        {
            std::optional<jxplatform::scoped_thread_refusal> refusal;
            if (c.writer_refused)
                refusal.emplace(0);
            jxsysdebug::Setup(true, c.asynchronous);
        }
        jxlog_info("t", "a ");
        in_new_thread([] { jxlog_info("t", "b\n"); });
        in_new_thread([] { jxlog_info("t", "x"); });
        jxsysdebug::Setup(false, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), p + "a \n" + p + "b\n" + p + "x\n");
    }
}

// Several threads log lines in pieces at once: every line of the output
// holds the pieces of one line of one thread, in order, and nothing is lost.
TEST_F(log_threads, every_line_holds_the_pieces_of_one_thread)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 150;
    constexpr int kPieces = 4;  // piece p of line l of thread t reads "t.l.p"
    for (bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous);
        testing::internal::CaptureStdout();
        jxsysdebug::Setup(true, asynchronous);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t] {
                for (int l = 0; l < kLines; ++l) {
                    if (t == 0) {  // whole lines in one message
                        jxlog_info("t", "%d.%d.0 %d.%d.1 %d.%d.2 %d.%d.3\n", t, l, t, l, t, l, t, l);
                        continue;
                    }
                    for (int p = 0; p < kPieces; ++p)
                        jxlog_info("t", p + 1 < kPieces ? jxstring_view("%d.%d.%d ") : jxstring_view("%d.%d.%d\n"),
                                   t, l, p);
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
        const std::string file = asynchronous ? std::string() : log_text();
        jxsysdebug::Setup(true, false);  // drains the writer
        jxsysdebug::Setup(false, false);
        const std::string text = testing::internal::GetCapturedStdout();
        if (!asynchronous) {
            EXPECT_TRUE(file == text) << "the file and the console differ";
        }

        std::vector<int> next_line(kThreads, 0);
        size_t start = 0, lines = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            ASSERT_NE(end, std::string::npos) << "unfinished last line";
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lines;
            ASSERT_EQ(line.substr(0, 16), kPrefix) << line;
            std::istringstream pieces(line.substr(16));
            std::string piece;
            int t = -1, l = -1, p = 0;
            for (; pieces >> piece; ++p) {
                int pt = -1, pl = -1, pp = -1;
                ASSERT_EQ(std::sscanf(piece.c_str(), "%d.%d.%d", &pt, &pl, &pp), 3) << line;
                if (p == 0) {
                    t = pt;
                    l = pl;
                }
                ASSERT_EQ(pt, t) << "two threads in one line: " << line;
                ASSERT_EQ(pl, l) << "two lines in one: " << line;
                ASSERT_EQ(pp, p) << line;
            }
            ASSERT_EQ(p, kPieces) << line;
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kThreads);
            EXPECT_EQ(l, next_line[t]++);
        }
        EXPECT_EQ(lines, size_t(kThreads * kLines));
    }
}

// At exit a program whose last message leaves its line open ends its log as
// it always did, and text that still waits for a line is written.
TEST(log_threads_exit, the_log_is_complete_at_exit)
{
    struct Case { const char* name; void (*body)(); const char* want; };
    static const Case kCases[] = {
        { "open_last_line",
          [] {
              in_new_thread([] { jxlog_info("t", "x "); });
              jxlog_info("t", "a");
          },
          "        0.00:   x \n        0.00:   a" },
        { "waiting_line",
          [] {
              jxlog_info("t", "a ");
              in_new_thread([] { jxlog_info("t", "b\n"); });
          },
          "        0.00:   a \n        0.00:   b\n" },
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = jxtest::child_folder(std::string("log_exit_") + c.name);
        EXPECT_EXIT(
            {
                jxtest::start_child_log(folder);
                c.body();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
        std::ifstream in(folder / "jx.log", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.want);
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
