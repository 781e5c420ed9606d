/*
 * Checks jxpath, a string of 16-bit units that holds file paths, with table-driven gtest cases.
 * The cases cover separator normalization and the split into file name, base name, directory and
 * extension. They also cover extension replacement, substrings, inline versus heap capacity, and
 * concatenation with the other string types. Searches are tested both case-sensitive and
 * case-folding, along with UTF-8 conversion with its Latin-1 fallback and move assignment. P
 * builds each path from text, and Text narrows it back to std::string for comparison.
 */
#include "jx/foundation/path.h"

#include <string>

#include <gtest/gtest.h>

using namespace jx;

namespace {

// A path from ASCII text, with "\\" written as the backslash.
jxpath P(const char* text)
{
    return jxpath(jxstring_view::FromCString(text));
}

std::string Text(const jxpath& p)
{
    // Narrows through ToString8u, so any unit wider than a byte shows as '?', as the wide-unit
    // case in the operators test expects.
    return std::string(p.ToString8u().AsStringView());
}

std::string Text(const string8& s)
{
    return std::string(s.ToString8u().AsStringView());
}

}  // namespace

// Each run of separators of either kind becomes one '/'. A leading pair of equal separators is
// kept as the "\\" prefix, even when written as "//". A third leading separator starts a new run
// and becomes '/'. A mixed pair such as "/\" is treated as an ordinary run, and dot segments are
// left alone.
TEST(jxpath, normalize)
{
    struct Case { const char* in; const char* want; };
    const Case kCases[] = {
        // in                              want
        { "\\\\server\\share//dir\\\\file", "\\\\server/share/dir/file" },
        { "//a//b",                        "\\\\a/b" },
        { "a\\\\\\b/",                     "a/b/" },
        { "\\\\\\x",                       "\\\\/x" },   // a third separator gives '/'
        { "/\\x",                          "/x" },       // unequal pair: an ordinary run
        { "a/./b",                         "a/./b" },    // dots are kept
        { "",                              "" },
        { "/",                             "/" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Text(jxpath::Normalize(P(c.in))), c.want);
    }
}

