/*
 * Checks the two owned string types: string8u, a byte string with 36 bytes of inline room, and
 * string8, a string of 16-bit units with 32 units inline. The cases pin capacity growth, exact
 * copies, and move assignment that exchanges heap blocks. They also cover widening and narrowing
 * between the two types, comparison, search, substrings, replacement and the numeric check. Text
 * narrows a string for comparison. Bytes builds a string8u that can contain zero bytes.
 */
#include "jx/foundation/string8.h"

#include <string>

#include <gtest/gtest.h>

using namespace jx;

namespace {

std::string Text(const string8u& s)
{
    return std::string(s.AsStringView());
}

// string8 units narrowed for readable expectations (units must be below 256).
std::string Text(const string8& s)
{
    // Each unit is cast to char, so a unit of 256 or more would lose its high byte.
    std::string out;
    for (uint64 i = 0; i < s.length; ++i)
        out.push_back(static_cast<char>(s.data[i]));
    return out;
}

// Appending byte by byte keeps the zero bytes that a zero-terminated constructor stops at.
string8u Bytes(const char* text, uint64 n)
{
    string8u s;
    for (uint64 i = 0; i < n; ++i)
        s.AppendChar(text[i]);
    return s;
}

}  // namespace

// The maximum length and text constructor copies until the zero or the limit, whichever comes
// first. The storage fits the copied text exactly, so a limit of 2^40 over "short" stays inline,
// and 40 bytes get capacity 40. A null pointer gives an empty string.
TEST(string8u, constructors_stop_at_zero_and_reserve_exactly)
{
    string8u abc(10, "abc");
    EXPECT_EQ(Text(abc), "abc");
    EXPECT_TRUE(abc.IsInline());
    const std::string forty(40, 'x');
    string8u big(forty.c_str());
    EXPECT_FALSE(big.IsInline());
    EXPECT_EQ(big.Capacity(), 40u);
    EXPECT_EQ(Text(string8u(nullptr)), "");
    EXPECT_EQ(Text(string8u(jxstring_view("ab"), jxstring_view("cd"))), "abcd");
    EXPECT_EQ(Text(string8u("left", 2)), "le");
    // A generous length over a short text costs no block.
    EXPECT_TRUE(string8u(uint64(1) << 40, "short").IsInline());
    EXPECT_TRUE(string8(uint64(1) << 40, "short").IsInline());
    EXPECT_EQ(string8(40, std::string(40, 'z').c_str()).Capacity(), 40u);
}

// Appending 36 bytes to a full inline string moves the data into a block while the view still
// points at the old bytes. The result must still be 72 copies, and assigning s its own view keeps
// all 72.
TEST(string8u, appending_a_view_of_itself_survives_growth)
{
    string8u s(std::string(36, 'k').c_str());
    s.Append(s.View());  // the block moves while the view's bytes are read
    EXPECT_EQ(Text(s), std::string(72, 'k'));
    s = s.View();
    EXPECT_EQ(s.length, 72u);
}

// Growth matches one and a half times the old capacity plus 64: 36 * 3 / 2 + 64 = 118 on the 37th
// byte, then 118 * 3 / 2 + 64 = 241 on the 119th.
TEST(string8u, appending_the_37th_byte_grows_to_118_then_241)
{
    string8u s;
    for (int i = 0; i < 36; ++i)
        s.AppendChar('a');
    EXPECT_TRUE(s.IsInline());
    EXPECT_EQ(s.Capacity(), 36u);
    s.AppendChar('b');
    EXPECT_EQ(s.Capacity(), 118u);
    EXPECT_EQ(s[36], 'b');
    EXPECT_EQ(s[0], 'a');  // the inline area went with it
    for (int i = 0; i < 82; ++i)
        s.AppendChar('c');
    EXPECT_EQ(s.Capacity(), 241u);
}

