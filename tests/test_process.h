// test_process.h: running a program from a test as a build script would:
// from an argument vector (no shell), standard input reading nothing and its
// output going to files, then waiting for its exit status; optionally with
// its file sizes or its address space limited, as ulimit -f and -v limit them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace jxtest {

struct program_run {
    std::string working_folder;            // empty: this process's
    std::string out_file = "/dev/null";    // standard output
    std::string err_file = "/dev/null";    // standard error; the same name as out_file shares that file
    std::vector<std::string> environment;  // "NAME=value" entries put before this process's own
    uint64_t address_space = 0;            // bytes of address space it may have (as ulimit -v); 0: no limit set
};

// How a program run ended: its exit status, or the signal that ended it.
struct program_end {
    bool exited = false;  // false: it could not be started, or a signal ended it
    int status = -1;      // exit status when exited
    int signal = 0;       // the signal that ended it, if one did
};

// The argument and environment vectors of a program to start: the words
// own the text the pointers point into.
struct exec_vectors {
    std::vector<std::string> words;
    std::vector<std::string> variables;
    std::vector<char*> argv;
    std::vector<char*> envp;

    exec_vectors(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment)
        : words{program}, variables(environment)
    {
        words.insert(words.end(), arguments.begin(), arguments.end());
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        for (char** variable = environ; *variable != nullptr; ++variable)
            variables.emplace_back(*variable);
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
    }
    exec_vectors(const exec_vectors&) = delete;
    exec_vectors& operator=(const exec_vectors&) = delete;
};

// A program started and left running, for a test that stops it or limits it.
struct program_start {
    program_run run;                 // working folder, standard error, environment
    int output_descriptor = -1;      // standard output: this descriptor (a pipe's end), or run.out_file
    uint64_t file_size_limit = 0;    // bytes, as `ulimit -f` sets it; 0: this process's limit
    std::vector<int> closed;         // standard descriptors (0, 1, 2) it starts without, as `<&- >&- 2>&-`
};

// Starts program with arguments as argv[1...] and returns its process id, or
// -1. Like run_program, and besides: the child starts with the default
// action of every signal a test process may ignore or block (SIGINT,
// SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE), so what it does with them is its own
// doing.
inline pid_t start_program(const std::string& program, const std::vector<std::string>& arguments,
                           const program_start& start)
{
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in the child of a process with threads.
    exec_vectors vectors(program, arguments, start.run.environment);
    const std::string folder = start.run.working_folder;
    const std::string out_file = start.run.out_file;
    const std::string err_file = start.run.err_file;

    const pid_t pid = fork();
    if (pid != 0)
        return pid < 0 ? -1 : pid;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE})
        ::signal(signal, SIG_DFL);
    // 126 for what goes wrong before the program runs; 127 (the loader's
    // own code too) when it cannot be started.
    if (start.file_size_limit != 0) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = start.file_size_limit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(126);
    }
    if (start.run.address_space != 0) {
        const rlimit limit{start.run.address_space, start.run.address_space};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = start.output_descriptor >= 0 ? start.output_descriptor
                                                 : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = err_file == out_file && start.output_descriptor < 0
                        ? out
                        : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(126);
    // The program gets no other descriptor than those it is given (the
    // numbers above 2 opened here are free again).
    for (const int descriptor : {in, out, err})
        if (descriptor > 2)
            close(descriptor);
    for (const int descriptor : start.closed)
        close(descriptor);
    execve(program.c_str(), vectors.argv.data(), vectors.envp.data());
    _exit(127);
}

