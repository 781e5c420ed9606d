#include "jx/foundation/log.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jx/foundation/file_system.h"
#include "jx/foundation/memory.h"
#include "jx/foundation/path.h"
#include "jx/platform/platform_signals.h"
#include "jx/platform/platform_system.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/timer.h"

namespace jx {

namespace {

constexpr uint32 kSlotCount = 256;
constexpr uint64 kOutSize = 1024;               // what one message adds, with its zero
constexpr uint64 kWaitingLimit = 65536;         // waiting text beyond this ends the open line
constexpr uint32 kMaxColumnWidth = 80;
constexpr uint64 kMaxSpecLength = 7;            // '%' included
constexpr char kErrorPrefix[] = "ERROR:  ";
constexpr char kLogFileName[] = "jx.log";
constexpr int kStandardError = 2;
// Standard error's line when "jx.log" cannot be written, before the system's
// words and after them (console echo on, off).
constexpr char kFileFailedLine[] = "cannot write the log file 'jx.log': ";
constexpr char kFileFailedRestShown[] = "; the rest of the log is on standard output only\n";
constexpr char kFileFailedRestLost[] = "; the rest of the log is lost\n";
constexpr char kNoReason[] = "the system gave no reason";
// The line of an interrupted run, after "run interrupted by " and the
// signal's name.
constexpr char kInterruptedLead[] = "run interrupted by ";
constexpr char kInterruptedRest[] = ": the next run finishes the work\n";
// Longest wait of an interruption's line for a line being written to the
// file by another thread, in milliseconds.
constexpr uint32 kInterruptedWaitLimit = 2000;

struct log_slot {
    std::atomic<uint8> busy{0};
    string8u text;                              // the expanded message
    uint64 length = 0;                          // characters in out, zero included
    char out[kOutSize] = {};
};

// One queued job of the asynchronous writer: a message, or (no slot) the end
// of the thread that logged.
struct write_job {
    log_slot* slot = nullptr;
    jxstring_view tag;
    double time = 0;
    std::thread::id thread;
};

void WriteJob(const write_job& job);

// Optional asynchronous output: one thread writing queued messages in order.
class log_writer {
public:
    // A writer whose thread runs; null when the system refuses the thread.
    static log_writer* Start()
    {
        log_writer* writer = new log_writer;
        if (!jxplatform::start_thread(writer->thread_, [writer] { writer->Run(); })) {
            delete writer;
            return nullptr;
        }
        return writer;
    }

    // Writes everything still queued, then stops the thread.
    ~log_writer()
    {
        if (!thread_.joinable())
            return;
        WaitEmpty();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void Post(const write_job& job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(job);
        }
        wake_.notify_all();
    }

private:
    void WaitEmpty()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return queue_.empty(); });
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty() || stop_; });
            if (stop_ && queue_.empty())
                return;
            const write_job job = queue_.front();  // stays queued while it runs
            lock.unlock();
            WriteJob(job);
            lock.lock();
            queue_.pop_front();
            wake_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<write_job> queue_;
    bool stop_ = false;
    std::thread thread_;
};

// The line of one thread that has a line open or text waiting. A line is
// continued only by the thread that began it: while one thread's line is
// open in the output, the text of every other thread waits here, assembled
// with its prefixes, until that line ends.
struct thread_line {
    std::thread::id thread;
    bool open = false;                          // the thread's next text continues its line
    std::string waiting;                        // assembled, not yet written
};

void WriteExhaustedLine(const char* line);