// A whole-string append takes the larger of the growth rule and the exact need. Adding 200 to 10
// bytes needs 210, which beats 118. Self-append needs 420, which beats 379. One more byte then
// grows by the rule to 694.
TEST(string8u, whole_string_append_grows_to_max_of_rule_and_need)
{
    string8u s("0123456789");
    string8u big(std::string(200, 'y').c_str());
    s.Append(big);
    EXPECT_EQ(s.Capacity(), 210u);
    s.Append(s);  // self-append
    EXPECT_EQ(s.length, 420u);
    EXPECT_EQ(s[210], '0');
    EXPECT_EQ(s.Capacity(), 420u);
    s.Append(jxstring_view("z\0q", 3));  // stops at the zero byte
    EXPECT_EQ(s.length, 421u);
    EXPECT_EQ(s.Capacity(), 420u * 3 / 2 + 64);
}

// Copy construction reserves exactly the source length, so 100 bytes held in a 241-byte block copy
// into 100, and a 20-byte copy stays inline.
TEST(string8u, copies_are_exact)
{
    string8u s;
    for (int i = 0; i < 119; ++i)
        s.AppendChar('a');
    s.Truncate(100);
    EXPECT_EQ(s.Capacity(), 241u);
    string8u copy(s);
    EXPECT_EQ(copy.Capacity(), 100u);
    string8u twenty(std::string(20, 'b').c_str());
    string8u twenty_copy = twenty.Copy();
    EXPECT_TRUE(twenty_copy.IsInline());
    // Assignment grows to exactly the source length and never shrinks.
    string8u target("x");
    target = s;
    EXPECT_EQ(target.Capacity(), 100u);
    target = twenty;
    EXPECT_EQ(target.Capacity(), 100u);
    EXPECT_EQ(Text(target), std::string(20, 'b'));
}

// Moving a heap string into another heap string swaps the blocks, so b ends up owning a's old
// 50-unit block. The later moves cover an inline target, an inline source and construction.
TEST(string8, move_assignment_between_heap_strings_exchanges_blocks)
{
    string8 a(std::string(50, 'a').c_str());
    string8 b(std::string(60, 'b').c_str());
    const uint16* a_block = a.data;
    a = std::move(b);
    EXPECT_EQ(Text(a), std::string(60, 'b'));
    EXPECT_EQ(Text(b), std::string(50, 'a'));
    EXPECT_EQ(b.data, a_block);
    EXPECT_EQ(b.Capacity(), 50u);

    // Heap source into an inline target: the target takes the block.
    string8 inline_target("x");
    const uint16* a_data = a.data;
    inline_target = std::move(a);
    EXPECT_EQ(inline_target.data, a_data);
    EXPECT_TRUE(a.IsInline());
    EXPECT_EQ(a.length, 0u);
    // Inline source into a heap target: units copied, source emptied.
    string8 small("small");
    inline_target = std::move(small);
    EXPECT_EQ(Text(inline_target), "small");
    EXPECT_FALSE(inline_target.IsInline());
    EXPECT_EQ(small.length, 0u);
    // Move construction.
    string8 moved(std::move(b));
    EXPECT_EQ(moved.data, a_block);
    EXPECT_TRUE(b.IsInline());
    EXPECT_EQ(b.length, 0u);
}

// Growth matches one and a half times plus 32: 32 * 3 / 2 + 32 = 80, 80 * 3 / 2 + 32 = 152, then
// 152 * 3 / 2 + 32 = 260. So 153 appends cross all three steps.
TEST(string8, growth_from_inline_is_80_then_152_then_260)
{
    string8 s;
    uint64 seen[3] = {};
    int k = 0;
    for (int i = 0; i < 153; ++i) {
        const uint64 before = s.Capacity();
        s.AppendUnit('a');
        if (s.Capacity() != before)
            seen[k++] = s.Capacity();
    }
    EXPECT_EQ(seen[0], 80u);
    EXPECT_EQ(seen[1], 152u);
    EXPECT_EQ(seen[2], 260u);
}

