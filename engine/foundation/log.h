// log.h: the engine's one log. jxsysdebug::Debug takes an error flag, a tag,
// a format and up to 12 typed arguments, expands them, puts the time (and
// optionally the tag) in front of every line, echoes the text on standard
// output and appends it to "jx.log" in the working folder. The file is the
// program's: nothing is written to it before the program's first Setup
// (a program that never calls Setup gets no "jx.log"). After a Setup it is
// opened by the first message (in the working folder of that moment) and
// stays open until the next Setup; every message is flushed once written.
// jxlog_info / jxlog_error pack the arguments of one call.
// Uses foundation (strings, views, timer); output through the platform layer.
//
// A file that cannot be emptied, opened or written (a folder named "jx.log",
// a full disk, the file-size limit) is left alone until the next Setup, so it
// ends where the failure was met; the console echo goes on. Once a Setup has
// run, the first such failure is told on standard error, "cannot write the
// log file 'jx.log': " and the system's words, then "; the rest of the log is
// on standard output only" (or, without the echo, "; the rest of the log is
// lost"), and FileFailure gives the reason, for the program to count it.
//
// Line format: seconds since start-up as "%12.2f", then "-" and the tag when
// tags are shown, then ":" and blanks up to the column width; error messages
// carry "ERROR:  " before their text. A message that does not end in '\n'
// leaves its thread's line open: the next message of the same thread (any
// tag) continues it. A line holds the messages of one thread only: while a
// thread's line is open, other threads' messages wait, each prefixed with its
// own time, and follow once that line ends (their finished lines first); a
// thread that ends leaves its line to no one, and more than 64 KiB of waiting
// text ends the open line early. Setup and process exit write what waits.
// The memory layer's out-of-memory stop (memory.h) is written here too, as
// an error line with the tag "jxsysmemory", at once and without waiting.
//
// Formats use the conversions d, f, s, u, x. The argument's recorded type,
// not the letter, decides the output. Only the flags "-+ #0", digits and '.'
// may stand between '%' and the letter, at most 7 characters from the '%';
// anything else prints no number. A conversion without an argument (and any
// beyond the 12th) prints 0. "%%" prints one '%'. One message adds at most
// 1023 characters to the console and the file (a line that a thread leaves
// open, ended for another thread's message, adds a '\n' of the log's own).
#pragma once

#include <cstddef>
#include <type_traits>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string_view.h"

namespace jx {

class string8;
class string8u;
class jxpath;

// One typed argument: numbers by value, everything else by address.
struct jxsysdebug_parameter {
    // Type codes.
    static constexpr uint8 kInt64 = 0;            // value
    static constexpr uint8 kUint64 = 1;           // value
    static constexpr uint8 kFloat32 = 2;          // address
    static constexpr uint8 kFloat64 = 3;          // address
    static constexpr uint8 kUint8 = 4;            // value (low 8 bits)
    static constexpr uint8 kVector2Float64 = 5;   // address
    static constexpr uint8 kVector3Float64 = 6;
    static constexpr uint8 kVector4Float64 = 7;
    static constexpr uint8 kVector2Float32 = 8;
    static constexpr uint8 kVector3Float32 = 9;
    static constexpr uint8 kVector4Float32 = 10;
    static constexpr uint8 kStringView = 11;      // address of a jxstring_view
    static constexpr uint8 kString8 = 12;         // address of a string8
    static constexpr uint8 kString8u = 13;        // address of a string8u
    static constexpr uint8 kChars = 14;           // address, count bytes
    static constexpr uint8 kPath = 15;            // address of a jxpath
    static constexpr uint8 kCString = 16;         // address; count 0: up to the zero

    uint64 value = 0;
    uint32 count = 0;
    uint8 type = 0;

    static jxsysdebug_parameter Number(int64 v) { return {static_cast<uint64>(v), 0, kInt64}; }
    static jxsysdebug_parameter Unsigned(uint64 v) { return {v, 0, kUint64}; }
    static jxsysdebug_parameter Address(const void* p, uint8 type, uint32 count = 0)
    {
        return {static_cast<uint64>(reinterpret_cast<uintptr_t>(p)), count, type};
    }
};

static_assert(sizeof(void*) <= sizeof(uint64));

// The argument pack of one message. Records without an argument are zero.
struct jxsysdebug_parameters {
    static constexpr uint32 kMaxArguments = 12;
    uint32 count = 0;  // arguments filled in (not read by the log)
    jxsysdebug_parameter args[kMaxArguments] = {};
};

class jxsysdebug {
public:
    // Logs one message. The tag's characters must stay valid until the
    // message is written (tags are literals). The format need not be
    // zero-terminated.
    static void Debug(bool error, const jxstring_view& tag, const jxstring_view& format,
                      jxsysdebug_parameters&& args);

    // Closes and empties "jx.log" (the next message opens it again, in the
    // working folder of that moment), sets the console echo, starts or stops
    // the asynchronous writer (where the system refuses its thread, messages
    // are written at once, as without it). A running writer is drained
    // first, and waiting text is written before the file is emptied.
    static void Setup(bool console, bool asynchronous);

    // Why "jx.log" could not be written since the last Setup: the system's
    // words ("No space left on device", "Is a directory"), or empty when
    // every line got there.
    static string8u FileFailure();