// Waits for a started program; its wait status (WIFEXITED, WTERMSIG, ...), or
// -1.
inline int wait_program(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Runs program (a path) with arguments as argv[1...] and waits for it; how
// it ended. Under a limit of its address space it is started as
// start_program starts it (posix_spawn sets no limits).
inline program_end run_program_to_end(const std::string& program, const std::vector<std::string>& arguments,
                                      const program_run& run = {})
{
    program_end end;
    pid_t pid = 0;
    if (run.address_space != 0) {
        program_start start;
        start.run = run;
        pid = start_program(program, arguments, start);
        if (pid < 0)
            return end;
    } else {
        exec_vectors vectors(program, arguments, run.environment);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!run.working_folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, run.working_folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, run.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (run.err_file == run.out_file)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, run.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, vectors.argv.data(),
                                        vectors.envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            return end;
    }
    const int status = wait_program(pid);
    if (status < 0)
        return end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// As run_program_to_end: the exit status, or -1 when it could not be started
// or did not exit by itself.
inline int run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const program_run& run = {})
{
    return run_program_to_end(program, arguments, run).status;
}

// Starts program as start_program does, its standard output into a new pipe
// of pipe_bytes (0: the system's size), whose reading end comes back in
// output; -1 (output -1) when the pipe or the program cannot be had.
inline pid_t start_program_into_pipe(const std::string& program, const std::vector<std::string>& arguments,
                                     program_start start, int& output, int pipe_bytes = 0)
{
    output = -1;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    if (pipe_bytes != 0 && fcntl(ends[0], F_SETPIPE_SZ, pipe_bytes) < 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    start.output_descriptor = ends[1];
    const pid_t pid = start_program(program, arguments, start);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return -1;
    }
    output = ends[0];
    return pid;
}

// Reads from output until what was read holds text, and no further; what
// was read, or false when the output ended first.
inline bool read_until(int output, const std::string& text, std::string& shown)
{
    shown.clear();
    char buffer[512];
    while (shown.find(text) == std::string::npos) {
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        shown.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Standard streams a program may be started without, as a daemon or a
// scheduler may start it.
struct closed_streams {
    const char* what;
    std::vector<int> closed;  // program_start::closed
};

inline const closed_streams kClosedStreams[] = {
    {"<&- >&- 2>&-", {0, 1, 2}},
    {"<&- >&-", {0, 1}},
    {">&-", {1}},
};

// A way a program's standard output goes away while it runs.
struct output_loss {
    const char* what;
    int lines_read;      // lines its reader reads before it goes (0: gone before the start); -1: /dev/full
    const char* reason;  // the system's words for the failed write
};

inline constexpr output_loss kOutputLosses[] = {
    {"| head -1", 1, "Broken pipe"},
    {"a pipe whose reader has gone before the run", 0, "Broken pipe"},
    {"> /dev/full", -1, "No space left on device"},
};

// Runs program as start_program does, its standard output lost as loss says
// (a pipe of 4 KiB when it has a reader); its wait status, or -1.
inline int run_losing_output(const std::string& program, const std::vector<std::string>& arguments,
                             program_start start, const output_loss& loss)
{
    if (loss.lines_read < 0) {
        start.run.out_file = "/dev/full";
        const pid_t pid = start_program(program, arguments, start);
        return pid < 0 ? -1 : wait_program(pid);
    }
    int output = -1;
    const pid_t pid = start_program_into_pipe(program, arguments, start, output, 4096);
    if (pid < 0)
        return -1;
    std::string shown;
    for (int i = 0; i < loss.lines_read; ++i)
        read_until(output, "\n", shown);
    close(output);
    return wait_program(pid);
}

// Runs program as start_program_into_pipe does, all its standard output read
// into out; its wait status, or -1.
inline int run_program_reading(const std::string& program, const std::vector<std::string>& arguments,
                               const program_start& start, std::string& out, int pipe_bytes = 0)
{
    out.clear();
    int output = -1;
    const pid_t pid = start_program_into_pipe(program, arguments, start, output, pipe_bytes);
    if (pid < 0)
        return -1;
    char buffer[4096];
    for (ssize_t n; (n = ::read(output, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(output);
    return wait_program(pid);
}

}  // namespace jxtest