// The char constructor treats '\0' as empty and zero-extends. operator+ with a char appends even a
// zero and sign-extends, so 0xe9 becomes 0xffe9. A view compares by sign-extended bytes, so only
// the string built with + equals it. An int argument reserves the inline 32, while a uint64 of 40
// reserves exactly 40.
TEST(string8, char_constructor_and_plus_char_widen_differently)
{
    EXPECT_EQ(string8('\0').length, 0u);
    string8 s = string8("ab") + '\0';
    ASSERT_EQ(s.length, 3u);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(string8('\xe9')[0], 0x00e9);          // zero-extension
    EXPECT_EQ((string8("") + '\xe9')[0], 0xffe9);   // sign-extension
    // Appends and constructors zero-extend; comparison with a view sign-extends.
    string8 from_bytes("\xe9");
    EXPECT_FALSE(from_bytes == jxstring_view("\xe9"));
    EXPECT_TRUE(from_bytes == string8u("\xe9"));
    EXPECT_TRUE((string8() + '\xe9') == jxstring_view("\xe9"));
    EXPECT_EQ(string8(7).Capacity(), 32u);
    EXPECT_EQ(string8(uint64(40)).Capacity(), 40u);
}

// ToString8u writes '?' for each unit wider than a byte, while TryToString8u returns no value at
// all. Widening a string8u stops at a zero byte, so "ab\0c" becomes 2 units.
TEST(string8, narrowing_to_bytes)
{
    string8 s("a");
    s.AppendUnit(0x263a);
    s.AppendUnit('b');
    EXPECT_EQ(Text(s.ToString8u()), "a?b");
    EXPECT_FALSE(s.TryToString8u().has_value());
    auto ok = string8("plain").TryToString8u();
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(Text(*ok), "plain");
    EXPECT_EQ(Text(string8u("x\xff").ToString8()), "x\xff");
    string8u with_zero = Bytes("ab\0c", 4);
    EXPECT_EQ(string8(with_zero).length, 2u);
}