    // From the call on, SIGINT and SIGTERM write one line, "run interrupted
    // by SIGINT: the next run finishes the work" (or SIGTERM), on standard
    // error and, as an error line with the tag "jxsysdebug", in "jx.log" when
    // it is open, as its last line; then the process ends as killed by that
    // signal. The line is written at once, from the signal handler, without
    // waiting for the log (whose output may be stuck): text waiting for
    // another thread's line is lost, and a message being written to standard
    // output at that moment does not reach the file. For programs, at their
    // start.
    static void TellInterruptions();

    // The calling thread's open line, if it left one, is continued by no one,
    // as when a thread ends: for a thread of a pool that has finished a piece
    // of work. Its next message starts a line of its own.
    static void EndThreadLine();

    // Column that the line prefix is padded to (at most 80; default 38).
    static void SetColumnWidth(uint32 n);

    // Whether the prefix shows the tag (default on).
    static void SetShowTag(bool show);
};

// How one argument is recorded. Types outside the engine's own (for example
// a higher layer's value types) add a specialization.
template <class T, class Enable = void>
struct jxsysdebug_argument;

template <class T>
struct jxsysdebug_argument<T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>>> {
    static jxsysdebug_parameter Make(const T& v) { return jxsysdebug_parameter::Number(v); }
};

template <class T>
struct jxsysdebug_argument<T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>>> {
    static jxsysdebug_parameter Make(const T& v) { return jxsysdebug_parameter::Unsigned(v); }
};

template <class T>
struct jxsysdebug_argument<T, std::enable_if_t<std::is_enum_v<T>>> {
    static jxsysdebug_parameter Make(const T& v)
    {
        return jxsysdebug_argument<std::underlying_type_t<T>>::Make(static_cast<std::underlying_type_t<T>>(v));
    }
};

#define JXSYSDEBUG_ADDRESS_ARGUMENT(T, code)                                              \
    template <>                                                                           \
    struct jxsysdebug_argument<T> {                                                       \
        static jxsysdebug_parameter Make(const T& v)                                      \
        {                                                                                 \
            return jxsysdebug_parameter::Address(&v, jxsysdebug_parameter::code);          \
        }                                                                                 \
    };
JXSYSDEBUG_ADDRESS_ARGUMENT(float32, kFloat32)
JXSYSDEBUG_ADDRESS_ARGUMENT(float64, kFloat64)
JXSYSDEBUG_ADDRESS_ARGUMENT(vector2_float64, kVector2Float64)
JXSYSDEBUG_ADDRESS_ARGUMENT(vector3_float64, kVector3Float64)
JXSYSDEBUG_ADDRESS_ARGUMENT(vector4_float64, kVector4Float64)
JXSYSDEBUG_ADDRESS_ARGUMENT(vector2_float32, kVector2Float32)
JXSYSDEBUG_ADDRESS_ARGUMENT(vector3_float32, kVector3Float32)
JXSYSDEBUG_ADDRESS_ARGUMENT(vector4_float32, kVector4Float32)
JXSYSDEBUG_ADDRESS_ARGUMENT(jxstring_view, kStringView)
JXSYSDEBUG_ADDRESS_ARGUMENT(string8, kString8)
JXSYSDEBUG_ADDRESS_ARGUMENT(string8u, kString8u)
JXSYSDEBUG_ADDRESS_ARGUMENT(jxpath, kPath)
#undef JXSYSDEBUG_ADDRESS_ARGUMENT

// A character array of fixed length: exactly that many bytes.
template <size_t N>
struct jxsysdebug_argument<char[N]> {
    static jxsysdebug_parameter Make(const char (&v)[N])
    {
        return jxsysdebug_parameter::Address(v, jxsysdebug_parameter::kChars, static_cast<uint32>(N));
    }
};

// A zero-terminated text; null prints nothing.
template <>
struct jxsysdebug_argument<const char*> {
    static jxsysdebug_parameter Make(const char* v)
    {
        return jxsysdebug_parameter::Address(v, jxsysdebug_parameter::kCString);
    }
};
template <>
struct jxsysdebug_argument<char*> : jxsysdebug_argument<const char*> {};

// Packs up to 12 arguments; the remaining records stay zero.
template <class... Args>
jxsysdebug_parameters jxsysdebug_pack(const Args&... args)
{
    static_assert(sizeof...(Args) <= jxsysdebug_parameters::kMaxArguments,
                  "a log message takes at most 12 arguments");
    jxsysdebug_parameters pack;
    pack.count = static_cast<uint32>(sizeof...(Args));
    uint32 i = 0;
    ((pack.args[i++] = jxsysdebug_argument<std::remove_cv_t<Args>>::Make(args)), ...);
    return pack;
}

// Information message on a tag.
template <class... Args>
void jxlog_info(const jxstring_view& tag, const jxstring_view& format, const Args&... args)
{
    jxsysdebug::Debug(false, tag, format, jxsysdebug_pack(args...));
}

// Error message on a tag: the line carries "ERROR:  ".
template <class... Args>
void jxlog_error(const jxstring_view& tag, const jxstring_view& format, const Args&... args)
{
    jxsysdebug::Debug(true, tag, format, jxsysdebug_pack(args...));
}

}  // namespace jx
