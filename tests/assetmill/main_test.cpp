// The program itself, started as a build script, a scheduler or a daemon
// starts it: its exit status tells a run whose summary counts errors (1)
// from a clean one (0), it keeps to the CPUs it may use, it ends as
// documented however little memory it has, without its standard streams or
// with a reader that goes away it writes its outputs and its whole log, and
// a stopped run leaves no work of its own running.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assetmill/texture/texture_test_support.h"
#include "assetmill_test_support.h"
#include "jx/foundation/memory.h"
#include "jx/platform/platform_signals.h"
#include "test_process.h"

using namespace jx;

namespace {

// The processes whose parent is pid, from /proc.
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in("/proc/" + name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == pid)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    closedir(proc);
    return children;
}

class program : public jxtest::run_fixture {
protected:
    // Runs the built program in the working folder with the arguments, its
    // output going to out.txt and err.txt; its exit status, or -1 when it
    // could not be started or did not end by itself.
    int run_program(const std::vector<std::string>& arguments)
    {
        jxtest::program_run run;
        run.out_file = "out.txt";
        run.err_file = "err.txt";
        return jxtest::run_program(JX_ASSETMILL_PROGRAM, arguments, run);
    }

    // How the built program starts here: in the working folder, standard
    // error into err.txt, under a file-size limit when one is given.
    static jxtest::program_start program_start(uint64_t file_size_limit = 0)
    {
        jxtest::program_start start;
        start.run.err_file = "err.txt";
        start.file_size_limit = file_size_limit;
        return start;
    }

