// platform_signals.h: the signals a program of the engine meets while it
// writes files: the file-size limit, which is made a failed write instead of
// the end of the process, and the interruptions (Ctrl-C, SIGTERM), which are
// told before the process ends as the signal ends it. Also the raw writes
// that may be made from a signal handler.
// Standard types only; the POSIX calls live in platform_signals.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

namespace jx {

namespace jxplatform {

// ---- File-size limit -----------------------------------------------------------

// Ignores SIGXFSZ for the whole process: a write beyond the file-size limit
// (ulimit -f) then fails with EFBIG ("File too large"), as a full disk fails
// with ENOSPC, and the program handles it as it handles any failed write.
// Programs started from here (run_process) get the default action back.
void ignore_file_size_signal();

// ---- Interruptions -------------------------------------------------------------

// From the call on, SIGINT and SIGTERM call report (with the signal's
// number) once, on whichever thread the signal interrupts, and then end the
// process as the signal does by default, so its parent sees it killed by that
// signal (a shell shows 130 or 143). report runs inside a signal handler: it
// may only make async-signal-safe calls (write_raw and the like; no locks, no
// heap). A later call replaces report; null takes the handling away again
// (the signals' default action). A signal that the process ignores (as a
// shell starts a background job with SIGINT ignored) stays ignored.
void on_interruption(void (*report)(int signal));

// "SIGINT", "SIGTERM", or "signal" for any other number. Safe in a signal
// handler.
const char* signal_name(int signal);

// ---- Raw writes ----------------------------------------------------------------

// The system's descriptor of an open stream; -1 for null.
int stream_descriptor(std::FILE* stream);

// Writes all n bytes to the descriptor (2: standard error) with write(2),
// going on after a partial write or an interruption; false when the system
// refuses a write. Safe in a signal handler.
bool write_raw(int descriptor, const char* bytes, size_t n);

}  // namespace jxplatform

}  // namespace jx