// Process-wide state. Built on first use and never destroyed, so messages
// logged from static destructors at exit still work.
struct log_state {
    const jxpath file_name{jxstring_view(kLogFileName)};
    std::mutex mutex;                           // lines, flags, file
    jxsysfile file;                             // "jx.log", open from the first message after Setup
    // The open file's descriptor (-1 while none is open), for the line of an
    // interruption, which is written from a signal handler.
    std::atomic<int> descriptor{-1};
    // Set by an interruption, whose line is the file's last: no thread
    // writes to the file after it. file_writers counts the threads between
    // their look at stopping and the end of their write, which the
    // interruption's line waits for.
    std::atomic<bool> stopping{false};
    std::atomic<uint32> file_writers{0};
    // A Setup has run: a file that cannot be written is told from then on.
    bool set_up = false;
    // Writing the file failed since the last Setup (error: the system's
    // error number, 0 when it gave none): the file is left alone until the
    // next Setup, so that it ends where the failure was met.
    bool file_failed = false;
    int file_error = 0;
    // The output (console and file alike) ends inside a line: that of owner,
    // or, with no owner, that of a thread that has ended (the next text of
    // another thread ends it first). Read without the mutex by the line of an
    // interruption.
    std::atomic<bool> output_open{false};
    std::thread::id owner;
    std::vector<thread_line> lines;             // in the order the threads began
    uint64 waiting_bytes = 0;                   // text in lines[].waiting
    std::atomic<bool> show_tag{true};
    std::atomic<uint32> column_width{38};
    bool console = false;

    std::mutex writer_mutex;                    // guards writer
    log_writer* writer = nullptr;

    log_slot slots[kSlotCount];

    log_state()
    {
        for (log_slot& slot : slots)
            slot.text.Reserve(256);
        std::atexit(&StopWriterAtExit);
        jxsysmemory::SetExhaustedReport(&WriteExhaustedLine);
    }

    static void StopWriterAtExit();
};

log_state& State()
{
    static log_state* state = new log_state;
    return *state;
}

void WriteEverything(log_state& s);

void log_state::StopWriterAtExit()
{
    log_state& s = State();
    {
        std::lock_guard<std::mutex> lock(s.writer_mutex);
        delete s.writer;
        s.writer = nullptr;
    }
    // Text still waiting for a line that will not end now.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.waiting_bytes > 0)
        WriteEverything(s);
}

// Reading the argument records ---------------------------------------------

bool DirectivePrintsNumbers(const char* directive, uint64 length)
{
    if (length > kMaxSpecLength)
        return false;
    for (uint64 i = 1; i < length; ++i) {
        const char c = directive[i];
        const bool allowed = c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' ||
                             c == '.' || (c >= '0' && c <= '9');
        if (!allowed)
            return false;
    }
    return true;
}

// Builds the printf format: the directive (without '#' for integers, where it
// means nothing), the length modifier and the conversion letter.
void BuildFormat(char* format, const char* directive, uint64 length, const char* conversion,
                 bool integer)
{
    uint64 n = 0;
    for (uint64 i = 0; i < length; ++i) {
        if (integer && directive[i] == '#')
            continue;
        format[n++] = directive[i];
    }
    for (const char* c = conversion; *c; ++c)
        format[n++] = *c;
    format[n] = 0;
}

void AppendNumber(string8u& text, const char* directive, uint64 directive_length, uint8 type, uint64 value)
{
    char format[16];
    char buffer[64];
    int written = 0;
    if (type == jxsysdebug_parameter::kUint64) {
        BuildFormat(format, directive, directive_length, "llu", true);
        written = std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(value));
    } else {
        const int64 signed_value = type == jxsysdebug_parameter::kUint8
                                       ? static_cast<int64>(value & 0xFF)
                                       : static_cast<int64>(value);
        BuildFormat(format, directive, directive_length, "lld", true);
        written = std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(signed_value));
    }
    if (written > 0)
        text.AppendChars(static_cast<uint64>(written) < sizeof buffer ? written : sizeof buffer - 1,
                         buffer);
}

void AppendFloat(string8u& text, const char* directive, uint64 directive_length, double value)
{
    char format[16];
    char buffer[64];
    BuildFormat(format, directive, directive_length, "f", false);
    const int written = std::snprintf(buffer, sizeof buffer, format, value);
    if (written > 0)
        text.AppendChars(static_cast<uint64>(written) < sizeof buffer ? written : sizeof buffer - 1,
                         buffer);
}

template <class Component>
void AppendVector(string8u& text, const char* directive, uint64 directive_length, bool numbers,
                  const Component* components, int n)
{
    text.AppendChar('(');
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text.AppendChar(' ');
        if (numbers)
            AppendFloat(text, directive, directive_length, static_cast<double>(components[i]));
    }
    text.AppendChar(')');
}

