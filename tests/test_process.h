// test_process.h: running a program from a test as a build script would:
// from an argument vector (no shell), standard input reading nothing and its
// output going to files, then waiting for its exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace jxtest {

struct program_run {
    std::string working_folder;            // empty: this process's
    std::string out_file = "/dev/null";    // standard output
    std::string err_file = "/dev/null";    // standard error; the same name as out_file shares that file
    std::vector<std::string> environment;  // "NAME=value" entries put before this process's own
};

// Runs program (a path) with arguments as argv[1...] and waits for it. The
// exit status, or -1 when it could not be started or did not exit by itself.
inline int run_program(const std::string& program, const std::vector<std::string>& arguments,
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!run.working_folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, run.working_folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, run.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (run.err_file == run.out_file)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, run.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace jxtest
