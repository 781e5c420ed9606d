/*
 * Implements the two string types: string8u holds bytes and string8 holds 16-bit units. Both use
 * text storage with an inline area, and only longer texts get a block through SetCapacity. Most
 * constructors from char text stop at the first zero byte within the given length, and the
 * substring functions are built on them, so cuts follow the same rule. string8u(const string8&)
 * narrows units of 256 and more to '?', TryToString8u refuses them, and bytes always widen
 * unsigned. Searches go through ScanFind with comparison lambdas for each type.
 */
#include "jx/foundation/string8.h"

#include "jx/foundation/text_scan_internal.h"

namespace jx {

namespace {

using jxtext::ScanFind;

uint16 FoldLower(uint16 u)
{
    return (u >= 'A' && u <= 'Z') ? static_cast<uint16>(u + ('a' - 'A')) : u;
}

// CompareNoCase folds to upper case, so '_' (0x5F) sorts after the letters.
uint16 FoldUpper(uint16 u)
{
    return (u >= 'a' && u <= 'z') ? static_cast<uint16>(u - ('a' - 'A')) : u;
}

uint8 NarrowUnit(uint16 u)
{
    return u < 256 ? static_cast<uint8>(u) : static_cast<uint8>('?');
}

// Number of leading bytes before the first zero, looking at most at n bytes.
uint64 BoundedLength(const char* chars, uint64 n)
{
    // A null pointer counts as empty, so callers may pass null with any n.
    if (chars == nullptr)
        return 0;
    uint64 i = 0;
    while (i < n && chars[i] != '\0')
        ++i;
    return i;
}

template <class Unit>
int32 CompareUnits(const Unit* a, uint64 la, const Unit* b, uint64 lb, Unit (*fold)(Unit))
{
    // Both units are folded before comparing, and the difference of the folded values is returned;
    // with FoldUpper, "_" against "a" gives 0x5F - 0x41 = 30.
    const uint64 n = la < lb ? la : lb;
    for (uint64 i = 0; i < n; ++i) {
        const int32 x = fold(a[i]);
        const int32 y = fold(b[i]);
        if (x != y)
            return x - y;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Passed as fold where no case folding is wanted.
template <class Unit>
Unit Identity(Unit u)
{
    return u;
}

}  // namespace

// ---------------------------------------------------------------- string8u

// The copying constructors reserve what they copy, not the length they were
// offered, so a large length over a short zero-terminated text costs nothing.
string8u::string8u(uint64 count, const char* chars)
{
    const uint64 n = BoundedLength(chars, count);
    // Only texts longer than the inline area get a block.
    if (n > kInlineCapacity)
        SetCapacity(n);
    CopyUnits(data, reinterpret_cast<const uint8*>(chars), n);
    length = n;
}

string8u::string8u(const char* text)
{
    const uint64 n = text == nullptr ? 0 : std::strlen(text);
    if (n > kInlineCapacity)
        SetCapacity(n);
    CopyUnits(data, reinterpret_cast<const uint8*>(text), n);
    length = n;
}

// The view's length bounds the copy, which still stops at a zero byte inside the view.
string8u::string8u(const jxstring_view& v) : string8u(static_cast<uint64>(v.length), v.data) {}

string8u::string8u(const string8& s)
{
    if (s.length > kInlineCapacity)
        SetCapacity(s.length);
    // Each unit goes through NarrowUnit: 0x00E9 becomes byte 0xE9 and 0x4E2D becomes '?'. Zero
    // units are kept, unlike in the char constructors.
    for (uint64 i = 0; i < s.length; ++i)
        data[i] = NarrowUnit(s.data[i]);
    length = s.length;
}

string8u::string8u(const jxstring_view& a, const jxstring_view& b)
{
    const uint64 total = static_cast<uint64>(a.length) + b.length;
    // The full sum is set aside even when a zero byte cuts either view shorter.
    if (total > kInlineCapacity)
        SetCapacity(total);
    AppendChars(a.length, a.data);
    AppendChars(b.length, b.data);
}

string8u& string8u::operator=(const jxstring_view& v)
{
    // length is reset before appending. A view into this string's own block is still appended
    // correctly, through the copy made in AppendChars.
    length = 0;
    AppendChars(v.length, v.data);
    return *this;
}

void string8u::AppendChars(uint64 n, const char* chars)
{
    if (chars == nullptr)
        return;
    const uint8* bytes = reinterpret_cast<const uint8*>(chars);
    // The copy has its own storage, so the second call finds the text outside this block and
    // pushes it directly.
    if (bytes >= data && bytes < data + Capacity()) {
        // The text lies in this string's own block, which may move as it grows.
        const string8u copy(BoundedLength(chars, n), chars);
        AppendChars(copy.length, reinterpret_cast<const char*>(copy.data));
        return;
    }
    PushUnits(bytes, BoundedLength(chars, n));
}

string8 string8u::ToString8() const
{
    // string8(const string8u&) stops at the first zero byte.
    return string8(*this);
}

bool string8u::StartsWith(const string8u& prefix) const
{
    // An empty prefix matches any string.
    return length >= prefix.length &&
           (prefix.length == 0 || std::memcmp(data, prefix.data, prefix.length) == 0);
}

int32 string8u::Compare(const string8u& other) const
{
    // Bytes compare unsigned and unfolded, so 0xE9 sorts after 'z'.
    return CompareUnits<uint8>(data, length, other.data, other.length, &Identity<uint8>);
}

int64 string8u::Find(const jxstring_view& needle, uint64 start) const
{
    return ScanFind(length, needle.length, start, [&](uint64 i, uint64 k) {
        return data[i] == static_cast<uint8>(needle.data[k]);
    });
}

int64 string8u::FindChar(char c, uint64 start) const
{
    for (uint64 i = start; i < length; ++i) {
        if (data[i] == static_cast<uint8>(c))
            return static_cast<int64>(i);
    }
    return -1;
}

int64 string8u::FindLastChar(char c) const
{
    for (uint64 i = length; i > 0; --i) {
        if (data[i - 1] == static_cast<uint8>(c))
            return static_cast<int64>(i - 1);
    }
    return -1;
}

int64 string8u::FindNoCase(const string8u& needle) const
{
    return ScanFind(length, needle.length, 0, [&](uint64 i, uint64 k) {
        // Only 'A'-'Z' fold; each byte is promoted to FoldLower's uint16.
        return FoldLower(data[i]) == FoldLower(needle.data[k]);
    });
}

string8u string8u::Left(uint64 n) const
{
    // Built by the (count, chars) constructor, so the result also ends at a zero byte within the
    // first n.
    return string8u(n < length ? n : length, reinterpret_cast<const char*>(data));
}

string8u string8u::Right(uint64 n) const
{
    const uint64 m = n < length ? n : length;
    return string8u(m, reinterpret_cast<const char*>(data + (length - m)));
}

string8u string8u::Substring(uint64 first, uint64 count) const
{
    // count is clamped: "hello".Substring(1, 10) gives "ello".
    if (first >= length || count == 0)
        return string8u();
    const uint64 rest = length - first;
    return string8u(count < rest ? count : rest, reinterpret_cast<const char*>(data + first));
}

string8u string8u::SubstringFrom(uint64 first) const
{
    if (first >= length)
        return string8u();
    return string8u(length - first, reinterpret_cast<const char*>(data + first));
}

string8u string8u::Range(uint64 first, uint64 last) const
{
    if (first >= length || last < first)
        return string8u();
    // last is inclusive and clamped: "hello".Range(1, 3) gives "ell" and Range(1, 99) gives
    // "ello".
    const uint64 end = last < length ? last + 1 : length;
    return string8u(end - first, reinterpret_cast<const char*>(data + first));
}

bool string8u::IsNumeric() const
{
    if (length == 0)
        return false;
    // Each byte is checked on its own; the order and number of signs are not, so "--" passes.
    for (uint64 i = 0; i < length; ++i) {
        const uint8 c = data[i];
        const bool ok = (c >= '0' && c <= '9') || c == '(' || c == ')' || c == '+' || c == '-' ||
                        c == '.';
        if (!ok)
            return false;
    }
    return true;
}

string8u operator+(const string8u& s, const jxstring_view& v)
{
    string8u result;
    const uint64 total = s.length + v.length;
    if (total > string8u::kInlineCapacity)
        result.SetCapacity(total);
    result.Append(s);
    result.AppendChars(v.length, v.data);
    return result;
}

// ---------------------------------------------------------------- string8

string8::string8(uint64 count, const char* chars)
{
    const uint64 n = BoundedLength(chars, count);
    if (n > kInlineCapacity)
        SetCapacity(n);
    // Bytes widen through uint8, so 0xE9 becomes unit 0x00E9.
    for (uint64 i = 0; i < n; ++i)
        data[i] = static_cast<uint8>(chars[i]);
    length = n;
}

string8::string8(uint64 count, const uint16* units)
{
    uint64 n = 0;
    if (units != nullptr) {
        // Stops at the first zero unit; null units give an empty string.
        while (n < count && units[n] != 0)
            ++n;
    }
    if (n > kInlineCapacity)
        SetCapacity(n);
    CopyUnits(data, units, n);
    length = n;
}

string8::string8(const char* text)
{
    const uint64 n = text == nullptr ? 0 : std::strlen(text);
    if (n > kInlineCapacity)
        SetCapacity(n);
    for (uint64 i = 0; i < n; ++i)
        data[i] = static_cast<uint8>(text[i]);
    length = n;
}

string8::string8(const jxstring_view& v) : string8(static_cast<uint64>(v.length), v.data) {}

string8::string8(char c)
{
    // A zero char gives an empty string, matching the zero stop of the other char constructors.
    if (c != '\0')
        PushUnit(static_cast<uint8>(c));
}

string8::string8(const string8u& s)
{
    uint64 n = 0;
    // Stops at the first zero byte, so embedded zeros end the copy.
    while (n < s.length && s.data[n] != 0)
        ++n;
    if (n > kInlineCapacity)
        SetCapacity(n);
    for (uint64 i = 0; i < n; ++i)
        data[i] = s.data[i];
    length = n;
}

string8::string8(const jxstring_view& prefix, const string8& rest)
{
    const uint64 total = static_cast<uint64>(prefix.length) + rest.length;
    if (total > kInlineCapacity)
        SetCapacity(total);
    // The prefix stops at a zero byte, but rest is copied whole, zero units included.
    AppendChars(prefix.length, prefix.data);
    PushUnits(rest.data, rest.length);
}

void string8::Append(const string8u& s)
{
    AppendChars(s.length, reinterpret_cast<const char*>(s.data));
}

void string8::AppendChars(uint64 n, const char* chars)
{
    if (chars == nullptr)
        return;
    // Stops at n or at a zero byte; each byte widens through uint8.
    for (uint64 i = 0; i < n && chars[i] != '\0'; ++i)
        PushUnit(static_cast<uint8>(chars[i]));
}

bool string8::IsTrue() const
{
    // Only the first four units are read, folding ASCII case, so "True" and "trueish" give true
    // and "tru" gives false.
    static const char kTrue[4] = {'t', 'r', 'u', 'e'};
    if (length < 4)
        return false;
    for (uint64 i = 0; i < 4; ++i) {
        uint16 u = data[i];
        if (u >= 'A' && u <= 'Z')
            u = uint16(u - 'A' + 'a');
        if (u != uint16(kTrue[i]))
            return false;
    }
    return true;
}

std::optional<string8u> string8::TryToString8u() const
{
    // Any unit of 256 or more returns nullopt rather than a '?'.
    for (uint64 i = 0; i < length; ++i) {
        if (data[i] >= 256)
            return std::nullopt;
    }
    return string8u(*this);
}

uint64 string8::CopyTo(char* buffer, uint64 size) const
{
    if (buffer == nullptr || size == 0)
        return 0;
    // Room is left for the zero: size 5 with "abcdefg" writes "abcd", then a zero, and returns 4.
    // Units of 256 and more are written as '?'.
    const uint64 n = length < size - 1 ? length : size - 1;
    for (uint64 i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(NarrowUnit(data[i]));
    buffer[n] = '\0';
    return n;
}

int32 string8::CompareNoCase(const string8& other) const
{
    return CompareUnits<uint16>(data, length, other.data, other.length, &FoldUpper);
}

int64 string8::Find(const string8& needle, uint64 start) const
{
    return ScanFind(length, needle.length, start,
                    [&](uint64 i, uint64 k) { return data[i] == needle.data[k]; });
}

int64 string8::FindLastOf(const string8& set) const
{
    if (set.length == 0)
        return -1;
    // Scans from the end for any unit of set; an empty set returns -1 before this loop.
    for (uint64 i = length; i > 0; --i) {
        for (uint64 k = 0; k < set.length; ++k) {
            if (data[i - 1] == set.data[k])
                return static_cast<int64>(i - 1);
        }
    }
    return -1;
}

int64 string8::FindNoCase(const jxstring_view& needle, uint64 start) const
{
    return ScanFind(length, needle.length, start, [&](uint64 i, uint64 k) {
        // The needle char is folded first and then widened with jxwiden_signed.
        char c = needle.data[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        return FoldLower(data[i]) == jxwiden_signed(c);
    });
}

int64 string8::FindNoCase(const string8& needle) const
{
    return ScanFind(length, needle.length, 0, [&](uint64 i, uint64 k) {
        return FoldLower(data[i]) == FoldLower(needle.data[k]);
    });
}

string8 string8::Left(uint64 n) const
{
    // string8(count, units) stops at a zero unit within the first n.
    return string8(n < length ? n : length, data);
}

string8 string8::Right(uint64 n) const
{
    const uint64 m = n < length ? n : length;
    return string8(m, data + (length - m));
}

string8 string8::Substring(uint64 first, uint64 count) const
{
    if (first >= length || count == 0)
        return string8();
    const uint64 rest = length - first;
    return string8(count < rest ? count : rest, data + first);
}

string8 string8::SubstringFrom(uint64 first) const
{
    if (first >= length)
        return string8();
    return string8(length - first, data + first);
}

string8 string8::Range(uint64 first, uint64 last) const
{
    if (first >= length || last < first)
        return string8();
    const uint64 end = last < length ? last + 1 : length;
    return string8(end - first, data + first);
}

void string8::ReplaceAll(const string8& what, const string8& with)
{
    // An empty what would match at every index, so nothing is replaced.
    if (what.length == 0)
        return;
    // Copies guard against what or with being this string itself.
    const string8 needle(what);
    const string8 insert(with);
    int64 at = Find(needle, 0);
    while (at >= 0) {
        const uint64 position = static_cast<uint64>(at);
        // The units after the match are saved, the string is cut at the match, then insert and the
        // saved tail are appended.
        string8 tail;
        tail.PushUnits(data + position + needle.length, length - position - needle.length);
        Truncate(position);
        Append(insert);
        Append(tail);
        // The search resumes after the inserted text, so a with that contains what is not scanned
        // again: "aXbX" with X replaced by XX gives "aXXbXX".
        at = Find(needle, position + insert.length);
    }
}

bool operator==(const string8& a, const string8u& s)
{
    if (a.length != s.length)
        return false;
    for (uint64 i = 0; i < a.length; ++i) {
        // A unit compares against an unsigned byte, so 0x00E9 equals byte 0xE9.
        if (a.data[i] != s.data[i])
            return false;
    }
    return true;
}

bool operator==(const string8& a, const jxstring_view& v)
{
    if (a.length != v.length)
        return false;
    for (uint64 i = 0; i < a.length; ++i) {
        // View chars are widened with jxwiden_signed before comparing.
        if (a.data[i] != jxwiden_signed(v.data[i]))
            return false;
    }
    return true;
}

string8 operator+(const string8& a, const string8& b)
{
    string8 result;
    const uint64 total = a.length + b.length;
    if (total > string8::kInlineCapacity)
        result.SetCapacity(total);
    result.Append(a);
    result.Append(b);
    return result;
}

string8 operator+(const string8& a, char c)
{
    string8 result;
    if (a.length + 1 > string8::kInlineCapacity)
        result.SetCapacity(a.length + 1);
    result.Append(a);
    // Widened with jxwiden_signed, unlike string8(char), which goes through uint8.
    result.AppendUnit(jxwiden_signed(c));
    return result;
}

}  // namespace jx