    // Starts a run over one large image to Basis Universal, its temporary
    // folder tmp/, and waits until the encoder it starts runs (its process ids
    // in encoders: none when it was not seen). The run's process id.
    pid_t start_basis_run(std::vector<pid_t>& encoders)
    {
        jxtest::bytes rgb;
        for (uint32_t i = 0; i < 512 * 512; ++i)
            rgb.insert(rgb.end(), {uint8_t(i * 13), uint8_t(i / 512 * 7), uint8_t(i * i)});
        const jxtest::bytes image = jxtest::make_bmp(512, 512, rgb);
        write("in/a.bmp", std::string(image.begin(), image.end()));
        write("cfg.jxc", jxtest::in_out_config("bmp", jxtest::texture_settings(
                                                          {jxtest::member("list_string8", "regex", ".*") +
                                                           jxtest::member("string8u", "type", "ttx_bu")})));
        std::filesystem::create_directories(path("tmp"));
        // Woken by every folder the run makes in its temporary folder and by
        // every file made or opened there.
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, path("tmp").c_str(), IN_CREATE) < 0)
            return -1;
        jxtest::program_start start = program_start();
        start.run.environment = {"TMPDIR=" + path("tmp")};
        const pid_t pid = jxtest::start_program(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, start);
        // Looked for at every change in the temporary folder, and at least
        // every tenth of a second, for up to two minutes.
        encoders.clear();
        for (int waits = 0; pid > 0 && encoders.empty() && waits < 1200; ++waits) {
            pollfd ready{watch, POLLIN, 0};
            if (poll(&ready, 1, 100) > 0) {
                alignas(inotify_event) char events[4096];
                const ssize_t n = ::read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
                    at += sizeof(inotify_event) + event->len;
                    if (event->len != 0 && (event->mask & IN_ISDIR) != 0)
                        inotify_add_watch(watch, (path("tmp") + "/" + event->name).c_str(), IN_CREATE | IN_OPEN);
                }
            }
            encoders = children_of(pid);
            if (waitpid(pid, nullptr, WNOHANG) != 0)
                break;  // ended before its encoder was seen
        }
        close(watch);
        return pid;
    }

    // Starts the built program, standard output into a pipe of 4 KiB (whose
    // reading end comes back in output).
    pid_t start_program(const std::vector<std::string>& arguments, int& output)
    {
        return jxtest::start_program_into_pipe(JX_ASSETMILL_PROGRAM, arguments, program_start(), output, 4096);
    }

    // Runs the program, its standard output read into out (a pipe: the limit
    // holds for files only); its wait status.
    int run_limited(const std::vector<std::string>& arguments, uint64_t file_size_limit)
    {
        return jxtest::run_program_reading(JX_ASSETMILL_PROGRAM, arguments, program_start(file_size_limit), out);
    }

    // count up-to-date files in in/ with their copies in base/out/, and a
    // configuration "cfg.jxc" that tells each of them (verbose_mode 2).
    void write_up_to_date_files(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(10000 + i) + ".txt";
            write("in/" + name, "same");
            write("base/out/" + name, "same");
            set_time("in/" + name, 10);
            set_time("base/out/" + name, 10);
        }
        write("cfg.jxc", jxtest::in_out_config("txt", "", jxtest::member("uint32", "verbose_mode", "2")));
    }

    // The line of a text that holds needle (without its '\n'), or "".
    static std::string line_with(const std::string& text, const std::string& needle)
    {
        const size_t at = text.find(needle);
        if (at == std::string::npos)
            return "";
        const size_t start = text.rfind('\n', at);
        const size_t end = text.find('\n', at);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           (end == std::string::npos ? text.size() : end) - (start == std::string::npos ? 0 : start + 1));
    }

    // A run that writes outputs and more log text than a pipe of 4 KiB
    // holds: two files to copy and an image to convert beside 300 files
    // already up to date, each told (verbose_mode 2).
    void write_run_with_outputs()
    {
        write_up_to_date_files(300);
        write("in/a.txt", "a");
        write("in/b.txt", "bb");
        jxtest::bytes rgb;
        for (uint32_t i = 0; i < 64 * 64; ++i)
            rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 64), uint8_t(i * 7)});
        const jxtest::bytes image = jxtest::make_bmp(64, 64, rgb);
        write("in/c.bmp", std::string(image.begin(), image.end()));
        write("cfg.jxc",
              jxtest::in_out_config("txt bmp",
                                    jxtest::texture_settings({jxtest::member("list_string8", "regex", ".*")}),
                                    jxtest::member("uint32", "verbose_mode", "2")));
    }

    // The outputs write_run_with_outputs makes.
    static constexpr const char* kNewOutputs[] = {"base/out/a.txt", "base/out/b.txt", "base/out/c.ttx"};

    // What a run of write_run_with_outputs wrote: its outputs and its log
    // lines (without their times).
    struct written {
        std::vector<std::string> outputs;
        std::vector<std::string> lines;
    };

    written take_written() const
    {
        written w;
        for (const char* output : kNewOutputs)
            w.outputs.push_back(read(output));
        w.lines = log_lines();
        return w;
    }

    // Removes what a run wrote, so that the next one writes it again.
    void remove_written()
    {
        for (const char* output : kNewOutputs)
            std::filesystem::remove(path(output));
        std::filesystem::remove(path("jx.log"));
    }

    // The run wrote what the reference run wrote, and its log holds every
    // line of the reference log and, once, the line that says standard
    // output could not be written, for that reason.
    void expect_written_as(const written& reference, const std::string& reason) const
    {
        const written w = take_written();
        for (size_t i = 0; i < std::size(kNewOutputs); ++i)
            EXPECT_TRUE(w.outputs[i] == reference.outputs[i]) << kNewOutputs[i];
        const std::string told = "cannot write standard output: " + reason + "; the rest of the log is in jx.log only";
        std::vector<std::string> lines = w.lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1) << read("jx.log");
        lines.erase(std::remove(lines.begin(), lines.end(), told), lines.end());
        EXPECT_TRUE(lines == reference.lines) << read("jx.log");
    }

    std::string out;  // standard output of the last run_limited
};

constexpr char kNotice[] = "Tarvok Q7 Assetmill: Oh no, you have made some mistakes, please fix them!\n";

