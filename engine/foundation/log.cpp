#include "log.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "file_system.h"
#include "path.h"
#include "platform_system.h"
#include "string8.h"
#include "timer.h"

namespace {

constexpr uint32 kSlotCount = 256;
constexpr uint64 kOutSize = 1024;               // what one message adds, with its zero
constexpr uint64 kBuilderLimit = 65536;         // the line builder is trimmed beyond this
constexpr uint32 kMaxColumnWidth = 80;
constexpr uint64 kMaxSpecLength = 7;            // '%' included
constexpr char kErrorPrefix[] = "ERROR:  ";
constexpr char kLogFileName[] = "jx.log";

struct log_slot {
    std::atomic<uint8> busy{0};
    string8u text;                              // the expanded message
    uint64 length = 0;                          // characters in out, zero included
    char out[kOutSize] = {};
};

// One queued message of the asynchronous writer.
struct write_job {
    log_slot* slot = nullptr;
    jxstring_view tag;
    double time = 0;
};

void WriteJob(const write_job& job);

// Optional asynchronous output: one thread writing queued messages in order.
class log_writer {
public:
    log_writer() : thread_([this] { Run(); }) {}

    // Writes everything still queued, then stops the thread.
    ~log_writer()
    {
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
    std::thread thread_;  // last: starts once the rest is built
};

// Process-wide state. Built on first use and never destroyed, so messages
// logged from static destructors at exit still work.
struct log_state {
    const jxpath file_name{jxstring_view(kLogFileName)};
    std::mutex mutex;                           // line builder, flags, file
    jxsysfile file;                             // "jx.log", open from the first message after Setup
    string8u builder;                           // text of the lines so far
    bool show_tag = true;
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
    }

    static void StopWriterAtExit();
};

log_state& State()
{
    static log_state* state = new log_state;
    return *state;
}

void log_state::StopWriterAtExit()
{
    log_state& s = State();
    std::lock_guard<std::mutex> lock(s.writer_mutex);
    delete s.writer;
    s.writer = nullptr;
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

// The low byte of every unit of a jxpath.
void AppendPathRecord(string8u& text, const void* address)
{
    const jxpath& p = *static_cast<const jxpath*>(address);
    uint8 bytes[256];
    for (uint64 done = 0; done < p.length;) {
        const uint64 n = p.length - done < sizeof bytes ? p.length - done : sizeof bytes;
        for (uint64 i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8>(p.data[done + i] & 0xFF);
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

// Drops the finished lines of a builder that has grown past its limit. The
// open line (the text after the last line feed) stays, so the next message
// still continues it; only its last character decides that, so an open line
// longer than the limit itself keeps just its end.
void TrimBuilder(string8u& builder)
{
    if (builder.length <= kBuilderLimit)
        return;
    uint64 keep_from = builder.length;
    while (keep_from > 0 && builder.data[keep_from - 1] != '\n')
        --keep_from;
    if (builder.length - keep_from > kOutSize)
        keep_from = builder.length - kOutSize;
    const uint64 kept = builder.length - keep_from;
    std::memmove(builder.data, builder.data + keep_from, kept);
    builder.Truncate(kept);
}

// Appends bytes without their zero bytes (which a message drops).
void AppendWithoutZeros(string8u& out, const uint8* bytes, uint64 n)
{
    while (n > 0) {
        const void* zero = std::memchr(bytes, 0, n);
        const uint64 run = zero ? static_cast<uint64>(static_cast<const uint8*>(zero) - bytes) : n;
        out.PushUnits(bytes, run);
        const uint64 skipped = run < n ? run + 1 : n;
        bytes += skipped;
        n -= skipped;
    }
}

// Puts the slot's text into the line builder with line prefixes and copies
// what it added into the slot's out buffer. Under the log mutex.
void AssembleLine(log_state& s, log_slot& slot, double time, const jxstring_view& tag)
{
    string8u& builder = s.builder;
    TrimBuilder(builder);
    const uint64 start = builder.length;
    const uint32 width = s.column_width.load();
    const uint8* text = slot.text.data;
    const uint64 length = slot.text.length;
    // Line by line: a prefix where a line begins, then the text up to and
    // including the next line feed.
    for (uint64 i = 0; i < length;) {
        if (builder.length == 0 || builder.data[builder.length - 1] == '\n') {
            const uint64 line_start = builder.length;
            char stamp[64];
            const int written = std::snprintf(stamp, sizeof stamp, "%12.2f", time);
            if (written > 0)
                builder.AppendChars(static_cast<uint64>(written) < sizeof stamp ? written
                                                                               : sizeof stamp - 1,
                                    stamp);
            if (s.show_tag) {
                builder.AppendChar('-');
                if (tag.data)
                    AppendUntilZero(builder, tag.data, tag.length);
            }
            builder.AppendChar(':');
            while (builder.length - line_start < width)
                builder.AppendChar(' ');
        }
        const void* feed = std::memchr(text + i, '\n', length - i);
        const uint64 end = feed ? static_cast<uint64>(static_cast<const uint8*>(feed) - text) + 1 : length;
        AppendWithoutZeros(builder, text + i, end - i);
        i = end;
    }
    uint64 added = builder.length - start;
    if (added > kOutSize - 1)
        added = kOutSize - 1;
    std::memcpy(slot.out, builder.data + start, added);
    slot.out[added] = 0;
    slot.length = added + 1;
}

// Echoes and appends the slot's output. Under the log mutex.
void Write(log_state& s, const log_slot& slot)
{
    if (slot.length < 2)
        return;
    const uint64 bytes = slot.length - 1;
    if (s.console)
        jxplatform::write_standard_output(slot.out, bytes);
    // The file stays open between messages, and every message is flushed at
    // once, so a process that dies loses no line. A file that cannot be
    // opened or written is opened anew for the next message.
    if (s.file.GetHandle() == nullptr && !s.file.Open(s.file_name, jxsysfile::kModeAppendText))
        return;
    if (s.file.WriteRaw(slot.out, bytes) != bytes || !s.file.Flush())
        s.file.Close();
}

void Release(log_slot& slot)
{
    slot.busy.exchange(0);
}

void WriteJob(const write_job& job)
{
    log_state& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    AssembleLine(s, *job.slot, job.time, job.tag);
    Write(s, *job.slot);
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
    const double time = jxsystimer::GetTime();
    {
        std::lock_guard<std::mutex> writer_lock(s.writer_mutex);
        if (s.writer) {
            s.writer->Post(write_job{&slot, tag, time});
            return;
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    AssembleLine(s, slot, time, tag);
    Write(s, slot);
    Release(slot);
}

void jxsysdebug::Setup(bool console, bool asynchronous)
{
    log_state& s = State();
    {
        // The writer's jobs need the log mutex, so it is started and stopped
        // (drained) without holding it.
        std::lock_guard<std::mutex> writer_lock(s.writer_mutex);
        if (asynchronous && s.writer == nullptr) {
            s.writer = new log_writer;
        } else if (!asynchronous && s.writer != nullptr) {
            delete s.writer;
            s.writer = nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    // Empties the file; the next message opens it again for appending.
    s.file.Close();
    jxsysfile file;
    if (file.Open(s.file_name, jxsysfile::kModeWriteText))
        file.Close();
    s.builder.Reserve(kBuilderLimit);
    s.console = console;
}

void jxsysdebug::SetColumnWidth(uint32 n)
{
    State().column_width.store(n < kMaxColumnWidth ? n : kMaxColumnWidth);
}

void jxsysdebug::SetShowTag(bool show)
{
    log_state& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.show_tag = show;
}
