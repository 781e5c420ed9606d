/*
 * Implements jxpath, a growable array of 16-bit units on jxtext_storage, over which paths are
 * built, split and searched. The converting constructors and operator+ set their storage size
 * first, then fill it with Append, AppendUnit or CopyUnits. GetFileName and GetDirectory both
 * split at the separator found by LastSeparatorFromOne. They return their parts through the
 * (source, position, count) constructor, which clamps the range it is given. ToUtf8 and FromUtf8
 * convert between units and UTF-8; FromUtf8 reads the whole text as Latin-1 when any part of it is
 * not well-formed.
 */
#include "jx/foundation/path.h"

#include "jx/foundation/text_scan_internal.h"

namespace jx {

namespace {

using jxtext::ScanFind;

// Both '/' and the backslash count, so the splitters accept either.
bool IsSeparator(uint16 u)
{
    return u == '/' || u == '\\';
}

// ASCII only: other units, accented Latin-1 letters included, come back unchanged.
uint16 FoldLower(uint16 u)
{
    return (u >= 'A' && u <= 'Z') ? static_cast<uint16>(u + ('a' - 'A')) : u;
}

// Index of the last separator at index 1 or later, or -1.
int64 LastSeparatorFromOne(const jxpath& p)
{
    // i stops above 1, so index 0 is never tested: "/a" has no separator here, and GetFileName
    // returns it whole while GetDirectory returns empty.
    for (uint64 i = p.length; i > 1; --i) {
        if (IsSeparator(p.data[i - 1]))
            return static_cast<int64>(i - 1);
    }
    return -1;
}

// A result of exactly total units when that exceeds the inline area.
jxpath Sized(uint64 total)
{
    // Setting the sum first means the Appends that follow write into a block that already holds
    // both operands.
    jxpath result;
    result.SetCapacity(total);
    return result;
}

}  // namespace

jxpath::jxpath(const jxpath& source, uint64 position, uint64 count)
{
    // position == length also lands here, so Right(0) and SubstringFrom(length) give an empty
    // path.
    if (position >= source.length)
        return;
    const uint64 rest = source.length - position;
    // count may exceed what remains (GetFileName and SubstringFrom pass length): length 10,
    // position 7, count 10 copies 3 units.
    const uint64 n = count < rest ? count : rest;
    SetCapacity(n);
    CopyUnits(data, source.data + position, n);
    length = n;
}

jxpath::jxpath(const string8& s)
{
    SetCapacity(s.length);
    CopyUnits(data, s.data, s.length);
    length = s.length;
}

jxpath::jxpath(const jxstring_view& v)
{
    SetCapacity(v.length);
    Append(v);
}

void jxpath::Append(const jxstring_view& v)
{
    for (uint32 i = 0; i < v.length; ++i)
        PushUnit(jxwiden_signed(v.data[i]));
}

jxpath jxpath::operator+(const jxpath& p) const
{
    jxpath result = Sized(length + p.length);
    result.Append(*this);
    result.Append(p);
    return result;
}

jxpath jxpath::operator+(const string8& s) const
{
    jxpath result = Sized(length + s.length);
    result.Append(*this);
    result.Append(s);
    return result;
}

jxpath jxpath::operator+(const jxstring_view& v) const
{
    jxpath result = Sized(length + v.length);
    result.Append(*this);
    result.Append(v);
    return result;
}

jxpath jxpath::operator+(uint16 unit) const
{
    jxpath result = Sized(length + 1);
    result.Append(*this);
    result.AppendUnit(unit);
    return result;
}

jxpath jxpath::operator+(const string8u& s) const
{
    jxpath result = Sized(length + s.length);
    result.Append(*this);
    // The bytes go straight to AppendUnit as unsigned values, so byte 0xE9 becomes unit 0x00E9.
    for (uint64 i = 0; i < s.length; ++i)
        result.AppendUnit(s.data[i]);
    return result;
}

void jxpath::Resize(uint64 n, uint16 fill)
{
    if (n <= length) {
        length = n;
        return;
    }
    // Grows to exactly n and then pads: "ab" resized to 4 with '-' gives "ab--".
    if (Capacity() < n)
        SetCapacity(n);
    while (length < n)
        data[length++] = fill;
}

void jxpath::ReplaceUnit(uint16 from, uint16 to)
{
    for (uint64 i = 0; i < length; ++i) {
        if (data[i] == from)
            data[i] = to;
    }
}

jxpath jxpath::Normalize(const jxpath& p)
{
    jxpath result;
    uint64 i = 0;
    // Only a first pair of the same separator keeps a double prefix. A mixed pair such as slash
    // then backslash is folded like any other run.
    if (p.length >= 2 && IsSeparator(p.data[0]) && p.data[0] == p.data[1]) {
        result.AppendUnit('\\');
        result.AppendUnit('\\');
        i = 2;
    }
    // in_run records that the previous unit was a separator, so each run collapses to one '/'. It
    // starts false, so a third leading separator after the kept pair still gives one '/'.
    bool in_run = false;
    for (; i < p.length; ++i) {
        if (IsSeparator(p.data[i])) {
            if (!in_run)
                result.AppendUnit('/');
            in_run = true;
        } else {
            result.AppendUnit(p.data[i]);
            in_run = false;
        }
    }
    return result;
}

jxpath jxpath::GetFileName() const
{
    const int64 separator = LastSeparatorFromOne(*this);
    if (separator < 0)
        return *this;
    // length as count takes everything after the separator once the constructor clamps it. A
    // trailing separator gives position == length, so the name is empty.
    return jxpath(*this, static_cast<uint64>(separator) + 1, length);
}

jxpath jxpath::GetBaseName() const
{
    jxpath name = GetFileName();
    // dot > 0 keeps a name that begins with '.', such as ".cfg", whole; "a.tar.gz" gives "a.tar".
    const int64 dot = name.FindLastUnit('.');
    if (dot > 0)
        name.length = static_cast<uint64>(dot);
    return name;
}

jxpath jxpath::GetDirectory() const
{
    const int64 separator = LastSeparatorFromOne(*this);
    if (separator < 0)
        return jxpath();
    // The separator stays in the result, so GetDirectory() + GetFileName() rebuilds the path:
    // "a/b/c.txt" gives "a/b/" and "c.txt".
    return jxpath(*this, 0, static_cast<uint64>(separator) + 1);
}

string8 jxpath::GetExtension() const
{
    const int64 dot = FindLastUnit('.');
    // The whole path is searched: "x/b.txt" gives "txt", "a.d/b" gives "d/b", and "x." or ".cfg"
    // give empty.
    if (dot <= 0 || static_cast<uint64>(dot) + 1 == length)
        return string8();
    string8 extension;
    const uint64 first = static_cast<uint64>(dot) + 1;
    extension.Reserve(length - first);
    for (uint64 i = first; i < length; ++i)
        extension.AppendUnit(data[i]);
    return extension;
}

void jxpath::SetExtension(const jxstring_view& ext)
{
    const int64 dot = FindLastUnit('.');
    const int64 slash = FindLastUnit('/');
    // slash < dot also holds with no '/' at all (-1). "a/b.txt" with "png" gives "a/b.png",
    // "a.d/b" gives "a.d/b.png" and ".cfg" gives ".cfg.png".
    if (dot > 0 && slash < dot)
        length = static_cast<uint64>(dot);
    AppendUnit('.');
    Append(ext);
}

jxpath jxpath::Left(uint64 n) const
{
    return jxpath(*this, 0, n);
}

jxpath jxpath::Right(uint64 n) const
{
    // Clamping n keeps length - m from wrapping: Right(3) of "abcdef" starts at 3 and gives "def".
    const uint64 m = n < length ? n : length;
    return jxpath(*this, length - m, m);
}

jxpath jxpath::SubstringFrom(uint64 position) const
{
    return jxpath(*this, position, length);
}

string8u jxpath::ToString8u() const
{
    string8u result;
    result.Reserve(length);
    for (uint64 i = 0; i < length; ++i)
        result.AppendChar(static_cast<char>(data[i] < 256 ? data[i] : '?'));
    return result;
}

string8 jxpath::ToString8() const
{
    string8 units;
    units.SetCapacity(length);
    units.PushUnits(data, length);
    return units;
}

string8u jxpath::ToUtf8() const
{
    string8u out;
    out.Reserve(length);
    for (uint64 i = 0; i < length; ++i) {
        uint32 c = data[i];
        // A high surrogate followed by a low one is a single code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, which the four-byte branch writes as F0 9F 98 80.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < length && data[i + 1] >= 0xdc00 &&
            data[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (data[i + 1] - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c <= 0xdfff) {
            c = 0xfffd;
        }
        if (c < 0x80) {
            out.AppendChar(static_cast<char>(c));
        } else if (c < 0x800) {
            out.AppendChar(static_cast<char>(0xc0 | (c >> 6)));
            out.AppendChar(static_cast<char>(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.AppendChar(static_cast<char>(0xe0 | (c >> 12)));
            out.AppendChar(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.AppendChar(static_cast<char>(0x80 | (c & 0x3f)));
        } else {
            out.AppendChar(static_cast<char>(0xf0 | (c >> 18)));
            out.AppendChar(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
            out.AppendChar(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.AppendChar(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

jxpath jxpath::FromUtf8(const char* text, uint64 count)
{
    jxpath out;
    if (text == nullptr)
        return out;
    const uint8* bytes = reinterpret_cast<const uint8*>(text);
    uint64 n = 0;
    // length only bounds the scan; the text ends at the first zero byte inside it.
    while (n < count && bytes[n] != 0)
        ++n;
    out.Reserve(n);
    for (uint64 i = 0; i < n;) {
        const uint8 b = bytes[i];
        uint32 c = 0;
        uint64 extra = 0;
        uint32 minimum = 0;
        // C2-DF start two-byte, E0-EF three-byte and F0-F4 four-byte sequences. Any other lead
        // byte (80-BF, C0, C1, F5-FF) sets extra to all ones, which marks a failure.
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xc2 && b <= 0xdf) {
            c = b & 0x1f; extra = 1; minimum = 0x80;
        } else if (b >= 0xe0 && b <= 0xef) {
            c = b & 0x0f; extra = 2; minimum = 0x800;
        } else if (b >= 0xf0 && b <= 0xf4) {
            c = b & 0x07; extra = 3; minimum = 0x10000;
        } else {
            extra = ~uint64(0);
        }
        // i + extra < n requires every continuation byte to lie before the end, so a sequence cut
        // off by the end or by a zero byte fails.
        bool ok = extra != ~uint64(0) && i + extra < n;
        for (uint64 k = 1; ok && k <= extra; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (bytes[i + k] & 0x3f);
        }
        // minimum rejects overlong forms (E0 80 80 decodes to 0, below 0x800); values past
        // 0x10FFFF and surrogate values also fail.
        if (ok && (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)))
            ok = false;
        if (!ok) {
            // Not well-formed: the whole text is Latin-1.
            jxpath latin;
            // Anything already decoded into out is dropped and each byte becomes the unit of the
            // same value. "caf" then E9 gives a last unit of 0x00E9, because E9 expects two
            // continuation bytes that are missing.
            latin.Reserve(n);
            for (uint64 k = 0; k < n; ++k)
                latin.AppendUnit(bytes[k]);
            return latin;
        }
        // The reverse of ToUtf8: 0x1F600 becomes the pair 0xD83D, 0xDE00.
        if (c >= 0x10000) {
            out.AppendUnit(static_cast<uint16>(0xd800 + ((c - 0x10000) >> 10)));
            out.AppendUnit(static_cast<uint16>(0xdc00 + ((c - 0x10000) & 0x3ff)));
        } else {
            out.AppendUnit(static_cast<uint16>(c));
        }
        i += extra + 1;
    }
    return out;
}

bool operator==(const jxpath& a, const jxstring_view& v)
{
    if (a.length != v.length)
        return false;
    for (uint64 i = 0; i < a.length; ++i) {
        if (a.data[i] != jxwiden_signed(v.data[i]))
            return false;
    }
    return true;
}

bool jxpath::EndsWith(const jxstring_view& v) const
{
    if (v.length > length)
        return false;
    // Only the last v.length units are compared; an empty view compares none and matches.
    const uint64 first = length - v.length;
    for (uint64 i = 0; i < v.length; ++i) {
        if (data[first + i] != jxwiden_signed(v.data[i]))
            return false;
    }
    return true;
}

int32 jxpath::Compare(const jxpath& other) const
{
    const uint64 n = length < other.length ? length : other.length;
    for (uint64 i = 0; i < n; ++i) {
        if (data[i] != other.data[i])
            return static_cast<int32>(data[i]) - static_cast<int32>(other.data[i]);
    }
    return length < other.length ? -1 : (length > other.length ? 1 : 0);
}

int64 jxpath::Find(const jxstring_view& needle, uint64 start) const
{
    return ScanFind(length, needle.length, start, [&](uint64 i, uint64 k) {
        // ScanFind calls the lambda with i, an index into the path, and k, an index into the
        // needle.
        return data[i] == jxwiden_signed(needle.data[k]);
    });
}

int64 jxpath::FindNoCase(const string8& needle, uint64 start) const
{
    return ScanFind(length, needle.length, start, [&](uint64 i, uint64 k) {
        return FoldLower(data[i]) == FoldLower(needle.data[k]);
    });
}

int64 jxpath::FindNoCase(const jxstring_view& needle, uint64 start) const
{
    return ScanFind(length, needle.length, start, [&](uint64 i, uint64 k) {
        // The needle byte is read as uint8, so bytes 0x80-0xFF match units 0x80-0xFF, while Find
        // widens with jxwiden_signed.
        uint8 b = static_cast<uint8>(needle.data[k]);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<uint8>(b + ('a' - 'A'));
        return FoldLower(data[i]) == b;
    });
}

int64 jxpath::FindUnit(uint16 u, uint64 start) const
{
    // A start at or past length skips the loop and returns -1.
    for (uint64 i = start; i < length; ++i) {
        if (data[i] == u)
            return static_cast<int64>(i);
    }
    return -1;
}

int64 jxpath::FindLastUnit(uint16 u) const
{
    for (uint64 i = length; i > 0; --i) {
        if (data[i - 1] == u)
            return static_cast<int64>(i - 1);
    }
    return -1;
}

}  // namespace jx