TEST_F(program, exits_with_1_when_the_summary_counts_errors_and_0_when_it_counts_none)
{
    write("in/a.txt", "a");
    write("clean.jxc", jxtest::in_out_config("txt"));
    // The copy's target is newer than its source: one counted error.
    write("late/b.txt", "b");
    write("base/late/b.txt", "mine");
    set_time("late/b.txt", 10);
    set_time("base/late/b.txt", 20);
    write("late.jxc", jxtest::config_text({jxtest::member("string8", "input_folder", "late/") +
                                           jxtest::member("string8", "output_folder", "late/") +
                                           jxtest::member("list_string8", "file_types", "txt")},
                                          jxtest::member("string8", "base_output_folder", "base/")));
    struct run_case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* errors;  // the summary's last line
    };
    const run_case kCases[] = {
        {"a configuration that is not there", {"missing.jxc"}, 1, "  1 errors"},
        {"no argument and no assetmill_config.jxc", {}, 1, "  1 errors"},
        {"a clean run", {"clean.jxc"}, 0, "  0 errors"},
        {"the same run again: everything up to date", {"clean.jxc"}, 0, "  0 errors"},
        {"a run with a failed file", {"late.jxc"}, 1, "  1 errors"},
    };
    for (const run_case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_program(c.arguments), c.status) << read("out.txt") << read("err.txt");
        // The log, the summary and the notice are as they were.
        const std::vector<std::string> lines = log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.errors);
        EXPECT_EQ(read("err.txt").find("Oh no, you have made some mistakes") != std::string::npos, c.status != 0)
            << read("err.txt");
    }
    EXPECT_EQ(read("base/out/a.txt"), "a");
    EXPECT_EQ(read("base/late/b.txt"), "mine");
}

// Confined to one CPU (as by taskset -c or a container's cpuset), a run
// starts one worker and writes what a run on every CPU writes.
TEST_F(program, a_run_confined_to_one_cpu_starts_one_worker_and_writes_the_same_bytes)
{
    jxtest::bytes rgb;
    for (uint32_t i = 0; i < 128 * 64; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 128), uint8_t(i * 7)});
    const jxtest::bytes image = jxtest::make_bmp(128, 64, rgb);
    write("in/a.bmp", std::string(image.begin(), image.end()));
    write("in/sub/b.bmp", std::string(image.begin(), image.end()));
    write("cfg.jxc", jxtest::in_out_config("bmp", jxtest::texture_settings({jxtest::member("list_string8", "regex",
                                                                                           ".*")})));
    const char* const kOutputs[] = {"base/out/a.ttx", "base/out/sub/b.ttx"};

    ASSERT_EQ(run_program({"cfg.jxc"}), 0) << read("out.txt");
    std::vector<std::string> written;
    for (const char* output : kOutputs)
        written.push_back(read(output));
    std::filesystem::remove_all(path("base"));

    // The program inherits the mask of the thread that starts it.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int status = run_program({"cfg.jxc"});
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_EQ(status, 0) << read("out.txt");

    const std::vector<std::string> lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "num threads=1:  fth=0  bth=0  btl=1"), lines.end())
        << read("jx.log");
    for (size_t i = 0; i < std::size(kOutputs); ++i)
        EXPECT_TRUE(read(kOutputs[i]) == written[i]) << kOutputs[i];
}

