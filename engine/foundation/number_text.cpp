/*
 * Converts between numbers and engine text in both string types. string8u parsing skips spaces and
 * one '+', then hands a bounded window of bytes to std::from_chars. string8 parsing copies up to a
 * fixed window of 16-bit units into a char buffer for the C strtod family. Both advance a caller's
 * position, so repeated calls read successive numbers, which ReadComponents uses to fill vectors,
 * quaternions and matrices. Formatting goes through jxformat_to_buffer, which treats cut text as a
 * failure, and through EmitRadix for integers in radix 2 to 16.
 */
#include "jx/foundation/number_text.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace jx {

namespace {

constexpr uint64 kFloatWindow = 35;     // units a string8 float parse looks at
constexpr uint64 kIntegerWindow = 64;   // units a string8 integer parse looks at
constexpr uint64 kHexWindow = 35;       // bytes ToUInt32Hex looks at
// A longer result gives empty text: 1e30 under "%.3f" needs 35 characters.
constexpr uint64 kFloatBuffer = 32;     // formatted floats must fit in 31 characters
constexpr uint32 kMaxFixedWidth = 99;   // the format holds two width digits

// ------------------------------------------------------------ formatting

// The text of a value that is not finite, as the Windows run time spells it:
// "inf", "nan", "nan(snan)" for a signalling NaN and "nan(ind)" for the
// negative quiet NaN with no payload (x86's default NaN); the sign comes apart.
const char* NonFiniteWord(float64 value, bool& negative)
{
    // Reads the raw IEEE-754 bits. The sign is bit 63, the low 52 bits are the mantissa, and bit
    // 51 is the quiet flag. This is only called for an all-ones exponent, so a zero mantissa means
    // infinity.
    uint64 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    negative = (bits >> 63) != 0;
    const uint64 mantissa = bits & ((uint64(1) << 52) - 1);
    const uint64 quiet_bit = uint64(1) << 51;
    if (mantissa == 0)
        return "inf";
    if (negative && mantissa == quiet_bit)
        return "nan(ind)";
    return (mantissa & quiet_bit) ? "nan" : "nan(snan)";
}

// Formats value by format (a single floating conversion with the given
// width and plus flag) into a 32-byte buffer; false when it does not fit.
bool FormatFloat(char (&buffer)[kFloatBuffer], const char* format, float64 value, uint32 width,
                 bool plus_sign)
{
    uint64 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // An exponent field other than all ones is finite and is formatted by the given conversion
    // directly. Only infinities and NaNs take the word path, so their spelling comes from
    // NonFiniteWord rather than from the C library.
    if (((bits >> 52) & 0x7ff) != 0x7ff)
        return jxformat_to_buffer(buffer, sizeof(buffer), format, value) >= 0;
    bool negative = false;
    const char* word = NonFiniteWord(value, negative);
    char text[16];
    // The word replaces the whole conversion, including its flag, so the sign is added here. It is
    // '-' from the sign bit, else '+' only when plus_sign asks for it: -inf gives "-inf", and +inf
    // with plus_sign gives "+inf".
    const int written = std::snprintf(text, sizeof(text), "%s%s",
                                      negative ? "-" : (plus_sign ? "+" : ""), word);
    if (written < 0)
        return false;
    // Right-aligns the word to the width, as the numeric conversion would: width 8 turns "-inf"
    // into "    -inf".
    return jxformat_to_buffer(buffer, sizeof(buffer), "%*s", static_cast<int>(width), text) >= 0;
}

// Digits of magnitude in radix, most significant first, after a '-' for a
// negative value and the zeros that bring sign and digits to min_width.
template <class Emit>
void EmitRadix(uint64 magnitude, bool negative, int64 min_width, uint64 radix, Emit emit)
{
    // 64 digits hold any 64-bit magnitude, since radix 2 gives the longest text. The n < 64 test
    // also bounds the loop.
    char reversed[64];
    int64 n = 0;
    // A do-while, so a zero magnitude still emits "0".
    do {
        const uint64 d = magnitude % radix;
        reversed[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= radix;
    } while (magnitude != 0 && n < 64);
    if (negative)
        emit('-');
    // The padding counts the sign. Magnitude 255 in radix 16, negative, with min_width 5, gives
    // digits "ff", then 5 - 2 - 1 = 2 zeros, and the text "-00ff". A min_width at or below the
    // text length adds nothing.
    for (int64 z = min_width - n - (negative ? 1 : 0); z > 0; --z)
        emit('0');
    while (n > 0)
        emit(reversed[--n]);
}

bool RadixOk(int64 radix)
{
    return radix >= 2 && radix <= 16;
}

// ------------------------------------------------------------ string8u parsing

template <class T, class Convert>
T ParseBytes(const string8u& s, uint64& position, uint64 max_chars, Convert convert)
{
    // An empty string, or a position at or past the end, yields 0 and leaves position unchanged.
    if (position >= s.length)
        return 0;
    while (position < s.length && s.data[position] == ' ')
        ++position;
    if (position >= s.length)
        return 0;
    // std::from_chars accepts neither leading blanks nor a '+', so spaces (not tabs) and one '+'
    // are skipped here. A '-' is left to from_chars, which takes it for signed types and rejects
    // it for uint64.
    if (s.data[position] == '+')
        ++position;
    const uint64 remaining = position < s.length ? s.length - position : 0;
    const uint64 n = max_chars < remaining ? max_chars : remaining;
    const char* first = reinterpret_cast<const char*>(s.data) + position;
    T value = 0;
    const std::from_chars_result result = convert(first, first + n, value);
    // On any error, including an out-of-range value, the result is 0; from_chars then leaves ptr
    // at first.
    if (result.ec != std::errc())
        value = 0;
    // Advances past the characters read plus one unit, so a single separator such as a space or a
    // comma after each number is consumed. The next call then starts at the following number; a
    // failed parse moves on by that one unit only.
    position += static_cast<uint64>(result.ptr - first) + 1;
    return value;
}

template <class T>
std::from_chars_result FromCharsFloat(const char* first, const char* last, T& value)
{
    // The general format accepts fixed and scientific notation, but not hexadecimal floats.
    return std::from_chars(first, last, value, std::chars_format::general);
}

template <class T>
std::from_chars_result FromCharsInteger(const char* first, const char* last, T& value)
{
    return std::from_chars(first, last, value, 10);
}

// ------------------------------------------------------------ string8 parsing

// Copies at most window units from position into buffer (units of 128 and
// more as '?', a zero ends it) and converts with convert(buffer, &end).
template <class T, class Convert>
T ParseUnits(const string8& s, uint64& position, uint64 window, Convert convert)
{
    if (position >= s.length)
        return 0;
    // Sized for the largest window. Every caller passes kFloatWindow or a window clamped to
    // kIntegerWindow, so n stays within 64 and the terminator fits.
    char buffer[kIntegerWindow + 1];
    uint64 n = 0;
    while (n < window && position + n < s.length) {
        const uint16 u = s.data[position + n];
        if (u == 0)
            break;
        // Units of 128 and above become '?', which no strto conversion accepts, so a number ends
        // at the first such unit.
        buffer[n++] = u < 128 ? static_cast<char>(u) : '?';
    }
    buffer[n] = '\0';
    char* end = buffer;
    // The strto functions skip leading white space themselves, and they set end to buffer when
    // nothing converts, so position then stays put. Unlike ParseBytes, no separator is consumed
    // here; the next call skips the white space before its number instead.
    const T value = convert(buffer, &end);
    position += static_cast<uint64>(end - buffer);
    return value;
}

template <class Vector, class Component, uint64 kCount, class Parse>
Vector ReadComponents(Parse parse)
{
    // The static_assert ensures the target is exactly kCount packed components, so the memcpy
    // fills every field. Components past the end of the text read as 0.
    static_assert(sizeof(Vector) == kCount * sizeof(Component));
    Component components[kCount];
    uint64 position = 0;
    for (uint64 i = 0; i < kCount; ++i)
        components[i] = parse(position);
    Vector result;
    std::memcpy(&result, components, sizeof(result));
    return result;
}

}  // namespace

int64 jxformat_to_buffer(char* buffer, uint64 size, const char* format, ...)
{
    // A null or empty buffer is refused before vsnprintf is called.
    if (buffer == nullptr || size == 0)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    // glibc returns the length the whole text would need; a cut text is a failure.
    if (written < 0 || static_cast<uint64>(written) >= size)
        return -1;
    return written;
}

// ---------------------------------------------------------------- string8u

float64 string8u::ParseFloat64(uint64& position, uint64 max_chars) const
{
    return ParseBytes<float64>(*this, position, max_chars, FromCharsFloat<float64>);
}

float32 string8u::ParseFloat32(uint64& position, uint64 max_chars) const
{
    return ParseBytes<float32>(*this, position, max_chars, FromCharsFloat<float32>);
}

int64 string8u::ParseInt64(uint64& position, uint64 max_chars) const
{
    return ParseBytes<int64>(*this, position, max_chars, FromCharsInteger<int64>);
}

uint64 string8u::ParseUInt64(uint64& position, uint64 max_chars) const
{
    return ParseBytes<uint64>(*this, position, max_chars, FromCharsInteger<uint64>);
}

float64 string8u::ToFloat64() const
{
    uint64 position = 0;
    // Parses from the start, looking at most at the first 65535 bytes.
    return ParseFloat64(position, 65535);
}

float32 string8u::ToFloat32() const
{
    uint64 position = 0;
    return ParseFloat32(position, 65535);
}

int64 string8u::ToInt64(uint64 position, uint64 max_chars) const
{
    // position is taken by value, so no caller offset moves.
    return ParseInt64(position, max_chars);
}

uint64 string8u::ToUInt64(uint64 position, uint64 max_chars) const
{
    return ParseUInt64(position, max_chars);
}

uint32 string8u::ToUInt32Hex(uint64 position, uint64 max_chars) const
{
    if (position >= length)
        return 0;
    // The window is the smallest of the bytes that remain, max_chars and kHexWindow, so the copy
    // and its terminator fit text.
    uint64 n = length - position;
    if (max_chars < n)
        n = max_chars;
    if (kHexWindow < n)
        n = kHexWindow;
    char text[kHexWindow + 1];
    std::memcpy(text, data + position, n);
    text[n] = '\0';

    // strtoul of a 32-bit unsigned long: white space, a sign, an optional
    // "0x"; a magnitude above 32 bits gives the maximum, a '-' negates.
    uint64 i = 0;
    while (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))
        ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    auto hex_digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // The prefix is skipped only when a hex digit follows it, so "0xg" reads its leading "0" and
    // returns 0, as strtoul does.
    if (text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hex_digit(text[i + 2]) >= 0)
        i += 2;
    uint64 value = 0;
    bool any = false;
    bool overflow = false;
    for (int d; (d = hex_digit(text[i])) >= 0; ++i) {
        any = true;
        value = value * 16 + static_cast<uint64>(d);
        // The value is clamped as soon as it passes 32 bits, so it cannot wrap. "123456789"
        // reaches 0x123456789 at its ninth digit, and the result is 0xffffffff.
        if (value > 0xffffffffull) {
            overflow = true;
            value = 0xffffffffull;
        }
    }
    if (!any)
        return 0;
    if (overflow)
        return 0xffffffffu;
    // A '-' negates modulo 2^32: "-1" gives 0xffffffff, and "-0x10" gives 0xfffffff0. An overflow
    // returns the maximum whatever the sign.
    return negative ? static_cast<uint32>(0u - static_cast<uint32>(value)) : static_cast<uint32>(value);
}