// Appends bytes up to count, stopping early at a zero byte.
void AppendUntilZero(string8u& text, const char* chars, uint64 count)
{
    for (uint64 i = 0; i < count && chars[i] != 0; ++i)
        text.AppendChar(chars[i]);
}

// A jxpath as 16-bit text is shown: every unit below 256 as that byte,
// every other unit as '?' (never its low byte, which would name another
// character: U+0434 would show as '4', U+012F as '/').
void AppendPathRecord(string8u& text, const void* address)
{
    const jxpath& p = *static_cast<const jxpath*>(address);
    uint8 bytes[256];
    for (uint64 done = 0; done < p.length;) {
        const uint64 n = p.length - done < sizeof bytes ? p.length - done : sizeof bytes;
        for (uint64 i = 0; i < n; ++i) {
            const uint16 unit = p.data[done + i];
            bytes[i] = unit < 256 ? static_cast<uint8>(unit) : static_cast<uint8>('?');
        }
        text.PushUnits(bytes, n);
        done += n;
    }
}

void AppendRecord(string8u& text, const char* directive, uint64 directive_length,
                  const jxsysdebug_parameter& record)
{
    using P = jxsysdebug_parameter;
    const bool numbers = DirectivePrintsNumbers(directive, directive_length);
    const void* address = reinterpret_cast<const void*>(static_cast<uintptr_t>(record.value));
    switch (record.type) {
    case P::kInt64:
    case P::kUint64:
    case P::kUint8:
        if (numbers)
            AppendNumber(text, directive, directive_length, record.type, record.value);
        return;
    default:
        break;
    }
    if (address == nullptr || record.type > P::kCString)
        return;  // nothing to read: prints nothing
    switch (record.type) {
    case P::kFloat32:
        if (numbers)
            AppendFloat(text, directive, directive_length, *static_cast<const float32*>(address));
        break;
    case P::kFloat64:
        if (numbers)
            AppendFloat(text, directive, directive_length, *static_cast<const float64*>(address));
        break;
    case P::kVector2Float64:
        AppendVector(text, directive, directive_length, numbers, static_cast<const float64*>(address), 2);
        break;
    case P::kVector3Float64:
        AppendVector(text, directive, directive_length, numbers, static_cast<const float64*>(address), 3);
        break;
    case P::kVector4Float64:
        AppendVector(text, directive, directive_length, numbers, static_cast<const float64*>(address), 4);
        break;
    case P::kVector2Float32:
        AppendVector(text, directive, directive_length, numbers, static_cast<const float32*>(address), 2);
        break;
    case P::kVector3Float32:
        AppendVector(text, directive, directive_length, numbers, static_cast<const float32*>(address), 3);
        break;
    case P::kVector4Float32:
        AppendVector(text, directive, directive_length, numbers, static_cast<const float32*>(address), 4);
        break;
    case P::kStringView: {
        const jxstring_view& view = *static_cast<const jxstring_view*>(address);
        if (view.data)
            AppendUntilZero(text, view.data, view.length);
        break;
    }
    case P::kString8: {
        const string8& s = *static_cast<const string8*>(address);
        for (uint64 i = 0; i < s.length; ++i)
            text.AppendChar(s.data[i] < 256 ? static_cast<char>(s.data[i]) : '?');
        break;
    }
    case P::kString8u: {
        const string8u& s = *static_cast<const string8u*>(address);
        text.Append(s);
        break;
    }
    case P::kChars: {
        const char* chars = static_cast<const char*>(address);
        for (uint64 i = 0; i < record.count; ++i)
            text.AppendChar(chars[i]);
        break;
    }
    case P::kPath:
        AppendPathRecord(text, address);
        break;
    case P::kCString: {
        const char* chars = static_cast<const char*>(address);
        if (record.count > 0) {
            for (uint64 i = 0; i < record.count; ++i)
                text.AppendChar(chars[i]);
        } else {
            for (uint64 i = 0; chars[i] != 0; ++i)
                text.AppendChar(chars[i]);
        }
        break;
    }
    default:
        break;
    }
}

bool IsConversionLetter(char c)
{
    return c == 'd' || c == 'f' || c == 's' || c == 'u' || c == 'x';
}

