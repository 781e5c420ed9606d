// path.h: jxpath, the engine's owning file path of 16-bit units (112 inline,
// growth by capacity*3/2 + 32): building, splitting, comparing, searching.
// Uses foundation strings and the memory layer. No file access: that is the
// file system's.
//
// Paths are written with '/' and folder paths end in '/'. Splitting accepts
// '/' and the backslash, except SetExtension (only '/') and GetExtension
// (no separators at all). View bytes widen by sign-extension; string8u
// bytes by zero-extension.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"
#include "jx/foundation/text_storage.h"

namespace jx {

class jxpath : public jxtext_storage<uint16, 112, 32> {
public:
    jxpath() = default;
    // The min(count, length - position) units of source from position (zero
    // units included); empty when position >= length.
    jxpath(const jxpath& source, uint64 position, uint64 count);
    // The units of s.
    explicit jxpath(const string8& s);
    // The view's bytes sign-extended (as Append with a view).
    explicit jxpath(const jxstring_view& v);

    // Building.
    void Append(const jxpath& p) { PushUnits(p.data, p.length); }
    void Append(const string8& s) { PushUnits(s.data, s.length); }
    // All length bytes of the view (a zero byte too), sign-extended.
    void Append(const jxstring_view& v);
    void AppendUnit(uint16 u) { PushUnit(u); }
    // New paths sized exactly: this path followed by the operand.
    jxpath operator+(const jxpath& p) const;
    jxpath operator+(const string8& s) const;
    jxpath operator+(const jxstring_view& v) const;
    jxpath operator+(uint16 unit) const;
    // All bytes of s (zeros too), zero-extended.
    jxpath operator+(const string8u& s) const;
    // Shorter: cut to n; longer: grown to exactly n, padded with fill.
    void Resize(uint64 n, uint16 fill);
    // Replaces every unit from by to.
    void ReplaceUnit(uint16 from, uint16 to);

    // Taking apart.
    // A leading pair of equal separators becomes two backslashes; every
    // further run of separators becomes one '/'.
    static jxpath Normalize(const jxpath& p);
    // Units after the last separator at index 1 or later; the whole path
    // when there is none; empty when the path ends in a separator.
    jxpath GetFileName() const;
    // The file name cut at its last '.' unless that '.' is its first unit.
    jxpath GetBaseName() const;
    // Up to and including the last separator at index 1 or later; else empty.
    jxpath GetDirectory() const;
    // Units after the last '.' of the whole path (separators not looked at);
    // empty when there is none, it is at index 0 or the path ends in '.'.
    string8 GetExtension() const;
    // Cuts at the last '.' when it is not at index 0 and no '/' follows it,
    // then appends '.' and ext (sign-extended).
    void SetExtension(const jxstring_view& ext);
    jxpath Left(uint64 n) const;
    jxpath Right(uint64 n) const;
    jxpath SubstringFrom(uint64 position) const;
    // One byte per unit; units of 256 and more become '?'.
    string8u ToString8u() const;
    string8 ToString8() const;

    // UTF-8 text of the path (surrogate pairs joined; a lone surrogate
    // becomes U+FFFD), for handing names to the operating system.
    string8u ToUtf8() const;
    // A path from UTF-8 text; text that is not well-formed UTF-8 is taken as
    // Latin-1 as a whole. Stops at a zero byte.
    static jxpath FromUtf8(const char* text, uint64 length);

    // Comparing and searching.
    friend bool operator==(const jxpath& a, const jxpath& b)
    {
        return a.length == b.length &&
               (a.length == 0 || std::memcmp(a.data, b.data, a.length * sizeof(uint16)) == 0);
    }
    // Each unit equal to the view's byte sign-extended.
    friend bool operator==(const jxpath& a, const jxstring_view& v);
    // The last v.length units equal v's bytes sign-extended; an empty view matches.
    bool EndsWith(const jxstring_view& v) const;
    // Difference of the first differing units, else -1/0/1 by length.
    int32 Compare(const jxpath& other) const;
    // First index >= start of the needle (bytes sign-extended); -1 when the
    // needle is empty or longer, or start > length - needle length.
    int64 Find(const jxstring_view& needle, uint64 start = 0) const;
    // As Find, 'A'-'Z' folded to 'a'-'z' on both sides.
    int64 FindNoCase(const string8& needle, uint64 start = 0) const;
    // As Find; the unit folded, the needle byte folded then zero-extended.
    int64 FindNoCase(const jxstring_view& needle, uint64 start = 0) const;
    // First index >= start holding u; -1 when start >= length or none.
    int64 FindUnit(uint16 u, uint64 start = 0) const;
    // Last index holding u, or -1.
    int64 FindLastUnit(uint16 u) const;
};

}  // namespace jx
