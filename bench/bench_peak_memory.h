// bench_peak_memory.h: the peak resident size of one piece of work, run in
// a child process of its own (so what the benchmark process already holds
// and frees does not blur it): the child's peak beside what it held before
// the work began.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace jxbench {

// Resident size of this process now, in KiB.
inline long resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

struct child_memory {
    bool ok = false;           // the child ran and its work returned true
    double peak_mb = 0;        // the child's peak resident size
    double baseline_mb = 0;    // its resident size before the work
};

// Runs work() (returning true on success) once in a forked child.
template <class Work>
child_memory peak_memory_of(Work&& work)
{
    child_memory result;
    int report[2];
    if (pipe(report) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        const long baseline = resident_kib();
        const ssize_t ignored = write(report[1], &baseline, sizeof baseline);
        (void)ignored;
        _exit(work() ? 0 : 1);
    }
    long baseline = 0;
    const ssize_t got = read(report[0], &baseline, sizeof baseline);
    close(report[0]);
    close(report[1]);
    int status = 0;
    rusage usage{};
    if (child < 0 || got != sizeof baseline || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return result;
    result.ok = WEXITSTATUS(status) == 0;
    result.peak_mb = double(usage.ru_maxrss) / 1024.0;
    result.baseline_mb = double(baseline) / 1024.0;
    return result;
}

}  // namespace jxbench