void Expand(string8u& text, const jxstring_view& format, const jxsysdebug_parameters& args)
{
    static const jxsysdebug_parameter kZeroRecord{};
    const char* f = format.data;
    const uint64 n = f ? format.length : 0;
    uint32 k = 0;
    uint64 i = 0;
    while (i < n) {
        if (f[i] != '%') {
            // Plain text up to the next '%', as it stands.
            const void* percent = std::memchr(f + i, '%', n - i);
            const uint64 end = percent ? static_cast<uint64>(static_cast<const char*>(percent) - f) : n;
            text.PushUnits(reinterpret_cast<const uint8*>(f + i), end - i);
            i = end;
            continue;
        }
        if (i + 1 < n && f[i + 1] == '%') {
            text.AppendChar('%');
            i += 2;
            continue;
        }
        uint64 letter = i + 1;
        while (letter < n && !IsConversionLetter(f[letter]))
            ++letter;
        if (letter >= n)
            return;  // no conversion letter: the rest is dropped
        const jxsysdebug_parameter& record =
            k < jxsysdebug_parameters::kMaxArguments ? args.args[k] : kZeroRecord;
        ++k;
        AppendRecord(text, f + i, letter - i, record);
        i = letter + 1;
    }
}

// Output ---------------------------------------------------------------------

// What one message adds to the output, cut at 1023 characters.
struct out_buffer {
    char* out;
    uint64 length = 0;

    bool Full() const { return length == kOutSize - 1; }

    void Put(const void* bytes, uint64 n)
    {
        const uint64 room = kOutSize - 1 - length;
        if (n > room)
            n = room;
        std::memcpy(out + length, bytes, n);
        length += n;
    }

    void PutChar(char c) { Put(&c, 1); }

    // Bytes without their zero bytes (which a message drops).
    void PutWithoutZeros(const uint8* bytes, uint64 n)
    {
        while (n > 0 && !Full()) {
            const void* zero = std::memchr(bytes, 0, n);
            const uint64 run = zero ? static_cast<uint64>(static_cast<const uint8*>(zero) - bytes) : n;
            Put(bytes, run);
            const uint64 skipped = run < n ? run + 1 : n;
            bytes += skipped;
            n -= skipped;
        }
    }
};

// The rest of a line's prefix after its time: the tag (when shown), ':' and
// blanks up to the column width, counted from line_start. Safe in a signal
// handler.
void PutPrefixAfterTime(out_buffer& out, const log_state& s, const jxstring_view& tag, uint64 line_start)
{
    const uint32 width = s.column_width.load();
    if (s.show_tag.load()) {
        out.PutChar('-');
        for (uint64 k = 0; tag.data && k < tag.length && tag.data[k] != 0; ++k)
            out.PutChar(tag.data[k]);
    }
    out.PutChar(':');
    while (out.length - line_start < width && !out.Full())
        out.PutChar(' ');
}

// The prefix of a line: its time, the tag (when shown), ':' and blanks up
// to the column width.
void PutLinePrefix(out_buffer& out, const log_state& s, double time, const jxstring_view& tag)
{
    const uint64 line_start = out.length;
    char stamp[64];
    const int written = std::snprintf(stamp, sizeof stamp, "%12.2f", time);
    if (written > 0)
        out.Put(stamp, static_cast<uint64>(written) < sizeof stamp ? written : sizeof stamp - 1);
    PutPrefixAfterTime(out, s, tag, line_start);
}