// The files of a folder, each with its bytes, by path below it; the records
// of what outputs were made from (which hold times) by name alone.
std::map<std::string, std::string> tree_of(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        std::ifstream in(entry.path(), std::ios::binary);
        files[name] = entry.path().filename() == ".assetmill_made"
                          ? std::string("records")
                          : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A tree run as a scheduler runs it on several machines: one configuration
// per job, each naming one folder pair of a shared tree and the one base
// output folder, each job in a working folder of its own (for its jx.log),
// both at once. They end as one run of both pairs would: the same output
// files with the same bytes, each job's log its own, with a clean summary.
TEST_F(program, two_jobs_on_disjoint_pairs_of_one_tree_run_at_once_end_as_one_run_would)
{
    jxtest::bytes rgb;
    for (uint32_t i = 0; i < 64 * 64; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 64), uint8_t(i * 5)});
    const jxtest::bytes image = jxtest::make_bmp(64, 64, rgb);
    for (const char* name : {"tree/terrain/a.bmp", "tree/terrain/rocks/b.bmp", "tree/vehicles/c.bmp",
                             "tree/vehicles/trucks/d.bmp"})
        write(name, std::string(image.begin(), image.end()));
    write("tree/terrain/readme.txt", "terrain");
    write("tree/vehicles/trucks/notes.txt", "trucks");
    const auto pair = [&](const std::string& name) {
        return jxtest::member("string8", "input_folder", path("tree/" + name + "/")) +
               jxtest::member("string8", "output_folder", name + "/") +
               jxtest::member("list_string8", "file_types", "bmp txt") +
               jxtest::texture_settings({jxtest::member("list_string8", "regex", ".*")});
    };
    const auto config = [&](const std::vector<std::string>& pairs, const std::string& base) {
        return jxtest::config_text(pairs, jxtest::member("string8", "base_output_folder", path(base) + "/"));
    };
    write("one/cfg.jxc", config({pair("terrain"), pair("vehicles")}, "one_run"));
    write("job_terrain/cfg.jxc", config({pair("terrain")}, "shared"));
    write("job_vehicles/cfg.jxc", config({pair("vehicles")}, "shared"));

    jxtest::program_run one;
    one.working_folder = path("one");
    ASSERT_EQ(jxtest::run_program(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, one), 0) << read("one/jx.log");

    std::vector<pid_t> jobs;
    for (const char* job : {"job_terrain", "job_vehicles"}) {
        jxtest::program_start start;
        start.run.working_folder = path(job);
        jobs.push_back(jxtest::start_program(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, start));
        ASSERT_GT(jobs.back(), 0);
    }
    for (const pid_t job : jobs) {
        const int status = jxtest::wait_program(job);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::map<std::string, std::string> expected = tree_of(path("one_run"));
    EXPECT_EQ(expected.size(), 4u + 2 + 4) << read("one/jx.log");  // textures, copies, records
    EXPECT_TRUE(tree_of(path("shared")) == expected);
    for (const char* job : {"job_terrain", "job_vehicles"}) {
        const std::string log = read(std::string(job) + "/jx.log");
        EXPECT_NE(log.find(std::string("converting folder = '") + path("tree/") +
                           (std::string(job) == "job_terrain" ? "terrain/" : "vehicles/")),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("  0 errors\n"), std::string::npos) << log;
    }
}

// A log file that cannot be written (a folder in its place, a full disk, one
// that reaches the file-size limit during the run) is told on standard error
// with the system's reason and is a counted error of the run: its line, the
// summary's count, the notice and exit code 1. The files are converted all
// the same.
TEST_F(program, a_log_file_that_cannot_be_written_is_a_counted_error)
{
    struct Case {
        const char* what;
        void (*block)(const std::filesystem::path& file);
        uint64_t file_size_limit;
        const char* reason;
    };
    const Case kCases[] = {
        {"a folder named jx.log", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }, 0,
         "Is a directory"},
        {"a full disk", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/full", f); }, 0,
         "No space left on device"},
        // The banner fits, the lines of 200 files up to date do not.
        {"a log that fills during the run", [](const std::filesystem::path&) {}, 4096, "File too large"},
    };
    write_up_to_date_files(200);
    write("in/a.txt", "a");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("jx.log"));
        std::filesystem::remove(path("base/out/a.txt"));
        c.block(path("jx.log"));
        const int status = run_limited({"cfg.jxc"}, c.file_size_limit);
        ASSERT_TRUE(WIFEXITED(status)) << read("err.txt");
        EXPECT_EQ(WEXITSTATUS(status), 1) << out;
        const std::string reason = c.reason;
        EXPECT_EQ(read("err.txt"), "cannot write the log file 'jx.log': " + reason +
                                       "; the rest of the log is on standard output only\n" + kNotice);
        EXPECT_EQ(line_with(out, "(cannot write the log file").substr(jxtest::kPrefixWidth),
                  "ERROR:  (cannot write the log file 'jx.log': " + reason + ". errors=1)");
        EXPECT_NE(out.find("  1 errors\n"), std::string::npos) << out;
        EXPECT_EQ(read("base/out/a.txt"), "a");
        if (c.file_size_limit != 0) {
            // The file holds the run up to the failure.
            const std::string log = read("jx.log");
            EXPECT_EQ(log.size(), c.file_size_limit);
            EXPECT_EQ(out.compare(0, log.size(), log), 0);
        }
    }
}

