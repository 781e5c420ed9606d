// test_process.h: running a program from a test as a build script would:
// from an argument vector (no shell), standard input reading nothing and its
// output going to files, then waiting for its exit status; optionally with
// its address space limited, as ulimit -v limits it.
#pragma once

#include <fcntl.h>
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

// Runs program (a path) with arguments as argv[1...] and waits for it; how
// it ended.
inline program_end run_program_to_end(const std::string& program, const std::vector<std::string>& arguments,
                                      const program_run& run = {})
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables = run.environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    program_end end;
    pid_t pid = 0;
    if (run.address_space != 0) {
        // posix_spawn sets no limits: the child sets its own, with calls
        // that are safe between fork and exec in a process with threads.
        const std::string out = run.out_file, err = run.err_file, folder = run.working_folder;
        pid = fork();
        if (pid < 0)
            return end;
        if (pid == 0) {
            const rlimit limit{run.address_space, run.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0 || (!folder.empty() && chdir(folder.c_str()) != 0))
                _exit(126);
            const int in_fd = open("/dev/null", O_RDONLY);
            const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_fd = err == out ? out_fd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
                dup2(err_fd, 2) < 0)
                _exit(126);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    } else {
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
        const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            return end;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return end;
    }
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

}  // namespace jxtest