// The time as "%12.2f" prints it (but rounded half up), without the C
// library's formatting, which a signal handler may not call.
void PutTimeForSignal(out_buffer& out, double time)
{
    constexpr double kLargest = 1e15;  // seconds; far beyond any run
    if (!(time >= 0))
        time = 0;
    if (time > kLargest)
        time = kLargest;
    const uint64 hundredths = static_cast<uint64>(time * 100 + 0.5);
    char digits[32];
    uint64 n = 0;
    uint64 rest = hundredths;
    // Backwards: two decimals, the point, then at least one digit.
    for (uint64 i = 0; i < 2; ++i, rest /= 10)
        digits[n++] = static_cast<char>('0' + rest % 10);
    digits[n++] = '.';
    do {
        digits[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    for (uint64 pad = n; pad < 12; ++pad)
        out.PutChar(' ');
    while (n > 0)
        out.PutChar(digits[--n]);
}

// Fills the slot's out buffer with its text and a line prefix where a line
// of the logging thread begins (open: its line is open, so the text goes on
// in it). Returns whether the thread's line is open afterwards; only the
// text's last character decides that, even where the output was cut. Under
// the log mutex.
bool AssembleLine(const log_state& s, log_slot& slot, double time, const jxstring_view& tag, bool open)
{
    out_buffer out{slot.out};
    const uint8* text = slot.text.data;
    const uint64 length = slot.text.length;
    // Line by line: a prefix where a line begins, then the text up to and
    // including the next line feed.
    for (uint64 i = 0; i < length && !out.Full();) {
        if (!open)
            PutLinePrefix(out, s, time, tag);
        const void* feed = std::memchr(text + i, '\n', length - i);
        const uint64 end = feed ? static_cast<uint64>(static_cast<const uint8*>(feed) - text) + 1 : length;
        out.PutWithoutZeros(text + i, end - i);
        open = text[end - 1] != '\n';
        i = end;
    }
    if (length > 0)
        open = text[length - 1] != '\n';
    slot.out[out.length] = 0;
    slot.length = out.length + 1;
    return open;
}

void CloseFile(log_state& s)
{
    s.descriptor.store(-1);
    s.file.Close();
}

// Why the file could not be opened: the system's error number of the failed
// open, EISDIR for a folder in its place.
int OpenError(const log_state& s, int error)
{
    return jxsysfile::IsFolder(s.file_name) ? EISDIR : error;
}

// The file cannot be written: it is closed and left alone until the next
// Setup. Once a Setup has run, and when tell is set, standard error says so
// with the system's reason; the caller's result (FileFailure) lets a program
// count it. Under the log mutex.
void FileFailed(log_state& s, int error, bool tell)
{
    CloseFile(s);
    if (s.file_failed)
        return;
    s.file_failed = true;
    s.file_error = error;
    if (!s.set_up || !tell)
        return;
    const std::string reason = error != 0 ? jxplatform::error_text(error) : std::string(kNoReason);
    std::string line(kFileFailedLine);
    line.append(reason);
    line.append(s.console ? kFileFailedRestShown : kFileFailedRestLost);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Opens the file for appending; false (told as FileFailed tells) when it
// cannot be. Under the log mutex.
bool OpenFile(log_state& s, bool tell)
{
    errno = 0;
    if (!s.file.Open(s.file_name, jxsysfile::kModeAppendText)) {
        FileFailed(s, OpenError(s, errno), tell);
        return false;
    }
    s.descriptor.store(jxplatform::stream_descriptor(s.file.GetHandle()));
    return true;
}

// The calling thread writes to the file (from before it looks at stopping to
// the end of its write): an interruption that stops it does not wait for
// itself.
thread_local std::atomic<bool> t_writing_file{false};

// A thread's write to the file, counted in file_writers.
class file_write_section {
public:
    explicit file_write_section(log_state& s) : s_(s)
    {
        t_writing_file.store(true);
        s_.file_writers.fetch_add(1);
    }
    ~file_write_section()
    {
        s_.file_writers.fetch_sub(1);
        t_writing_file.store(false);
    }
    file_write_section(const file_write_section&) = delete;
    file_write_section& operator=(const file_write_section&) = delete;

private:
    log_state& s_;
};

// Echoes and appends bytes; tell: a failure of the file may be told (not in
// the memory layer's stop). Under the log mutex.
void Write(log_state& s, const char* bytes, uint64 n, bool tell = true)
{
    if (n == 0)
        return;
    if (s.console)
        jxplatform::write_standard_output(bytes, n);
    // The file stays open between messages, and every message is flushed at
    // once, so a process that dies loses no line. A file that cannot be
    // opened or written is given up until the next Setup: it then holds the
    // run's lines up to the failure, without any later ones after a gap.
    // After an interruption's line nothing more is written to it, and before
    // the program's first Setup nothing is.
    const file_write_section section(s);
    if (s.stopping.load() || !s.set_up || s.file_failed ||
        (s.file.GetHandle() == nullptr && !OpenFile(s, tell)))
        return;
    errno = 0;
    if (s.file.WriteRaw(bytes, n) != n || !s.file.Flush())
        FileFailed(s, errno, tell);
}

// The memory layer's stop (memory.h): its line as an error line of the log,
// on the console and in the file at once. The thread that ran out may hold
// the log's mutex, and the process ends right after, so the line is built on
// the stack and written without the mutex, after ending the line that holds
// the output, if any. Text that waits for another thread's line is lost. Cut
// as every message is, it still ends its line.
void WriteExhaustedLine(const char* line)
{
    log_state& s = State();
    char text[kOutSize];
    out_buffer out{text};
    if (s.output_open)
        out.PutChar('\n');
    PutLinePrefix(out, s, jxsystimer::GetTime(), jxstring_view("jxsysmemory"));
    out.Put(kErrorPrefix, sizeof kErrorPrefix - 1);
    out.Put(line, std::strlen(line));
    if (out.Full())
        text[out.length - 1] = '\n';
    Write(s, text, out.length, false);
}

// The line of an interruption (SIGINT, SIGTERM), from the signal handler:
// on standard error, and as an error line in the file when it is open, its
// last: other threads write no more to the file (a line being written is
// waited for, up to kInterruptedWaitLimit). Only calls that are safe in a
// signal handler: the line is built on the stack, without the mutex (the
// interrupted thread may hold it, or wait for an output that is stuck),
// after ending the line that holds the output, if any.
void WriteInterruptedLine(int signal)
{
    const char* name = jxplatform::signal_name(signal);
    char text[kOutSize];
    out_buffer out{text};
    out.Put(kInterruptedLead, sizeof kInterruptedLead - 1);
    out.Put(name, std::strlen(name));
    out.Put(kInterruptedRest, sizeof kInterruptedRest - 1);
    jxplatform::write_raw(kStandardError, text, out.length);

    log_state& s = State();
    s.stopping.store(true);
    if (!t_writing_file.load()) {
        for (uint32 waited = 0; s.file_writers.load() != 0 && waited < kInterruptedWaitLimit; ++waited)
            jxplatform::sleep_milliseconds(1);
    }
    const int descriptor = s.descriptor.load();
    if (descriptor < 0)
        return;
    char line[kOutSize];
    out_buffer file_line{line};
    if (s.output_open.load())
        file_line.PutChar('\n');
    const uint64 line_start = file_line.length;
    PutTimeForSignal(file_line, jxsystimer::GetTime());
    PutPrefixAfterTime(file_line, s, jxstring_view("jxsysdebug"), line_start);
    file_line.Put(kErrorPrefix, sizeof kErrorPrefix - 1);
    file_line.Put(text, out.length);
    jxplatform::write_raw(descriptor, line, file_line.length);
}

thread_line* FindLine(log_state& s, std::thread::id thread)
{
    for (thread_line& line : s.lines) {
        if (line.thread == thread)
            return &line;
    }
    return nullptr;
}

thread_line& LineOf(log_state& s, std::thread::id thread)
{
    if (thread_line* line = FindLine(s, thread))
        return *line;
    s.lines.push_back(thread_line{thread, false, {}});
    return s.lines.back();
}

// Forgets the threads whose line is closed and that have nothing waiting.
void ForgetIdleLines(log_state& s)
{
    std::erase_if(s.lines, [](const thread_line& line) { return !line.open && line.waiting.empty(); });
}

// Whether a line that another thread still logs into holds the output.
bool HeldByOther(const log_state& s, std::thread::id thread)
{
    return s.output_open && s.owner != thread && s.owner != std::thread::id();
}

// Writes the waiting text once no running thread's line holds the output: a
// line left open by a thread that has ended is ended first; then come the
// finished lines of every waiting thread, then the open rest of the first
// thread that has one, whose line then holds the output (the others' rests
// wait on). Under the log mutex.
void WriteWaiting(log_state& s)
{
    if (s.waiting_bytes == 0 || (s.output_open && s.owner != std::thread::id()))
        return;
    if (s.output_open) {
        Write(s, "\n", 1);
        s.output_open = false;
    }
    for (thread_line& line : s.lines) {
        const size_t feed = line.waiting.rfind('\n');
        if (feed == std::string::npos)
            continue;
        Write(s, line.waiting.data(), feed + 1);
        line.waiting.erase(0, feed + 1);
        s.waiting_bytes -= feed + 1;
    }
    for (thread_line& line : s.lines) {
        if (line.waiting.empty())
            continue;
        Write(s, line.waiting.data(), line.waiting.size());
        s.waiting_bytes -= line.waiting.size();
        line.waiting.clear();
        if (line.open) {
            s.output_open = true;
            s.owner = line.thread;
            break;
        }
    }
    ForgetIdleLines(s);
}

// Ends the line that holds the output, so that the waiting text can follow;
// its thread's next text begins a line of its own. Under the log mutex.
void EndHoldingLine(log_state& s)
{
    if (!s.output_open || s.owner == std::thread::id())
        return;
    Write(s, "\n", 1);
    if (thread_line* line = FindLine(s, s.owner))
        line->open = false;
    s.output_open = false;
    s.owner = std::thread::id();
}

// Assembles the slot's message for the thread that logged it and writes it,
// or keeps it waiting while another thread's line holds the output. Under
// the log mutex.
void Submit(log_state& s, log_slot& slot, double time, const jxstring_view& tag, std::thread::id thread)
{
    thread_line* line = FindLine(s, thread);
    const bool open = AssembleLine(s, slot, time, tag, line != nullptr && line->open);
    const uint64 bytes = slot.length - 1;
    if (bytes == 0)
        return;  // nothing added, nothing changed
    const bool held = HeldByOther(s, thread);
    if (held || (line != nullptr && !line->waiting.empty())) {
        thread_line& waiting = line != nullptr ? *line : LineOf(s, thread);
        waiting.waiting.append(slot.out, bytes);
        waiting.open = open;
        s.waiting_bytes += bytes;
        if (held && s.waiting_bytes > kWaitingLimit)
            EndHoldingLine(s);
        WriteWaiting(s);
        return;
    }
    if (s.output_open && s.owner != thread)
        Write(s, "\n", 1);  // a line left open by a thread that has ended
    Write(s, slot.out, bytes);
    s.output_open = open;
    s.owner = open ? thread : std::thread::id();
    if (open) {
        LineOf(s, thread).open = true;
    } else if (line != nullptr) {
        line->open = false;
        ForgetIdleLines(s);
        WriteWaiting(s);
    }
}

// A thread has ended: a line it left open is continued by no one. In the
// output it stays open until another thread writes (so a program whose last
// message leaves its line open ends its log as it always did); waiting text
// of its own is written as a finished line. Under the log mutex.
void EndThread(log_state& s, std::thread::id thread)
{
    thread_line* line = FindLine(s, thread);
    if (line == nullptr)
        return;
    if (line->open && !line->waiting.empty()) {
        line->waiting.push_back('\n');
        ++s.waiting_bytes;
    }
    line->open = false;
    if (s.output_open && s.owner == thread)
        s.owner = std::thread::id();
    ForgetIdleLines(s);
    WriteWaiting(s);
}

// Writes all waiting text, ending an open line that holds it back, and ends
// a line left open by a thread that has ended. Under the log mutex.
void WriteEverything(log_state& s)
{
    if (s.waiting_bytes > 0)
        EndHoldingLine(s);
    WriteWaiting(s);
    if (s.output_open && s.owner == std::thread::id()) {
        Write(s, "\n", 1);
        s.output_open = false;
    }
}

void Release(log_slot& slot)
{
    slot.busy.exchange(0);
}

void WriteJob(const write_job& job)
{
    log_state& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (job.slot == nullptr) {
        EndThread(s, job.thread);
        return;
    }
    Submit(s, *job.slot, job.time, job.tag, job.thread);
    Release(*job.slot);
}

log_slot& ClaimSlot(log_state& s)
{
    for (;;) {
        for (log_slot& slot : s.slots) {
            uint8 expected = 0;
            if (slot.busy.compare_exchange_strong(expected, 1))
                return slot;
        }
        std::this_thread::yield();
    }
}

// Hands a job to the writer when one runs; false when there is none.
bool PostToWriter(log_state& s, const write_job& job)
{
    std::lock_guard<std::mutex> writer_lock(s.writer_mutex);
    if (s.writer == nullptr)
        return false;
    s.writer->Post(job);
    return true;
}

// Ends the calling thread's line for good (EndThread), through the writer
// when one runs.
void NoticeThreadEnd()
{
    log_state& s = State();
    const write_job job{nullptr, {}, 0, std::this_thread::get_id()};
    if (PostToWriter(s, job))
        return;
    std::lock_guard<std::mutex> lock(s.mutex);
    EndThread(s, job.thread);
}

// Tells the log, when a thread that has left a line open ends, that no one
// will continue that line. Built in a thread by its first message that
// leaves a line open; t_notice_built (trivially destroyed, so safe to read
// even after the notice is gone, as in static destructors at exit) keeps
// later messages from touching it again.
struct thread_end_notice {
    bool armed = false;

    ~thread_end_notice()
    {
        if (armed)
            NoticeThreadEnd();
    }
};

thread_local thread_end_notice t_thread_end;
thread_local bool t_notice_built = false;

}  // namespace

void jxsysdebug::Debug(bool error, const jxstring_view& tag, const jxstring_view& format,
                       jxsysdebug_parameters&& args)
{
    log_state& s = State();
    log_slot& slot = ClaimSlot(s);
    slot.text.Clear();
    if (error)
        slot.text.AppendChars(sizeof kErrorPrefix - 1, kErrorPrefix);
    Expand(slot.text, format, args);
    if (!t_notice_built && slot.text.length > 0 && slot.text.data[slot.text.length - 1] != '\n') {
        t_notice_built = true;
        t_thread_end.armed = true;
    }
    const write_job job{&slot, tag, jxsystimer::GetTime(), std::this_thread::get_id()};
    if (PostToWriter(s, job))
        return;
    std::lock_guard<std::mutex> lock(s.mutex);
    Submit(s, slot, job.time, tag, job.thread);
    Release(slot);
}

void jxsysdebug::EndThreadLine()
{
    // Only a thread that has once left a line open can hold one.
    if (t_notice_built)
        NoticeThreadEnd();
}

void jxsysdebug::Setup(bool console, bool asynchronous)
{
    log_state& s = State();
    {
        // The writer's jobs need the log mutex, so it is started and stopped
        // (drained) without holding it.
        std::lock_guard<std::mutex> writer_lock(s.writer_mutex);
        if (asynchronous && s.writer == nullptr) {
            s.writer = log_writer::Start();  // without a thread, messages are written at once
        } else if (!asynchronous && s.writer != nullptr) {
            delete s.writer;
            s.writer = nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    // What waits is written before the file starts anew.
    WriteEverything(s);
    // Empties the file; the next message opens it again for appending. A
    // file that cannot be emptied is told once, as one that cannot be
    // written.
    CloseFile(s);
    s.file_failed = false;
    s.file_error = 0;
    s.set_up = true;
    s.console = console;
    jxsysfile file;
    errno = 0;
    if (file.Open(s.file_name, jxsysfile::kModeWriteText))
        file.Close();
    else
        FileFailed(s, OpenError(s, errno), true);
}

string8u jxsysdebug::FileFailure()
{
    log_state& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.file_failed)
        return string8u();
    if (s.file_error == 0)
        return string8u(kNoReason);
    return string8u(jxplatform::error_text(s.file_error).c_str());
}

void jxsysdebug::TellInterruptions()
{
    State();  // built now, not in the signal handler
    jxplatform::on_interruption(&WriteInterruptedLine);
}

void jxsysdebug::SetColumnWidth(uint32 n)
{
    State().column_width.store(n < kMaxColumnWidth ? n : kMaxColumnWidth);
}

void jxsysdebug::SetShowTag(bool show)
{
    log_state& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.show_tag.store(show);
}

}  // namespace jx