// Under `ulimit -f 1024` a file larger than 1 MiB fails as on a full disk: a
// counted line, the older copy kept, no temporary file left; the run is not
// killed and ends with its summary.
TEST_F(program, a_file_beyond_the_file_size_limit_is_a_counted_error_and_keeps_the_older_copy)
{
    write("in/big.txt", std::string(2 * 1024 * 1024, 'b'));
    write("in/a.txt", "small");  // before big.txt, whose failure ends the folder's file loop
    write("base/out/big.txt", "older copy");
    set_time("base/out/big.txt", 10);
    set_time("in/big.txt", 20);
    write("cfg.jxc", jxtest::in_out_config("txt"));
    const int status = run_limited({"cfg.jxc"}, 1024 * 1024);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string failed = line_with(out, "in/big.txt");
    EXPECT_NE(failed.find("ERROR:  "), std::string::npos) << out;
    EXPECT_NE(failed.find("errors=1)"), std::string::npos) << out;
    EXPECT_NE(out.find("  1 errors\n"), std::string::npos) << out;
    EXPECT_EQ(read("base/out/big.txt"), "older copy");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path("base/out")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".assetmill_made", "a.txt", "big.txt"}));
    EXPECT_EQ(read("err.txt"), kNotice);
}

// SIGINT, SIGTERM or SIGHUP (a closed terminal), while the log's output is
// stuck (nobody reads standard output): one line on standard error and at
// the end of jx.log, and the run ends as killed by that signal (a shell
// shows 130, 143 or 129).
TEST_F(program, an_interrupted_run_says_so_and_ends_by_its_signal)
{
    // Lines of far more files than the pipe holds.
    write_up_to_date_files(300);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string name = jxplatform::signal_name(signal_number);
        SCOPED_TRACE(name);
        int output = -1;
        const pid_t pid = start_program({"cfg.jxc"}, output);  // the pipe is full after a few dozen lines
        ASSERT_GT(pid, 0);
        // Read until the folder is being converted, then no more: the run
        // cannot end by itself.
        std::string shown;
        ASSERT_TRUE(jxtest::read_until(output, "is up to date", shown)) << shown;
        kill(pid, signal_number);
        const int status = jxtest::wait_program(pid);
        close(output);
        ASSERT_TRUE(WIFSIGNALED(status)) << read("err.txt");
        EXPECT_EQ(WTERMSIG(status), signal_number);
        const std::string told = "run interrupted by " + name + ": the next run finishes the work";
        EXPECT_EQ(read("err.txt"), told + "\n");
        const std::vector<std::string> lines = log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "ERROR:  " + told);
    }
}

// Started with standard streams closed (`<&- >&- 2>&-`, as daemons and
// schedulers may start it), a run holds them on /dev/null: no output gets
// log text, jx.log holds every line once, and one line of it says standard
// output is closed.
TEST_F(program, a_run_started_without_its_standard_streams_writes_no_log_text_into_its_outputs)
{
    write_run_with_outputs();
    ASSERT_EQ(run_program({"cfg.jxc"}), 0) << read("out.txt");
    const written reference = take_written();
    for (const jxtest::closed_streams& c : jxtest::kClosedStreams) {
        SCOPED_TRACE(c.what);
        remove_written();
        jxtest::program_start start = program_start();
        start.closed = c.closed;
        const int status = jxtest::wait_program(jxtest::start_program(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, start));
        ASSERT_TRUE(WIFEXITED(status)) << read("err.txt");
        EXPECT_EQ(WEXITSTATUS(status), 0) << read("jx.log");
        expect_written_as(reference, "it is closed");
    }
}