vector2_float32 string8u::ToVector2Float32() const
{
    // Each component is read from where the previous one stopped, after the one separator unit
    // that ParseBytes consumes.
    return ReadComponents<vector2_float32, float32, 2>(
        [this](uint64& position) { return ParseFloat32(position, 65535); });
}

vector3_float32 string8u::ToVector3Float32() const
{
    return ReadComponents<vector3_float32, float32, 3>(
        [this](uint64& position) { return ParseFloat32(position, 65535); });
}

string8u string8u::FromFloat64Fixed(float64 value, uint32 width, uint32 precision, bool plus_sign)
{
    // Two width digits keep "%+99.15f" within the 16-byte format buffer.
    if (width > kMaxFixedWidth)
        width = kMaxFixedWidth;
    char format[16];
    // Width 8, precision 3 and plus_sign give "%+8.3f". A precision above 15 switches to "%.15g",
    // which shows at most 15 significant digits.
    if (precision <= 15)
        std::snprintf(format, sizeof(format), "%%%s%u.%uf", plus_sign ? "+" : "", width, precision);
    else
        std::snprintf(format, sizeof(format), "%%%s%u.15g", plus_sign ? "+" : "", width);
    char buffer[kFloatBuffer];
    // Returns empty text when the formatted value would need more than 31 characters.
    if (!FormatFloat(buffer, format, value, width, plus_sign))
        return string8u();
    return string8u(buffer);
}

