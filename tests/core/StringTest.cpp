/*
 * Checks the static String helpers by comparing fixed inputs with expected text or numbers, mostly
 * as tables of cases looped through one assertion. The tables pin down edge behaviour: clamping of
 * out-of-range integers, the prefixes and signs the parsers accept, negative counts, empty inputs,
 * and how splitting and replacing treat empty pieces and overlaps. Misuse is checked separately
 * through the engine error macro with its exact message.
 */
#include "core/String.h"

#include "TestSupport.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using Pieces = std::vector<std::string>;

TEST(String, FromNumber) {
    EXPECT_EQ(String::FromNumber(-42), "-42");
    EXPECT_EQ(String::FromNumber(INT_MIN), "-2147483648");
    EXPECT_EQ(String::FromNumber(4294967295u), "4294967295");
    EXPECT_EQ(String::FromNumber(-5000000000L), "-5000000000");
    EXPECT_EQ(String::FromNumber(18446744073709551615UL), "18446744073709551615");
    struct Case {
        double value;
        const char* text;
    };
    // The expected double texts match printf's %g form with six significant digits, so 1234567
    // becomes "1.23457e+06", and 0.00001 switches to exponent form while 0.0001 does not. The
    // float 1/3 is widened to double and still rounds to "0.333333".
    for (auto [value, text] : std::vector<Case>{{1.5, "1.5"},
                                                {100, "100"},
                                                {0.1, "0.1"},
                                                {1234567, "1.23457e+06"},
                                                {123456, "123456"},
                                                {0.0001, "0.0001"},
                                                {0.00001, "1e-05"},
                                                {-2.5, "-2.5"},
                                                {0, "0"},
                                                {1.0f / 3.0f, "0.333333"},
                                                {INFINITY, "inf"}}) {
        EXPECT_EQ(String::FromNumber(value), text) << value;
    }
}

TEST(String, LengthAscChr) {
    EXPECT_EQ(String::Length(""), 0);
    // Length counts every byte of the std::string, so the embedded NUL makes this 3, not 1.
    EXPECT_EQ(String::Length(std::string("a\0b", 3)), 3);
    EXPECT_EQ(String::Asc(""), 0);
    EXPECT_EQ(String::Asc("A"), 65);
    // The byte is read as a signed char: 0xC4 is 196, and 196 - 256 gives -60.
    EXPECT_EQ(String::Asc("\xC4"), -60);
    EXPECT_EQ(String::Chr(65), "A");
    EXPECT_EQ(String::Chr(0), std::string(1, '\0'));
    EXPECT_EQ(String::Chr(0).size(), 1u);
}

TEST(String, Find) {
    EXPECT_EQ(String::Find("abc", "d"), -1);
    EXPECT_EQ(String::Find("abcbc", "bc"), 1);
    // An empty search text is found at position 0, while a miss gives -1.
    EXPECT_EQ(String::Find("abc", ""), 0);
    EXPECT_EQ(String::Find("", "a"), -1);
}

TEST(String, LeftRightMid) {
    struct Case {
        std::string result;
        std::string expected;
    };
    for (auto& [result, expected] : std::vector<Case>{
             {String::Right("hello", 3), "llo"},
             {String::Right("hello", 10), "hello"},
             {String::Right("hello", 0), ""},
             {String::Right("", 2), ""},
             {String::Left("hello", 10), "hello"},
             {String::Left("hello", 2), "he"},
             {String::Left("hello", 0), ""},
             {String::Left("hello", -1), "hello"},
             {String::Left("", 3), ""},
             {String::Mid("hello", 5, 2), ""},
             {String::Mid("hello", 9, 2), ""},
             {String::Mid("hello", 1, 3), "ell"},
             {String::Mid("hello", 1, 0), ""},
             {String::Mid("hello", 3, 10), "lo"},
             {String::Mid("hello", 2, -1), "llo"},
             {String::Mid("hello", 2), "llo"},
         }) {
        EXPECT_EQ(result, expected);
    }
}

TEST(String, NegativeCountsAreMisuse) {
    EXPECT_ENGINE_ERROR(String::Right("hello", -1), "String count must not be negative.");
    EXPECT_ENGINE_ERROR(String::Mid("hello", -1, 2), "String position must not be negative.");
}

TEST(String, CaseOnlyOfAsciiLetters) {
    EXPECT_EQ(String::Lower("\xC4" "B"), "\xC4" "b");
    EXPECT_EQ(String::Upper("\xE4" "b"), "\xE4" "B");
    // The neighbours of the letter ranges, '@' and '[' around A-Z and '`' and '{' around a-z,
    // check that only letters change.
    EXPECT_EQ(String::Lower("Hello, World! [Z]@"), "hello, world! [z]@");
    EXPECT_EQ(String::Upper("Hello, World! {a}`"), "HELLO, WORLD! {A}`");
}

TEST(String, Trim) {
    EXPECT_EQ(String::Trim(" \tx y\r\n"), "x y");
    EXPECT_EQ(String::TrimLeft(" \tx y\r\n"), "x y\r\n");
    EXPECT_EQ(String::TrimRight(" \tx y\r\n"), " \tx y");
    // Vertical tab and form feed count as blanks, so text made only of blanks trims to empty.
    EXPECT_EQ(String::Trim("\v\f \v"), "");
    EXPECT_EQ(String::Trim(""), "");
    // Only the six ASCII blanks count: a NUL or a byte of 160 stays.
    EXPECT_EQ(String::Trim("\xA0x\xA0"), "\xA0x\xA0");
    EXPECT_EQ(String::Trim(std::string("\0x", 2)), std::string("\0x", 2));
}

