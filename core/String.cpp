/*
 * Implements the String helpers on the raw bytes of std::string, with no locale involved. Case
 * mapping touches only ASCII letters, and blanks are space plus tab through carriage return. Int
 * and Float are parsed by hand so that Int saturates at the 32-bit limits and Float always reads a
 * point as the decimal separator. Positions are int. A negative count makes Left return the whole
 * text, while negative counts in Right and negative positions in Mid go to Debug::Assert.
 */
#include "core/String.h"

#include "core/Debug.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace engine {

namespace {

// Space plus tab, line feed, vertical tab, form feed and carriage return. Taking unsigned char
// keeps bytes above 127 from comparing as negative.
bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit of either case, or -1.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Clamps the 64-bit total from Int into int range: 3000000000 becomes 2147483647, and -3000000000
// becomes -2147483648.
int Saturate(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

std::string String::FromNumber(int value) { return std::to_string(value); }
std::string String::FromNumber(unsigned int value) { return std::to_string(value); }
std::string String::FromNumber(long value) { return std::to_string(value); }
std::string String::FromNumber(unsigned long value) { return std::to_string(value); }

std::string String::FromNumber(double value) {
    // The default stream form (six significant digits, %g), whatever the process locale.
    char text[32];
    // General form with six significant digits: 1234567.0 gives 1.23457e+06 and 0.5 gives 0.5. The
    // longest such text, e.g. -1.23457e-308, fits easily in 32 bytes.
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

int String::Length(const std::string& text) { return static_cast<int>(text.size()); }

int String::Asc(const std::string& text) {
    // The first byte is read as signed, so bytes above 127 come out negative: 0xE9 gives -23. An
    // empty text gives 0.
    return text.empty() ? 0 : static_cast<int>(static_cast<signed char>(text[0]));
}

// Only the low byte of code is kept, so 321 gives the same character as 65.
std::string String::Chr(int code) { return std::string(1, static_cast<char>(code)); }

int String::Find(const std::string& text, const std::string& part) {
    auto position = text.find(part);
    // -1 marks no match; an empty part matches at 0.
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

std::string String::Left(const std::string& text, int count) {
    // A negative count, like one past the end, returns the whole text rather than an empty one.
    if (count < 0 || count >= Length(text)) return text;
    return text.substr(0, count);
}

std::string String::Right(const std::string& text, int count) {
    Debug::Assert(count >= 0, "String count must not be negative.");
    if (count >= Length(text)) return text;
    // Right("hello", 2) starts the substring at 5 - 2 = 3, giving "lo".
    return text.substr(text.size() - count);
}

std::string String::Mid(const std::string& text, int position, int count) {
    Debug::Assert(position >= 0, "String position must not be negative.");
    // A position past the end gives an empty string where substr would throw. A count longer than
    // the rest is clamped by substr.
    if (position >= Length(text)) return "";
    if (count < 0) return text.substr(position);
    return text.substr(position, count);
}

std::string String::Upper(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::string String::Lower(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string String::TrimLeft(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    return text.substr(start);
}

std::string String::TrimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string String::Trim(const std::string& text) { return TrimRight(TrimLeft(text)); }

int String::Int(const std::string& text) {
    const char* c = text.c_str();
    int base = 10;
    // The prefix is recognised only as lower-case 0x at the very first byte. "0x1F" gives 31. "
    // 0x1F" skips the blank, reads 0 and stops at the x. "0X1F" gives 0.
    if (c[0] == '0' && c[1] == 'x') {
        // Nothing else is skipped here: not blanks, not a second "0x".
        c += 2;
        base = 16;
    } else {
        while (IsBlank(*c)) ++c;
    }
    bool negative = *c == '-';
    // A sign is still allowed after the prefix: "0x-10" gives -16.
    if (*c == '-' || *c == '+') ++c;
    // Saturates at the 32-bit limits; the bound stops the sum long before it could overflow.
    long long value = 0;
    // DigitValue accepts hex letters, so in base 10 the digit < base test is what stops at them:
    // "12ab" gives 12.
    for (int digit; (digit = DigitValue(*c)) >= 0 && digit < base; ++c) {
        // For "99999999999" the total stops growing at 9999999999, and the remaining digits are
        // consumed but ignored.
        if (value <= INT_MAX) value = value * base + digit;
    }
    // Negation comes before clamping, so "-2147483648" gives INT_MIN and "-9999999999" saturates
    // to INT_MIN.
    return Saturate(negative ? -value : value);
}

float String::Float(const std::string& text) {
    // Only the decimal form is taken (no "inf", "nan" or hexadecimal), and always with a point
    // whatever locale the process runs in.
    const char* begin = text.c_str();
    while (IsBlank(*begin)) ++begin;
    const char* end = begin;
    if (*end == '+' || *end == '-') ++end;
    const char* digits = end;
    while (IsDigit(*end)) ++end;
    // whole notes whether any digit appeared, before or after the point. ".5" and "5." both count;
    // a lone "." or "-" gives 0.
    bool whole = end > digits;
    if (*end == '.') {
        ++end;
        const char* fraction = end;
        while (IsDigit(*end)) ++end;
        whole = whole || end > fraction;
    }
    if (!whole) return 0.0f;
    // An exponent counts only with at least one digit after its optional sign. Otherwise end stays
    // before the e, so "1e" and "1e+" read as 1.
    if (*end == 'e' || *end == 'E') {
        const char* exponent = end + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (IsDigit(*exponent)) {
            end = exponent;
            while (IsDigit(*end)) ++end;
        }
    }
    // One C locale is made on first use and kept for the process. With it, strtof_l reads the
    // point whatever setlocale chose.
    static locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    // Only the scanned span reaches strtof_l, so trailing text is dropped: "1.5abc" reads as 1.5,
    // and "0x1p3" as 0.
    std::string number(begin, end);
    return strtof_l(number.c_str(), nullptr, classic);
}

std::vector<std::string> String::Split(const std::string& text, const std::string& separator) {
    std::string blanks;
    std::string_view rest = text;
    std::string_view sep = separator;
    // An empty separator splits on blanks. "a\t\tb  c" collapses to "a b c", giving the pieces a,
    // b and c. Other blanks such as newlines are kept inside pieces. A leading blank still yields
    // an empty first piece.
    if (sep.empty()) {
        // Tabs become spaces and every run of spaces one space.
        blanks.reserve(text.size());
        for (char c : text) {
            if (c == '\t') c = ' ';
            if (c != ' ' || blanks.empty() || blanks.back() != ' ') blanks += c;
        }
        rest = blanks;
        sep = " ";
    }
    std::vector<std::string> pieces;
    for (;;) {
        size_t position = rest.find(sep);
        if (position == std::string_view::npos) {
            // Only a trailing empty piece is dropped: "a,,b," split on "," gives a, an empty piece
            // and b. An empty text gives no pieces.
            if (!rest.empty()) pieces.emplace_back(rest);
            break;
        }
        pieces.emplace_back(rest.substr(0, position));
        rest.remove_prefix(position + sep.size());
    }
    return pieces;
}

std::string String::Replace(const std::string& text, const std::string& find,
                            const std::string& replacement) {
    // Returning before the assert means an empty find passes when the text is empty.
    if (text.empty()) return text;
    Debug::Assert(!find.empty(), "String find text must not be empty.");
    if (find.size() == 1 && replacement.size() == 1) {
        // One byte for another, as paths turn "\\" into "/".
        std::string result = text;
        // A one-byte pair gives the same result as the loop below, done in place on a copy.
        std::replace(result.begin(), result.end(), find[0], replacement[0]);
        return result;
    }
    // Leftmost matches that never overlap; the replacement is not scanned again.
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    // Replace("aaa", "aa", "b"): the match at 0 appends b and the search resumes at 2. No further
    // match is found, so the tail "a" is appended, giving "ba".
    for (size_t match; (match = text.find(find, position)) != std::string::npos;) {
        result.append(text, position, match - position);
        result += replacement;
        position = match + find.size();
    }
    // A non-empty find moves position past each match, so 0 here means nothing matched and the
    // input is returned as it was.
    if (position == 0) return text;
    result.append(text, position, std::string::npos);
    return result;
}

}  // namespace engine