string8u string8u::FromUInt64(uint64 value, int32 min_width, int32 radix)
{
    string8u result;
    // A negative radix returns empty text before the cast to uint32. Any other radix outside 2 to
    // 16 is refused by AssignUInt64.
    if (radix < 0)
        return result;
    result.AssignUInt64(value, min_width, static_cast<uint32>(radix));
    return result;
}

void string8u::AssignUInt64(uint64 value, int32 min_width, uint32 radix)
{
    // Clears the text first, so an unusable radix leaves this string empty rather than unchanged.
    length = 0;
    if (!RadixOk(radix))
        return;
    EmitRadix(value, false, min_width, radix, [this](char c) { AppendChar(c); });
}

// ---------------------------------------------------------------- string8

float64 string8::ParseFloat64(uint64& position) const
{
    // Reads at most kFloatWindow units. strtod also accepts hexadecimal floats, "inf" and "nan",
    // besides decimal text.
    return ParseUnits<float64>(*this, position, kFloatWindow,
                               [](const char* text, char** end) { return std::strtod(text, end); });
}

float32 string8::ParseFloat32(uint64& position) const
{
    return ParseUnits<float32>(*this, position, kFloatWindow,
                               [](const char* text, char** end) { return std::strtof(text, end); });
}

int64 string8::ParseInt64(uint64& position, int32 radix, uint32 max_units) const
{
    // The window is capped at kIntegerWindow, the size of ParseUnits' buffer. The radix goes to
    // strtoll unchanged; 0 lets a "0x" or "0" prefix choose it.
    const uint64 window = max_units < kIntegerWindow ? max_units : kIntegerWindow;
    return ParseUnits<int64>(*this, position, window, [radix](const char* text, char** end) {
        return static_cast<int64>(std::strtoll(text, end, radix));
    });
}