// A standard output that can no longer be written (its reader has gone, as
// `| head -1` leaves it, or a full device) neither kills nor stops the run:
// it writes its outputs, jx.log keeps every line and the summary, and one
// line of it says why standard output got no more; the exit status is that
// of the run.
TEST_F(program, a_standard_output_that_goes_away_leaves_the_whole_log_in_jx_log)
{
    write_run_with_outputs();
    ASSERT_EQ(run_program({"cfg.jxc"}), 0) << read("out.txt");
    const written reference = take_written();
    for (const jxtest::output_loss& c : jxtest::kOutputLosses) {
        SCOPED_TRACE(c.what);
        remove_written();
        const int status = jxtest::run_losing_output(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, program_start(), c);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << read("jx.log");
        EXPECT_EQ(read("err.txt"), "");
        expect_written_as(reference, c.reason);
        EXPECT_EQ(log_lines().back(), "  0 errors");
    }
}

// SIGTERM to the run alone, while the Basis Universal encoder it started
// works on an image: the encoder ends with the run, and its scratch folder
// goes with it.
TEST_F(program, a_stopped_run_ends_its_encoder_and_removes_its_scratch_folder)
{
    std::vector<pid_t> encoders;
    const pid_t pid = start_basis_run(encoders);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(encoders.size(), 1u) << "no encoder seen";
    kill(pid, SIGTERM);
    const int status = jxtest::wait_program(pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read("err.txt"), "run interrupted by SIGTERM: the next run finishes the work\n");
    const bool gone = kill(encoders[0], 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "the encoder " << encoders[0] << " still runs";
    if (!gone)
        kill(encoders[0], SIGKILL);
    EXPECT_TRUE(std::filesystem::is_empty(path("tmp")));
    EXPECT_FALSE(std::filesystem::exists(path("base/out/a.ttx")));
}

// A run killed by SIGKILL cannot remove its encoder's scratch folder; the
// next run does, before its first encoding, and says so once.
TEST_F(program, the_next_run_removes_the_scratch_folder_a_killed_run_left)
{
    std::vector<pid_t> encoders;
    const pid_t pid = start_basis_run(encoders);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(encoders.size(), 1u) << "no encoder seen";
    kill(pid, SIGKILL);
    jxtest::wait_program(pid);
    // The encoder outlives the run it was started by; here it is ended too.
    kill(encoders[0], SIGKILL);
    std::vector<std::string> left;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path("tmp")))
        left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("jxbasis-" + std::to_string(pid) + "-", 0), 0u) << left[0];

    jxtest::program_run run;
    run.out_file = "out.txt";
    run.err_file = "err.txt";
    run.environment = {"TMPDIR=" + path("tmp")};
    EXPECT_EQ(jxtest::run_program(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, run), 0) << read("out.txt");
    EXPECT_TRUE(std::filesystem::is_empty(path("tmp")));
    EXPECT_TRUE(std::filesystem::exists(path("base/out/a.ttx")));
    const std::vector<std::string> lines = log_lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                return line.find("basis encoder folders of ended runs removed: 1 (" + path("tmp") +
                                                 "/jxbasis-*)") != std::string::npos;
                            }),
              1)
        << read("jx.log");
}