// A separator or dot at index 0 is never a split point, so "/file" has no directory and ".hidden"
// has no extension. The extension is everything after the last '.' in the whole path, so
// "dir.old/file" reports "old/file". The base name drops only the last extension, giving
// "file.tar". Both slash kinds end the directory.
TEST(jxpath, splitting)
{
    struct Case { const char* path; const char* name; const char* base; const char* dir; const char* ext; };
    const Case kCases[] = {
        // path               name         base        dir        ext
        { "dir/file.txt",     "file.txt",  "file",     "dir/",    "txt" },
        { "/file",            "/file",     "/file",    "",        "" },
        { "dir/",             "",          "",         "dir/",    "" },
        { "file",             "file",      "file",     "",        "" },
        { "a/b/c.txt",        "c.txt",     "c",        "a/b/",    "txt" },
        { "a/",               "",          "",         "a/",      "" },
        { "x",                "x",         "x",        "",        "" },
        { "dir/file.tar.gz",  "file.tar.gz", "file.tar", "dir/",  "gz" },
        { "dir/.hidden",      ".hidden",   ".hidden",  "dir/",    "hidden" },
        { "dir.old/file",     "file",      "file",     "dir.old/", "old/file" },
        { ".hidden",          ".hidden",   ".hidden",  "",        "" },
        { "a.",               "a.",        "a",        "",        "" },
        { "c:\\tex\\a.png",   "a.png",     "a",        "c:\\tex\\", "png" },
        { "",                 "",          "",         "",        "" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        const jxpath p = P(c.path);
        EXPECT_EQ(Text(p.GetFileName()), c.name);
        EXPECT_EQ(Text(p.GetBaseName()), c.base);
        EXPECT_EQ(Text(p.GetDirectory()), c.dir);
        EXPECT_EQ(Text(p.GetExtension()), c.ext);
    }
}

// Only '/' decides whether a dot belongs to the file name. In "a.d/b" the dot sits before a slash,
// so ".ttx" is appended. In "a.d\b" the backslash is not seen, so everything from the dot on is
// replaced, giving "a.ttx". A leading dot, as in ".cfg", is not treated as an extension.
TEST(jxpath, set_extension_only_respects_forward_slash)
{
    struct Case { const char* path; const char* want; };
    const Case kCases[] = {
        { "a/b.png",   "a/b.ttx" },
        { "a.d/b",     "a.d/b.ttx" },
        { "a.d\\b",    "a.ttx" },
        { ".cfg",      ".cfg.ttx" },
        { "plain",     "plain.ttx" },
        { "x.tar.gz",  "x.tar.ttx" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        jxpath p = P(c.path);
        p.SetExtension("ttx");
        EXPECT_EQ(Text(p), c.want);
    }
}

// Resize pads with the given unit or cuts. DropLast, Left, Right, SubstringFrom and the source,
// start, count constructor clip out-of-range counts to the text, and a start past the end gives an
// empty path.
TEST(jxpath, resize_drop_and_substrings)
{
    jxpath p = P("ab");
    p.Resize(5, '_');
    EXPECT_EQ(Text(p), "ab___");
    p.Resize(1, '_');
    EXPECT_EQ(Text(p), "a");
    p.Resize(0, '_');
    EXPECT_EQ(p.length, 0u);
    jxpath q = P("abc");
    q.DropLast(10);
    EXPECT_EQ(q.length, 0u);
    const jxpath s = P("abcdef");
    EXPECT_EQ(Text(s.Left(2)), "ab");
    EXPECT_EQ(Text(s.Left(20)), "abcdef");
    EXPECT_EQ(Text(s.Right(2)), "ef");
    EXPECT_EQ(s.Right(0).length, 0u);
    EXPECT_EQ(Text(s.SubstringFrom(4)), "ef");
    EXPECT_EQ(s.SubstringFrom(6).length, 0u);
    EXPECT_EQ(Text(jxpath(s, 1, 3)), "bcd");
    EXPECT_EQ(jxpath(s, 7, 3).length, 0u);
    // Path substrings keep zero units.
    jxpath zero = P("a");
    zero.AppendUnit(0);
    zero.AppendUnit('b');
    // Right(2) covers the zero unit and 'b', so both count. string8's Right stops at a zero
    // instead, as its substring test shows.
    EXPECT_EQ(zero.Right(2).length, 2u);
    jxpath slashes = P("a\\b\\c");
    slashes.ReplaceUnit('\\', '/');
    EXPECT_EQ(Text(slashes), "a/b/c");
}

// A path holds up to 112 units inline. A copy of a longer path gets a block of exactly its length,
// 113. Appending one unit to a full inline path grows it to 200. A sum longer than the inline room
// gets exactly the combined length, 120.
TEST(jxpath, capacities)
{
    const std::string long_text(113, 'p');
    const jxpath long_path = P(long_text.c_str());
    const jxpath copy(long_path);
    EXPECT_FALSE(copy.IsInline());
    EXPECT_EQ(copy.Capacity(), 113u);
    jxpath full = P(std::string(112, 'f').c_str());
    EXPECT_TRUE(full.IsInline());
    full.AppendUnit('x');
    EXPECT_EQ(full.Capacity(), 200u);
    EXPECT_EQ(Text(full).substr(110), "ffx");
    const jxpath sum = P(std::string(100, 'a').c_str()) + P(std::string(20, 'b').c_str());
    EXPECT_EQ(sum.Capacity(), 120u);
    const jxpath small = P("a") + P("b");
    EXPECT_TRUE(small.IsInline());
}

// A view's byte is sign-extended, so 0xe9 becomes 0xffe9, while a string8u byte is zero-extended
// to 0x00e9. Equality against a view uses the sign-extended form, so only the first path compares
// equal.
TEST(jxpath, operators_widen_views_signed_and_string8u_zero)
{
    const jxpath base = P("dir/");
    EXPECT_EQ(Text(base + P("f")), "dir/f");
    EXPECT_EQ(Text(base + string8("s8")), "dir/s8");
    EXPECT_EQ(Text(base + jxstring_view("v")), "dir/v");
    EXPECT_EQ(Text(base + uint16('u')), "dir/u");
    EXPECT_EQ(Text(base + string8u("bytes")), "dir/bytes");
    const jxpath high_view = jxpath() + jxstring_view("\xe9");
    EXPECT_EQ(high_view[0], 0xffe9);
    const jxpath high_bytes = jxpath() + string8u("\xe9");
    EXPECT_EQ(high_bytes[0], 0x00e9);
    EXPECT_TRUE(high_view == jxstring_view("\xe9"));
    EXPECT_FALSE(high_bytes == jxstring_view("\xe9"));
    // A view's zero byte is appended like any other.
    const jxpath with_zero = jxpath() + jxstring_view("a\0b", 3);
    EXPECT_EQ(with_zero.length, 3u);
    EXPECT_EQ(Text(P("x").ToString8()), "x");
    jxpath wide;
    wide.AppendUnit(0x263a);
    // 0x263a does not fit in a byte, so ToString8u writes '?'.
    EXPECT_EQ(wide.ToString8u().AsStringView(), "?");
}

// Compare goes unit by unit and puts a shorter prefix first. Find and EndsWith are case-sensitive,
// while FindNoCase folds both sides. Find returns -1 for an empty needle, for a miss, or when the
// start index leaves too little text. In "Content/Tex/Ground.PNG" the slashes sit at 7 and 11, so
// "Tex" is found at 8 and "PNG" at 19.
TEST(jxpath, comparing_and_searching)
{
    EXPECT_EQ(P("a/b").Compare(P("a/b/c")), -1);
    EXPECT_EQ(P("a/b/c").Compare(P("a/b")), 1);
    EXPECT_EQ(P("a/b").Compare(P("a/b")), 0);
    EXPECT_EQ(P("a/c").Compare(P("a/b")), 1);
    EXPECT_TRUE(P("tex/a.png").EndsWith(".png"));
    EXPECT_TRUE(P("tex/a.png").EndsWith(""));
    EXPECT_FALSE(P("png").EndsWith("a.png"));
    EXPECT_FALSE(P("A.PNG").EndsWith(".png"));

    const jxpath p = P("Content/Tex/Ground.PNG");
    EXPECT_EQ(p.Find("Tex"), 8);
    EXPECT_EQ(p.Find("tex"), -1);
    EXPECT_EQ(p.Find(""), -1);
    EXPECT_EQ(p.Find("PNG", 20), -1);
    EXPECT_EQ(p.Find("PNG", 19), 19);
    EXPECT_EQ(p.FindNoCase(jxstring_view("/TEX/")), 7);
    EXPECT_EQ(p.FindNoCase(string8("ground.png")), 12);
    EXPECT_EQ(p.FindNoCase(jxstring_view("tex"), 9), -1);
    EXPECT_EQ(p.FindUnit('/'), 7);
    EXPECT_EQ(p.FindUnit('/', 8), 11);
    EXPECT_EQ(p.FindUnit('/', 100), -1);
    EXPECT_EQ(p.FindLastUnit('/'), 11);
    EXPECT_EQ(p.FindLastUnit('#'), -1);
    // The view form folds the byte and zero-extends it.
    const jxpath high = jxpath() + string8u("\xc9");
    EXPECT_EQ(high.FindNoCase(jxstring_view("\xc9")), 0);
    // Find compares the sign-extended view byte with the zero-extended unit, so it misses where
    // FindNoCase matches.
    EXPECT_EQ(high.Find(jxstring_view("\xc9")), -1);
}

// FromUtf8 decodes up to the given byte count into 16-bit units: a two-byte and a three-byte
// sequence each become one unit, and the four-byte one becomes the pair at 7 and 8. ToUtf8 gives
// back the same bytes. Invalid or cut input falls back to reading each byte as Latin-1. A zero
// byte ends the text. A lone surrogate is written as the three bytes shown.
TEST(jxpath, utf8_round_trip_and_latin1_fallback)
{
    const char* text = "caf\xc3\xa9/\xe2\x98\xba/\xf0\x9f\x98\x80.png";
    const jxpath p = jxpath::FromUtf8(text, 100);
    EXPECT_EQ(p[3], 0x00e9);
    EXPECT_EQ(p[5], 0x263a);
    EXPECT_EQ(p[7], 0xd83d);
    EXPECT_EQ(p[8], 0xde00);
    EXPECT_EQ(std::string(p.ToUtf8().AsStringView()), text);
    const jxpath latin = jxpath::FromUtf8("caf\xe9", 4);
    EXPECT_EQ(latin.length, 4u);
    EXPECT_EQ(latin[3], 0x00e9);
    jxpath lone;
    lone.AppendUnit(0xd800);
    EXPECT_EQ(std::string(lone.ToUtf8().AsStringView()), "\xef\xbf\xbd");
    EXPECT_EQ(jxpath::FromUtf8("ab\0cd", 5).length, 2u);
    EXPECT_EQ(jxpath::FromUtf8("\xe2\x98", 2).length, 2u);  // cut sequence: Latin-1
}

// Moving one heap path into another swaps their blocks, so b keeps a's old 150 units. Moving a
// heap path into an inline one hands the block over and leaves the source empty and inline.
TEST(jxpath, move_assignment_between_heap_paths_exchanges_blocks)
{
    jxpath a = P(std::string(150, 'a').c_str());
    jxpath b = P(std::string(160, 'b').c_str());
    a = std::move(b);
    EXPECT_EQ(a.length, 160u);
    EXPECT_EQ(b.length, 150u);
    jxpath c = P("c");
    c = std::move(a);
    EXPECT_EQ(c.length, 160u);
    EXPECT_TRUE(a.IsInline());
    EXPECT_EQ(a.length, 0u);
}