uint64 string8::ParseUInt64(uint64& position, int32 radix, uint32 max_units) const
{
    const uint64 window = max_units < kIntegerWindow ? max_units : kIntegerWindow;
    return ParseUnits<uint64>(*this, position, window, [radix](const char* text, char** end) {
        // strtoull accepts a leading '-' and negates the result modulo 2^64, so "-1" reads as the
        // maximum value.
        return static_cast<uint64>(std::strtoull(text, end, radix));
    });
}

float64 string8::ToFloat64() const
{
    uint64 position = 0;
    return ParseFloat64(position);
}

float32 string8::ToFloat32() const
{
    uint64 position = 0;
    return ParseFloat32(position);
}

int64 string8::ToInt64(uint64 position, uint32 max_units) const
{
    // position is taken by value, so no caller offset moves; the radix is fixed at 10.
    return ParseInt64(position, 10, max_units);
}

uint64 string8::ToUInt64(uint64 position, uint32 max_units) const
{
    return ParseUInt64(position, 10, max_units);
}

vector2_float64 string8::ToVector2Float64() const
{
    // Components follow each other in the text, separated by white space that strtod skips.
    return ReadComponents<vector2_float64, float64, 2>([this](uint64& p) { return ParseFloat64(p); });
}

vector2_float32 string8::ToVector2Float32() const
{
    return ReadComponents<vector2_float32, float32, 2>([this](uint64& p) { return ParseFloat32(p); });
}

