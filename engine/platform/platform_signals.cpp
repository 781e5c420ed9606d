// platform_signals.cpp: SIGXFSZ ignored, SIGINT and SIGTERM told and then
// acted on by their default action, write(2) loops.
#include "jx/platform/platform_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace jx {

namespace jxplatform {

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM};

std::atomic<void (*)(int)> g_report{nullptr};
// Set by the first interruption: a second one (the other signal, pending
// while the first is handled) is not told again.
std::atomic<bool> g_told{false};

void set_action(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Both signals wait while one is handled.
    for (int blocked : kInterruptions)
        sigaddset(&action.sa_mask, blocked);
    sigaction(signal, &action, nullptr);
}

extern "C" void jxplatform_on_interruption_signal(int signal)
{
    const int saved = errno;
    void (*report)(int) = g_report.load();
    if (report != nullptr && !g_told.exchange(true))
        report(signal);
    // The default action, taken once the handler returns (the signal is
    // blocked until then): the process ends as killed by the signal.
    set_action(signal, SIG_DFL);
    raise(signal);
    errno = saved;
}

}  // namespace

void ignore_file_size_signal()
{
    set_action(SIGXFSZ, SIG_IGN);
}

void on_interruption(void (*report)(int signal))
{
    g_report.store(report);
    g_told.store(false);
    for (int signal : kInterruptions) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // A signal ignored from the start (a shell's background job ignores
        // SIGINT) stays ignored.
        if (current.sa_handler == SIG_IGN)
            continue;
        set_action(signal, report != nullptr ? &jxplatform_on_interruption_signal : SIG_DFL);
    }
}

const char* signal_name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal";
    }
}

int stream_descriptor(std::FILE* stream)
{
    return stream != nullptr ? fileno(stream) : -1;
}

bool write_raw(int descriptor, const char* bytes, size_t n)
{
    while (n > 0) {
        const ssize_t written = ::write(descriptor, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace jxplatform

}  // namespace jx
