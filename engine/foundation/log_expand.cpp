// log_expand.cpp: the expansion of a message's format with its typed
// argument records.
#include "jx/foundation/log_expand_internal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"

namespace jx {

namespace {

// Counts from the '%' up to, but not including, the conversion letter: "%-12.2f" has a directive
// "%-12.2" of length 6, and "%0123.45f" (length 8) is refused.
constexpr uint64 kMaxSpecLength = 7;            // '%' included

// Reading the argument records ---------------------------------------------

bool DirectivePrintsNumbers(const char* directive, uint64 length)
{
    // A refused directive only silences number output; text records such as strings and paths
    // still print in full, and a width like "%12s" pads nothing.
    if (length > kMaxSpecLength)
        return false;
    // Starts at 1 to skip the '%'. Any length modifier ends number output: in "%lld" the scan
    // passes the 'l's to reach 'd', so the directive "%ll" prints no number.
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
    // This is called only after DirectivePrintsNumbers has accepted the directive, so at most 7
    // directive bytes, 3 conversion bytes and the terminator fill 11 of the 16 in format. "%#5d"
    // becomes "%5lld".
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
    // The record type picks "llu" or "lld", and the letter never does, so "%x" prints decimal. An
    // int64 comes back from its uint64 storage unchanged: -1 is stored as all ones and prints
    // "-1".
    if (type == jxsysdebug_parameter::kUint64) {
        BuildFormat(format, directive, directive_length, "llu", true);
        written = std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(value));
    } else {
        // Only the low byte of a uint8 record counts: 0x1FF prints "255".
        const int64 signed_value = type == jxsysdebug_parameter::kUint8
                                       ? static_cast<int64>(value & 0xFF)
                                       : static_cast<int64>(value);
        BuildFormat(format, directive, directive_length, "lld", true);
        written = std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(signed_value));
    }
    // snprintf reports the length it wanted, so a width such as "%99999d" (7 characters, accepted)
    // is cut to the 63 bytes the buffer holds before its terminator.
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

// The brackets and separating blanks are written even when numbers are refused: a three-component
// vector under "%lf" prints "(  )".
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
    // A jxstring_view stops at its first zero byte even when length runs further, unlike kChars,
    // which copies every byte.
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
    // Converts in chunks of 256 units so a stack buffer is enough: a path of 600 units goes out as
    // 256, 256 and 88.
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
    // Number records are handled before the null check because their value is the number itself; a
    // value of 0 must print "0", and the zero record given to conversions past the last argument
    // relies on this.
    case P::kInt64:
    case P::kUint64:
    case P::kUint8:
        if (numbers)
            AppendNumber(text, directive, directive_length, record.type, record.value);
        return;
    default:
        break;
    }
    // Only address records reach this point, so a zero value here means there is no object to
    // read.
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
        // A nonzero count copies exactly that many bytes, zeros included; the pack records 0 for
        // pointers, which reads up to the terminator.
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

}  // namespace

void jxsysdebug_expand(string8u& text, const jxstring_view& format, const jxsysdebug_parameters& args)
{
    static const jxsysdebug_parameter kZeroRecord{};
    const char* f = format.data;
    // A null format data pointer expands to nothing, whatever its length.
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
        // Any characters are taken into the directive until a conversion letter appears. In "100%
        // done" the '%' takes " d" as a directive with the blank flag and consumes the next
        // argument; with none it prints " 0", which gives "100 0one".
        uint64 letter = i + 1;
        while (letter < n && !IsConversionLetter(f[letter]))
            ++letter;
        // A '%' left at the end, or one with no later d, f, s, u or x, drops the rest of the
        // format.
        if (letter >= n)
            return;  // no conversion letter: the rest is dropped
        const jxsysdebug_parameter& record =
            k < jxsysdebug_parameters::kMaxArguments ? args.args[k] : kZeroRecord;
        // k counts every conversion, including those past the 12th, which read the zero record.
        ++k;
        AppendRecord(text, f + i, letter - i, record);
        i = letter + 1;
    }
}

}  // namespace jx