vector3_float64 string8::ToVector3Float64() const
{
    return ReadComponents<vector3_float64, float64, 3>([this](uint64& p) { return ParseFloat64(p); });
}

vector3_float32 string8::ToVector3Float32() const
{
    return ReadComponents<vector3_float32, float32, 3>([this](uint64& p) { return ParseFloat32(p); });
}

vector4_float64 string8::ToVector4Float64() const
{
    return ReadComponents<vector4_float64, float64, 4>([this](uint64& p) { return ParseFloat64(p); });
}

vector4_float32 string8::ToVector4Float32() const
{
    return ReadComponents<vector4_float32, float32, 4>([this](uint64& p) { return ParseFloat32(p); });
}

quaternion_float64 string8::ToQuaternionFloat64() const
{
    return ReadComponents<quaternion_float64, float64, 4>([this](uint64& p) { return ParseFloat64(p); });
}

matrix3_float64 string8::ToMatrix3Float64() const
{
    return ReadComponents<matrix3_float64, float64, 9>([this](uint64& p) { return ParseFloat64(p); });
}

matrix3_float32 string8::ToMatrix3Float32() const
{
    return ReadComponents<matrix3_float32, float32, 9>([this](uint64& p) { return ParseFloat32(p); });
}

matrix4_float64 string8::ToMatrix4Float64() const
{
    return ReadComponents<matrix4_float64, float64, 16>([this](uint64& p) { return ParseFloat64(p); });
}

matrix4_float32 string8::ToMatrix4Float32() const
{
    return ReadComponents<matrix4_float32, float32, 16>([this](uint64& p) { return ParseFloat32(p); });
}

string8 string8::FromFloat64(float64 value)
{
    char buffer[kFloatBuffer];
    // "%.15g" keeps up to 15 significant digits: 0.1 formats as "0.1", and 1e20 as "1e+20".
    if (!FormatFloat(buffer, "%.15g", value, 0, false))
        return string8();
    return string8(buffer);
}

string8 string8::FromInt64(int64 value, int32 min_width, int32 radix)
{
    string8 result;
    if (!RadixOk(radix))
        return result;
    const bool negative = value < 0;
    // The magnitude of the most negative value still fits in 64 unsigned bits.
    const uint64 magnitude = negative ? 0 - static_cast<uint64>(value) : static_cast<uint64>(value);
    // -10 in radix 16 with min_width 4 gives "-00a".
    EmitRadix(magnitude, negative, min_width, static_cast<uint64>(radix),
              [&result](char c) { result.AppendUnit(static_cast<uint8>(c)); });
    return result;
}

string8 string8::FromUInt64(uint64 value, int32 min_width, int32 radix)
{
    string8 result;
    if (!RadixOk(radix))
        return result;
    // There is no sign here: 255 in radix 2 gives "11111111".
    EmitRadix(value, false, min_width, static_cast<uint64>(radix),
              [&result](char c) { result.AppendUnit(static_cast<uint8>(c)); });
    return result;
}

}  // namespace jx
