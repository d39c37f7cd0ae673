/*
 * Declares stateless static text functions over std::string used as 8-bit byte strings. They cover
 * number formatting, length and character codes, searching and slicing, ASCII case, trimming,
 * parsing to int and float, splitting and replacing. Every function takes and returns values, so
 * calls share no state. Positions count bytes from 0.
 */
#pragma once

#include <string>
#include <vector>

namespace engine {

// Byte-oriented helpers over 8-bit strings; only ASCII letters have a case.
class String {
public:
    static std::string FromNumber(int value);
    static std::string FromNumber(unsigned int value);
    static std::string FromNumber(long value);
    static std::string FromNumber(unsigned long value);
    static std::string FromNumber(double value);
    static int Length(const std::string& text);
    static int Asc(const std::string& text);
    static std::string Chr(int code);
    static int Find(const std::string& text, const std::string& part);
    static std::string Left(const std::string& text, int count);
    static std::string Right(const std::string& text, int count);
    // The default count of -1 takes everything from position to the end.
    static std::string Mid(const std::string& text, int position, int count = -1);
    static std::string Upper(const std::string& text);
    static std::string Lower(const std::string& text);
    static std::string Trim(const std::string& text);
    static std::string TrimLeft(const std::string& text);
    static std::string TrimRight(const std::string& text);
    // A leading lower-case 0x reads hexadecimal; the result saturates at the int limits.
    static int Int(const std::string& text);
    static float Float(const std::string& text);
    // An empty separator splits on runs of spaces and tabs.
    static std::vector<std::string> Split(const std::string& text, const std::string& separator);
    static std::string Replace(const std::string& text, const std::string& find,
                               const std::string& replacement);
};

}  // namespace engine