TEST(String, Int) {
    struct Case {
        const char* text;
        int value;
    };
    // Hex needs the lowercase "0x" prefix, after which one sign is allowed, so "0X1F" and "1F"
    // stop at the first non-decimal character. Out-of-range values clamp to INT_MAX or INT_MIN
    // instead of wrapping. Leading whitespace is skipped, parsing stops at the first invalid
    // character, "010" is decimal, and a space after the sign gives 0.
    for (auto [text, value] : std::vector<Case>{
             {"0x1F", 31},
             {"0X1F", 0},
             {"0x1f", 31},
             {"0x", 0},
             {"0x0x1F", 0},
             {"0x 1F", 0},
             {"0x-1F", -31},
             {"0x+10", 16},
             {"0x7fffffff", INT_MAX},
             {"0x80000000", INT_MAX},
             {"0xffffffff", INT_MAX},
             {"0x-80000000", INT_MIN},
             {"0x-ffffffffffffffffffff", INT_MIN},
             {"0x1fg", 31},
             {"42abc", 42},
             {"-7", -7},
             {"+7", 7},
             {"  \t\n12", 12},
             {"- 7", 0},
             {"abc", 0},
             {"", 0},
             {"1F", 1},
             {"2147483647", INT_MAX},
             {"2147483648", INT_MAX},
             {"99999999999999999999999", INT_MAX},
             {"-2147483648", INT_MIN},
             {"-2147483649", INT_MIN},
             {"010", 10},
             {"3.9", 3},
         }) {
        EXPECT_EQ(String::Int(text), value) << text;
    }
}

TEST(String, Float) {
    struct Case {
        const char* text;
        float value;
    };
    // Only decimal forms parse: "inf", "nan" and hex text give 0, a comma ends the number, and an
    // exponent marker without digits is ignored.
    for (auto [text, value] : std::vector<Case>{
             {"1.5", 1.5f},
             {"  -2.25xyz", -2.25f},
             {"+.5", 0.5f},
             {"3.", 3.0f},
             {"1e3", 1000.0f},
             {"1E-2", 0.01f},
             {"2e", 2.0f},
             {"2e+", 2.0f},
             {"0.1", 0.1f},
             {"", 0.0f},
             {".", 0.0f},
             {"-", 0.0f},
             {"abc", 0.0f},
             {"inf", 0.0f},
             {"nan", 0.0f},
             {"0x10", 0.0f},
             {"1,5", 1.0f},
         }) {
        EXPECT_EQ(String::Float(text), value) << text;
    }
    // 1e50 is beyond float range and comes back as infinity, while 1e-50 underflows to zero.
    EXPECT_TRUE(std::isinf(String::Float("1e50")));
    EXPECT_EQ(String::Float("1e-50"), 0.0f);
}

TEST(String, Split) {
    struct Case {
        std::string text;
        std::string separator;
        Pieces pieces;
    };
    // With a separator, a trailing empty piece is dropped but leading and inner ones are kept, so
    // "," gives one empty piece and "" gives none. Matches are taken left to right without
    // overlap, so "x---y" gives "x" and "-y". An empty separator splits on runs of whitespace, a
    // leading run yielding one empty piece.
    for (auto& [text, separator, pieces] : std::vector<Case>{
             {"a,b,c", ",", {"a", "b", "c"}},
             {"a,,b", ",", {"a", "", "b"}},
             {",a,b", ",", {"", "a", "b"}},
             {"a,b,", ",", {"a", "b"}},
             {"", ",", {}},
             {",", ",", {""}},
             {",a", ",", {"", "a"}},
             {",,", ",", {"", ""}},
             {"abc", ",", {"abc"}},
             {"x--y", "--", {"x", "y"}},
             {"x---y", "--", {"x", "-y"}},
             {"a \t b", "", {"a", "b"}},
             {"  a\t\tb  c ", "", {"", "a", "b", "c"}},
             {"\t", "", {""}},
             {"", "", {}},
         }) {
        EXPECT_EQ(String::Split(text, separator), pieces) << '"' << text << '"';
    }
}

TEST(String, Replace) {
    struct Case {
        std::string text;
        std::string find;
        std::string replacement;
        std::string result;
    };
    // The input is scanned once and inserted text is never rescanned: "aaaa" with "aa" to "a"
    // gives "aa", and "y" to "yy" does not loop.
    for (auto& [text, find, replacement, result] : std::vector<Case>{
             {"a\\b\\c", "\\", "/", "a/b/c"},
             {"abc", "bcd", "x", "abc"},
             {"a b", "  ", "_", "a b"},
             {"aaaa", "aa", "a", "aa"},
             {"aaa", "aa", "b", "ba"},
             {"abab", "ab", "", ""},
             {"xyz", "y", "yy", "xyyz"},
             {"abc", "abc", "", ""},
             {"", "a", "b", ""},
         }) {
        EXPECT_EQ(String::Replace(text, find, replacement), result) << text;
    }
}

TEST(String, ReplaceNeedsAFindText) {
    // The empty text is answered before the find text is looked at.
    EXPECT_EQ(String::Replace("", "", "x"), "");
    EXPECT_ENGINE_ERROR(String::Replace("abc", "", "x"), "String find text must not be empty.");
}
