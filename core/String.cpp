#include "core/String.h"

#include "core/Debug.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace engine {

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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
    std::ostringstream out;
    out << value;
    return out.str();
}

int String::Length(const std::string& text) { return static_cast<int>(text.size()); }

int String::Asc(const std::string& text) {
    return text.empty() ? 0 : static_cast<int>(static_cast<signed char>(text[0]));
}

std::string String::Chr(int code) { return std::string(1, static_cast<char>(code)); }

int String::Find(const std::string& text, const std::string& part) {
    auto position = text.find(part);
    return position == std::string::npos ? -1 : static_cast<int>(position);
}

std::string String::Left(const std::string& text, int count) {
    if (count < 0 || count >= Length(text)) return text;
    return text.substr(0, count);
}

std::string String::Right(const std::string& text, int count) {
    Debug::Assert(count >= 0, "String count must not be negative.");
    if (count >= Length(text)) return text;
    return text.substr(text.size() - count);
}

std::string String::Mid(const std::string& text, int position, int count) {
    Debug::Assert(position >= 0, "String position must not be negative.");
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
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        // strtoll saturates at 64 bits; the result then saturates at 32.
        return Saturate(std::strtoll(text.c_str() + 2, nullptr, 16));
    }
    return Saturate(std::strtoll(text.c_str(), nullptr, 10));
}

float String::Float(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

std::vector<std::string> String::Split(const std::string& text, const std::string& separator) {
    std::string rest = text;
    std::string sep = separator;
    if (sep.empty()) {
        rest = Replace(rest, "\t", " ");
        while (Find(rest, "  ") >= 0) rest = Replace(rest, "  ", " ");
        sep = " ";
    }
    std::vector<std::string> pieces;
    for (;;) {
        int position = Find(rest, sep);
        if (position < 0) {
            if (!rest.empty()) pieces.push_back(rest);
            break;
        }
        pieces.push_back(rest.substr(0, position));
        rest = rest.substr(position + sep.size());
    }
    return pieces;
}

std::string String::Replace(const std::string& text, const std::string& find,
                            const std::string& replacement) {
    Debug::Assert(!find.empty(), "String find text must not be empty.");
    std::string result;
    size_t position = 0;
    while (position < text.size()) {
        if (text.compare(position, find.size(), find) == 0 && position + find.size() <= text.size()) {
            result += replacement;
            position += find.size();
        } else {
            result += text[position++];
        }
    }
    return result;
}

}  // namespace engine