// With a base output folder of 999 characters, every line of the log is
// whole: the counted line that names an output in it keeps its end, the
// next line starts on its own, and standard output holds what jx.log holds.
TEST_F(program, lines_naming_a_1000_character_output_folder_are_whole)
{
    // "base/" and folders of at most 199 characters, 999 characters with the
    // final '/'.
    std::string base = "base/";
    while (base.size() < 999) {
        const size_t name = std::min<size_t>(199, 999 - base.size() - 1);
        base += std::string(name, 'o') + "/";
    }
    ASSERT_EQ(base.size(), 999u);
    write("in/a.txt", "same");
    write(base + "out/a.txt", "same");
    set_time("in/a.txt", 10);
    set_time(base + "out/a.txt", 10);
    // Its copy is newer than it: a counted error, which ends the folder.
    write("in/b.txt", "b");
    write(base + "out/b.txt", "mine");
    set_time("in/b.txt", 10);
    set_time(base + "out/b.txt", 20);
    write("cfg.jxc", jxtest::config_text({jxtest::member("string8", "input_folder", "in/") +
                                          jxtest::member("string8", "output_folder", "out/") +
                                          jxtest::member("list_string8", "file_types", "txt")},
                                         jxtest::member("string8", "base_output_folder", base) +
                                             jxtest::member("uint32", "verbose_mode", "2")));
    EXPECT_EQ(run_program({"cfg.jxc"}), 1);
    const std::string log = read("jx.log");
    EXPECT_TRUE(read("out.txt") == log);
    std::istringstream in(log);
    size_t longest = 0;
    for (std::string line; std::getline(in, line);) {
        SCOPED_TRACE(line.substr(0, 80));
        // Each line begins with its time, "%12.2f:" padded to 16 columns.
        ASSERT_GE(line.size(), jxtest::kPrefixWidth);
        EXPECT_EQ(line.find_first_not_of(" 0123456789."), 12u);
        EXPECT_EQ(line.substr(12, 4), ":   ");
        longest = std::max(longest, line.size());
    }
    EXPECT_GT(longest, 1023u);
    const std::vector<std::string> lines = log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  (file '" + base + "out/a.txt' is up to date)"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "ERROR:  (destination file '" + base + "out/b.txt' is newer than 'in/b.txt'. errors=1)"),
              1);
    EXPECT_EQ(lines.back(), "  1 errors");
}

// Under a small address space (as ulimit -v sets it), wherever the heap runs
// out (the program's start-up, its main thread, a worker), the run ends as
// the program says: its summary with exit status 0 or 1, or the
// out-of-memory line with exit status 3; never an abort. Below what the
// system's loader needs for the program's libraries, the loader says so
// (127) before the program runs. The sanitizers reserve far more address
// space than any of these limits before the program starts: only a build
// without them can show this.
TEST_F(program, under_any_small_address_space_a_run_ends_as_documented)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's reserved address space exceeds the limits";
#endif
    jxtest::bytes rgb;
    for (uint32_t i = 0; i < 256 * 256; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 256), uint8_t(i * 7)});
    const jxtest::bytes image = jxtest::make_bmp(256, 256, rgb);
    write("in/a.bmp", std::string(image.begin(), image.end()));
    write("in/notes.txt", "notes");
    write("cfg.jxc", jxtest::in_out_config("bmp txt", jxtest::texture_settings({jxtest::member("list_string8",
                                                                                               "regex", ".*")})));
    std::set<int> endings;
    // Every megabyte where start-up runs out, then coarser steps.
    for (uint64_t megabytes = 8; megabytes <= 64; megabytes += megabytes < 24 ? 1 : 4) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        std::filesystem::remove_all(path("base"));
        std::filesystem::remove(path("jx.log"));
        jxtest::program_run run;
        run.out_file = "out.txt";
        run.err_file = "err.txt";
        run.address_space = megabytes << 20;
        const jxtest::program_end end = jxtest::run_program_to_end(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, run);
        const std::string err = read("err.txt");
        ASSERT_TRUE(end.exited) << "signal " << end.signal << "\n" << err;
        endings.insert(end.status);
        EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
        switch (end.status) {
        case 0:
        case 1: {
            const std::string out = read("out.txt");
            EXPECT_NE(out.find("// SUMMARY"), std::string::npos) << out << err;
            break;
        }
        case kOutOfMemoryExitCode:
            EXPECT_NE(err.find("jxsysmemory: out of memory ("), std::string::npos) << err;
            break;
        case 127:
            EXPECT_NE(err.find("error while loading shared libraries"), std::string::npos) << err;
            break;
        default:
            ADD_FAILURE() << "exit status " << end.status << "\n" << err;
        }
    }
    // The limits reach from too little to load to enough to convert.
    EXPECT_TRUE(endings.count(0) != 0) << "no limit let the run complete";
}

}  // namespace