TEST(string8, copy_to_writes_at_most_size_minus_one)
{
    string8 s("abcdef");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // At most size - 1 units are copied, then a terminating zero. The return is the count copied,
    // and buffer[4] past the zero is untouched.
    EXPECT_EQ(s.CopyTo(buffer, 4), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
    EXPECT_EQ(s.CopyTo(buffer, 8), 6u);
    EXPECT_STREQ(buffer, "abcdef");
    // A size of zero writes nothing.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(s.CopyTo(buffer, 0), 0u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(s.CopyTo(buffer, 1), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

// Compare returns the difference of the first unequal bytes read unsigned, or +1 or -1 when one
// string is a prefix of the other. So 0xff against 'a' gives 255 - 97 = 158.
TEST(string8u, compare_and_prefix)
{
    struct Case { const char* a; const char* b; int32 want; };
    const Case kCases[] = {
        // a      b       want
        { "ab",   "abc",  -1 },
        { "abc",  "ab",    1 },
        { "b",    "a",     1 },
        { "a",    "b",    -1 },
        { "same", "same",  0 },
        { "\xff", "a",     0xff - 'a' },  // bytes compare unsigned
        { "",     "",      0 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(string8u(c.a).Compare(string8u(c.b)), c.want);
    }
    EXPECT_TRUE(string8u("abc").StartsWith(string8u("")));
    EXPECT_TRUE(string8u("abc").StartsWith(string8u("ab")));
    EXPECT_FALSE(string8u("ab").StartsWith(string8u("abc")));
    EXPECT_TRUE(string8u("ttx_dxt1").EqualsLiteral("ttx_dxt1"));
    EXPECT_FALSE(string8u("ttx_dxt").EqualsLiteral("ttx_dxt1"));
}

TEST(string8, compare_no_case_folds_to_upper)
{
    // Folding to upper case puts '_' after every letter, although it sits before lower-case 'a'.
    EXPECT_GT(string8("_").CompareNoCase(string8("a")), 0);  // '_' 95 after 'A' 65
    EXPECT_EQ(string8("HeLLo").CompareNoCase(string8("hello")), 0);
    EXPECT_EQ(string8("ab").CompareNoCase(string8("ABC")), -1);
    EXPECT_TRUE(string8("png").EqualsLiteral("png"));
}

// Find returns -1 for an empty needle or a needle longer than the text, and finds nothing from a
// start too late to fit the needle. FindChar and FindLastChar return -1 on a miss.
TEST(string8u, searching)
{
    const string8u s("abcabc");
    EXPECT_EQ(s.Find(jxstring_view("bc")), 1);
    EXPECT_EQ(s.Find(jxstring_view("bc"), 2), 4);
    EXPECT_EQ(s.Find(jxstring_view("")), -1);
    EXPECT_EQ(s.Find(jxstring_view("bc"), 4), 4);
    EXPECT_EQ(s.Find(jxstring_view("bc"), 5), -1);  // start = length - needle + 1
    EXPECT_EQ(s.Find(jxstring_view("abcabcd")), -1);
    EXPECT_EQ(s.FindChar('c', 3), 5);
    EXPECT_EQ(s.FindChar('c', 6), -1);
    EXPECT_EQ(s.FindLastChar('a'), 3);
    EXPECT_EQ(s.FindLastChar('z'), -1);
    EXPECT_EQ(string8u("Hello World").FindNoCase(string8u("wORLD")), 6);
}

// FindLastOf returns the last unit that matches any member of the set. An empty set gives -1.
TEST(string8, searching)
{
    const string8 s("C:/Dir/File.PNG");
    EXPECT_EQ(s.Find(string8("/")), 2);
    EXPECT_EQ(s.Find(string8("/"), 3), 6);
    EXPECT_EQ(s.FindLastOf(string8("/\\")), 6);
    EXPECT_EQ(s.FindLastOf(string8("")), -1);
    EXPECT_EQ(s.FindNoCase(jxstring_view(".png")), 11);
    EXPECT_EQ(s.FindNoCase(string8("file")), 7);
    EXPECT_EQ(s.FindNoCase(jxstring_view(".png"), 12), -1);
    // The folded needle byte is sign-extended, so it never matches a
    // zero-extended unit of 0x80 and above.
    EXPECT_EQ(string8("\xc9").FindNoCase(jxstring_view("\xc9")), -1);
}

// Left stops at a zero byte even inside its count, and the other calls clip counts to the text.
// Range takes inclusive start and end indices, so Range(0, 0) is one byte and Range(2, 1) is
// empty.
TEST(string8u, substrings_stop_at_zero_and_clip)
{
    const string8u zero = Bytes("a\0b", 3);
    EXPECT_EQ(Text(zero.Left(3)), "a");
    const string8u s("abcdef");
    struct Case { string8u got; const char* want; };
    const Case kCases[] = {
        { s.Left(3),            "abc" },
        { s.Left(100),          "abcdef" },
        { s.Right(2),           "ef" },
        { s.Right(100),         "abcdef" },
        { s.Substring(2, 3),    "cde" },
        { s.Substring(4, 100),  "ef" },
        { s.Substring(6, 1),    "" },
        { s.Substring(1, 0),    "" },
        { s.SubstringFrom(3),   "def" },
        { s.SubstringFrom(9),   "" },
        { s.Range(2, 1),        "" },
        { string8u("abc").Range(1, 100), "bc" },
        { s.Range(0, 0),        "a" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Text(c.got), c.want);
}

TEST(string8, substrings)
{
    const string8 s("abcdef");
    EXPECT_EQ(Text(s.Left(2)), "ab");
    EXPECT_EQ(Text(s.Right(2)), "ef");
    EXPECT_EQ(Text(s.Substring(1, 2)), "bc");
    EXPECT_EQ(Text(s.SubstringFrom(5)), "f");
    EXPECT_EQ(Text(s.Range(1, 3)), "bcd");
    string8 with_zero("ab");
    with_zero.AppendUnit(0);
    with_zero.AppendUnit('c');
    // The zero unit ends the copied text, so Right gives nothing here, unlike jxpath's Right,
    // which keeps zeros.
    EXPECT_EQ(with_zero.Right(2).length, 0u);
}

// Searching resumes after each inserted replacement, so replacing "a" with "aa" doubles each a
// once instead of looping forever. An empty pattern leaves the text unchanged.
TEST(string8, replace_all_never_searches_inserted_text)
{
    struct Case { const char* text; const char* what; const char* with; const char* want; };
    const Case kCases[] = {
        // text        what   with    want
        { "aaa",       "a",   "aa",   "aaaaaa" },
        { "a.b.c",     ".",   "/",    "a/b/c" },
        { "abcabc",    "bc",  "",     "aa" },
        { "abc",       "",    "x",    "abc" },
        { "%USER%/x",  "%USER%", "someone", "someone/x" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        string8 s(c.text);
        s.ReplaceAll(string8(c.what), string8(c.with));
        EXPECT_EQ(Text(s), c.want);
    }
}

// IsNumeric accepts signs, a decimal point and parentheses, but rejects exponent letters and empty
// text. ToLower changes ASCII letters only and leaves 0xc0 as it is.
TEST(string8u, is_numeric_and_lower_case)
{
    EXPECT_FALSE(string8u("").IsNumeric());
    EXPECT_FALSE(string8u("1e5").IsNumeric());
    EXPECT_TRUE(string8u("(-1.5)").IsNumeric());
    EXPECT_TRUE(string8u("+12").IsNumeric());
    string8u mixed("MiXeD_\xc0");
    mixed.ToLower();
    EXPECT_EQ(Text(mixed), "mixed_\xc0");
}

// Assigning a view reuses the existing block, and s + view reserves exactly 45. AssignChars copies
// at most the given count. Truncate never lengthens. DropLast clips at zero.
TEST(string8u, view_assignment_and_concatenation)
{
    string8u s(std::string(50, 'q').c_str());
    const uint64 capacity = s.Capacity();
    s = jxstring_view("short");
    EXPECT_EQ(Text(s), "short");
    EXPECT_EQ(s.Capacity(), capacity);  // the block stays
    string8u joined = s + jxstring_view(std::string(40, 'r').c_str(), 40);
    EXPECT_EQ(joined.Capacity(), 45u);
    EXPECT_EQ(joined.length, 45u);
    s.AssignChars(3, "xyzw");
    EXPECT_EQ(Text(s), "xyz");
    s.Truncate(10);
    EXPECT_EQ(s.length, 3u);
    s.DropLast(1);
    EXPECT_EQ(Text(s), "xy");
    s.DropLast(5);
    EXPECT_EQ(s.length, 0u);
}

// ResetCapacity empties the string and reserves the given room. Above the inline size it allocates
// exactly that much; at or below it, it returns to inline storage of 32 units for string8 and 36
// bytes for string8u. A sum reserves exactly its 41 units.
TEST(string8, reset_capacity_and_prefix_constructor)
{
    string8 s("abc");
    s.ResetCapacity(33);
    EXPECT_FALSE(s.IsInline());
    EXPECT_EQ(s.Capacity(), 33u);
    EXPECT_EQ(s.length, 0u);
    s.ResetCapacity(32);
    EXPECT_TRUE(s.IsInline());
    string8u u("x");
    u.ResetCapacity(37);
    EXPECT_EQ(u.Capacity(), 37u);
    u.ResetCapacity(36);
    EXPECT_TRUE(u.IsInline());

    string8 joined(jxstring_view("list_"), string8("uint8"));
    EXPECT_EQ(Text(joined), "list_uint8");
    string8 plus = string8("a") + string8(std::string(40, 'b').c_str());
    EXPECT_EQ(plus.Capacity(), 41u);
}
